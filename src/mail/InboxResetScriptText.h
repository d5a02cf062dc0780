#pragma once

// The pieces every mutating Inbox Reset program shares: how values enter, the bound
// original and current fields, the account and mailbox lookups and the answer row. Only
// the Inbox Reset script families use them.

#include "mail/MailBridge.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QCoro/QCoroTask>

namespace quorvane::MailBridge::inboxresetscript {

// Each line of `text` indented by `tabs` more tabs.
QString indented(const QString& text, int tabs);

QString boolLiteral(bool value);
// "(<property> of <target>) is <value>"
QString isCondition(const QString& property, const QString& target, const QString& value);
// "set R to R and (<condition>)"
QString andConditionScript(const QString& result, const QString& condition);
// Turns what Mail's move answered (in `commandResult`) into the moved message (`moved`):
// the single item of a one-item list, missing value for anything ambiguous.
QString moveCommandResultScript(const QString& commandResult, const QString& moved);

// The structured request's forms of a message (every field the programs splice in, the
// date as its six Gregorian local parts), of a locator, and of the archive names.
nlohmann::json messageParams(const InboxResetMessage& message);
nlohmann::json locatorParams(const InboxResetMessageLocator& locator);
nlohmann::json archiveNamesParam();

// The five original fields bound to the locator, the current fields copied from them, the
// status word starting as `status` and an empty failure detail.
QString bindFieldsScript(const InboxResetMessageLocator& locator, const QString& status);
// Sets matchedAccount when exactly one account's id is originalAccountID (accountMatches
// counts them).
QString findAccountScript();
// Collects into `into` the unified inbox's mailboxes whose account id is `accountExpression`
// and whose name is `nameExpression`, each candidate read in its own try.
QString findInboxBoxesScript(const QString& into, const QString& accountExpression, const QString& nameExpression);
// The start of a one-message program: `tell`, the account found exactly once and the
// message's inbox mailbox found exactly once into `boxesVar`; otherwise it answers `refusal`.
QString soleInboxPrologueScript(const InboxResetMessage& message, const QString& boxesVar, const QString& refusal);
// Reads where `message` is (its mailbox into `<prefix>Box`, that mailbox's account into
// `<prefix>Account`) into the five current fields.
QString readPositionScript(const QString& message, const QString& prefix);
// Collects into destinationCandidates the action's destination mailboxes of matchedAccount:
// the archive names each tried on its own, or the junk or trash mailbox's members in one try.
QString destinationCandidatesScript(InboxResetAction action);
// Sets failureDetail from the caught error's number and message variables.
QString failureDetailScript(const QString& numberVar, const QString& messageVar);
// One block of a mutating program: the bound fields, `body` inside one try whose handler
// answers "failed" with the error's detail, then the row.
QString guardedBlockScript(const InboxResetMessageLocator& locator, const QString& status, const QString& body);
// Appends the twelve-field row of the bound fields to resultText.
QString appendRowScript();
// The batch program: resultText, archiveNames, the blocks in order, the answer.
QString batchScript(const QStringList& blocks);

// Runs an Inbox Reset program with the mail program required; a runner's mailNotRunning
// becomes InboxResetBackendError::mailNotRunning, other errors pass.
QCoro::Task<QString> runInboxResetScript(MailScript script, double budget, QString purpose, bool captureResult);

} // namespace quorvane::MailBridge::inboxresetscript
