// The About window over settings in memory: the version line, the pill for the on-device
// kind and the others, a live provider switch and a missing icon (pictures in
// artifacts/about-*.png).
#include "onboarding/AboutViewModel.h"
#include "onboarding/AboutWindow.h"

#include "Artifacts.h"
#include "QuickItems.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "WarningRecorder.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Gives each test settings held in memory and the installed translations, over which it builds a
// view model or a whole window. Expected texts are made with the same trFormat keys as the code
// under test, so the tests follow changes of wording and check only which values are put in.
class AboutTest : public ::testing::Test {
protected:
    // First, so that it outlives everything the test makes.
    test::WarningRecorder recorder;

    AboutTest()
    {
        installTranslations();
    }

    QQuickItem* item(AboutWindow& window, const char* name)
    {
        return quorvane::test::findItem(window.rootObject(), QLatin1String(name));
    }

    // Declared before the settings, which are built over it and must be destroyed first.
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

TEST_F(AboutTest, VersionLineTakesEmptyTextForMissingValues)
{
    // With version 1.4 and no build, the line must equal the format filled with "1.4" and an empty
    // text; a missing value neither drops the line nor shows a placeholder.
    const struct {
        BundleInfo bundle;
        QString version;
        QString build;
    } cases[] = {
        {{QStringLiteral("1.4"), QStringLiteral("100")}, QStringLiteral("1.4"), QStringLiteral("100")},
        {{std::nullopt, QStringLiteral("100")}, QString(), QStringLiteral("100")},
        {{QStringLiteral("1.4"), std::nullopt}, QStringLiteral("1.4"), QString()},
    };
    for (const auto& c : cases) {
        AboutViewModel model(settings, c.bundle, false);
        EXPECT_EQ(model.versionText(), trFormat("about.version_format", c.version, c.build));
    }
}

TEST_F(AboutTest, PillFollowsTheActiveProvider)
{
    QPixmap picture(96, 96);
    picture.fill(QColor(0x9e, 0x5c, 0xed));
    // The window icon belongs to the whole application, so it is set before the window is built
    // and cleared at the end, lest the next test find it.
    QGuiApplication::setWindowIcon(QIcon(picture));
    AboutWindow window(std::make_unique<AboutViewModel>(settings, BundleInfo{QStringLiteral("1.4"), QStringLiteral("100")}, true));
    EXPECT_EQ(window.width(), 360);
    EXPECT_GE(window.height(), 400);
    EXPECT_TRUE(window.title().isEmpty());
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowCloseButtonHint));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Only the on-device kind gets the brand look. A null picture means that the case is checked
    // but not saved.
    const struct {
        AIProviderKind kind;
        bool brand;
        const char* picture;
    } cases[] = {
        {AIProviderKind::apple, true, "about-on-device.png"},
        {AIProviderKind::claude, false, "about-cloud.png"},
        {AIProviderKind::ollama, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        // Switched while the window is open.
        settings.setActiveProvider(c.kind);
        // Lets updates queued by the switch run before the items are read. The items are looked up
        // anew for each provider, so the check does not depend on their surviving the switch.
        QCoreApplication::processEvents();
        QQuickItem* pill = item(window, "poweredBy");
        QQuickItem* text = item(window, "poweredByText");
        ASSERT_TRUE(pill && text);
        EXPECT_EQ(text->property("text").toString(), trFormat("about.powered_by", displayName(c.kind)));
        EXPECT_EQ(text->property("font").value<QFont>().weight(), c.brand ? QFont::DemiBold : QFont::Normal);
        // The brand pill is the soft gradient over a clear fill; the others a grey fill at 0.12.
        EXPECT_EQ(pill->property("onDevice").toBool(), c.brand);
        // The tolerance leaves room for colour rounding: 0.12 kept in eight bits is 31/255, about
        // 0.1216.
        EXPECT_NEAR(pill->property("color").value<QColor>().alphaF(), c.brand ? 0.0 : 0.12, 0.01);
        // A rectangle's border is a grouped property, reached as an object of its own. If it were
        // absent, the default QColor has an alpha of 1 and would match neither expected value.
        const QColor outline = pill->property("border").value<QObject*>()
                                   ? pill->property("border").value<QObject*>()->property("color").value<QColor>()
                                   : QColor();
        EXPECT_NEAR(outline.alphaF(), c.brand ? 0.35 : 0.2, 0.01);
        QQuickItem* logo = item(window, "providerLogo");
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->property("kind").toString(), rawValue(c.kind));
        if (c.picture) {
            // Gives the window time to draw the new look before it is grabbed.
            QTest::qWait(30);
            window.grabWindow().save(quorvane::testing::artifactPath(QString::fromLatin1(c.picture)));
        }
    }
    QGuiApplication::setWindowIcon(QIcon());
}

TEST_F(AboutTest, IconRowOnlyWithAnIcon)
{
    QPixmap picture(64, 64);
    picture.fill(Qt::darkMagenta);
    for (const bool hasIcon : {true, false}) {
        QGuiApplication::setWindowIcon(hasIcon ? QIcon(picture) : QIcon());
        AboutWindow window(std::make_unique<AboutViewModel>(settings, BundleInfo{}, hasIcon));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The item exists in both cases and only its visibility changes, so it must be found even
        // without an icon.
        QQuickItem* icon = item(window, "appIcon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->isVisible(), hasIcon);
        // An empty BundleInfo has neither value, so both places in the format are filled with
        // empty text.
        EXPECT_EQ(item(window, "version")->property("text").toString(), trFormat("about.version_format", QString(), QString()));
    }
    QGuiApplication::setWindowIcon(QIcon());
}

} // namespace
