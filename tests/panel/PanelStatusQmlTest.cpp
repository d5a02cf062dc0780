// The footer and the banners on screen: they load without a warning in every state, stack
// in their order, open their menus, quit on Ctrl+Q, and are pictured for people to look at.

#include "Artifacts.h"
#include "QmlHarness.h"
#include "StatusFixture.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

// Shows the panel's QML over a status fixture that the test owns, and lets the test click items,
// ask whether a popup is open and take pictures. The test changes the fixture's model, settings
// and permissions, and the items follow through their bindings. Loading is a separate step, so the
// first state can be prepared before any QML exists. The fixture is held by reference and must
// outlive the screen, so the tests declare it first.
struct Screen {
    StatusUnderTest& t;
    QmlHarness harness;

    explicit Screen(StatusUnderTest& t)
        : t(t)
    {
        registerDesignModule();
        registerProviderModule();
        harness.setContextProperty(QStringLiteral("panelView"), t.view.get());
        harness.setContextProperty(QStringLiteral("panelModel"), t.model.get());
    }
    bool load() { return harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PanelRootProbe.qml"), {720, 660}); }
    QQuickItem* item(const char* name) const { return harness.findItem(QString::fromLatin1(name)); }
    void picture(const char* name)
    {
        // Lets queued changes reach the items first, so that the picture shows the state just set.
        QCoreApplication::processEvents();
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QString::fromLatin1(name))));
    }
    // The menu's item of that name, once the menu is open.
    void click(const char* name)
    {
        QQuickItem* target = item(name);
        // ASSERT returns from this helper and not from the calling test, which goes on with the
        // failure recorded.
        ASSERT_NE(target, nullptr) << name;
        // The mouse event needs window coordinates. An item of 40 by 20 placed at (100, 50) is
        // clicked at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Whether the popup of that name is open.
    bool opened(const char* name)
    {
        // Popups are objects and not scene items, so the search runs over the object tree. A popup
        // that does not exist yet counts as closed, which lets callers poll from the start.
        QObject* popup = harness.view().contentItem()->findChild<QObject*>(QString::fromLatin1(name));
        return popup && popup->property("opened").toBool();
    }
};

TEST(PanelStatusQmlTest, TheFooterInEachStatusAndItsMenus)
{
    StatusUnderTest t(AIProviderKind::ollama);
    t.settings->setPanelSimpleMode(false);
    t.settings->setHasCompletedOnboarding(true);
    t.view->dismissTour();
    // Two open follow-ups, due one and two hours after the fixture's own clock. They are put
    // straight into the store, so the model has to be told to read them again.
    t.world.followUps.stored = {{FollowUpState::pending, t.world.now.addSecs(3600)},
                                {FollowUpState::waiting, t.world.now.addSecs(7200)}};
    t.model->refreshFollowUps();
    Screen s(t);
    ASSERT_TRUE(s.load());
    ASSERT_NE(s.item("providerChip"), nullptr);
    EXPECT_TRUE(s.item("followUps")->isVisible());

    // No message has been set so far, which is what makes the footer wait for a selection. The
    // message that follows moves it on.
    s.picture("foot-waiting-selection.png");
    t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
    s.picture("foot-ready.png");
    t.settle(AIProviderKind::ollama, ProviderReadinessState::ready());
    t.settle(AIProviderKind::ollama, ProviderReadinessState::checking());
    s.picture("foot-checking.png");
    t.settle(AIProviderKind::ollama, ProviderReadinessState::setupNeeded(ProviderReadinessIssue::Kind::ollamaUnreachable));
    s.picture("foot-setup-needed.png");
    t.model->setIsStreaming(true);
    s.picture("foot-streaming.png");
    t.model->setIsStreaming(false);

    s.click("providerChip");
    ASSERT_TRUE(testing::spinUntil([&] { return s.opened("providerMenu"); }));
    s.picture("foot-provider-menu.png");
    // Sent straight to the window, and used again to close the commands menu after the provider
    // menu.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.harness.view(), &escape);

    // Set before the menu is opened, so that the restart entry can be among its items. The wait on
    // the item count confirms that it has arrived.
    t.delegate->restartRequired = true;
    s.click("commandsButton");
    ASSERT_TRUE(testing::spinUntil([&] { return s.opened("commandsMenu"); }));
    ASSERT_TRUE(testing::spinUntil([&] { return t.footer().commandItems().size() > 20; })); // the restart entry came
    s.picture("foot-commands-menu.png");
    QCoreApplication::sendEvent(&s.harness.view(), &escape);

    t.footer().trigger(QStringLiteral("cheatSheet"));
    ASSERT_TRUE(testing::spinUntil([&] { return s.opened("cheatSheetPopup"); }));
    s.picture("foot-cheat-sheet.png");

    // Ctrl+Q quits from the panel.
    t.view->setShowCheatSheet(false);
    ASSERT_TRUE(testing::spinUntil([&] { return !s.opened("cheatSheetPopup"); }));
    // The shortcut needs an active window, so activation is waited for before Ctrl+Q is pressed.
    s.harness.view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.harness.view()));
    // Clears what the earlier steps recorded, so that the list must hold exactly one call, the
    // quit.
    t.delegate->calls.clear();
    QTest::keyClick(&s.harness.view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("quit")});
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty()) << s.harness.takeWarnings().join(u'\n').toStdString();
}

