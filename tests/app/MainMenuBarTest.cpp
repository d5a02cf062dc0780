// The main menu on each kind of application window: a bar of the four menus over the window's
// content (which keeps all its room below the bar), the items' keys named as Linux names them,
// and the keys answered in whichever window is active.
#include "AppFakes.h"
#include "support/Artifacts.h"
#include "OnboardingFixture.h"
#include "support/WarningRecorder.h"
#include "app/AppEnvironment.h"
#include "app/MainMenu.h"
#include "app/QuickAppWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/InMemorySecretStore.h"
#include "support/TempDir.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindow.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class MainMenuBarTest : public TempDirTest, protected OnboardingFixture {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        SecretStore::setShared(std::make_shared<InMemorySecretStore>());
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->installMainMenu();
        // A fatal failure here keeps the test body from running, so the tests may dereference
        // mainMenu() without checking it.
        ASSERT_NE(delegate->mainMenu(), nullptr);
    }
    void TearDown() override
    {
        // Torn down from the users to the used: the windows were handed the delegate's menu and
        // the app's settings, and the delegate was built from the app's environment.
        windows.clear();
        delegate.reset();
        app.reset();
        SecretStore::setShared(nullptr);
        TempDirTest::TearDown();
    }
    // Each kind of application window, as the application wraps and shows it.
    QList<std::pair<const char*, QuickAppWindow*>> makeWindows()
    {
        // The fixture's list owns each window and the caller gets a plain pointer, valid until
        // TearDown clears the list. Growth of the vector moves only the owning pointers, not the
        // windows. The cast is unchecked, so whatever is added here must be a QuickAppWindow.
        auto add = [this](const char* kind, std::unique_ptr<AppWindow> window) {
            windows.push_back(std::move(window));
            return std::pair{kind, static_cast<QuickAppWindow*>(windows.back().get())};
        };
        return {
            add("onboarding", std::make_unique<QuickAppWindow>(std::make_unique<OnboardingWindow>(services()))),
            add("settings", makeSettingsAppWindow(app->settings)),
            add("workspace", std::make_unique<QuickAppWindow>(std::make_unique<WorkspaceWindow>())),
        };
    }
    // The titles the bar shows, left to right (its buttons are the items that carry a menu).
    static QStringList menuTitles(QQuickItem& bar)
    {
        // Walks the whole item tree under the bar, since the buttons may sit at any depth. An item
        // without a "menu" property, or with a null one, yields a null pointer and is passed over,
        // though its children are still searched.
        QList<QQuickItem*> buttons, pending{&bar};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeLast();
            if (next != &bar && next->property("menu").value<QObject*>())
                buttons.append(next);
            pending.append(next->childItems());
        }
        // The walk takes items from the end of the list, so its order says nothing about the
        // layout. Scene positions are compared because x() alone is relative to each button's own
        // parent.
        std::sort(buttons.begin(), buttons.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x(); });
        QStringList titles;
        for (QQuickItem* button : buttons)
            titles.append(button->property("text").toString());
        return titles;
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::unique_ptr<AppWindow>> windows;
};

