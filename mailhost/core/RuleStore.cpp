/*
 * Reads and writes the list of mail rules as one JSON file. add() loads the stored list, appends
 * the new rule and writes the whole document back, while rules() only loads; both hold the same
 * mutex around load(), which takes no lock itself. On reading, the field helpers turn a missing or
 * wrongly typed value into an empty string or false, so one odd field does not cost the other
 * rules.
 */
#include "mailhost/core/RuleStore.h"

#include "mailhost/core/HostConfig.h"

#include "foundation/AtomicFile.h"
#include "foundation/StoreSafety.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace quorvane::mailhost {

using nlohmann::json;

namespace {

QString text(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flag(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

RuleStore::RuleStore(QString path) : m_path(std::move(path)) { quorvane::removeStaleTemporaries(m_path); }

std::optional<QList<MailRule>> RuleStore::load() const
{
    QFile file(m_path);
    if (!file.exists())
        return QList<MailRule>{};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Parsing with exceptions off turns broken JSON, an empty file included, into a discarded
    // value, which fails the object test below and so gives nullopt.
    const json doc = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!doc.is_object() || !doc.contains("rules") || !doc["rules"].is_array())
        return std::nullopt;
    QList<MailRule> rules;
    for (const json& r : doc["rules"]) {
        if (!r.is_object())
            continue;
        MailRule rule;
        rule.name = text(r, "name");
        rule.enabled = flag(r, "enabled");
        rule.shouldMoveMessage = flag(r, "shouldMoveMessage");
        rule.moveMessage = text(r, "moveMessage");
        rule.shouldMarkAsRead = flag(r, "shouldMarkAsRead");
        if (r.contains("conditions") && r["conditions"].is_array())
            for (const json& c : r["conditions"])
                if (c.is_object())
                    rule.conditions.append({text(c, "header"), text(c, "qualifier"), text(c, "expression")});
        rules.append(rule);
    }
    return rules;
}

QList<MailRule> RuleStore::rules() const
{
    QMutexLocker lock(&m_mutex);
    // An unreadable file looks like an empty list here; only add() tells the two apart.
    return load().value_or(QList<MailRule>{});
}

bool RuleStore::add(const MailRule& rule, QString* error)
{
    // Held from the load to the write, so that two concurrent adds cannot both start from the same
    // list and lose a rule.
    QMutexLocker lock(&m_mutex);
    std::optional<QList<MailRule>> loaded = load();
    if (!loaded) {
        // The earlier rules cannot be read: keep the file aside rather than write over it.
        if (!quorvane::quarantineUnreadableStore(m_path)) {
            if (error)
                *error = QStringLiteral("The rules file cannot be read, nor moved aside.");
            return false;
        }
        // With the old file moved aside, the list starts empty and the new file holds just this
        // rule.
        loaded.emplace();
    }
    QList<MailRule> rules = std::move(*loaded);
    rules.append(rule);
    json list = json::array();
    for (const MailRule& r : rules) {
        json conditions = json::array();
        for (const RuleCondition& c : r.conditions)
            conditions.push_back({{"header", c.header.toStdString()},
                                  {"qualifier", c.qualifier.toStdString()},
                                  {"expression", c.expression.toStdString()}});
        // The key names must stay those that load() reads, or the value comes back empty or false.
        list.push_back({{"name", r.name.toStdString()},
                        {"enabled", r.enabled},
                        {"conditions", conditions},
                        {"shouldMoveMessage", r.shouldMoveMessage},
                        {"moveMessage", r.moveMessage.toStdString()},
                        {"shouldMarkAsRead", r.shouldMarkAsRead}});
    }
    const json doc = {{"rules", list}};
    return writeFileAtomically(m_path, QByteArray::fromStdString(doc.dump(2)), error);
}

} // namespace quorvane::mailhost
