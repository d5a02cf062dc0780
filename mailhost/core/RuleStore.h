#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace quorvane::mailhost {

// A remembered mail rule: when a header contains the expression, the message is moved
// (and marked read) as the rule says, when new mail arrives in an INBOX (see MailRules.h).
struct RuleCondition {
    QString header;
    QString qualifier;
    QString expression;
    bool operator==(const RuleCondition&) const = default;
};

struct MailRule {
    QString name;
    bool enabled = true;
    QList<RuleCondition> conditions;
    bool shouldMoveMessage = false;
    QString moveMessage; // mailbox name
    bool shouldMarkAsRead = false;
    bool operator==(const MailRule&) const = default;
};

// The rules, kept in one JSON file (rules.json in the host's data folder), written
// atomically on every change. A file that cannot be read is moved aside under an
// "unreadable" name before the next rule is written. Thread-safe.
class RuleStore {
public:
    explicit RuleStore(QString path);

    QList<MailRule> rules() const;
    // Appends a rule (a new one every time, as the mail program does); false with the
    // reason when the file cannot be written.
    bool add(const MailRule& rule, QString* error = nullptr);

    static QString fileName() { return QStringLiteral("rules.json"); }

private:
    // The stored rules; nullopt when a file is there but cannot be read as rules.
    std::optional<QList<MailRule>> load() const;
    QString m_path;
    mutable QMutex m_mutex;
};

} // namespace quorvane::mailhost
