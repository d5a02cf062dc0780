// The window protocol and the application commands: windows brought forward make the
// application regular; the last close returns it to the tray with the panel floating.
#include "AppFakes.h"
#include "foundation/NotificationCenter.h"
#include "mail/MailDiagnostics.h"
#include "shell/WindowNotifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Each test starts from a launched application whose onboarding is complete, with the panel made
// and the trace emptied, so the expected lists hold only what the test itself causes.
class WindowProtocolTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->applicationDidFinishLaunching();
        // The advance runs what launching scheduled; left pending, those steps would mix into the
        // first trace a test takes.
        app->scheduler->advance(10s);
        delegate->ensurePanel();
        // take() hands over the trace and empties it, so a bare call like this one drops the lines
        // of setting up.
        app->take();
    }
    // Lets the delayed steps run (0.5 s covers every step of a bring forward).
    QStringList settle(std::chrono::milliseconds by = 1s)
    {
        app->scheduler->advance(by);
        return app->take();
    }
    // Returns a reference to the controller's own fake, so a test can close the window or set its
    // flags by hand and the delegate meets the result.
    FakeWindow& window(ControllerWindow which) { return (*app->controllers)[which]; }

    std::unique_ptr<FakeApp> app;
    // Declared after app and so destroyed before it, as its environment was handed out by app.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WindowProtocolTest, BringForwardRaisesForHalfASecondThenTheLastCloseReturnsToTheTray)
{
    delegate->openScratchpadWindow();
    // At the call itself only the policy and the panel change; raising the window waits for the 0
    // ms step, and lowering it again for the 500 ms step.
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("application.regular"), QStringLiteral("panel.level 0"),
                                        QStringLiteral("schedule 0ms"), QStringLiteral("schedule 500ms")}));
    app->scheduler->advance(0ms);
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("window.scratchpad level 8"), QStringLiteral("application.activate"),
                                        QStringLiteral("window.scratchpad makeKey"), QStringLiteral("window.scratchpad orderFront")}));
    // The advances add up to the delay: 0 + 499 ms leaves the window raised, 1 ms more reaches 500
    // ms and puts it back to level 0.
    app->scheduler->advance(499ms);
    EXPECT_EQ(window(ControllerWindow::scratchpad).level, WindowLevel::modalPanel);
    app->scheduler->advance(1ms);
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("window.scratchpad level 0")});

    window(ControllerWindow::scratchpad).close();
    // The close only schedules a look at the windows; until settle() runs that 0 ms step the
    // policy stays regular.
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("schedule 0ms"), QStringLiteral("application.accessory"),
                                     QStringLiteral("panel.level 3")}));
}

TEST_F(WindowProtocolTest, ClosesReEvaluateEveryWatchedWindow)
{
    // Settings and workspace open; closing settings keeps the application regular.
    delegate->openSettings();
    delegate->openWorkspace();
    settle();
    EXPECT_EQ(app->application->policy, ActivationPolicy::regular);
    // With the workspace still visible the policy is left alone; it takes the workspace's own
    // close, the last one, to change it.
    app->settingsWindow->close();
    settle();
    EXPECT_EQ(app->application->policy, ActivationPolicy::regular);
    window(ControllerWindow::workspace).close();
    settle();
    EXPECT_EQ(app->application->policy, ActivationPolicy::accessory);
    EXPECT_EQ(app->panel->level, WindowLevel::floating);

    // While the settings window is visible, no close changes anything, even with no other
    // window up.
    delegate->openSettings();
    delegate->openHelp();
    // This settle drains the lines of the two openings, so an "application." line found after the
    // close could come from the close alone.
    settle();
    window(ControllerWindow::help).close();
    EXPECT_TRUE(settle().filter(QStringLiteral("application.")).isEmpty());

    // The Inbox Reset window is watched too; its controller forwards its close.
    delegate->openInboxResetWindow();
    // Settings goes first: while it is visible no close changes the policy, and the part played by
    // the Inbox Reset window would not show.
    app->settingsWindow->close();
    settle();
    EXPECT_EQ(app->application->policy, ActivationPolicy::regular);
    // The flag and the direct call stand in for the controller's forwarding, because closing this
    // fake does not reach the delegate by itself.
    window(ControllerWindow::inboxReset).visible = false;
    delegate->windowWillClose();
    settle();
    EXPECT_EQ(app->application->policy, ActivationPolicy::accessory);
}

