/*
 * Builds the shared fonts, colours and gradients and publishes them to QML. Each token is a
 * function-local static, so one that depends on others, such as a gradient on the brand colours,
 * gets them built on demand in the right order. TovrelDesignQml copies fonts and colours into maps
 * keyed by name, and registerDesignModule registers it with the symbol and Markdown singletons and
 * the shared components. Values are fixed at first read, so the application object must exist,
 * with its font set, before a font token is read.
 */
#include "ui/TovrelDesign.h"

#include "ui/InlineMarkdown.h"
#include "ui/Symbols.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QUrl>

#include <mutex>

namespace quorvane {

namespace {

// Without a weight the font's weight stays unset instead of being forced to Normal, so it keeps
// that of the application font.
QFont systemFont(qreal pointSize, std::optional<QFont::Weight> weight)
{
    QFont font; // the application's default (system) family
    font.setPointSizeF(pointSize);
    if (weight)
        font.setWeight(*weight);
    return font;
}

// Opacity runs from 0 to 1: 0.06 gives an alpha of about 15 out of 255.
QColor standardGrey(qreal opacity)
{
    QColor color(Qt::gray);
    color.setAlphaF(float(opacity));
    return color;
}

// Takes the colour by value, so the shared token passed in keeps its own alpha.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

QLinearGradient TovrelGradient::toLinearGradient(const QRectF& rect, Qt::LayoutDirection direction) const
{
    // Maps a unit point into the rectangle, mirroring only x for right-to-left. In a 200 by 100
    // rectangle at the origin, start (0, 0.5) lands at (0, 50), or at (200, 50) when mirrored.
    auto place = [&](QPointF unit) {
        const qreal x = direction == Qt::RightToLeft ? 1.0 - unit.x() : unit.x();
        return QPointF(rect.left() + x * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(place(start), place(end));
    const qsizetype count = stops.size();
    // Spreads the colours evenly: three stops land at 0, 0.5 and 1. A single stop is placed at 0
    // because the formula would divide zero by zero, and an empty list sets no stop.
    for (qsizetype i = 0; i < count; ++i)
        gradient.setColorAt(count == 1 ? 0.0 : qreal(i) / qreal(count - 1), stops[i]);
    return gradient;
}

// Function-local statics: made once on first read, safely from any thread.
const QFont& TovrelDesign::Font::h1()
{
    static const QFont font = systemFont(17, QFont::DemiBold);
    return font;
}
const QFont& TovrelDesign::Font::h2()
{
    static const QFont font = systemFont(14, QFont::DemiBold);
    return font;
}
const QFont& TovrelDesign::Font::body()
{
    static const QFont font = systemFont(13, std::nullopt);
    return font;
}
const QFont& TovrelDesign::Font::bodyEmph()
{
    static const QFont font = systemFont(13, QFont::DemiBold);
    return font;
}
const QFont& TovrelDesign::Font::bodySm()
{
    static const QFont font = systemFont(12, QFont::Medium);
    return font;
}
const QFont& TovrelDesign::Font::caption()
{
    static const QFont font = systemFont(11, std::nullopt);
    return font;
}
const QFont& TovrelDesign::Font::captionDigits()
{
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Takes the size from caption() so that the two stay equal if that size is changed.
        fixed.setPointSizeF(caption().pointSizeF());
        return fixed;
    }();
    return font;
}
const QFont& TovrelDesign::Font::micro()
{
    static const QFont font = systemFont(10, QFont::Medium);
    return font;
}

const QColor& TovrelDesign::Color::bgCard()
{
    static const QColor color = standardGrey(0.06);
    return color;
}
const QColor& TovrelDesign::Color::bgInset()
{
    static const QColor color = standardGrey(0.10);
    return color;
}
const QColor& TovrelDesign::Color::borderSubtle()
{
    static const QColor color = standardGrey(0.16);
    return color;
}
const QColor& TovrelDesign::Color::borderStrong()
{
    static const QColor color = standardGrey(0.28);
    return color;
}
const QColor& TovrelDesign::Color::brandPink()
{
    static const QColor color = QColor::fromRgbF(0.95f, 0.48f, 0.51f, 1.0f);
    return color;
}
const QColor& TovrelDesign::Color::brandPurple()
{
    static const QColor color = QColor::fromRgbF(0.62f, 0.36f, 0.93f, 1.0f);
    return color;
}
const QColor& TovrelDesign::Color::brandBlue()
{
    static const QColor color = QColor::fromRgbF(0.31f, 0.55f, 0.99f, 1.0f);
    return color;
}

const TovrelGradient& TovrelDesign::brandGradient()
{
    // Both unit points lie at half height, so the colours change only horizontally.
    static const TovrelGradient gradient{{Color::brandPink(), Color::brandPurple(), Color::brandBlue()},
                                         QPointF(0.0, 0.5), QPointF(1.0, 0.5)};
    return gradient;
}

const TovrelGradient& TovrelDesign::brandGradientVertical()
{
    // Diagonal despite the name: top-leading to bottom-trailing.
    static const TovrelGradient gradient{{Color::brandPink(), Color::brandPurple(), Color::brandBlue()},
                                         QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    return gradient;
}

const TovrelGradient& TovrelDesign::brandGradientSoft()
{
    static const TovrelGradient gradient{{withOpacity(Color::brandPink(), 0.18), withOpacity(Color::brandPurple(), 0.18),
                                          withOpacity(Color::brandBlue(), 0.18)},
                                         QPointF(0.0, 0.5), QPointF(1.0, 0.5)};
    return gradient;
}

TovrelDesignQml::TovrelDesignQml(QObject* parent)
    : QObject(parent)
{
}

// QML reaches the fonts by these keys, so a new token must be added here as well, and renaming a
// key breaks the views that use it.
QVariantMap TovrelDesignQml::font() const
{
    static const QVariantMap fonts = {
        {QStringLiteral("h1"), TovrelDesign::Font::h1()},
        {QStringLiteral("h2"), TovrelDesign::Font::h2()},
        {QStringLiteral("body"), TovrelDesign::Font::body()},
        {QStringLiteral("bodyEmph"), TovrelDesign::Font::bodyEmph()},
        {QStringLiteral("bodySm"), TovrelDesign::Font::bodySm()},
        {QStringLiteral("caption"), TovrelDesign::Font::caption()},
        {QStringLiteral("micro"), TovrelDesign::Font::micro()},
        {QStringLiteral("captionDigits"), TovrelDesign::Font::captionDigits()},
    };
    return fonts;
}

// Built once, like font(). A key missing from the map reads as undefined in QML, so keep the names
// in step with the tokens.
QVariantMap TovrelDesignQml::color() const
{
    static const QVariantMap colors = {
        {QStringLiteral("bgCard"), TovrelDesign::Color::bgCard()},
        {QStringLiteral("bgInset"), TovrelDesign::Color::bgInset()},
        {QStringLiteral("borderSubtle"), TovrelDesign::Color::borderSubtle()},
        {QStringLiteral("borderStrong"), TovrelDesign::Color::borderStrong()},
        {QStringLiteral("brandPink"), TovrelDesign::Color::brandPink()},
        {QStringLiteral("brandPurple"), TovrelDesign::Color::brandPurple()},
        {QStringLiteral("brandBlue"), TovrelDesign::Color::brandBlue()},
    };
    return colors;
}

TovrelDesignQml& TovrelDesignQml::shared()
{
    static TovrelDesignQml* instance = new TovrelDesignQml; // kept for the life of the process
    return *instance;
}

void registerDesignModule()
{
    static std::once_flag once;
    // Besides skipping later calls, this makes a concurrent second caller wait until the first has
    // registered everything.
    std::call_once(once, [] {
        constexpr const char* uri = "Quorvane.UI";
        qRegisterMetaType<TovrelGradient>();
        // The factory runs once per engine but returns the same object each time.
        qmlRegisterSingletonType<TovrelDesignQml>(uri, 1, 0, "TovrelDesign", [](QQmlEngine*, QJSEngine*) -> QObject* {
            QObject* tokens = &TovrelDesignQml::shared();
            // Without this the engine would own the returned object and delete it on shutdown,
            // leaving shared() and other engines with a dangling pointer.
            QJSEngine::setObjectOwnership(tokens, QJSEngine::CppOwnership);
            return tokens;
        });
        qmlRegisterType(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/TovrelCard.qml")), uri, 1, 0, "TovrelCard");
        qmlRegisterSingletonType<SymbolsQml>(uri, 1, 0, "Symbols", [](QQmlEngine*, QJSEngine*) -> QObject* {
            QObject* symbols = &SymbolsQml::shared();
            // Same ownership rule as above; here it also keeps the event filter alive, so other
            // engines go on receiving accentChanged.
            QJSEngine::setObjectOwnership(symbols, QJSEngine::CppOwnership);
            return symbols;
        });
        qmlRegisterSingletonType<InlineMarkdownQml>(uri, 1, 0, "InlineMarkdown", [](QQmlEngine*, QJSEngine*) -> QObject* {
            QObject* markdown = &InlineMarkdownQml::shared();
            QJSEngine::setObjectOwnership(markdown, QJSEngine::CppOwnership);
            return markdown;
        });
        // These components are registered by resource address, so moving or renaming a QML file
        // means changing its line here.
        qmlRegisterType(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/SymbolIcon.qml")), uri, 1, 0, "SymbolIcon");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/FirstFit.qml")), uri, 1, 0, "FirstFit");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/SecureKeyField.qml")), uri, 1, 0, "SecureKeyField");
    });
}

} // namespace quorvane
