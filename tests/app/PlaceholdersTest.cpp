// What the running application's stand-ins show and log: a part that is not built yet says
// so on screen when the user asks for it, and the log notes only what really appeared.
#include "app/AppEnvironment.h"
#include "app/SystemServices.h"
#include "app/QuickAppWindow.h"
#include "app/WidgetWindow.h"
#include "settingsui/SettingsWindow.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace quorvane::test {
namespace {

// The lines the application logged (Qt's own warnings left out).
QStringList loggedLines(const std::string& captured)
{
    // The pattern is anchored at the line start and includes the blank after the bracket, so a Qt
    // message that merely mentions the name further on is dropped.
    return QString::fromStdString(captured).split(u'\n').filter(QRegularExpression(QStringLiteral("^\\[Quorvane\\] ")));
}

// Holds copies of what the box showed, so the result can be read after the box has gone.
struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString informativeText;
};

// Runs `command` and answers the message box it puts on screen meanwhile; nothing when none
// appeared.
std::optional<Shown> messageShownBy(const std::function<void()>& command)
{
    // Stays empty unless the timer finds a box, which is how the caller tells silence from a
    // message.
    std::optional<Shown> shown;
    // A modal message box runs an event loop of its own inside command(), and that loop lets this
    // timer fire while the call is still blocked. Once command() returns, no further poll happens.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Top-level widgets include hidden ones; a box that exists without being on screen
            // does not count as shown.
            if (!box || !box->isVisible())
                continue;
            // Read before the click, since the click closes the box. If several boxes come up in
            // turn, the last one is kept.
            shown = Shown{box->icon(), box->text(), box->informativeText()};
            // Pressing a button ends the box's event loop. Without it command() would never
            // return.
            box->buttons().constFirst()->click();
        }
    });
    poll.start();
    command();
    return shown;
}

// Takes the placeholders through three stages: asking for a window, showing it, and reading the
// message on it.
TEST(PlaceholderWindows, OnlyAWindowReallyShownIsNotedAndItSaysWhatIsNotBuilt)
{
    installTranslations();
    PlaceholderWindowControllers controllers;
    const ControllerWindow all[] = {ControllerWindow::inboxReset, ControllerWindow::scratchpad,
                                    ControllerWindow::help,       ControllerWindow::whatsNew,
                                    ControllerWindow::onboarding, ControllerWindow::workspace};
    // The window protocol asks for every window when one closes: nothing appears then.
    ::testing::internal::CaptureStderr();
    // Asking for a window hands it out hidden, and the empty log below shows that the request
    // alone is not noted.
    for (ControllerWindow which : all)
        EXPECT_FALSE(controllers.window(which)->isVisible());
    EXPECT_EQ(loggedLines(::testing::internal::GetCapturedStderr()), QStringList());

    ::testing::internal::CaptureStderr();
    // The window is shown and then ordered to the front a second time, yet the log must hold one
    // line: the note belongs to the window's appearance and not to each call.
    controllers.showWindow(ControllerWindow::onboarding);
    controllers.window(ControllerWindow::onboarding)->orderFrontRegardless();
    const QStringList log = loggedLines(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(controllers.window(ControllerWindow::onboarding)->isVisible());
    EXPECT_EQ(log, QStringList{QStringLiteral("[Quorvane] onboarding: not part of this build yet; a placeholder window says so")});

    const struct {
        ControllerWindow which;
        QString message;
    } messages[] = {
        {ControllerWindow::inboxReset, QStringLiteral("Inbox Reset is not part of this build yet.")},
        {ControllerWindow::help, QStringLiteral("The help pages are not part of this build yet.")},
        {ControllerWindow::onboarding,
         QStringLiteral("The welcome tour is not part of this build yet. Quorvane is running: click its icon in the "
                        "system tray, or press Ctrl+Shift+M, to open its panel.")},
    };
    for (const auto& m : messages) {
        // The cast is unchecked, so it relies on these controllers handing out WidgetWindow
        // placeholders for the windows in the table.
        auto* window = static_cast<WidgetWindow*>(controllers.window(m.which));
        // The label is found by its object name, so renaming it in the placeholder breaks this
        // lookup and not the text comparison.
        const auto* label = window->widget()->findChild<QLabel*>(QStringLiteral("placeholderMessage"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), m.message);
    }
}

// Unwraps the window in two steps, first the QuickAppWindow and then the view inside it. Each cast
// gives null for another type, which ends the test before the pointer is used.
TEST(PlaceholderWindows, TheSettingsWindowIsTheRealOne)
{
    installTranslations();
    AppEnvironment environment = AppEnvironment::system();
    std::unique_ptr<AppWindow> settings = environment.makeSettingsWindow();
    auto* window = dynamic_cast<QuickAppWindow*>(settings.get());
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<SettingsWindow*>(window->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), QStringLiteral("Quorvane Settings"));
    // Ready means the view's QML was loaded without errors; a view of the right type could still
    // have failed at that.
    EXPECT_EQ(view->status(), QQuickView::Ready);
}

// Runs the system environment's updater under the message box watcher. The captured stderr is
// thrown away, because this test is about the screen and says nothing of the log.
TEST(StartUp, AskingTheUpdaterToStartShowsNothing)
{
    installTranslations();
    AppEnvironment environment = AppEnvironment::system();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(messageShownBy([&] { environment.updater->start(); }).has_value());
    ::testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace quorvane::test
