/*
 * Answers how each provider kind is presented from one constant table with a row per kind. The
 * free functions look up the row and build colours, URLs, translated texts or a logo description
 * from it. The QML singleton wraps them: it converts a raw string to a kind, calls the matching
 * free function and falls back to an empty value when the string is unknown. Registration makes
 * the singleton and the logo components available to QML and has to happen before they are
 * imported.
 */
#include "providers/ProviderCatalogue.h"

#include "foundation/Localization.h"
#include "providers/ProviderLogoFill.h"

#include <QQmlEngine>

#include <algorithm>
#include <array>
#include <mutex>

namespace quorvane {

namespace {

enum class Fill { brand, brandGradient, brandGradientReversed };

// One table row. The text fields point at string literals, so rows own nothing and the table can
// be constexpr.
struct Entry {
    AIProviderKind kind;
    // Fractions from 0 to 1, as QColor::fromRgbF expects; 0.4 corresponds to 102 of 255.
    float red, green, blue;
    const char* keyURL;
    // The kind's own hint, or the shared paid-account hint with the product name.
    const char* signInKey;
    // Null when signInKey names a text that takes no argument; signInHint chooses between
    // formatting and plain lookup by this pointer.
    const char* productName;
    ProviderLogoSpec::Shape shape;
    Fill fill;
    const char* symbol;
    QFont::Weight weight;
    qreal symbolFactor;
};

using Shape = ProviderLogoSpec::Shape;
// This text takes the product name as its argument, so a row using it must also set productName.
constexpr const char* paidHint = "providers.signin.paid";

// Linux has no on-device model: its entry points at the guide that explains the choices
// instead of the system settings pane other systems open.
constexpr std::array<Entry, 9> entries = {{
    {AIProviderKind::apple, 0.4f, 0.4f, 0.42f, "https://quorvane.app/providers-guide#on-device",
     "providers.signin.apple", nullptr, Shape::circle, Fill::brandGradient, "applelogo", QFont::Bold, 0.55},
    {AIProviderKind::ollama, 0.32f, 0.32f, 0.36f, "https://ollama.com/", "providers.signin.ollama", nullptr,
     Shape::roundedSquare, Fill::brand, "desktopcomputer", QFont::DemiBold, 0.55},
    {AIProviderKind::localopenai, 0.2f, 0.42f, 0.4f, "https://quorvane.app/providers-guide#local-server",
     "providers.signin.localopenai", nullptr, Shape::roundedSquare, Fill::brand, "server.rack", QFont::DemiBold, 0.55},
    {AIProviderKind::groq, 0.96f, 0.32f, 0.18f, "https://console.groq.com/keys", "providers.signin.groq", nullptr,
     Shape::roundedSquare, Fill::brand, "bolt.fill", QFont::Bold, 0.55},
    {AIProviderKind::claude, 0.78f, 0.46f, 0.3f, "https://console.anthropic.com/settings/keys", paidHint, "Claude",
     Shape::circle, Fill::brand, "asterisk", QFont::ExtraBold, 0.6},
    {AIProviderKind::openai, 0.06f, 0.64f, 0.5f, "https://platform.openai.com/api-keys", paidHint, "ChatGPT",
     Shape::circle, Fill::brand, "circle.hexagongrid.fill", QFont::Bold, 0.55},
    {AIProviderKind::gemini, 0.26f, 0.52f, 0.96f, "https://aistudio.google.com/app/apikey", "providers.signin.gemini",
     nullptr, Shape::circle, Fill::brandGradientReversed, "sparkle", QFont::Bold, 0.55},
    // Qt's standard black.
    {AIProviderKind::grok, 0.0f, 0.0f, 0.0f, "https://console.x.ai/", paidHint, "Grok", Shape::roundedSquare,
     Fill::brand, "xmark", QFont::Black, 0.55},
    {AIProviderKind::deepseek, 0.24f, 0.35f, 0.95f, "https://platform.deepseek.com/api_keys", paidHint, "DeepSeek",
     Shape::circle, Fill::brand, "drop.fill", QFont::Bold, 0.55},
}};

const Entry& entry(AIProviderKind kind)
{
    // The kind's numeric value is the row index and nothing compares it with the row's own kind
    // field. The rows must therefore stay in the enum's order, and a new kind needs its row at the
    // matching position.
    return entries[static_cast<std::size_t>(kind)];
}

TovrelGradient fillGradient(Fill fill)
{
    // An empty gradient has no stops, which makes the logo fall back to its plain colour.
    if (fill == Fill::brand)
        return {};
    TovrelGradient gradient = TovrelDesign::brandGradientVertical();
    if (fill == Fill::brandGradientReversed)
        std::reverse(gradient.stops.begin(), gradient.stops.end());
    return gradient;
}

} // namespace

QColor brandColor(AIProviderKind kind)
{
    const Entry& e = entry(kind);
    return QColor::fromRgbF(e.red, e.green, e.blue, 1.0f);
}

QUrl keyURL(AIProviderKind kind)
{
    // Read as Latin-1, so a URL in the table has to stay within that character set.
    return QUrl(QString::fromLatin1(entry(kind).keyURL));
}

QString signInHint(AIProviderKind kind)
{
    const Entry& e = entry(kind);
    if (e.productName)
        return trFormat(e.signInKey, e.productName);
    return tr(e.signInKey);
}

QString privacyNote(AIProviderKind kind)
{
    // The id is built at run time, so a new kind needs a translation under its raw value; for
    // "claude" it is "providers.privacy.claude". The temporary byte array lives until the full
    // expression ends, which keeps the pointer valid during the lookup.
    return tr(QByteArray("providers.privacy." + rawValue(kind).toLatin1()).constData());
}

qreal ProviderLogoSpec::cornerFactor() const
{
    // For a logo of size 100 the radius is 50 for a circle and 18 for a rounded square.
    return shape == Shape::circle ? 0.5 : 0.18;
}

QUrl ProviderLogoSpec::symbolSource() const
{
    if (symbol.isEmpty())
        return {};
    // The symbol name becomes the file name unchanged, dots included: "bolt.fill" leads to
    // "bolt.fill.svg". A new symbol therefore needs an image of exactly that name in the
    // resources.
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Providers/symbols/") + symbol + QStringLiteral(".svg"));
}

ProviderLogoSpec providerLogo(AIProviderKind kind)
{
    const Entry& e = entry(kind);
    ProviderLogoSpec spec;
    spec.shape = e.shape;
    // The colour is set even when a gradient is used, since the gradient may turn out to have no
    // stops.
    spec.color = brandColor(kind);
    spec.gradient = fillGradient(e.fill);
    spec.symbol = QString::fromLatin1(e.symbol);
    spec.weight = e.weight;
    spec.symbolFactor = e.symbolFactor;
    return spec;
}

namespace {

// The member's value for a known raw value, else the empty value.
template <typename Member>
auto forRawValue(const QString& kind, Member member) -> decltype(member(AIProviderKind::apple))
{
    // The apple kind in the return type is only an unevaluated operand for deducing the type; it
    // is never a fallback. An unknown string yields a value-initialised result, such as an invalid
    // QColor or an empty QUrl.
    const auto known = aiProviderKindFromRawValue(kind);
    return known ? member(*known) : decltype(member(AIProviderKind::apple)){};
}

} // namespace

QColor ProviderCatalogueQml::brandColor(const QString& kind) const
{
    // The namespace qualifier is needed because the member function of the same name hides the
    // free function here.
    return forRawValue(kind, quorvane::brandColor);
}

QUrl ProviderCatalogueQml::keyURL(const QString& kind) const
{
    return forRawValue(kind, quorvane::keyURL);
}

QString ProviderCatalogueQml::signInHint(const QString& kind) const
{
    return forRawValue(kind, quorvane::signInHint);
}

QString ProviderCatalogueQml::privacyNote(const QString& kind) const
{
    return forRawValue(kind, quorvane::privacyNote);
}

ProviderLogoSpec ProviderCatalogueQml::logo(const QString& kind) const
{
    return forRawValue(kind, providerLogo);
}

void registerProviderModule()
{
    static std::once_flag once;
    // Concurrent callers wait until the first registration has finished, so none returns while the
    // module is half registered.
    std::call_once(once, [] {
        registerDesignModule();
        constexpr const char* uri = "Quorvane.Providers";
        qRegisterMetaType<ProviderLogoSpec>();
        qmlRegisterSingletonType<ProviderCatalogueQml>(uri, 1, 0, "ProviderCatalogue",
                                                       [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                           // The QML engine takes ownership of the returned
                                                           // object, so it must be a fresh heap object for each
                                                           // engine and not a shared instance.
                                                           return new ProviderCatalogueQml;
                                                       });
        qmlRegisterType<ProviderLogoFill>(uri, 1, 0, "ProviderLogoFill");
        const QString folder = QStringLiteral("qrc:/qt/qml/Quorvane/Providers/");
        // These two types are QML documents registered by resource URL, unlike ProviderLogoFill
        // above, which is a C++ class. Renaming a document means changing its path here as well.
        qmlRegisterType(QUrl(folder + QStringLiteral("ProviderLogo.qml")), uri, 1, 0, "ProviderLogo");
        qmlRegisterType(QUrl(folder + QStringLiteral("FreeTierBadge.qml")), uri, 1, 0, "FreeTierBadge");
    });
}

} // namespace quorvane
