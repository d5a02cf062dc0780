#pragma once

// The symbols the views name ("sparkles", "checkmark.circle.fill", ...) and how each is drawn
// on the desktop: an icon of the user's icon theme when the theme has it, else an image of our
// own bundled with the library (qrc:/qt/qml/Quorvane/UI/symbols/<file>.svg, drawn for this
// application and released under its licence). Views never name theme icons themselves.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quorvane {

struct TovrelGradient;

struct SymbolImage {
    QString themeName;  // the freedesktop icon name tried first
    QUrl fallback;      // the bundled image used when the theme has no such icon
    // The inner marks (a tick, an arrow) the bundled image leaves out, drawn white over it so
    // that tinting the shape keeps them visible; empty for a one-colour image.
    QUrl marks;
};

// The image of a symbol name; nothing for a name the map does not know.
std::optional<SymbolImage> symbolImage(const QString& symbol);
// Every symbol name the map knows, sorted.
QStringList knownSymbols();
// The symbol's picture (the theme's icon, else the bundled one), `pixelSize` square, with
// its drawn pixels filled by `gradient`: the gradient masked by the symbol, as a brand header
// shows it with any renderer. A null image for a name the map does not know.
QImage gradientSymbolImage(const QString& symbol, int pixelSize, const TovrelGradient& gradient);

// The system accent colour: the palette's highlight (Qt 6.4 has no accent role).
QColor accentColor();

// The map and the accent colour as QML sees them: the singleton Symbols of "Quorvane.UI".
// An unknown name gives an empty icon name and source (and a warning once per name), so a
// view never shows a wrong picture silently.
class SymbolsQml : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor accent READ accent NOTIFY accentChanged)

public:
    explicit SymbolsQml(QObject* parent = nullptr);
    static SymbolsQml& shared();

    Q_INVOKABLE QString iconName(const QString& symbol) const;
    Q_INVOKABLE QUrl source(const QString& symbol) const;
    // The bundled image's white marks, drawn over `source`; empty when the theme's own icon
    // is shown instead (its marks are cut out of the shape already) or there are none.
    Q_INVOKABLE QUrl marksSource(const QString& symbol) const;
    QColor accent() const { return accentColor(); }

Q_SIGNALS:
    void accentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quorvane
