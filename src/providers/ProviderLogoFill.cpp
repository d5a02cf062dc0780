/*
 * Paints a rounded rectangle behind a logo from four properties. Each setter ignores an unchanged
 * value and otherwise goes through changed(), which notifies bindings and schedules a repaint;
 * paint() then reads the current values.
 */
#include "providers/ProviderLogoFill.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

ProviderLogoFill::ProviderLogoFill(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProviderLogoFill::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    changed();
}

void ProviderLogoFill::setGradient(const TovrelGradient& gradient)
{
    if (gradient == m_gradient)
        return;
    m_gradient = gradient;
    changed();
}

void ProviderLogoFill::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    changed();
}

void ProviderLogoFill::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    changed();
}

void ProviderLogoFill::changed()
{
    Q_EMIT appearanceChanged();
    update();
}

void ProviderLogoFill::paint(QPainter* painter)
{
    const QRectF rect = boundingRect();
    QBrush brush;
    // A gradient with stops wins over the colour; with neither a gradient nor a valid colour,
    // nothing is drawn. Mirroring affects only the gradient.
    if (!m_gradient.stops.isEmpty())
        brush = QBrush(m_gradient.toLinearGradient(rect, m_mirrored ? Qt::RightToLeft : Qt::LeftToRight));
    else if (m_color.isValid())
        brush = QBrush(m_color);
    else
        return;
    QPainterPath path;
    path.addRoundedRect(rect, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, brush);
}

} // namespace quorvane