// Each row puts one window in a given state, runs a command and compares the resulting policy and
// trace. The scratchpad is brought forward even when it is already key; workspace, help and inbox
// reset are then only ordered front, which leaves an accessory application accessory.
TEST_F(WindowProtocolTest, WindowPolicyTable)
{
    struct Case {
        const char* name;
        std::function<void(AppDelegate&)> command;
        ControllerWindow window;
        // Sets both flags together, so a window that is visible without being key is not among the
        // rows.
        bool visibleAndKey;
        // Brought forward (policy regular) or only ordered front.
        bool broughtForward;
        // Lines the trace has to contain, in any order. An empty list is stricter: it forbids
        // "controllers." and "actions." lines altogether.
        QStringList before;
    };
    const Case cases[] = {
        {"workspace, hidden", [](AppDelegate& d) { d.openWorkspace(); }, ControllerWindow::workspace, false, true,
         {QStringLiteral("actions.advanceFollowUps %now")}},
        {"workspace, key", [](AppDelegate& d) { d.openWorkspace(); }, ControllerWindow::workspace, true, false,
         {QStringLiteral("actions.advanceFollowUps %now")}},
        {"scratchpad, key", [](AppDelegate& d) { d.openScratchpadWindow(); }, ControllerWindow::scratchpad, true, true, {}},
        {"help, key", [](AppDelegate& d) { d.openHelp(); }, ControllerWindow::help, true, false, {}},
        {"inbox reset, hidden", [](AppDelegate& d) { d.openInboxResetWindow(); }, ControllerWindow::inboxReset, false, true,
         {QStringLiteral("controllers.fitInboxReset reset=0 height=1"), QStringLiteral("controllers.prepareInboxReset")}},
        {"inbox reset, key", [](AppDelegate& d) { d.openInboxResetWindow(); }, ControllerWindow::inboxReset, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts as accessory, otherwise the regular policy left by an earlier row would
        // satisfy one whose command changed nothing.
        app->application->policy = ActivationPolicy::accessory;
        FakeWindow& w = window(c.window);
        w.visible = w.key = c.visibleAndKey;
        // Taken before the command, as it fills the %now placeholder of the follow-ups line with
        // the time of the call.
        const QString now = app->clock.now().toString(Qt::ISODate);
        c.command(*delegate);
        const QStringList trace = settle();
        EXPECT_EQ(app->application->policy, c.broughtForward ? ActivationPolicy::regular : ActivationPolicy::accessory);
        const QString name = windowName(c.window);
        // Both ways include orderFront; makeKey is what tells bringing forward from mere ordering.
        EXPECT_EQ(trace.contains(QStringLiteral("window.%1 orderFront").arg(name)), true);
        EXPECT_EQ(trace.contains(QStringLiteral("window.%1 makeKey").arg(name)), c.broughtForward);
        // The loop variable is a copy because replace() changes the string in place and the rows
        // are const.
        for (QString line : c.before)
            EXPECT_TRUE(trace.contains(line.replace(QStringLiteral("%now"), now))) << line.toStdString();
        if (c.before.isEmpty()) {
            EXPECT_TRUE(trace.filter(QStringLiteral("controllers.")).isEmpty() && trace.filter(QStringLiteral("actions.")).isEmpty());
        }
        // Hidden by flag rather than by close(), so no close step is left pending for the next row
        // and no visible window is left to count there.
        w.visible = w.key = false;
    }

    // Which windows the delegate watches: the Inbox Reset window's controller forwards its
    // close itself; the others report to the delegate.
    app->take();
    window(ControllerWindow::inboxReset).close();
    EXPECT_TRUE(app->take().isEmpty());
    window(ControllerWindow::help).close();
    // No settle is needed: the schedule line alone shows that the close reached the delegate.
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("schedule 0ms")});
}

