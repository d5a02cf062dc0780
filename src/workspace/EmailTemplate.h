#pragma once

// A reply template (a My Action): a named request text the user drops into the floating
// panel, with private notes and an optional Ctrl+Alt+digit shortcut slot. The file form is a
// compact JSON array of {"id", "name", "body", "notes", "shortcutSlot"?}.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

struct EmailTemplate {
    QUuid id;
    QString name;
    QString body;
    QString notes;
    // 1 ... 9; absent when the template has no shortcut.
    std::optional<int> shortcutSlot;

    bool operator==(const EmailTemplate&) const = default;
};

inline constexpr int firstTemplateSlot = 1;
inline constexpr int lastTemplateSlot = 9;

inline bool isTemplateSlot(int slot)
{
    return slot >= firstTemplateSlot && slot <= lastTemplateSlot;
}

// Empty once white space and line breaks are trimmed: such a body cannot run or hold a slot.
bool isBlankTemplateText(const QString& text);

// Compact JSON, in list order, ids upper-case, the slot left out when absent.
QByteArray encodeTemplates(const QList<EmailTemplate>& templates);

// The list the bytes hold, or nothing when they are not a template array (not JSON, another
// shape, a missing or mistyped key) or two objects share an id. Unknown keys are ignored; a
// slot is read as it stands (the store repairs slots).
std::optional<QList<EmailTemplate>> decodeTemplates(const QByteArray& bytes);

// Slots in 1 ... 9 kept in list order, the earlier template winning a slot two claim; every
// other slot dropped.
QList<EmailTemplate> normalizedTemplateSlots(const QList<EmailTemplate>& templates);

// The platform's own name of a slot's keys ("Ctrl+Alt+3").
QString templateShortcutLabel(int slot);

} // namespace quorvane
