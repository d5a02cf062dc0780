#include "app/AppDelegate.h"
#include "ui/TovrelDesign.h"

#include <QPainter>
#include <QPainterPath>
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
    // One colour, marked as a mask so that a tray which tints its icons can. Trays that do
    // not tint sit on dark and light panels alike, so the colour is the brand's mid-tone
    // purple rather than the palette's text colour, which vanishes on a dark panel.
    const QColor colour = TovrelDesign::Color::brandPurple();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawStars(size, colour));
    icon.setIsMask(true);
    return icon;
}

} // namespace quorvane