TEST_F(WindowProtocolTest, ControllerWithoutWindowIsAskedOnceThenTheCommandStops)
{
    app->controllers->missing = {int(ControllerWindow::help), int(ControllerWindow::workspace)};
    delegate->openHelp();
    // Help activates the application and asks the controller to show itself; with still no window
    // it ends there, so the policy is untouched and nothing is scheduled.
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("application.activate"), QStringLiteral("controllers.show help")}));
    delegate->openWorkspace(); // stops at once: not even the follow-ups
    EXPECT_TRUE(settle().isEmpty());

    // From now on asking makes the window, so the same command goes on past the request and the
    // window becomes key.
    app->controllers->makesWindowWhenShown = true;
    delegate->openHelp();
    EXPECT_TRUE(settle().contains(QStringLiteral("window.help makeKey")));
}

TEST_F(WindowProtocolTest, SettingsAndAboutAreMadeOnceAndFocusFollowsATenthOfASecondLater)
{
    // Each notification is kept with the virtual time of its arrival, which lets the delay be
    // compared exactly.
    std::vector<std::pair<std::optional<SettingsTab>, std::chrono::milliseconds>> received;
    // Delivery on the posting thread runs the lambda within the post, so the time read is that of
    // the post and the list can be checked right after advance().
    NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        notifications::settingsFocusTab, nullptr, NotificationDelivery::PostingThread, [&](const Notification& n) {
            received.emplace_back(settingsTabFromNotificationObject(n.object), app->scheduler->now);
        });

    delegate->openSettings(SettingsTab::privacy);
    // Kept for comparison: the later openings have to reuse this very window object.
    FakeWindow* first = app->settingsWindow;
    // 99 ms is one short of the delay and 99 + 1 reaches it, so a notification sent too early or
    // too late fails here.
    app->scheduler->advance(99ms);
    EXPECT_TRUE(received.empty());
    app->scheduler->advance(1ms);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, SettingsTab::privacy);

    EXPECT_EQ(app->take().filter(QStringLiteral("window.settings create")).size(), 1);
    const auto secondCall = app->scheduler->now;
    delegate->openSettings(SettingsTab::updates); // visible and key: still brought forward
    delegate->openSettings();                      // no group, no notification
    // One settle runs the delayed steps of both calls. Each step sees its own due time on the
    // virtual clock, so the notification carries secondCall + 100 ms although the advance is a
    // whole second.
    const QStringList trace = settle();
    EXPECT_EQ(app->settingsWindow, first);
    EXPECT_TRUE(trace.filter(QStringLiteral("create")).isEmpty());
    EXPECT_EQ(trace.filter(QStringLiteral("window.settings makeKey")).size(), 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], std::make_pair(std::optional(SettingsTab::updates), secondCall + 100ms));

    // Both calls come before any delayed step has run, so the window has to exist from the first
    // call on for the second to find it.
    delegate->showAbout();
    delegate->showAbout();
    const QStringList about = settle();
    EXPECT_EQ(about.filter(QStringLiteral("window.about create")).size(), 1);
    EXPECT_EQ(about.filter(QStringLiteral("window.about makeKey")).size(), 2);
}

