#pragma once

// The application's own type sizes, surface tints and brand colours. Every view takes its
// fonts, card and border tints and brand gradients from here. Each token is made the first
// time it is read (thread-safe) and then shared, unchanged, for the life of the process.

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantMap>
#include <QRectF>

namespace quorvane {

// A linear gradient over evenly spaced colour stops. `start` and `end` are unit coordinates
// of the filled rectangle in leading/trailing terms: x 0 is the leading edge, y 0 the top.
struct TovrelGradient {
    Q_GADGET
    Q_PROPERTY(QList<QColor> stops MEMBER stops CONSTANT)
    Q_PROPERTY(QPointF start MEMBER start CONSTANT)
    Q_PROPERTY(QPointF end MEMBER end CONSTANT)

public:
    QList<QColor> stops;
    QPointF start;
    QPointF end;

    // The gradient laid over `rect`. In a right-to-left layout the leading edge is the right
    // one, so the horizontal direction flips.
    Q_INVOKABLE QLinearGradient toLinearGradient(const QRectF& rect,
                                                 Qt::LayoutDirection direction = Qt::LeftToRight) const;

    bool operator==(const TovrelGradient&) const = default;
};

class TovrelDesign {
public:
    TovrelDesign() = delete;

    // The system typeface by size (points) and weight; "regular" leaves the weight unset.
    struct Font {
        static const QFont& h1();       // 17, semibold
        static const QFont& h2();       // 14, semibold
        static const QFont& body();     // 13, regular
        static const QFont& bodyEmph(); // 13, semibold
        static const QFont& bodySm();   // 12, medium
        static const QFont& caption();  // 11, regular
        static const QFont& micro();    // 10, medium
        // Caption size in the system's fixed-width face: counters whose digits must not jitter.
        static const QFont& captionDigits();
    };

    // Surface tints are the standard grey at a fixed opacity; brand colours are opaque sRGB.
    struct Color {
        static const QColor& bgCard();       // grey, 0.06
        static const QColor& bgInset();      // grey, 0.10
        static const QColor& borderSubtle(); // grey, 0.16
        static const QColor& borderStrong(); // grey, 0.28
        static const QColor& brandPink();
        static const QColor& brandPurple();
        static const QColor& brandBlue();
    };

    // Pink, purple, blue: leading to trailing edge (through the middle).
    static const TovrelGradient& brandGradient();
    // The same stops diagonally, from the top-leading to the bottom-trailing corner.
    static const TovrelGradient& brandGradientVertical();
    // As brandGradient, each stop at opacity 0.18.
    static const TovrelGradient& brandGradientSoft();
};

// The tokens as QML sees them: the singleton TovrelDesign of the module "Quorvane.UI", with
// the fonts under `font` and the colours under `color` (TovrelDesign.color.bgCard), each a
// map from the token's name to its value.
class TovrelDesignQml : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap font READ font CONSTANT)
    Q_PROPERTY(QVariantMap color READ color CONSTANT)
    Q_PROPERTY(quorvane::TovrelGradient brandGradient READ brandGradient CONSTANT)
    Q_PROPERTY(quorvane::TovrelGradient brandGradientVertical READ brandGradientVertical CONSTANT)
    Q_PROPERTY(quorvane::TovrelGradient brandGradientSoft READ brandGradientSoft CONSTANT)

public:
    explicit TovrelDesignQml(QObject* parent = nullptr);
    // The one instance every QML engine shares (main thread).
    static TovrelDesignQml& shared();

    QVariantMap font() const;
    QVariantMap color() const;
    TovrelGradient brandGradient() const { return TovrelDesign::brandGradient(); }
    TovrelGradient brandGradientVertical() const { return TovrelDesign::brandGradientVertical(); }
    TovrelGradient brandGradientSoft() const { return TovrelDesign::brandGradientSoft(); }
};

// Registers the module "Quorvane.UI" 1.0 for every QML engine of the process: the singleton
// TovrelDesign, the singletons Symbols (symbol images, accent colour) and InlineMarkdown, and
// the shared components (TovrelCard, SymbolIcon). Call on the main thread before the
// first QML file that imports it is loaded; later calls do nothing.
void registerDesignModule();

} // namespace quorvane
