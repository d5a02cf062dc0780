#pragma once

#include "mail/MailBridge.h"
#include "mail/MailMessageRef.h"

#include <QCoro/QCoroTask>

namespace quorvane::MailBridge {

inline constexpr double kArchiveBudget = 15;
inline constexpr double kJunkBudget = 8;
inline constexpr double kSpamRuleBudget = 8;
inline constexpr double kOpenMatchBudget = 5;

// The names an account's archive mailbox may have, in the order they are tried.
const QStringList& archiveMailboxNames();

// Library id, account id, mailbox and Message-ID all known: the message can be re-found
// exactly before it is changed.
bool hasStableIdentity(const MailMessageRef& message);

// Moves the message into its account's archive mailbox; answers the mailbox it came
// from. Throws scriptError with a localized text when the message is not exactly where
// and what it was captured as, or the archive mailbox is missing or ambiguous.
MailScript archiveScript(const MailMessageRef& message);
QString parseArchiveAnswer(const QString& answer);
QString archiveOriginal(const MailMessageRef& message);
QCoro::Task<QString> archiveOriginalAsync(MailMessageRef message);

// Moves an archived message back into `mailbox` of its account.
MailScript unarchiveScript(const MailMessageRef& message, const QString& mailbox);
void parseUnarchiveAnswer(const QString& answer);
void unarchiveOriginal(const MailMessageRef& message, const QString& mailbox);
QCoro::Task<void> unarchiveOriginalAsync(MailMessageRef message, QString mailbox);

// Marks the selected message as junk, only while it is still exactly `expected`.
MailScript markJunkScript(const MailMessageRef& expected);
void parseMarkJunkAnswer(const QString& answer);
QCoro::Task<void> markSelectedAsJunkAsync(MailMessageRef expected);

// Whether a rule may be keyed on this sender: a local part and a domain around its last
// "@". A rule on "@" or "@domain" (or on a name) would file far more mail than meant.
bool isRuleableAddress(const QString& address);

// A program that makes a new rule moving mail from `senderAddress` to junk. Throws
// scriptError for an address that isRuleableAddress refuses.
MailScript spamRuleScript(const QString& senderAddress, const QString& ruleName);

// Opens a remembered message in its own window after checking it is still the same one.
MailScript openMatchScript(const ConversationMemoryMatch& match);
void parseOpenMatchAnswer(const QString& answer);
QCoro::Task<void> openConversationMemoryMatchAsync(ConversationMemoryMatch match);

} // namespace quorvane::MailBridge