TEST_F(WindowProtocolTest, WorkspaceSectionsAndInboxResetCommands)
{
    QStringList sections;
    int inboxOpened = 0;
    NotificationObserver focus = NotificationCenter::defaultCenter().addObserver(
        notifications::workspaceFocusTab, nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& n) { sections << n.userInfo.value(notifications::workspaceSectionKey).toString(); });
    // Counts a notification only when it carries no object, so the totals also check that none is
    // attached.
    NotificationObserver opened = NotificationCenter::defaultCenter().addObserver(
        notifications::inboxCleanupDidOpen, nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& n) { inboxOpened += n.object == nullptr; });

    delegate->openScratchpad();
    EXPECT_TRUE(sections.isEmpty()); // asynchronously, after the window
    settle();
    // The delegate does not check the section name: it is passed on as given and turns up in the
    // list at the end.
    delegate->openWorkspace(QStringLiteral("noSuchSection")); // the workspace ignores it
    settle();
    EXPECT_FALSE(app->defaults.contains(AppDelegate::inboxCleanupTeaserDismissedKey));
    // The count and the dismissed flag are checked before settle(), as both belong to the call
    // itself and not to a delayed step.
    delegate->openInboxReset();
    EXPECT_EQ(inboxOpened, 1);
    EXPECT_TRUE(app->defaults.boolean(AppDelegate::inboxCleanupTeaserDismissedKey));
    settle();
    // The window command posts the same notification, making 2, but sends no section, so the list
    // below keeps three entries.
    delegate->openInboxResetWindow();
    EXPECT_EQ(inboxOpened, 2);
    EXPECT_EQ(sections, (QStringList{QStringLiteral("scratchpad"), QStringLiteral("noSuchSection"), QStringLiteral("inboxCleanup")}));
    EXPECT_TRUE(window(ControllerWindow::workspace).visible);
}

// The fake run lasts until finish() gives it an outcome, which leaves room for a second reindex()
// or a cancel in between. Each way of ending is recognised by the status lines it leaves.
TEST_F(WindowProtocolTest, ReindexTransitions)
{
    FakeIndexing& indexing = *app->indexing;
    // Runs end through the real event loop and not on the virtual clock, so this wait is a real
    // one of at most 5 s.
    auto waitForRunEnd = [&] { return QTest::qWaitFor([&] { return !delegate->reindexInProgress(); }, 5000); };

    delegate->cancelReindex(); // nothing runs: no status change
    EXPECT_TRUE(app->take().isEmpty());

    // The limit per account: 0 ... 2000.
    // The settings keep 100 ... 5000; the indexer is asked for at most 2000 per account.
    const std::pair<qint64, int> limits[] = {{100, 100}, {350, 350}, {2000, 2000}, {5000, 2000}};
    // A setting of 350 goes through as 350, while 5000 is cut to 2000.
    for (const auto& [setting, limit] : limits) {
        app->settings.setMaxIndexedMessages(setting);
        delegate->reindex();
        // The status changes before the indexer is asked, so an observer sees the run from its
        // start, with the previous error already cleared.
        EXPECT_EQ(app->take(), (QStringList{QStringLiteral("status.running 1"), QStringLiteral("status.error <none>"),
                                            QStringLiteral("status.text Learning your style from sent mail\u2026"),
                                            QStringLiteral("status.color 1"),
                                            QStringLiteral("indexer.reindex limit=%1 replacing=1").arg(limit)}));
        delegate->reindex(); // one run at a time
        EXPECT_TRUE(app->take().isEmpty());
        indexing.finish(FakeIndexing::Outcome::success);
        ASSERT_TRUE(waitForRunEnd());
        // The memory is reloaded before running falls to 0, so whoever reacts to the end of the
        // run finds the reload done.
        EXPECT_EQ(app->take(), (QStringList{QStringLiteral("indexer.reloadMemory"), QStringLiteral("status.running 0")}));
    }

    // Cancelled: refused again until the run has actually stopped.
    delegate->reindex();
    app->take();
    // Cancelling changes the text and the colour only. There is no "status.running 0" line yet,
    // since the run still holds its place.
    delegate->cancelReindex();
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("status.text Stopping\u2026"), QStringLiteral("status.color 1")}));
    delegate->reindex();
    EXPECT_TRUE(app->take().isEmpty());
    // The run reports success, yet the earlier cancel decides the ending: the cancelled text, and
    // no reload of the memory.
    indexing.finish(FakeIndexing::Outcome::success);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("status.error <none>"), QStringLiteral("status.text Style learning cancelled."),
                                        QStringLiteral("status.color 0"), QStringLiteral("status.running 0")}));

    // Failed: the error's own text, no memory reload.
    delegate->reindex();
    app->take();
    indexing.finish(FakeIndexing::Outcome::failure);
    ASSERT_TRUE(waitForRunEnd());
    // As after a cancel, "status.running 0" comes last, so an observer of it reads the final
    // error, text and colour.
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("status.error Mail is not running."),
                                        QStringLiteral("status.text Style learning failed."),
                                        QStringLiteral("status.color 0"), QStringLiteral("status.running 0")}));

    // Refused (style learning was busy with a wipe): what showed before comes back, no reload.
    indexing.setStatusText(QStringLiteral("Learned from 12 sent messages."));
    // Text and colour are set by hand to have something to restore: the run overwrites both, and
    // the refusal has to bring back these same values.
    indexing.setStatusColor(StyleIndexing::StatusColor::green);
    app->take();
    delegate->reindex();
    app->take();
    indexing.finish(FakeIndexing::Outcome::refused);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("status.text Learned from 12 sent messages."),
                                        QStringLiteral("status.color 2"), QStringLiteral("status.running 0")}));
}

