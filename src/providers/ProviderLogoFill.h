#pragma once

// The bottom layer of a provider logo: the whole item filled as a rounded rectangle (a
// circle when the radius is half the size) with one colour, or with a diagonal gradient
// when that has stops. QML's own Rectangle cannot draw a diagonal gradient.

#include "ui/TovrelDesign.h"

#include <QColor>
#include <QQuickPaintedItem>

namespace quorvane {

class ProviderLogoFill : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(quorvane::TovrelGradient gradient READ gradient WRITE setGradient NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // Right-to-left: the gradient starts at the top-right (leading) corner.
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY appearanceChanged)

public:
    explicit ProviderLogoFill(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    TovrelGradient gradient() const { return m_gradient; }
    void setGradient(const TovrelGradient& gradient);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    void changed();

    QColor m_color;
    TovrelGradient m_gradient;
    qreal m_radius = 0;
    bool m_mirrored = false;
};

} // namespace quorvane
