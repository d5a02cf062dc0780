/*
 * Checks what is shown for each AI provider: the C++ lookups for colour, key page, hint and
 * privacy note, the QML singleton that offers them by raw string, and the items that draw the
 * logos and the free-tier badge. Installed translations belong to the whole application, so tests
 * that need real wording install them first, and a guard object takes them away where bare ids are
 * wanted. The logos are checked by their item properties and then by pixels of a grabbed image,
 * both against the same brandColor() that the first test fixes.
 */
#include "foundation/Localization.h"
#include "providers/ProviderCatalogue.h"
#include "support/Artifacts.h"
#include "support/QmlHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTranslator>

namespace quorvane::test {
namespace {

using Kind = AIProviderKind;

// Takes every installed translation away for the life of the object, as if none had been
// installed.
class WithoutTranslations {
public:
    WithoutTranslations()
    {
        // Only translators that are children of the application object are found this way.
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            // removeTranslator() returns false for one that was not installed. Leaving it out of
            // the list keeps the destructor from installing something that was not in use before.
            if (QCoreApplication::removeTranslator(translator))
                m_removed.append(translator);
        }
    }
    // Puts the translators back in the order they were found, also when a failed assertion leaves
    // the test early, so later tests see real texts again.
    ~WithoutTranslations()
    {
        for (QTranslator* translator : m_removed)
            QCoreApplication::installTranslator(translator);
    }

private:
    // Borrowed pointers: the application object owns the translators, and this object never
    // deletes them.
    QList<QTranslator*> m_removed;
};

// The address is compared part by part, so a failure names the part that differs. The host only
// has to be there.
TEST(ProviderCatalogue, BrandColoursAndKeyPages)
{
    struct Case {
        Kind kind;
        QColor colour;
        const char* path;
        const char* fragment;
    };
    const Case cases[] = {
        {Kind::apple, QColor::fromRgbF(0.4f, 0.4f, 0.42f), "/providers-guide", "on-device"},
        {Kind::ollama, QColor::fromRgbF(0.32f, 0.32f, 0.36f), "/", ""},
        {Kind::localopenai, QColor::fromRgbF(0.2f, 0.42f, 0.4f), "/providers-guide", "local-server"},
        {Kind::groq, QColor::fromRgbF(0.96f, 0.32f, 0.18f), "/keys", ""},
        {Kind::claude, QColor::fromRgbF(0.78f, 0.46f, 0.3f), "/settings/keys", ""},
        {Kind::openai, QColor::fromRgbF(0.06f, 0.64f, 0.5f), "/api-keys", ""},
        {Kind::gemini, QColor::fromRgbF(0.26f, 0.52f, 0.96f), "/app/apikey", ""},
        {Kind::grok, QColor(Qt::black), "/", ""},
        {Kind::deepseek, QColor::fromRgbF(0.24f, 0.35f, 0.95f), "/api_keys", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        const QColor colour = brandColor(c.kind);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(colour.spec(), QColor::Rgb);
        // The pixel test below compares drawn fills with these colours directly, which works only
        // while they are opaque.
        EXPECT_EQ(colour.alphaF(), 1.0f);

        const QUrl url = keyURL(c.kind);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_FALSE(url.host().isEmpty());
        // QUrl gives an empty path for an address that ends at its host, so the kinds expecting
        // "/" need the slash written out.
        EXPECT_EQ(url.path(), QString::fromLatin1(c.path));
        EXPECT_EQ(url.fragment(), QString::fromLatin1(c.fragment));
        EXPECT_TRUE(url.query().isEmpty());
    }
}

TEST(ProviderCatalogue, EveryKindHasItsOwnHintAndNote)
{
    // Without translations the lookups return their ids, and the check on "providers." below would
    // fail.
    installTranslations();
    for (Kind kind : allAIProviderKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        const QString hint = signInHint(kind);
        const QString note = privacyNote(kind);
        for (const QString& text : {hint, note}) {
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.startsWith(QStringLiteral("providers."))) << text.toStdString(); // a text, not its id
            // A percent sign left in the text would be a format place that nothing filled.
            EXPECT_FALSE(text.contains(QLatin1Char('%'))) << text.toStdString();
        }
    }
    // The paid-account hint names the product, not the kind.
    const struct {
        Kind kind;
        const char* product;
    } paid[] = {{Kind::claude, "Claude"}, {Kind::openai, "ChatGPT"}, {Kind::grok, "Grok"}, {Kind::deepseek, "DeepSeek"}};
    for (const auto& c : paid) {
        SCOPED_TRACE(c.product);
        // Both sides come from the same format, so this proves the right id and product but not
        // that the name shows up. A translation without a place for it would still pass here,
        // hence the next check.
        EXPECT_EQ(signInHint(c.kind), trFormat("providers.signin.paid", c.product));
        EXPECT_TRUE(signInHint(c.kind).contains(QLatin1String(c.product)));
    }
    // The raw value would appear if the kind were put into the text instead of the product; for
    // this kind the two differ, "openai" against "ChatGPT".
    EXPECT_FALSE(signInHint(Kind::openai).contains(QStringLiteral("openai")));
    // Gemini and Groq have free tiers and hints of their own.
    EXPECT_NE(signInHint(Kind::gemini), trFormat("providers.signin.paid", "Gemini"));
    EXPECT_NE(signInHint(Kind::groq), trFormat("providers.signin.paid", "Groq"));
    EXPECT_NE(signInHint(Kind::gemini), signInHint(Kind::groq));
}

TEST(ProviderCatalogue, MissingTextShowsItsId)
{
    installTranslations(); // then taken away again: the same either way
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and put the translations back before the first check.
    const WithoutTranslations none;
    const struct {
        Kind kind;
        const char* hint;
    } cases[] = {
        {Kind::apple, "providers.signin.apple"},   {Kind::ollama, "providers.signin.ollama"},
        {Kind::localopenai, "providers.signin.localopenai"}, {Kind::groq, "providers.signin.groq"},
        {Kind::claude, "providers.signin.paid"},   {Kind::openai, "providers.signin.paid"},
        {Kind::gemini, "providers.signin.gemini"}, {Kind::grok, "providers.signin.paid"},
        {Kind::deepseek, "providers.signin.paid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        // The id has no placeholder, so no product name shows.
        EXPECT_EQ(signInHint(c.kind), QString::fromLatin1(c.hint));
        // The note's id is built from the raw value, as in providers.privacy.groq, so kinds that
        // share the paid hint still have separate notes.
        EXPECT_EQ(privacyNote(c.kind), QStringLiteral("providers.privacy.") + rawValue(c.kind));
    }
}

// Both sides of a comparison are looked up under the same translations, so it holds whether or not
// any are installed.
TEST(ProviderCatalogue, QmlSingletonTakesRawValues)
{
    const ProviderCatalogueQml catalogue;
    EXPECT_EQ(catalogue.brandColor(QStringLiteral("groq")), brandColor(Kind::groq));
    EXPECT_EQ(catalogue.keyURL(QStringLiteral("deepseek")), keyURL(Kind::deepseek));
    EXPECT_EQ(catalogue.signInHint(QStringLiteral("openai")), signInHint(Kind::openai));
    EXPECT_EQ(catalogue.privacyNote(QStringLiteral("gemini")), privacyNote(Kind::gemini));
    EXPECT_EQ(catalogue.logo(QStringLiteral("claude")).symbol, QStringLiteral("asterisk"));
    // Raw values are exact: anything else is no kind.
    for (const QString& unknown : {QStringLiteral("Claude"), QString(), QStringLiteral("mistral")}) {
        // An unknown string gives an empty result of the type asked for, not the look of some
        // default provider. "Claude" fails on its capital letter alone.
        EXPECT_FALSE(catalogue.brandColor(unknown).isValid());
        EXPECT_TRUE(catalogue.keyURL(unknown).isEmpty());
        EXPECT_TRUE(catalogue.signInHint(unknown).isEmpty());
        EXPECT_TRUE(catalogue.logo(unknown).symbolSource().isEmpty());
    }
}

class ProviderLogoQmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, ahead of load(): the QML module has to be registered before a
        // file that imports it is loaded.
        installTranslations();
        registerProviderModule();
    }