// Each row scripts the answers to the access probes. The first probe decides whether anything
// needs asking; if it fails, the automation decision is reset, the user is prompted and a second,
// longer probe settles the outcome.
TEST_F(WindowProtocolTest, MailAccessRequest)
{
    struct Case {
        const char* name;
        // One entry per probe: an empty optional is a probe that failed, "0" one that went
        // through.
        QList<std::optional<QString>> probes;
        QStringList calls;
        QString alert;
        bool allowed;
        // Index of the button chosen in the alert. On the pending alert 0 opens the settings pane
        // and 1 is OK, which does nothing further.
        int answer;
        QStringList afterAlert;
    };
    const QString granted = QStringLiteral("alert alert.mail_access_granted_title");
    const QString pending = QStringLiteral("alert alert.mail_access_pending_title");
    const Case cases[] = {
        {"already granted", {QStringLiteral("0")}, {QStringLiteral("run echo 3s")}, granted, true, 0, {}},
        {"granted after the prompt", {std::nullopt, QStringLiteral("0")},
         {QStringLiteral("run echo 3s"), QStringLiteral("resetAutomation"), QStringLiteral("ensure prompt=1"), QStringLiteral("run echo 5s")},
         granted, true, 0, {}},
        {"still refused, settings opened", {std::nullopt, std::nullopt},
         {QStringLiteral("run echo 3s"), QStringLiteral("resetAutomation"), QStringLiteral("ensure prompt=1"), QStringLiteral("run echo 5s")},
         pending, false, 0, {QStringLiteral("permissions.openPane Privacy_Automation Privacy_Automation")}},
        {"still refused, OK", {std::nullopt, std::nullopt},
         {QStringLiteral("run echo 3s"), QStringLiteral("resetAutomation"), QStringLiteral("ensure prompt=1"), QStringLiteral("run echo 5s")},
         pending, false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block gives the mutex back before the request starts, so the wait below
            // does not run with it held.
            std::lock_guard lock(app->mailAccess->mutex);
            app->mailAccess->calls.clear();
            app->mailAccess->probeAnswers = c.probes;
        }
        app->alerts->answers = {c.answer};
        app->take();
        delegate->requestMailAccess();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->trace->contains(c.alert); }, 5000));
        // arg() turns the bool into 1 or 0, so a granted row expects "watcher.mailAutomation 1".
        // The watcher is told before the user is.
        const QStringList expected = QStringList{QStringLiteral("watcher.mailAutomation %1").arg(c.allowed),
                                                 QStringLiteral("application.activate"), c.alert} +
                                     c.afterAlert;
        EXPECT_EQ(app->take(), expected);
        // Success informs; a permission still missing warns.
        EXPECT_EQ(app->alerts->shown.last().style,
                  c.allowed ? AlertSpec::Style::informational : AlertSpec::Style::warning);
        std::lock_guard lock(app->mailAccess->mutex);
        EXPECT_EQ(app->mailAccess->calls, c.calls);
    }
    // Three of the four rows go through the reset and add one sleep of 300 ms each; the row
    // already granted adds none.
    EXPECT_EQ(app->sleeper.requested(), (QList<std::chrono::milliseconds>{300ms, 300ms, 300ms}));
}

