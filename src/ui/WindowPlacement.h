#pragma once

#include <QPoint>
#include <QSize>

#include <optional>

namespace quorvane {

// Where a new window of `size` goes: the middle of the primary screen's free area, rather than
// wherever the window system puts it. Nothing when there is no screen.
std::optional<QPoint> centredOnPrimaryScreen(QSize size);

} // namespace quorvane
