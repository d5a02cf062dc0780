/*
 * Computes where a window goes, centred on the primary screen or next to an anchor rectangle, and
 * as the last step clamps the result into the available area.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>

namespace quorvane {

std::optional<QPoint> centredOnPrimaryScreen(QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    return clampedInto(frame, area).topLeft();
}

QRect clampedInto(QRect frame, QRect area)
{
    if (!area.isValid())
        return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    // QRect's right edge is left + width - 1, hence the + 1: in an area 1000 wide from 0, a frame
    // of 300 starts at 700 at most. Shrinking the frame first keeps the clamp's bounds in order.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
    return frame;
}

QRect placedNextTo(QRect anchor, QSize size, QRect area, int gap)
{
    QRect frame(QPoint(anchor.left(), anchor.bottom() + 1 + gap), size);
    const bool roomBelow = frame.bottom() <= area.bottom();
    const bool roomAbove = anchor.top() - gap - size.height() >= area.top();
    // Below is preferred and above is used only if the frame fits there; if neither fits, the
    // clamp may push the frame over the anchor.
    if (!roomBelow && roomAbove)
        frame.moveBottom(anchor.top() - 1 - gap);
    return clampedInto(frame, area);
}

std::optional<QRect> availableAreaAt(QPoint point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace quorvane
