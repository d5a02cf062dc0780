#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace quorvane {

// Where a new window of `size` goes: the middle of the primary screen's free area, rather than
// wherever the window system puts it. Nothing when there is no screen.
std::optional<QPoint> centredOnPrimaryScreen(QSize size);

// `frame` moved (and, only when larger than `area`, shrunk) so that it lies wholly inside
// `area`: a window never opens partly off its screen.
QRect clampedInto(QRect frame, QRect area);

// Where a window of `size` that points at `anchor` (a tray icon) goes inside `area`: under the
// anchor, or over it when the anchor sits at the bottom of the screen, starting at the anchor's
// left edge and pushed back inside `area` at either side.
QRect placedNextTo(QRect anchor, QSize size, QRect area, int gap = 0);

// The free area of the screen showing `point`, else of the primary screen; nothing when there
// is no screen.
std::optional<QRect> availableAreaAt(QPoint point);

} // namespace quorvane
