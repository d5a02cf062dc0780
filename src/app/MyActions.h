#pragma once

// My Actions: saved reply templates the user runs from the status menu or with
// Ctrl+Alt+digit. These are the rules that decide which templates show and which key runs
// which template; AppDelegate applies them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>

namespace quorvane {

// What the status item needs of a reply template.
struct MyActionTemplate {
    QUuid id;
    QString name;
    QString body;
    // 1 ... 9 when the template has a hotkey slot (the store keeps a slot on one template).
    std::optional<int> shortcutSlot;

    bool operator==(const MyActionTemplate&) const = default;
};

// A template can run when its body holds more than whitespace and line breaks.
bool isUsable(const MyActionTemplate& entry);

// The usable templates, in list order.
QList<MyActionTemplate> usableTemplates(const QList<MyActionTemplate>& templates);

// The submenu title of a template: the first 80 user-perceived characters of its name.
QString myActionMenuTitle(const QString& name);
inline constexpr qsizetype myActionMenuTitleLimit = 80;

// Slot -> template for the hotkeys: slots 1 ... 9 of usable templates, the first template
// in list order winning a slot that two claim.
std::map<int, QUuid> myActionHotkeySlots(const QList<MyActionTemplate>& templates);

// What decides whether the hotkeys need registering again: for each slotted template, in
// list order, "<UPPER-CASE UUID>:<slot>:<true|false usable>", then sorted ascending. Edits
// that keep these (a renamed template, a rewritten non-empty body) change nothing.
QStringList templateHotkeySignature(const QList<MyActionTemplate>& templates);

// The template's identifier as the status menu carries it: canonical upper-case UUID text.
QString uuidText(const QUuid& id);

} // namespace quorvane