    // The nine logos at `logoSize` in a row, then the badge.
    static bool load(QmlHarness& harness, qreal logoSize)
    {
        // Initial properties are applied when the root item is created, so they must be set before
        // the file is loaded.
        harness.view().setInitialProperties({{QStringLiteral("logoSize"), logoSize}});
        // Room for nine logos with 6 added to each, plus 60 for the badge: size 20 gives 9 * 26 +
        // 60 = 294 by 32, and size 100 gives 1014 by 112.
        const int width = int(9 * (logoSize + 6) + 60);
        return harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/LogoProbe.qml"),
                            QSize(width, int(logoSize) + 12));
    }
    // Repeated items are not QObject children of the view: search the item tree.
    static QQuickItem* logo(const QmlHarness& harness, Kind kind)
    {
        const QString name = QStringLiteral("logo_") + rawValue(kind);
        // Searches level by level: items are taken from the front and their children join at the
        // back. The result is null when no item has the name, so callers check it before use.
        QList<QQuickItem*> pending{harness.rootItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == name)
                return item;
            pending += item->childItems();
        }
        return nullptr;
    }
    // Finds a named piece inside a logo or the badge through its QObject children. A null item
    // gives null, so a test can chain the lookups and assert once at the end.
    static QQuickItem* part(QQuickItem* item, const char* name)
    {
        return item ? item->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(ProviderLogoQmlTest, TwentyPointLogos)
{
    QmlHarness harness;
    ASSERT_TRUE(load(harness, 20));
    const struct {
        Kind kind;
        // A radius of 10 on a side of 20 makes a circle; 3.6 is 18 percent of the side and makes a
        // rounded square.
        qreal cornerRadius;
        qreal symbolSize;
    } cases[] = {
        {Kind::apple, 10, 11},  {Kind::ollama, 3.6, 11}, {Kind::localopenai, 3.6, 11},
        {Kind::groq, 3.6, 11},  {Kind::claude, 10, 12},  {Kind::openai, 10, 11},
        {Kind::gemini, 10, 11}, {Kind::grok, 3.6, 11},   {Kind::deepseek, 10, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        QQuickItem* item = logo(harness, c.kind);
        QQuickItem* fill = part(item, "logoFill");
        QQuickItem* symbol = part(item, "logoSymbol");
        ASSERT_TRUE(item && fill && symbol);
        EXPECT_EQ(item->size(), QSizeF(20, 20));
        EXPECT_EQ(fill->size(), QSizeF(20, 20));
        EXPECT_DOUBLE_EQ(fill->property("radius").toReal(), c.cornerRadius);
        EXPECT_DOUBLE_EQ(symbol->width(), c.symbolSize);
        EXPECT_DOUBLE_EQ(symbol->height(), c.symbolSize);
        // An image given a fixed size keeps it even when its source fails to load, so the size
        // checks above would not notice a missing symbol.
        EXPECT_EQ(symbol->property("status").toInt(), 1) << "symbol image not loaded"; // Image.Ready
        const auto gradient = fill->property("gradient").value<TovrelGradient>();
        // These two are filled with a gradient. The others must have no stops and show the plain
        // brand colour. Only the first stop is compared here; the direction is left to the pixel
        // test.
        if (c.kind == Kind::apple || c.kind == Kind::gemini) {
            ASSERT_FALSE(gradient.stops.isEmpty());
            const QColor first = c.kind == Kind::apple ? QColor::fromRgbF(0.95f, 0.48f, 0.51f)
                                                       : QColor::fromRgbF(0.31f, 0.55f, 0.99f);
            EXPECT_EQ(gradient.stops.first(), first);
        } else {
            EXPECT_TRUE(gradient.stops.isEmpty());
            EXPECT_EQ(fill->property("color").value<QColor>(), brandColor(c.kind));
        }
    }
    // Leaves a picture for a person to look at; only the writing of it is checked.
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("provider-logos.png"))));
}

