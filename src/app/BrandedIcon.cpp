#include "app/AppDelegate.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace quorvane {

namespace {

// A four-pointed star whose sides curve in towards its centre.
QPainterPath fourPointedStar(QPointF centre, qreal radius)
{
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    star.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
    star.closeSubpath();
    return star;
}

QPixmap drawStars(int size, const QColor& colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal s = size;
    // One large star, a small one above right and a smaller one below right.
    painter.drawPath(fourPointedStar(QPointF(s * 0.40, s * 0.56), s * 0.38));
    painter.drawPath(fourPointedStar(QPointF(s * 0.78, s * 0.22), s * 0.19));
    painter.drawPath(fourPointedStar(QPointF(s * 0.82, s * 0.80), s * 0.14));
    return pixmap;
}

} // namespace

QIcon AppDelegate::makeBrandedMenubarIcon()
{
    // One colour only, like the other icons of the tray: the desktop may tint a mask icon.
    const QColor colour = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawStars(size, colour));
    icon.setIsMask(true);
    return icon;
}

} // namespace quorvane
