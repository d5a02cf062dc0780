// The what's-new window: the release it shows, where it is placed on a screen, the pill,
// the footer's two layouts, its keys and its buttons (pictures in artifacts/whats-new-*.png).
#include "onboarding/WhatsNewRelease.h"
#include "onboarding/WhatsNewWindow.h"

#include "Artifacts.h"
#include "QuickItems.h"
#include "foundation/Localization.h"
#include "WarningRecorder.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(WhatsNewRelease, FromTheBundle)
{
    // The bundle's build "123" differs from the release build on purpose, so that a release
    // copying it would fail below.
    const WhatsNewRelease release =
        WhatsNewRelease::fromBundle(QStringLiteral("95"), BundleInfo{QStringLiteral("1.4"), QStringLiteral("123")});
    EXPECT_EQ(release.version, QStringLiteral("1.4"));
    // Always the release build, whatever build runs.
    EXPECT_EQ(release.build, QStringLiteral("100"));
    EXPECT_EQ(release.previousBuild, QStringLiteral("95"));
    // Stops here on a wrong count, because the two at() calls below would be out of range.
    ASSERT_EQ(release.features.size(), 2);
    EXPECT_EQ(release.features.at(0).id, WhatsNewFeatureID::maskNames);
    EXPECT_EQ(release.features.at(1).id, WhatsNewFeatureID::clearerTools);
    // An empty bundle gives an empty version. QString compares null and empty as equal, so this
    // does not tell the two apart.
    EXPECT_EQ(WhatsNewRelease::fromBundle(std::nullopt, BundleInfo{}).version, QString());

    // The pill compares builds as text: "0100" shows it although it equals 100 as a number.
    const struct {
        std::optional<QString> previous;
        bool pill;
    } pills[] = {{std::nullopt, false}, {QStringLiteral("100"), false}, {QStringLiteral("95"), true},
                 {QStringLiteral("0100"), true}};
    for (const auto& c : pills)
        EXPECT_EQ(WhatsNewRelease::fromBundle(c.previous, BundleInfo{}).showsBuildTransition(), c.pill)
            << c.previous.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(WhatsNewFit, KeepsTheWindowOnOneScreen)
{
    // An inset of 24 on each side leaves 2512 x 1392, the maximum size. The preferred 860 x 900 is
    // centred in that: x = 24 + (2512 - 860) / 2 = 850 and y = 24 + (1392 - 900) / 2 = 270.
    const QRect large(0, 0, 2560, 1440);
    const QRect small(0, 0, 800, 600);
    // Starts where the large screen ends, so a position computed without the screen's own origin
    // would land on the wrong screen.
    const QRect other(2560, 0, 1920, 1080);
    const struct {
        const char* name;
        QList<QRect> screens;
        // A reset goes to the panel's screen even when the window is on another one. Without a
        // reset the window's own screen comes first.
        std::optional<QRect> panel;
        std::optional<QRect> own;
        QRect frame;
        // Takes the preferred size and centres it, whatever the current frame is.
        bool reset;
        // Grows a smaller window to the preferred size and keeps a larger one. At (2000, 900) the
        // grown window would pass the edges at 2536 and 1416, so it moves to (1676, 516). With
        // neither flag the size is only raised to the minimum, as 500 x 500 becomes 620 x 540.
        bool ensure;
        // Empty when there is no screen or the inset leaves nothing: a width of 48 less twice 24
        // is 0. On a 500 x 400 screen the minimum drops to the 452 x 352 that remain.
        std::optional<WhatsNewFit> expected;
    } cases[] = {
        {"fresh on a large screen: preferred and centred", {large}, std::nullopt, std::nullopt, QRect(0, 0, 840, 820), true,
         false, WhatsNewFit{{620, 540}, {2512, 1392}, QRect(850, 270, 860, 900)}},
        {"fresh goes to the panel's screen", {large, other}, other, large, QRect(0, 0, 840, 820), true, false,
         WhatsNewFit{{620, 540}, {1872, 1032}, QRect(2560 + 24 + 506, 24 + 66, 860, 900)}},
        {"small area: the minimum shrinks and the window fills it", {small}, std::nullopt, std::nullopt,
         QRect(0, 0, 840, 820), true, false, WhatsNewFit{{620, 540}, {752, 552}, QRect(24, 24, 752, 552)}},
        {"tiny area: minimum is the area", {QRect(0, 0, 500, 400)}, std::nullopt, std::nullopt, QRect(0, 0, 840, 820),
         true, false, WhatsNewFit{{452, 352}, {452, 352}, QRect(24, 24, 452, 352)}},
        {"enlarged by the user: kept", {large}, std::nullopt, large, QRect(100, 100, 1200, 1000), false, true,
         WhatsNewFit{{620, 540}, {2512, 1392}, QRect(100, 100, 1200, 1000)}},
        {"smaller window grows back and stays inside", {large}, std::nullopt, large, QRect(2000, 900, 700, 600), false,
         true, WhatsNewFit{{620, 540}, {2512, 1392}, QRect(2536 - 860, 1416 - 900, 860, 900)}},
        {"neither reset nor ensure: current size, raised to the minimum", {large}, std::nullopt, large,
         QRect(10, 10, 500, 500), false, false, WhatsNewFit{{620, 540}, {2512, 1392}, QRect(24, 24, 620, 540)}},
        {"reset ignores the current size", {large}, std::nullopt, large, QRect(100, 100, 1200, 1000), true, false,
         WhatsNewFit{{620, 540}, {2512, 1392}, QRect(850, 270, 860, 900)}},
        {"own screen first when not resetting", {large, other}, large, other, QRect(2600, 50, 860, 900), false, true,
         WhatsNewFit{{620, 540}, {1872, 1032}, QRect(2600, 50, 860, 900)}},
        {"no screen", {}, std::nullopt, std::nullopt, QRect(0, 0, 840, 820), true, false, std::nullopt},
        {"no room after the inset", {QRect(0, 0, 48, 600)}, std::nullopt, std::nullopt, QRect(0, 0, 840, 820), true,
         false, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<WhatsNewFit> fit = WhatsNewFit::compute(c.screens, c.panel, c.own, c.frame, c.reset, c.ensure);
        // Must stop the test on a mismatch: after it, a present fit proves that the expected one
        // is present too, and both are dereferenced.
        ASSERT_EQ(fit.has_value(), c.expected.has_value()) << c.name;
        if (fit) {
            EXPECT_EQ(fit->minimumSize, c.expected->minimumSize) << c.name;
            EXPECT_EQ(fit->maximumSize, c.expected->maximumSize) << c.name;
            EXPECT_EQ(fit->frame, c.expected->frame) << c.name;
        }
    }
}

// Builds the window over a fake environment: one screen, no panel screen, a fixed bundle and a
// list that collects opened links. Each test gets a new window.
class WhatsNewWindowTest : public ::testing::Test {
protected:
    // First, so that it outlives everything the test makes.
    test::WarningRecorder recorder;

    WhatsNewWindowTest()
    {
        // Comes before the window is made, so that its title and texts find the translations.
        installTranslations();
        WhatsNewWindow::Environment env;
        // The one screen fixes the numbers in the tests: 1920 x 1200 less the inset of 24 on each
        // side leaves 1872 x 1152.
        env.screens = [] { return QList<QRect>{QRect(0, 0, 1920, 1200)}; };
        env.panelScreen = [] { return std::optional<QRect>(); };
        // Keeps links inside the test, so no browser opens. The list is declared before the window
        // and so outlives this callback.
        env.openUrl = [this](const QUrl& url) { opened.append(url); };
        env.bundle = [] { return BundleInfo{QStringLiteral("1.4"), QStringLiteral("100")}; };
        window = std::make_unique<WhatsNewWindow>(std::move(env));
    }
    ~WhatsNewWindowTest() override
    {
        // Takes the window down while the other members still exist, so that a warning from its
        // teardown can still be recorded.
        window.reset();
    }

    QQuickItem* item(const char* name) const { return quorvane::test::findItem(window->rootObject(), QLatin1String(name)); }
    // Prepares before showing, so the window appears with the right release. A failed assertion
    // leaves only this helper; the calling test carries on.
    void present(const std::optional<QString>& previous)
    {
        window->prepare(previous);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        // Only the screenshot's focus look depends on it; some platforms never activate.
        (void)QTest::qWaitForWindowActive(window.get());
    }
    void save(const char* name)
    {
        // Gives the scene a moment to draw its latest state before it is grabbed. The pictures are
        // for looking at; no test compares them.
        QTest::qWait(30);
        window->grabWindow().save(quorvane::testing::artifactPath(QString::fromLatin1(name)));
    }

    QList<QUrl> opened;
    std::unique_ptr<WhatsNewWindow> window;
};

// Checks the window straight after construction, with neither prepare nor show called. The
// position is the centred one: 24 + (1872 - 860) / 2 = 530 and 24 + (1152 - 900) / 2 = 150.
TEST_F(WhatsNewWindowTest, MadeAtThePreferredSizeAndTitled)
{
    EXPECT_EQ(window->title(), quorvane::tr("whatsnew.window_title"));
    // Offscreen windows have no frame: the content is the frame.
    EXPECT_EQ(window->geometry(), QRect(530, 150, 860, 900));
    EXPECT_EQ(window->minimumSize(), QSize(620, 540));
    EXPECT_EQ(window->maximumSize(), QSize(1872, 1152));
}

TEST_F(WhatsNewWindowTest, PillOnlyForAnotherPreviousBuild)
{
    const struct {
        std::optional<QString> previous;
        // Null takes no picture, as with the equal build, which shows no pill either.
        const char* picture;
    } cases[] = {{std::nullopt, "whats-new-fresh.png"}, {QStringLiteral("100"), nullptr}, {QStringLiteral("95"), "whats-new-upgrade.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous.value_or(QStringLiteral("<none>")).toStdString());
        present(c.previous);
        QQuickItem* pill = item("buildTransition");
        ASSERT_NE(pill, nullptr);
        const bool expected = c.previous && *c.previous != QLatin1String("100");
        EXPECT_EQ(pill->isVisible(), expected);
        if (expected) {
            EXPECT_EQ(item("buildTransitionText")->property("text").toString(),
                      trFormat("whatsnew.release100.build_transition", QStringLiteral("95"), QStringLiteral("100")));
            // The previous build comes from the defaults file: never interpreted as markup.
            EXPECT_EQ(item("buildTransitionText")->property("textFormat").toInt(), int(Qt::PlainText));
        }
        // The text is upper-cased by the locale's rules after version and build are filled in, so
        // the expectation is built in the same order.
        EXPECT_EQ(item("eyebrow")->property("text").toString(),
                  QLocale().toUpper(trFormat("whatsnew.release100.eyebrow", QStringLiteral("1.4"), QStringLiteral("100"))));
        if (c.picture)
            save(c.picture);
        // The next row prepares and shows this same window again.
        window->close();
    }
}

TEST_F(WhatsNewWindowTest, FooterTakesTwoRowsWhenNarrow)
{
    present(QStringLiteral("95"));
    EXPECT_EQ(window->rootObject()->property("footerLayout").toString(), QStringLiteral("oneRow"));
    // The ordinary minimum width of 620 would hold the window above the 460 needed here.
    window->setMinimumSize(QSize(300, 300));
    // The offscreen platform says it cannot pass size limits on; nothing else is wrong.
    recorder.warnings().removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    window->resize(460, 820);
    // Lets the resize reach the scene and its layout before the footer is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->rootObject()->property("footerLayout").toString(), QStringLiteral("twoRows"));
    QQuickItem* leading = item("footerLeading");
    QQuickItem* actions = item("footerActions");
    ASSERT_TRUE(leading && actions);
    // Close and notes on the first row, the two actions right-aligned on the second.
    const QPointF leadingAt = leading->mapToScene(QPointF());
    // Maps the right edge of the actions, not their origin, because the check below is about right
    // alignment.
    const QPointF actionsAt = actions->mapToScene(QPointF(actions->width(), 0));
    EXPECT_GT(actionsAt.y(), leadingAt.y());
    // The right margin is 20; the tolerance allows for fractional layout positions.
    EXPECT_NEAR(actionsAt.x(), window->width() - 20, 1.0);
    save("whats-new-narrow.png");
}

TEST_F(WhatsNewWindowTest, KeysAndButtonsCloseFirstThenHandOver)
{
    // Each handler notes whether the window was still visible when it ran. A handler called before
    // the close would add "panel, open" and fail the comparison.
    QStringList calls;
    // The handlers refer to the local list, which the window outlives. Setting empty actions
    // further down takes them off before the list goes away.
    window->setActions({[&] { calls.append(window->isVisible() ? QStringLiteral("panel, open") : QStringLiteral("panel")); },
                        [&] { calls.append(window->isVisible() ? QStringLiteral("workspace, open") : QStringLiteral("workspace")); }});

    present(std::nullopt);
    // Escape closes without handing over to either handler.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(calls.isEmpty());

    present(std::nullopt);
    // Return does the same as the panel button.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(calls, QStringList{QStringLiteral("panel")});

    present(std::nullopt);
    QQuickItem* workspace = item("openWorkspaceButton");
    ASSERT_NE(workspace, nullptr);
    // The click needs window coordinates, so the button's centre is mapped to the scene first.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      workspace->mapToScene(QPointF(workspace->width() / 2, workspace->height() / 2)).toPoint());
    // The list is cumulative: the first entry is left from the Return key above.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("panel"), QStringLiteral("workspace")}));

    // Without the application's handlers the buttons only close.
    window->setActions({});
    present(std::nullopt);
    window->viewModel().tryPanel();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(calls.size(), 2);

    // Works although the window is already closed, and the link lands in the fixture's list.
    EXPECT_TRUE(window->viewModel().openReleaseNotes());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
}

TEST_F(WhatsNewWindowTest, PrepareAgainReusesTheWindowAndGrowsItBack)
{
    present(QStringLiteral("95"));
    // Kept to compare by address: a rebuilt scene would have another root item.
    QQuickItem* root = window->rootObject();
    window->resize(700, 600);
    window->close();
    window->prepare(std::nullopt);
    EXPECT_EQ(window->rootObject(), root);
    // 700 x 600 is above the minimum, yet prepare brings it back to the preferred size before the
    // window is shown again.
    EXPECT_EQ(window->size(), QSize(860, 900));
    EXPECT_FALSE(window->viewModel().release().previousBuild.has_value());
    // An item's visibility does not depend on its window being shown, so this holds for the pill
    // itself while the window is closed.
    EXPECT_FALSE(item("buildTransition")->isVisible());
}

} // namespace
