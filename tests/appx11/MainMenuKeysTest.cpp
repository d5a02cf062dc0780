// The main menu in the application's real windows on an X server: every window the delegate
// shows carries it, its keys act on the window the user works in, and its entries work.

#include "app/AppFakes.h"
#include "app/MainMenu.h"
#include "app/SystemServices.h"
#include "app/WidgetWindow.h"
#include "support/Artifacts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QQuickView>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class MainMenuKeysTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        AppEnvironment environment = app->environment();
        // Real windows: the placeholders the application shows today.
        controllers = std::make_shared<PlaceholderWindowControllers>();
        environment.windows = controllers;
        environment.makeSettingsWindow = [this]() -> std::unique_ptr<AppWindow> {
            auto window = WidgetWindow::placeholder(QStringLiteral("Settings"), QStringLiteral("settings"), QSize(500, 300));
            settings = window->widget();
            return window;
        };
        environment.makeAboutWindow = [this]() -> std::unique_ptr<AppWindow> {
            auto window = WidgetWindow::placeholder(QStringLiteral("About"), QStringLiteral("about"), QSize(400, 240));
            about = window->widget();
            return window;
        };
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        delegate->applicationDidFinishLaunching();
        app->scheduler->advance(10s);
        app->take();
    }
    void TearDown() override
    {
        delegate.reset();
        app.reset();
        TempDirTest::TearDown();
    }

    // Runs the delegate's bring-forward steps, then gives the window the keyboard.
    static void activate(QWidget* window)
    {
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << window->windowTitle().toStdString();
    }
    void settle() { app->scheduler->advance(1s); }
    void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // Through the window system's entry, as a key from the X server arrives.
        QTest::keyClick(window->windowHandle(), key, modifiers);
        settle();
    }
    // Opens a menu of the window's menu bar with the mouse and clicks one of its entries.
    void choose(QWidget* window, const QString& menuTitle, const QString& entry)
    {
        QMenuBar* bar = MainMenu::menuBarOf(*window);
        ASSERT_NE(bar, nullptr);
        QAction* top = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == menuTitle)
                top = action;
        ASSERT_NE(top, nullptr) << menuTitle.toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                item = action;
        ASSERT_NE(item, nullptr) << entry.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        settle();
    }
    QWidget* controllerWidget(ControllerWindow which)
    {
        return static_cast<WidgetWindow*>(controllers->window(which))->widget();
    }

    std::unique_ptr<FakeApp> app;
    std::shared_ptr<PlaceholderWindowControllers> controllers;
    std::unique_ptr<AppDelegate> delegate;
    QWidget* settings = nullptr;
    QWidget* about = nullptr;
};

TEST_F(MainMenuKeysTest, EveryWindowShowsTheMenuAndItsKeysActOnTheActiveWindow)
{
    delegate->showAbout();
    settle();
    activate(about);
    QMenuBar* bar = MainMenu::menuBarOf(*about);
    ASSERT_NE(bar, nullptr) << "the window shows no menu bar";
    EXPECT_TRUE(bar->isVisible());
    QStringList titles;
    for (QAction* top : bar->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Quorvane"), QStringLiteral("Edit"), QStringLiteral("Window"),
                                   QStringLiteral("Help")}));
    about->grab().save(quorvane::testing::artifactPath(QStringLiteral("window-main-menu.png")));

    // Ctrl+, opens the settings, which carry the menu too.
    press(about, Qt::Key_Comma);
    ASSERT_NE(settings, nullptr) << "Ctrl+, opened no settings";
    EXPECT_TRUE(settings->isVisible());
    ASSERT_NE(MainMenu::menuBarOf(*settings), nullptr);

    // Ctrl+W closes the window the user works in, and only that one.
    activate(settings);
    press(settings, Qt::Key_W);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(about->isVisible());

    // Ctrl+M minimises it.
    activate(about);
    press(about, Qt::Key_M);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about->isMinimized(); }, 2000));
    about->showNormal();

    // Help and Diagnose from the window's own menu.
    activate(about);
    choose(about, QStringLiteral("Help"), QStringLiteral("Quorvane Help"));
    QWidget* help = controllerWidget(ControllerWindow::help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_NE(MainMenu::menuBarOf(*help), nullptr);

    app->mailAccess->probeAnswers = {QStringLiteral("Mail running: yes\n")};
    activate(help);
    choose(help, QStringLiteral("Help"), QStringLiteral("Diagnose Mail Connection"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->trace->contains(QStringLiteral("alert alert.diagnose_title")); }, 5000));

    // Ctrl+Q quits from any of them.
    app->take();
    activate(help);
    press(help, Qt::Key_Q);
    EXPECT_TRUE(app->take().contains(QStringLiteral("application.terminate")));
}

TEST_F(MainMenuKeysTest, AQuickWindowAnswersTheMenusKeysWhileItIsActiveOnly)
{
    QQuickView quick;
    quick.setTitle(QStringLiteral("Quick"));
    quick.resize(300, 200);
    delegate->mainMenu()->attach(quick);
    delegate->mainMenu()->attach(quick); // once per window: no key answers twice
    quick.show();
    quick.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&quick));

    QTest::keyClick(&quick, Qt::Key_Comma, Qt::ControlModifier);
    settle();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    // The settings window now has the keyboard: the Quick window's keys are not its.
    activate(settings);
    press(settings, Qt::Key_W);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(quick.isVisible());

    quick.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&quick));
    app->take();
    QTest::keyClick(&quick, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(app->take().filter(QStringLiteral("application.terminate")).size(), 1);
    QTest::keyClick(&quick, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !quick.isVisible(); }, 2000));
}

} // namespace
} // namespace quorvane::test
