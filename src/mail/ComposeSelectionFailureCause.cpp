/*
 * Maps selection failure causes to stable text names and back, and adds the name to the message
 * shown to the user. Both directions and the list of causes read one constant table, so they can't
 * disagree.
 */
#include "mail/ComposeSelectionFailureCause.h"

#include "foundation/Localization.h"

namespace quorvane {

namespace {

struct CauseName {
    ComposeSelectionFailureCause cause;
    const char* name;
};

// Keep the rows in the enum's declaration order, because allComposeSelectionFailureCauses copies
// it. A new case needs a row here, or it has no name and can't be read back.
constexpr CauseName kCauses[] = {
    {ComposeSelectionFailureCause::spanOutOfBounds, "spanOutOfBounds"},
    {ComposeSelectionFailureCause::focusUnavailable, "focusUnavailable"},
    {ComposeSelectionFailureCause::selectedRangeNotSettable, "selectedRangeNotSettable"},
    {ComposeSelectionFailureCause::markerRangeUnavailable, "markerRangeUnavailable"},
    {ComposeSelectionFailureCause::keyboardSelectionUnavailable, "keyboardSelectionUnavailable"},
    {ComposeSelectionFailureCause::selectionReadbackMismatch, "selectionReadbackMismatch"},
    {ComposeSelectionFailureCause::focusLost, "focusLost"},
};

} // namespace

QString rawValue(ComposeSelectionFailureCause cause)
{
    for (const CauseName& c : kCauses)
        if (c.cause == cause)
            return QString::fromLatin1(c.name);
    // A value without a row gives a null string.
    return {};
}

std::optional<ComposeSelectionFailureCause> composeSelectionFailureCause(const QString& rawValue)
{
    for (const CauseName& c : kCauses)
        if (rawValue == QLatin1String(c.name))
            return c.cause;
    // The comparison is exact, including letter case; other text gives none.
    return std::nullopt;
}

const QList<ComposeSelectionFailureCause>& allComposeSelectionFailureCauses()
{
    // Filled once, at the first call; later calls return the same list.
    static const QList<ComposeSelectionFailureCause> all = [] {
        QList<ComposeSelectionFailureCause> list;
        for (const CauseName& c : kCauses)
            list << c.cause;
        return list;
    }();
    return all;
}

namespace VeskCompose {

QString localizedRangeRefusalDetail(std::optional<ComposeSelectionFailureCause> cause)
{
    const QString refusal = tr("ext.compose.error_expansion_range");
    if (!cause)
        return refusal;
    return refusal + u'\n' + trFormat("veskcompose.selection_diagnostic", rawValue(*cause));
}

} // namespace VeskCompose

} // namespace quorvane