// After a failed probe the request also asks whether Mail runs at all. If it does not, the failure
// says nothing about the permission, so the watcher gets no line and the alert offers to start
// Mail instead.
TEST_F(WindowProtocolTest, MailAccessRequestWhileMailIsNotRunningOffersToStartIt)
{
    const QString notRunning = QStringLiteral("alert alert.mail_not_running_title");
    struct Case {
        const char* name;
        QList<std::optional<QString>> probes;
        // Answers to whether Mail runs, used after a failed probe: {true, false} lets the first
        // failure lead to the prompt and the second to the alert.
        QList<bool> running;
        QStringList calls;
        int answer;
        QStringList afterAlert;
    };
    const Case cases[] = {
        // Nothing was refused: the user's decision is left alone and nobody is prompted.
        {"not running, cancelled", {std::nullopt}, {false}, {QStringLiteral("run echo 3s")}, 1, {}},
        // It quit while the user was being asked.
        {"quit during the prompt", {std::nullopt, std::nullopt}, {true, false},
         {QStringLiteral("run echo 3s"), QStringLiteral("resetAutomation"), QStringLiteral("ensure prompt=1"),
          QStringLiteral("run echo 5s")},
         1, {}},
        // Started at the user's word, then asked again from the beginning.
        {"not running, started", {std::nullopt, QStringLiteral("0")}, {false}, {QStringLiteral("run echo 3s"), QStringLiteral("run echo 3s")}, 0,
         {QStringLiteral("mail.open /usr/bin/quorvane-mailhost"), QStringLiteral("watcher.mailAutomation 1"),
          QStringLiteral("application.activate"), QStringLiteral("alert alert.mail_access_granted_title")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(app->mailAccess->mutex);
            app->mailAccess->calls.clear();
            app->mailAccess->probeAnswers = c.probes;
            app->mailAccess->runningAnswers = c.running;
        }
        // The row's own answer goes to the not-running alert; the 0 after it is for the granted
        // alert that follows once Mail has been started.
        app->alerts->answers = {c.answer, 0};
        // Emptied so that first() below is the alert of this row and not of an earlier one.
        app->alerts->shown.clear();
        app->take();
        delegate->requestMailAccess();
        // The wait is for the last line expected: in the started row the not-running alert is only
        // the beginning, and stopping there would take an incomplete trace.
        const QString last = c.afterAlert.isEmpty() ? notRunning : c.afterAlert.last();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->trace->contains(last); }, 5000));
        QTest::qWait(50); // nothing else arrives
        EXPECT_EQ(app->take(), QStringList({QStringLiteral("application.activate"), notRunning}) + c.afterAlert);
        const AlertSpec& alert = app->alerts->shown.first();
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("Quorvane could not ask Mail for access because Mail is not running. "
                                 "Start Mail, and Quorvane asks again."));
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Start Mail"), QStringLiteral("Cancel")}));
        std::lock_guard lock(app->mailAccess->mutex);
        EXPECT_EQ(app->mailAccess->calls, c.calls);
    }

    // A mail program that cannot be started says why.
    app->mail->openError = QStringLiteral("quorvane-mailhost could not be started.");
    app->mailAccess->runningAnswers = {false};
    app->mailAccess->probeAnswers = {std::nullopt};
    // The first 0 presses Start Mail, the second answers the alert about the failed start, whose
    // text is the error of the mail program unchanged.
    app->alerts->answers = {0, 0};
    app->take();
    delegate->requestMailAccess();
    const QString failed = QStringLiteral("alert alert.mail_start_failed_title");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->trace->contains(failed); }, 5000));
    EXPECT_EQ(app->alerts->shown.last().informativeText, QStringLiteral("quorvane-mailhost could not be started."));
}

