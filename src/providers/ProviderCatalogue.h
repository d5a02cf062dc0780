#pragma once

// How each provider kind looks and reads in the views: its brand colour, the page where the
// user gets a key, its sign-in hint and privacy note, and how its logo is drawn. Everything
// here is fixed per kind and may be read from any thread; the texts follow the installed
// translations at each read.

#include "settings/AIProviderKind.h"
#include "ui/TovrelDesign.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>

namespace quorvane {

// The kind's brand colour (opaque sRGB).
QColor brandColor(AIProviderKind kind);
// The page where the user gets or manages the kind's key; never empty.
QUrl keyURL(AIProviderKind kind);
// The translated sign-in hint; a text missing from the translations shows as its id.
QString signInHint(AIProviderKind kind);
// The translated privacy note ("providers.privacy." + raw value), the same way.
QString privacyNote(AIProviderKind kind);

// How a kind's logo is drawn: a circle or a rounded square filled with `color`, or with
// `gradient` when that has stops, under a white symbol image. Lengths are fractions of the
// logo's size.
struct ProviderLogoSpec {
    Q_GADGET
    Q_PROPERTY(Shape shape MEMBER shape CONSTANT)
    Q_PROPERTY(qreal cornerFactor READ cornerFactor CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(quorvane::TovrelGradient gradient MEMBER gradient CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QUrl symbolSource READ symbolSource CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(qreal symbolFactor MEMBER symbolFactor CONSTANT)

public:
    enum class Shape { circle, roundedSquare };
    Q_ENUM(Shape)

    Shape shape = Shape::circle;
    QColor color;
    TovrelGradient gradient;
    // The symbol's name ("bolt.fill"); empty for no symbol.
    QString symbol;
    // The weight the symbol is drawn in (QFont::Weight); the shipped images are drawn at it.
    int weight = QFont::Normal;
    // The symbol's size as a fraction of the logo's.
    qreal symbolFactor = 0;

    // The corner radius as a fraction of the size: half for a circle.
    qreal cornerFactor() const;
    // The white symbol image, from the module's resources; empty without a symbol.
    QUrl symbolSource() const;
};

ProviderLogoSpec providerLogo(AIProviderKind kind);

// The catalogue as QML sees it: the singleton ProviderCatalogue of the module
// "Quorvane.Providers". Kinds are given by raw value ("claude"); an unknown one gives
// empty values (no colour, no URL, no text, a logo without shape colour or symbol).
class ProviderCatalogueQml : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QColor brandColor(const QString& kind) const;
    Q_INVOKABLE QUrl keyURL(const QString& kind) const;
    Q_INVOKABLE QString signInHint(const QString& kind) const;
    Q_INVOKABLE QString privacyNote(const QString& kind) const;
    Q_INVOKABLE quorvane::ProviderLogoSpec logo(const QString& kind) const;
};

// Registers the module "Quorvane.Providers" 1.0 for every QML engine of the process: the
// singleton ProviderCatalogue and the components ProviderLogo and FreeTierBadge (and the
// design module they build on). Call on the main thread before the first QML file that
// imports it is loaded; later calls do nothing.
void registerProviderModule();

} // namespace quorvane