TEST_F(ProviderLogoQmlTest, DrawnFillStartsAtTheTopLeadingCorner)
{
    // A failed ASSERT returns from the test at once. The destructor still sets the direction back,
    // so right-to-left doesn't leak into later tests.
    struct DirectionGuard {
        ~DirectionGuard() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } guard;
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        // Set before the harness exists, so the items are created under this direction.
        QGuiApplication::setLayoutDirection(direction);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, 100));
        const QImage image = harness.grab();
        // Points inside each shape but clear of the symbol: near the top-leading corner and
        // near the bottom-trailing one.
        const bool ltr = direction == Qt::LeftToRight;
        // In the logo's own coordinates. Mirroring swaps only x, so the top-leading point is (20,
        // 20) from left to right and (80, 20) from right to left.
        const QPointF leadingTop(ltr ? 20 : 80, 20), trailingBottom(ltr ? 80 : 20, 80);
        // Takes a point inside a logo to scene coordinates and reads that pixel, which assumes one
        // image pixel per scene unit. It uses the logo unchecked, so the null check in the loop
        // must come first.
        auto seen = [&](Kind kind, QPointF point) {
            return image.pixelColor(logo(harness, kind)->mapToScene(point).toPoint());
        };
        for (Kind kind : allAIProviderKinds) {
            SCOPED_TRACE(rawValue(kind).toStdString());
            ASSERT_NE(logo(harness, kind), nullptr);
            const QColor near = seen(kind, leadingTop), far = seen(kind, trailingBottom);
            if (kind == Kind::apple || kind == Kind::gemini) {
                // Pink to blue for apple, blue to pink for gemini.
                const int sign = kind == Kind::apple ? 1 : -1;
                // The sign lets one pair of checks serve both gradients. Gemini's first stop has
                // red 79 and blue 252, a difference of -173, which -1 turns into 173. The limit of
                // 20 asks only for a clear lean, since the points lie some way in from the
                // corners.
                EXPECT_GT(sign * (near.red() - near.blue()), 20) << near.name().toStdString();
                EXPECT_LT(sign * (far.red() - far.blue()), -20) << far.name().toStdString();
            } else {
                const QColor brand = brandColor(kind);
                // A plain fill must look the same at both points; the tolerance of 2 leaves room
                // for rounding when drawing.
                for (const QColor& colour : {near, far}) {
                    EXPECT_NEAR(colour.red(), brand.red(), 2);
                    EXPECT_NEAR(colour.green(), brand.green(), 2);
                    EXPECT_NEAR(colour.blue(), brand.blue(), 2);
                }
            }
        }
    }
}

