/*
 * Turns reply templates into JSON bytes and back, and repairs their shortcut slots. Decoding goes
 * through StoredTemplate and is all or nothing, except for slots: a slot out of range is carried
 * through as an invalid number, which normalizedTemplateSlots() then drops. Callers therefore run
 * that step after decodeTemplates() before relying on a slot.
 */
#include "workspace/EmailTemplate.h"

#include "foundation/Json.h"

#include <QKeySequence>
#include <QSet>

#include <algorithm>

namespace quorvane {

namespace {

// Read wide so that any integer decodes; the store drops what is out of range.
struct StoredTemplate {
    QUuid id;
    QString name;
    QString body;
    QString notes;
    std::optional<qint64> shortcutSlot;
};

// Found by the JSON library through its name and argument types. An exception thrown here ends in
// the catch of decodeTemplates().
void from_json(const nlohmann::json& j, StoredTemplate& stored)
{
    stored.id = requireField<QUuid>(j, "id");
    stored.name = requireField<QString>(j, "name");
    stored.body = requireField<QString>(j, "body");
    stored.notes = requireField<QString>(j, "notes");
    stored.shortcutSlot = optionalField<qint64>(j, "shortcutSlot");
}

} // namespace

bool isBlankTemplateText(const QString& text)
{
    // QString::trimmed() removes Unicode white space, line breaks included.
    return text.trimmed().isEmpty();
}

QByteArray encodeTemplates(const QList<EmailTemplate>& templates)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const EmailTemplate& entry : templates) {
        // The ordered type writes keys in the order they are set here, so equal lists give equal
        // bytes.
        nlohmann::ordered_json object;
        object["id"] = uuidToJson(entry.id);
        object["name"] = entry.name.toStdString();
        object["body"] = entry.body.toStdString();
        object["notes"] = entry.notes.toStdString();
        if (entry.shortcutSlot)
            object["shortcutSlot"] = *entry.shortcutSlot;
        array.push_back(std::move(object));
    }
    return encodeJson(array);
}

std::optional<QList<EmailTemplate>> decodeTemplates(const QByteArray& bytes)
{
    std::vector<StoredTemplate> stored;
    try {
        stored = decodeJson<std::vector<StoredTemplate>>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    QList<EmailTemplate> templates;
    QSet<QUuid> seen;
    for (const StoredTemplate& entry : stored) {
        // One repeated id rejects the whole list, since templates are looked up by id.
        if (seen.contains(entry.id))
            return std::nullopt;
        seen.insert(entry.id);
        // The clamp comes before the narrowing to int: 4294967299 could otherwise wrap to 3, but
        // becomes 10, fails the test and is stored as 0.
        std::optional<int> slot;
        // Out of int's range is out of 1 ... 9 too; 0 stands for it so the repair drops it.
        if (entry.shortcutSlot)
            slot = isTemplateSlot(int(std::clamp<qint64>(*entry.shortcutSlot, 0, 10))) ? int(*entry.shortcutSlot) : 0;
        templates.append({entry.id, entry.name, entry.body, entry.notes, slot});
    }
    return templates;
}

// Slots 3, 3, 12 and none come out as 3, none, none and none; the templates themselves all stay.
QList<EmailTemplate> normalizedTemplateSlots(const QList<EmailTemplate>& templates)
{
    QList<EmailTemplate> normalized = templates;
    QSet<int> used;
    for (EmailTemplate& entry : normalized) {
        if (!entry.shortcutSlot)
            continue;
        if (isTemplateSlot(*entry.shortcutSlot) && !used.contains(*entry.shortcutSlot))
            used.insert(*entry.shortcutSlot);
        else
            entry.shortcutSlot.reset();
    }
    return normalized;
}

QString templateShortcutLabel(int slot)
{
    if (!isTemplateSlot(slot))
        return QString();
    // The digit keys have consecutive codes, so slot 3 gives Key_3.
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + slot)).toString(QKeySequence::NativeText);
}

} // namespace quorvane
