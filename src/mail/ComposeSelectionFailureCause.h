#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

// Why a ranged write into a compose window refused to paste: it could not prove that
// exactly the target span of the draft was selected. The raw value is the case name.
enum class ComposeSelectionFailureCause {
    spanOutOfBounds,
    focusUnavailable,
    selectedRangeNotSettable, // kept for the record format; this build falls through instead
    markerRangeUnavailable,   // likewise
    keyboardSelectionUnavailable,
    selectionReadbackMismatch,
    focusLost,
};

QString rawValue(ComposeSelectionFailureCause cause);
std::optional<ComposeSelectionFailureCause> composeSelectionFailureCause(const QString& rawValue);
// Every case, in declaration order.
const QList<ComposeSelectionFailureCause>& allComposeSelectionFailureCauses();

namespace VeskCompose {

// The text shown when a ranged write was refused: the refusal, and on a second line the
// cause's raw value in a diagnostic sentence when the cause is known.
QString localizedRangeRefusalDetail(std::optional<ComposeSelectionFailureCause> cause);

} // namespace VeskCompose

} // namespace quorvane
