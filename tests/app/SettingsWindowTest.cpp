// The settings window as the application shows it: made once, brought forward with the
// requested tab, hidden (not destroyed) when closed, with its tab and group state kept.
#include "AppFakes.h"
#include "app/AppEnvironment.h"
#include "app/DelegateSettingsHost.h"
#include "app/QuickAppWindow.h"
#include "platform/InMemorySecretStore.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// These tests drive the settings window through a launched AppDelegate whose surroundings are
// fakes, and look at the real QML view behind it. The environment's window factory is wrapped so
// that the fixture counts the windows made and keeps a pointer to the latest one. A test asks the
// delegate for settings, advances the fake scheduler so that scheduled steps run, and then reads
// the view, its model or the trace of fake calls. Until openSettings() has led to that factory,
// quick is null and view() and model() must not be used.
class SettingsWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The providers group reads the keys when the window shows: from memory here, never
        // from the desktop's keyring.
        SecretStore::setShared(std::make_shared<InMemorySecretStore>());
        // Onboarding counts as done before the launch; otherwise start-up would schedule the
        // onboarding window and the advance below would bring it up.
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        AppEnvironment env = app->environment();
        // The window is handed over to the caller, and quick merely borrows it, so the pointer is
        // good as long as the delegate keeps the window.
        env.makeSettingsWindow = [this] {
            ++made;
            auto window = makeSettingsAppWindow(app->settings);
            quick = static_cast<QuickAppWindow*>(window.get());
            return window;
        };
        delegate = std::make_unique<AppDelegate>(std::move(env));
        delegate->applicationDidFinishLaunching();
        // Ten seconds let start-up's delayed steps run here, so that they don't mix with what a
        // test's own one-second advance sets off.
        app->scheduler->advance(10s);
    }
    void TearDown() override
    {
        // The delegate goes before the fakes its environment was built from.
        delegate.reset();
        app.reset();
        SecretStore::setShared(nullptr);
        TempDirTest::TearDown();
    }
    SettingsWindow& view() const { return static_cast<SettingsWindow&>(*quick->view()); }
    SettingsViewModel& model() const { return view().viewModel(); }
    // Finds the group by its object name and then the body inside it. QQuickItem::isVisible() also
    // takes the parents into account, so a body under a hidden parent counts as not visible, even
    // if the group itself is expanded. A group that is not found fails the test here.
    bool groupBodyVisible(const char* group) const
    {
        QQuickItem* item = view().rootObject()->findChild<QQuickItem*>(QString::fromLatin1(group));
        EXPECT_NE(item, nullptr) << group;
        QQuickItem* body = item ? item->findChild<QQuickItem*>(QStringLiteral("groupBody")) : nullptr;
        return body && body->isVisible();
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
    QuickAppWindow* quick = nullptr;
    int made = 0;
};

TEST_F(SettingsWindowTest, OpensOnTheRequestedTabAndKeepsItsStateWhenClosedAndOpenedAgain)
{
    delegate->openSettings(SettingsTab::usage);
    app->scheduler->advance(1s);
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(quick->isVisible());
    // A request for the usage tab lands on privacy, with the usage group's body out of sight.
    EXPECT_EQ(model().selectedTab(), SettingsTab::privacy);
    EXPECT_FALSE(groupBodyVisible("usageGroup"));

    // Collapsing the group gives the window a state that differs from the one it opened with, to
    // be found again after closing.
    model().setExpanded(SettingsGroup::privacy, false);
    QSignalSpy closing(quick, &AppWindow::willClose);
    view().close();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(quick->isVisible());
    // Ready means the QML is still loaded: closing hid the view and did not tear it down.
    EXPECT_EQ(view().status(), QQuickView::Ready);

    // Without a tab, the call keeps the tab selected before.
    delegate->openSettings();
    app->scheduler->advance(1s);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(quick->isVisible());
    EXPECT_EQ(model().selectedTab(), SettingsTab::privacy);
    EXPECT_FALSE(model().isExpanded(SettingsGroup::privacy));
    EXPECT_FALSE(groupBodyVisible("privacyGroup"));
    EXPECT_FALSE(groupBodyVisible("usageGroup"));

    delegate->openSettings(SettingsTab::providers);
    app->scheduler->advance(1s);
    EXPECT_EQ(model().selectedTab(), SettingsTab::providers);
    EXPECT_TRUE(groupBodyVisible("providersGroup"));
}

TEST_F(SettingsWindowTest, LevelsAreTheStayOnTopHint)
{
    delegate->openSettings();
    app->scheduler->advance(1s);
    ASSERT_NE(quick, nullptr);
    quick->setLevel(WindowLevel::modalPanel);
    EXPECT_TRUE(view().flags().testFlag(Qt::WindowStaysOnTopHint));
    quick->setLevel(WindowLevel::normal);
    EXPECT_FALSE(view().flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(quick->isKeyWindow(), view().isActive());
}

TEST_F(SettingsWindowTest, AppTabSwitchesTheHotkeyAtOnce)
{
    delegate->openSettings(SettingsTab::setup);
    app->scheduler->advance(1s);
    QQuickItem* row = view().rootObject()->findChild<QQuickItem*>(QStringLiteral("hotkeyRow"));
    ASSERT_NE(row, nullptr);
    QQuickItem* toggle = row->findChild<QQuickItem*>(QStringLiteral("toggle"));
    ASSERT_NE(toggle, nullptr);
    // The click needs window coordinates, so the toggle's own centre is mapped to the scene: for a
    // toggle of 40 by 20 that is its local point (20, 10). Pending events are then processed, so
    // that the effects are in the trace when it is read.
    const auto flip = [&] {
        const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
        QTest::mouseClick(&view(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    };
    // Empties the trace, which already holds the hotkey registrations of start-up.
    app->take();
    flip();
    EXPECT_FALSE(app->settings.globalHotkeyEnabled());
    EXPECT_EQ(app->take().filter(QStringLiteral("hotkeys.")), QStringList{QStringLiteral("hotkeys.unregister 1")});
    flip();
    EXPECT_TRUE(app->take().filter(QStringLiteral("hotkeys.")).contains(QStringLiteral("hotkeys.register 1 key=4d mods=6000000")));
}

TEST_F(SettingsWindowTest, SettingsHostReachesTheDelegate)
{
    // The host is given no delegate; its calls have to find the running one.
    DelegateSettingsHost host;
    app->take();
    host.checkForUpdates();
    host.showOnboarding();
    host.relaunch();
    EXPECT_FALSE(host.isReindexing());
    host.cancelReindex(); // nothing runs: nothing to stop
    host.reindex();
    EXPECT_TRUE(host.isReindexing());
    const QStringList trace = app->take();
    for (const char* expected : {"updater.check", "application.activate", "controllers.show onboarding",
                                 "permissions.relaunch", "indexer.reindex"}) {
        // Compares beginnings only, as a trace line may go on with arguments.
        EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                                [&](const QString& line) { return line.startsWith(QLatin1String(expected)); }))
            << expected;
    }
    // Stopping a run says so in the status.
    host.cancelReindex();
    EXPECT_TRUE(app->take().contains(QStringLiteral("status.text ") + quorvane::tr("style.status.stopping")));
}

} // namespace
} // namespace quorvane::test
