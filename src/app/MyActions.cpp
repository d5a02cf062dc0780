/*
 * Decides which saved templates can run and what the menu and the hotkeys get from them. The
 * functions depend on their arguments alone, and the list filter, the slot map and the hotkey
 * signature share one test for a blank body, so they agree on which templates can run.
 */
#include "app/MyActions.h"

#include "foundation/Graphemes.h"

#include <algorithm>

namespace quorvane {

bool isUsable(const MyActionTemplate& entry)
{
    // QString::trimmed() removes Unicode white space, line breaks included.
    return !entry.body.trimmed().isEmpty();
}

QList<MyActionTemplate> usableTemplates(const QList<MyActionTemplate>& templates)
{
    QList<MyActionTemplate> result;
    for (const MyActionTemplate& entry : templates) {
        if (isUsable(entry))
            result.append(entry);
    }
    return result;
}

QString myActionMenuTitle(const QString& name)
{
    return graphemePrefix(name, myActionMenuTitleLimit);
}

std::map<int, QUuid> myActionHotkeySlots(const QList<MyActionTemplate>& templates)
{
    std::map<int, QUuid> bindings;
    for (const MyActionTemplate& entry : templates) {
        // A blank template is skipped before it can claim its slot: if A (blank) and B (usable)
        // both hold slot 3, the result maps 3 to B.
        if (!entry.shortcutSlot || *entry.shortcutSlot < 1 || *entry.shortcutSlot > 9 || !isUsable(entry))
            continue;
        bindings.try_emplace(*entry.shortcutSlot, entry.id); // an earlier template keeps the slot
    }
    return bindings;
}

QStringList templateHotkeySignature(const QList<MyActionTemplate>& templates)
{
    QStringList signature;
    for (const MyActionTemplate& entry : templates) {
        if (!entry.shortcutSlot)
            continue;
        signature.append(uuidText(entry.id) + QLatin1Char(':') + QString::number(*entry.shortcutSlot) +
                         QLatin1Char(':') + (isUsable(entry) ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // Sorting makes the result independent of list order, so moving a template alone leaves it
    // equal.
    std::sort(signature.begin(), signature.end());
    return signature;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quorvane
