#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace quorvane {

std::optional<QPoint> centredOnPrimaryScreen(QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    QRect frame(QPoint(), size);
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

} // namespace quorvane
