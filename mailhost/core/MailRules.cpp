/*
 * Picks a rule for each message by matching text in its stored summary, then carries the rule out
 * through the MailStore. ruleFor is a pure choice over records; applyRulesToNewMail looks each id
 * up, asks ruleFor, and changes the store only on a match. A listed id gets at most one rule, and
 * one failed move does not stop the rest.
 */
#include "mailhost/core/MailRules.h"

#include "mailhost/core/MailStore.h"

#include "foundation/Log.h"

#include <algorithm>

namespace quorvane::mailhost {

namespace {

std::optional<QString> headerValue(const MessageRecord& m, const QString& header)
{
    // Name and address are joined, so one expression can match either.
    if (header.compare(QLatin1String("From"), Qt::CaseInsensitive) == 0)
        return m.from + u' ' + m.fromAddress;
    if (header.compare(QLatin1String("To"), Qt::CaseInsensitive) == 0)
        return m.to;
    if (header.compare(QLatin1String("Cc"), Qt::CaseInsensitive) == 0)
        return m.cc;
    if (header.compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
        return m.subject;
    return std::nullopt;
}

bool meets(const MessageRecord& m, const RuleCondition& c)
{
    const std::optional<QString> value = headerValue(m, c.header);
    const QString expression = c.expression.trimmed();
    if (!value || expression.isEmpty() || c.qualifier != QLatin1String("does contain value"))
        return false;
    return value->contains(expression, Qt::CaseInsensitive);
}

} // namespace

std::optional<MailRule> ruleFor(const QList<MailRule>& rules, const MessageRecord& message)
{
    for (const MailRule& rule : rules) {
        // A rule without conditions must be skipped here, because all_of over an empty list is
        // true and it would match every message.
        if (!rule.enabled || !rule.shouldMoveMessage || rule.moveMessage.isEmpty() || rule.conditions.isEmpty())
            continue;
        if (std::all_of(rule.conditions.cbegin(), rule.conditions.cend(),
                        [&](const RuleCondition& c) { return meets(message, c); }))
            return rule;
    }
    return std::nullopt;
}

int applyRulesToNewMail(MailStore& store, const QList<MailRule>& rules, const QList<qint64>& ids)
{
    if (rules.isEmpty())
        return 0;
    int moved = 0;
    for (qint64 id : ids) {
        const std::optional<MessageRecord> m = store.message(id);
        if (!m)
            continue;
        const std::optional<MailRule> rule = ruleFor(rules, *m);
        // A message already in the target mailbox is left alone; its read state is not touched
        // either.
        if (!rule || rule->moveMessage == m->mailbox)
            continue;
        QString error;
        if (!store.move(id, rule->moveMessage, &error)) {
            logLine(QStringLiteral("mail host: rule \"%1\" could not move message %2 to %3: %4")
                        .arg(rule->name)
                        .arg(id)
                        .arg(rule->moveMessage, error));
            continue;
        }
        ++moved;
        // Follows the move because both go by id, which a move keeps.
        if (rule->shouldMarkAsRead)
            store.changeState(id, StateChange{.read = true});
        logLine(QStringLiteral("mail host: rule \"%1\" moved message %2 from %3 to %4")
                    .arg(rule->name)
                    .arg(id)
                    .arg(m->mailbox, rule->moveMessage));
    }
    return moved;
}

} // namespace quorvane::mailhost