TEST_F(MainMenuBarTest, EveryWindowKindShowsTheMenuBarOverItsWholeContent)
{
    WarningRecorder warnings;
    const QStringList expectedTitles = delegate->mainMenu()->titles();
    ASSERT_EQ(expectedTitles.size(), 4);
    for (auto [kind, window] : makeWindows()) {
        SCOPED_TRACE(kind);
        QQuickView& view = *window->view();
        // Taken before the bar is attached, as the yardstick for how much the window grows.
        const QSize before = view.size();
        window->showMainMenu(*delegate->mainMenu());
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QQuickItem* bar = MainMenu::quickMenuBarOf(view);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(menuTitles(*bar), expectedTitles);
        // The content starts under the bar and keeps the size it had without one.
        QQuickItem* content = view.rootObject();
        ASSERT_NE(content, nullptr);
        EXPECT_GT(bar->height(), 0);
        EXPECT_EQ(content->y(), bar->height());
        EXPECT_EQ(content->y() + content->height(), view.height());
        EXPECT_EQ(view.width(), before.width());
        // The window grows by the bar's height rounded up to whole pixels: a 400 pixel window with
        // a bar of 28.5 becomes 429, and the content runs from 28.5 down to 429.
        EXPECT_EQ(view.height(), before.height() + qCeil(bar->height()));
        // A second attach adds no second bar and the content keeps its place after a resize.
        window->showMainMenu(*delegate->mainMenu());
        view.resize(view.width() + 20, view.height() + 30);
        QCoreApplication::processEvents();
        EXPECT_EQ(content->y(), bar->height());
        EXPECT_EQ(content->y() + content->height(), view.height());
        EXPECT_EQ(bar->width(), view.width());
        view.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("main-menu-%1.png").arg(QLatin1String(kind))));
        view.hide();
    }
    // Only these two exact messages, which the platform plugin gives for calls it doesn't support,
    // are dropped; other recorded warnings stay in the list.
    warnings.warnings().removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    warnings.warnings().removeAll(QStringLiteral("This plugin does not support raise()"));
}

TEST_F(MainMenuBarTest, TheItemsShowTheirKeysByLinuxNames)
{
    const QVariantList menus = delegate->mainMenu()->menus();
    QStringList shown;
    // An item with no shortcut gives an empty string and is left out. The check below asks only
    // that the listed keys are among those found, so further shortcuts don't fail it.
    for (const QVariant& menu : menus)
        for (const QVariant& item : menu.toMap().value(QStringLiteral("items")).toList())
            if (const QString keys = item.toMap().value(QStringLiteral("shortcut")).toString(); !keys.isEmpty())
                shown.append(keys);
    for (const char* keys : {"Ctrl+,", "Ctrl+Q", "Ctrl+W", "Ctrl+M", "Ctrl+Z", "Ctrl+Shift+Z"})
        EXPECT_TRUE(shown.contains(QLatin1String(keys))) << keys << " among " << shown.join(u' ').toStdString();
}

TEST_F(MainMenuBarTest, TheKeysWorkInWhicheverWindowIsActive)
{
    const auto made = makeWindows();
    for (auto [kind, window] : made) {
        SCOPED_TRACE(kind);
        QQuickView& view = *window->view();
        window->showMainMenu(*delegate->mainMenu());
        // Each case pairs a key with a condition that is polled until it holds, as the effect may
        // come only after more events have run.
        const struct {
            const char* what;
            Qt::Key key;
            std::function<bool()> done;
        } cases[] = {
            {"Ctrl+, opens settings", Qt::Key_Comma,
             [&] {
                 // Runs on every poll, moving the app's scheduler on by a second each time, so
                 // work scheduled for later comes due without a real wait.
                 app->scheduler->advance(1s);
                 return app->trace->contains(QStringLiteral("window.settings makeKey"));
             }},
            {"Ctrl+M minimises", Qt::Key_M, [&] { return view.windowStates().testFlag(Qt::WindowMinimized); }},
            {"Ctrl+W closes", Qt::Key_W, [&] { return !view.isVisible(); }},
            {"Ctrl+Q quits", Qt::Key_Q, [&] { return app->trace->contains(QStringLiteral("application.terminate")); }},
        };
        for (const auto& c : cases) {
            // Undoes what the case before left: its trace entries, which could otherwise satisfy
            // this one, the minimised state after Ctrl+M and the hidden window after Ctrl+W.
            app->trace->clear();
            view.setWindowState(Qt::WindowNoState);
            window->makeKeyAndOrderFront();
            // The key is sent only once the window is active, because the test is about the active
            // window answering it. Failing to become active ends the test, while a key without
            // effect is only noted and the next one is still tried.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view)) << c.what;
            QTest::keyClick(&view, c.key, Qt::ControlModifier);
            EXPECT_TRUE(QTest::qWaitFor(c.done, 2000)) << c.what;
        }
        view.hide();
    }
}

} // namespace
} // namespace quorvane::test
