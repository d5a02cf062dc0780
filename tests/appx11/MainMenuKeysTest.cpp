// The main menu in the application's real windows on an X server: every window the delegate
// shows carries it, its keys act on the window the user works in, and its entries work.

#include "app/AppFakes.h"
#include "app/MainMenu.h"
#include "app/SystemServices.h"
#include "app/WidgetWindow.h"
#include "support/Artifacts.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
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

// The real assistant on the test's X server, its keys typed through the X server as a user
// types them: the welcome window carries the menu, Ctrl+, opens the settings, which keep the
// keyboard so that Ctrl+W closes them, and Ctrl+Q ends the assistant.
class RunningMenuKeysTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
        environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        assistant.setProcessEnvironment(environment);
    }
    void TearDown() override
    {
        if (assistant.state() != QProcess::NotRunning) {
            assistant.kill();
            assistant.waitForFinished(2000);
        }
        TempDirTest::TearDown();
    }
    static QString xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(5000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    static bool shown(const QString& title)
    {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QLatin1Char('^') + title + QLatin1Char('$')})
                    .isEmpty();
    }
    static QString focused() { return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}); }
    static void type(const char* keys) { xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); }

    quorvane::test::PrivateBus bus;
    QProcess assistant;
};

TEST_F(RunningMenuKeysTest, KeysTypedIntoItsWindowsWork)
{
    const QString welcome = QStringLiteral("Welcome to Quorvane");
    const QString settings = QStringLiteral("Quorvane Settings");
    assistant.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), QStringList());
    ASSERT_TRUE(assistant.waitForStarted(5000));
    // Onboarding's placeholder comes forward by itself at the first start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == welcome; }, 15000))
        << assistant.readAllStandardError().toStdString();

    type("ctrl+comma");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(settings) && focused() == settings; }, 5000)) << focused().toStdString();
    // A window brought forward stays above the others for half a second, then settles: it
    // must still have the keyboard then.
    QTest::qWait(700);
    EXPECT_EQ(focused(), settings);
    type("ctrl+w");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(settings); }, 5000)) << "Ctrl+W left the settings open";
    EXPECT_TRUE(shown(welcome));

    // The user clicks into the welcome window (the test's X server has no window manager to
    // pass the keyboard on) and quits from there.
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QLatin1Char('^') + welcome + QLatin1Char('$'), QStringLiteral("windowfocus")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == welcome; }, 5000)) << focused().toStdString();
    type("ctrl+q");
    ASSERT_TRUE(assistant.waitForFinished(10000)) << "Ctrl+Q did not end the assistant";
    EXPECT_EQ(assistant.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(assistant.exitCode(), 0);
}

} // namespace
} // namespace quorvane::test