TEST(PanelStatusQmlTest, TheBannersStackInTheirOrderAndArePictured)
{
    StatusUnderTest t;
    t.settings->setPanelSimpleMode(false);
    // The rule names Claude, so its banner depends on the active provider. Switching to Ollama
    // hides it further down, and switching back shows it again.
    t.rule = BrokenProviderRule{QStringLiteral("claude"), std::nullopt,
                                QStringLiteral("Claude answers with errors since this morning."), {}};
    t.automation = false;
    // The fixture's permission values are plain fields, so a change takes effect after a recheck;
    // the same holds for the later changes.
    t.recheckPermissions();
    for (int i = 0; i < 3; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
    Screen s(t);
    ASSERT_TRUE(s.load());

    // The kill switch and the failures together, the permission below them.
    const char* const order[] = {"banner.killSwitch", "banner.failure", "banner.permission"};
    // Starts below zero, so that a first banner at the very top of the window passes the strict
    // comparison.
    qreal previous = -1;
    for (const char* name : order) {
        QQuickItem* banner = s.item(name);
        ASSERT_NE(banner, nullptr) << name;
        EXPECT_TRUE(banner->isVisible()) << name;
        // Scene coordinates make the heights comparable even if the banners have different
        // parents. Two banners with the same top edge would fail.
        const qreal y = banner->mapToScene({0, 0}).y();
        EXPECT_GT(y, previous) << name;
        previous = y;
    }
    s.picture("foot-banners-together.png");

    t.model->setProviderFailureEvent(std::nullopt);
    t.settings->setActiveProvider(AIProviderKind::ollama); // clears the failures, no rule matches
    s.picture("foot-banner-mail-automation.png");
    // Automation is granted again as trust is withdrawn, so the permission banner changes its
    // subject and the picture shows accessibility alone.
    t.automation = true;
    t.trusted = false;
    t.recheckPermissions();
    s.picture("foot-banner-accessibility.png");
    t.view->setAwaitingAccessRestart(true);
    s.picture("foot-banner-restart-pending.png");
    t.trusted = true;
    t.recheckPermissions();
    EXPECT_FALSE(s.item("banner.permission")->isVisible());

    t.settings->setActiveProvider(AIProviderKind::claude);
    s.picture("foot-banner-kill-switch.png");
    // With the rule gone, new failures for the same provider bring up the failure banner on its
    // own.
    t.rule.reset();
    for (int i = 0; i < 4; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
    s.picture("foot-banner-provider-failure.png");

    t.settings->setActiveProvider(AIProviderKind::apple);
    // Three recorded completions with the active provider are enough to bring up the suggestion.
    // The simple layout then hides it, although the completions still stand.
    for (int i = 0; i < 3; ++i)
        t.settings->recordCompletion(AIProviderKind::apple);
    EXPECT_TRUE(s.item("banner.suggestion")->isVisible());
    s.picture("foot-banner-suggestion.png");
    t.settings->setPanelSimpleMode(true);
    EXPECT_FALSE(s.item("banner.suggestion")->isVisible());
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty()) << s.harness.takeWarnings().join(u'\n').toStdString();
}

} // namespace
} // namespace quorvane::test