TEST_F(ProviderLogoQmlTest, FreeTierBadge)
{
    QmlHarness harness;
    ASSERT_TRUE(load(harness, 20));
    QQuickItem* badge = harness.findItem(QStringLiteral("badge"));
    QQuickItem* label = part(badge, "badgeLabel");
    ASSERT_TRUE(badge && label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("FREE"));
    // Assistive technologies read the description, not the label.
    EXPECT_EQ(QQmlProperty(badge, QStringLiteral("Accessible.name"), qmlContext(badge)).read().toString(),
              QStringLiteral("Free tier available"));
    // Attached properties can't be read with property(). QQmlProperty finds them by name, and
    // needs the item's QML context to know the Accessible type.
    EXPECT_TRUE(QQmlProperty(label, QStringLiteral("Accessible.ignored"), qmlContext(label)).read().toBool());

    const QFont font = label->property("font").value<QFont>();
    // pointSizeF() is -1 for a font sized in pixels, so this also fixes the unit.
    EXPECT_EQ(font.pointSizeF(), 9.0);
    EXPECT_EQ(font.weight(), QFont::ExtraBold);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(Qt::white));
    // Five points either side of the text, one above and below, all inside the capsule.
    EXPECT_EQ(label->property("leftPadding").toReal(), 5.0);
    EXPECT_EQ(label->property("rightPadding").toReal(), 5.0);
    EXPECT_EQ(label->property("topPadding").toReal(), 1.0);
    EXPECT_EQ(label->property("bottomPadding").toReal(), 1.0);
    // The padding is part of the label, so the badge adds no margin of its own. Half the height as
    // radius then rounds the ends fully.
    EXPECT_EQ(badge->size(), label->size());
    EXPECT_EQ(badge->property("radius").toReal(), badge->height() / 2);
    EXPECT_EQ(badge->property("color").value<QColor>(), QColor(QStringLiteral("#34c759")));
}

} // namespace
} // namespace quorvane::test