TEST_F(WindowProtocolTest, EveryWindowTheDelegateShowsCarriesTheMainMenu)
{
    delegate->openSettings();
    delegate->showAbout();
    delegate->openScratchpadWindow();
    delegate->openInboxResetWindow();
    delegate->openHelp();
    delegate->openWhatsNew();
    delegate->openWorkspace();
    settle();
    MainMenu* menu = delegate->mainMenu();
    ASSERT_NE(menu, nullptr);
    // Pointers are compared, so the windows have to share the delegate's one menu object; equal
    // copies would fail.
    EXPECT_EQ(app->settingsWindow->mainMenu, menu);
    EXPECT_EQ(app->aboutWindow->mainMenu, menu);
    for (ControllerWindow which : {ControllerWindow::scratchpad, ControllerWindow::inboxReset, ControllerWindow::help,
                                   ControllerWindow::whatsNew, ControllerWindow::workspace}) {
        EXPECT_EQ(window(which).mainMenu, menu) << windowName(which).toStdString();
    }
}

TEST_F(WindowProtocolTest, DiagnosticsReportAndItsCopy)
{
    app->mailAccess->probeAnswers = {QStringLiteral("Mail running: yes\nMail windows: 1\n")};
    // Button 0 is Copy, which puts the report on the pasteboard exactly as the alert shows it.
    app->alerts->answers = {0};
    delegate->diagnoseMail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->alerts->shown.isEmpty(); }, 5000));
    EXPECT_EQ(app->alerts->shown.last().informativeText, QStringLiteral("Mail running: yes\nMail windows: 1\n"));
    EXPECT_EQ(app->alerts->shown.last().buttons, (QStringList{QStringLiteral("Copy"), QStringLiteral("Close")}));
    EXPECT_EQ(app->alerts->shown.last().style, AlertSpec::Style::informational);
    EXPECT_EQ(app->application->pasteboard, QStringLiteral("Mail running: yes\nMail windows: 1\n"));
    {
        std::lock_guard lock(app->mailAccess->mutex);
        EXPECT_EQ(app->mailAccess->calls, QStringList{QStringLiteral("run diagnostics 30s")});
    }

    // A run that fails still reports, and closing copies nothing.
    app->application->pasteboard.clear();
    app->alerts->answers = {1};
    // No probe answer is left for this run, so it fails, and the alert carries the reason in place
    // of a report.
    delegate->diagnoseMail();
    // The list still holds the alert of the first run, hence 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->alerts->shown.size() == 2; }, 5000));
    EXPECT_EQ(app->alerts->shown.last().informativeText, QStringLiteral("The diagnostics could not run: Mail did not answer."));
    EXPECT_EQ(app->alerts->shown.last().style, AlertSpec::Style::warning);
    // The pasteboard was emptied before this run; otherwise the first report would still be there
    // and hide whether Close copies.
    EXPECT_TRUE(app->application->pasteboard.isEmpty());
}

TEST(MailDiagnosticsScript, ReportsTitlesByLengthOnly)
{
    const MailScript script = mailDiagnosticsScript();
    EXPECT_EQ(script.family, QStringLiteral("diagnostics"));
    // The script puts the length of a title into its output, not the title. The count that follows
    // searches for a piece of text, so a longer phrase such as "name of window" would be counted
    // as well.
    EXPECT_TRUE(script.source.contains(QStringLiteral("\"  win: <title \" & (length of ((name of w) as text)) & \" chars>\"")));
    // The window's name is read only to measure it.
    EXPECT_EQ(script.source.count(QStringLiteral("name of w")), 1);
    // The labels are looked for as literal text, leading spaces included, so rewording one in the
    // script means changing it here too.
    for (const char* label : {"Mail running: yes", "Mail windows: ", "windows error: ", "outgoing messages: ",
                              "outgoing messages error: ", "selected: ", "Mail error: ", "accessibility windows: ",
                              "    text areas: ", "accessibility error: "})
        EXPECT_TRUE(script.source.contains(QLatin1String(label))) << label;
    // It speaks of this desktop's mail host, not of another system's scripting of windows.
    for (const char* other : {"System Events", "SE "})
        EXPECT_FALSE(script.source.contains(QLatin1String(other))) << other;
}

} // namespace
} // namespace quorvane::test
