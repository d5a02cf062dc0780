#pragma once

#include "mailhost/core/RuleStore.h"

#include <QList>

#include <optional>

namespace quorvane::mailhost {

class MailStore;
struct MessageRecord;

// The first enabled rule that moves mail and whose every condition the message meets. A
// condition this host cannot read (another header or qualifier, an empty expression) is
// never met, so that a rule never acts on a guess.
std::optional<MailRule> ruleFor(const QList<MailRule>& rules, const MessageRecord& message);

// Applies the rules to newly delivered mail: each match is moved (a Maildir rename) into
// the rule's mailbox, marked read when the rule says so, and logged with the rule's name.
// Answers how many were moved.
int applyRulesToNewMail(MailStore& store, const QList<MailRule>& rules, const QList<qint64>& ids);

} // namespace quorvane::mailhost
