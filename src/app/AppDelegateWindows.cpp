// The window protocol and the application commands of the delegate.
#include "app/AppDelegate.h"
#include "foundation/DetachedTask.h"
#include "shell/WindowNotifications.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "mail/MailDiagnostics.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"

#include <QtConcurrent>

#include <algorithm>

namespace quorvane {

namespace {

// Every watched window but the settings window, in the protocol's order.
constexpr ControllerWindow otherWatchedWindows[] = {ControllerWindow::inboxReset, ControllerWindow::scratchpad,
                                                    ControllerWindow::help,       ControllerWindow::whatsNew,
                                                    ControllerWindow::onboarding, ControllerWindow::workspace};

// A window that was never made counts as not visible, so callers can pass a null pointer.
bool visible(const AppWindow* window)
{
    return window && window->isVisible();
}


} // namespace

// Blocks until the alert is answered and returns the position of the chosen button in the list
// given, which is why callers compare with 0 for the first one. Events go on being handled
// meanwhile, so state read before the call may have changed after it.
int AppDelegate::runAlert(AlertSpec alert)
{
    if (alert.activates)
        m_env.application->activate();
    return m_env.alerts->runModal(alert);
}

// Window protocol.

void AppDelegate::adoptWindow(AppWindow& window)
{
    // The unique connection lets a window be adopted each time it is shown without windowWillClose
    // running several times per close. Qt supports this only for member function slots, so a
    // lambda could not take its place here.
    connect(&window, &AppWindow::willClose, this, &AppDelegate::windowWillClose, Qt::UniqueConnection);
    carryMainMenu(window);
}

void AppDelegate::carryMainMenu(AppWindow& window)
{
    if (m_mainMenu)
        window.showMainMenu(*m_mainMenu);
}

// Raises a window in two timed steps. The application becomes a regular one and the panel gives up
// its floating level at once; the window is lifted above others in the next turn and goes back to
// the normal level after bringForwardRaiseTime. Both steps hold a guarded pointer, because the
// window can be destroyed before they run.
void AppDelegate::bringForward(AppWindow& window)
{
    carryMainMenu(window);
    m_env.application->setActivationPolicy(ActivationPolicy::regular);
    if (m_panel)
        m_panel->setLevel(WindowLevel::normal);
    QPointer<AppWindow> target(&window);
    after(std::chrono::milliseconds(0), [this, target] {
        if (!target)
            return;
        // The raised level is temporary: it gets the window in front while the application is
        // being activated. Without the second timer it would stay above ordinary windows.
        target->setLevel(WindowLevel::modalPanel);
        m_env.application->activate();
        target->makeKeyAndOrderFront();
        target->orderFrontRegardless();
    });
    after(bringForwardRaiseTime, [target] {
        if (target)
            target->setLevel(WindowLevel::normal);
    });
}

void AppDelegate::windowWillClose()
{
    // By the next turn the closing window is no longer visible.
    after(std::chrono::milliseconds(0), [this] { evaluateWindowsAfterClose(); });
}

// Undoes what bringForward did to the application and the panel, but only once no watched window
// is left. If help and the workspace are open and help closes, the workspace still counts and
// nothing changes.
void AppDelegate::evaluateWindowsAfterClose()
{
    if (visible(m_settingsWindow.get()))
        return;
    AppWindow* about = m_aboutWindow.get();
    const bool anyVisible =
        visible(about) || std::any_of(std::begin(otherWatchedWindows), std::end(otherWatchedWindows),
                                      [this](ControllerWindow which) { return visible(m_env.windows->window(which)); });
    if (anyVisible)
        return;
    m_env.application->setActivationPolicy(ActivationPolicy::accessory);
    if (m_panel)
        m_panel->setLevel(WindowLevel::floating);
}

// Returns the controller's window with the main menu attached, or null if there is none even after
// showWindow. The window is not adopted here, so its closing is not observed through this call
// alone.
AppWindow* AppDelegate::obtainControllerWindow(ControllerWindow which)
{
    if (AppWindow* window = m_env.windows->window(which)) {
        carryMainMenu(*window);
        return window;
    }
    // Controllers make their window with themselves; should one have none, ask it once more.
    m_env.application->activate();
    m_env.windows->showWindow(which);
    AppWindow* window = m_env.windows->window(which);
    if (window)
        carryMainMenu(*window);
    return window;
}

// With bringForwardWhenKey false, a window that is visible and already has the keyboard focus is
// only ordered to the front, which avoids changing levels and activating again. With true it goes
// through the full raise each time.
void AppDelegate::showControllerWindow(ControllerWindow which, bool setDelegate, bool bringForwardWhenKey)
{
    AppWindow* window = obtainControllerWindow(which);
    if (!window)
        return;
    if (setDelegate)
        adoptWindow(*window);
    if (!bringForwardWhenKey && window->isVisible() && window->isKeyWindow()) {
        window->orderFrontRegardless();
        return;
    }
    bringForward(*window);
}

// Window commands.

void AppDelegate::openSettings()
{
    openSettings(std::nullopt);
}

// Makes the window on first use and keeps it in the given pointer, so later calls raise the same
// one. It is adopted only when it is made. False means that the factory returned nothing, and the
// next call will try again.
bool AppDelegate::showOwnWindow(std::unique_ptr<AppWindow>& window, const std::function<std::unique_ptr<AppWindow>()>& make)
{
    if (!window) {
        window = make();
        if (!window)
            return false;
        adoptWindow(*window);
    }
    bringForward(*window);
    return true;
}

void AppDelegate::openSettings(std::optional<SettingsTab> focusing)
{
    if (!showOwnWindow(m_settingsWindow, m_env.makeSettingsWindow))
        return;
    if (focusing) {
        // The tab is copied out because the timer fires after this call has returned. The
        // notification waits for settingsFocusDelay, so it follows the request to show the window.
        const SettingsTab tab = *focusing;
        after(settingsFocusDelay, [tab] {
            NotificationCenter::defaultCenter().post(notifications::settingsFocusTab, notificationObject(tab));
        });
    }
}

void AppDelegate::showAbout()
{
    showOwnWindow(m_aboutWindow, m_env.makeAboutWindow);
}

void AppDelegate::openWorkspace()
{
    // Checked before the follow-ups are touched: without a workspace window the command leaves
    // them as they are.
    AppWindow* window = m_env.windows->window(ControllerWindow::workspace);
    if (!window)
        return;
    // Overdue follow-ups are advanced before the window comes forward, so it does not open on
    // their old state.
    m_env.actions->advanceOverdueFollowUps(m_env.clock->now());
    showControllerWindow(ControllerWindow::workspace, /*setDelegate=*/true, /*bringForwardWhenKey=*/false);
}

// The section is posted in the next turn, after openWorkspace has done its immediate work. The
// lambda holds its own copy of the string, since the reference may no longer be valid by then.
void AppDelegate::openWorkspace(const QString& section)
{
    openWorkspace();
    after(std::chrono::milliseconds(0), [section] {
        NotificationCenter::defaultCenter().post(notifications::workspaceFocusTab, nullptr,
                                                 {{notifications::workspaceSectionKey, section}});
    });
}

void AppDelegate::openScratchpad()
{
    openWorkspace(QStringLiteral("scratchpad"));
}

void AppDelegate::openScratchpadWindow()
{
    showControllerWindow(ControllerWindow::scratchpad, /*setDelegate=*/true, /*bringForwardWhenKey=*/true);
}

// Shared by both ways of opening the inbox reset. The stored flag outlasts this session, while the
// notification tells those listening now.
void AppDelegate::markInboxResetOpened()
{
    m_env.defaults->setBool(inboxCleanupTeaserDismissedKey, true);
    NotificationCenter::defaultCenter().post(notifications::inboxCleanupDidOpen);
}

void AppDelegate::openInboxReset()
{
    markInboxResetOpened();
    openWorkspace(QStringLiteral("inboxCleanup"));
}

void AppDelegate::openInboxResetWindow()
{
    markInboxResetOpened();
    AppWindow* window = obtainControllerWindow(ControllerWindow::inboxReset);
    if (!window)
        return;
    if (window->isVisible() && window->isKeyWindow()) {
        window->orderFrontRegardless();
        return;
    }
    // Only a hidden window is fitted and prepared. One that is visible without having the focus
    // keeps its size and contents and is just raised.
    if (!window->isVisible()) {
        m_env.windows->fitInboxResetToVisibleScreen(/*resetToPreferredSize=*/false, /*ensurePreferredHeight=*/true);
        m_env.windows->prepareInboxResetForPresentation();
    }
    bringForward(*window);
}

void AppDelegate::openHelp()
{
    showControllerWindow(ControllerWindow::help, /*setDelegate=*/true, /*bringForwardWhenKey=*/false);
}

// Commands that start work.

void AppDelegate::checkForUpdates()
{
    m_env.updater->checkForUpdates();
}

void AppDelegate::markSpam()
{
    detach(m_env.actions->markSelectionAsSpam());
}

void AppDelegate::createSpamRule()
{
    detach(m_env.actions->createSpamRuleFromSelection());
}

// Sets the visible state at once and leaves the work to runReindex. An engaged
// m_reindexCancellation is the sign that a run exists, so it must be filled before the run starts
// and emptied when it ends.
void AppDelegate::reindex()
{
    if (m_reindexCancellation)
        return; // a run is under way (or still stopping)
    StyleIndexing& indexing = *m_env.styleIndexing;
    // Put back if style learning turns out to be busy and no run takes place.
    QString previousText = indexing.currentStatusText();
    const StyleIndexing::StatusColor previousColor = indexing.currentStatusColor();
    indexing.setRunning(true);
    indexing.setLastError(std::nullopt);
    indexing.setStatusText(quorvane::tr("style.status.indexing"));
    indexing.setStatusColor(StyleIndexing::StatusColor::yellow);

    // Clamping happens in 64 bits, before the conversion to int, so a huge stored value cannot
    // wrap around. A setting of -5 becomes 0, and one above maxIndexedMessagesPerAccount becomes
    // that maximum.
    const int limit = int(std::clamp<qint64>(m_env.settings->maxIndexedMessages(), 0, maxIndexedMessagesPerAccount));
    m_reindexCancellation.emplace();
    detach(runReindex(limit, m_reindexCancellation->token(), std::move(previousText), previousColor));
}

// Carries one run to its end and sorts the outcome into four: done, not run because learning was
// busy, cancelled and failed. The arguments are taken by value so that they live in the coroutine
// while it is suspended.
QCoro::Task<> AppDelegate::runReindex(int limitPerAccount, CancellationToken token, QString previousText,
                                      StyleIndexing::StatusColor previousColor)
{
    QPointer<AppDelegate> self(this);
    // The indexing service outlives the delegate's run, whatever becomes of the delegate.
    const std::shared_ptr<StyleIndexing> indexing = m_env.styleIndexing;
    bool succeeded = false;
    try {
        QCoro::Task<bool> running = indexing->reindex(limitPerAccount, /*replacingProfiles=*/true, token);
        if (co_await std::move(running)) {
            // The status text is not touched on success; only the three other outcomes write one
            // here.
            succeeded = true;
        } else {
            // No run took place: the indexing text would stand for nothing.
            indexing->setStatusText(previousText);
            indexing->setStatusColor(previousColor);
        }
    } catch (const CancelledError&) {
        // This handler stands before the general one, so that a run stopped by the user shows as
        // cancelled and leaves no error behind.
        indexing->setLastError(std::nullopt);
        indexing->setStatusText(quorvane::tr("style.status.cancelled"));
        indexing->setStatusColor(StyleIndexing::StatusColor::gray);
    } catch (const std::exception& error) {
        indexing->setLastError(QString::fromUtf8(error.what()));
        indexing->setStatusText(quorvane::tr("style.status.failed"));
        indexing->setStatusColor(StyleIndexing::StatusColor::gray);
    }
    if (succeeded)
        co_await indexing->reloadConversationMemory();
    // The marker is emptied before running is switched off, so a new run started in reaction to
    // that change is not turned away by reindex. If the delegate has gone, the indexing service
    // still gets its running state cleared.
    if (self)
        self->m_reindexCancellation.reset();
    indexing->setRunning(false);
}

// Only asks the run to stop. The marker stays filled until runReindex has finished, so a new run
// cannot overlap the one that is stopping, and calling this again merely repeats the request.
void AppDelegate::cancelReindex()
{
    if (!m_reindexCancellation)
        return;
    m_reindexCancellation->cancel();
    m_env.styleIndexing->setStatusText(quorvane::tr("style.status.stopping"));
    m_env.styleIndexing->setStatusColor(StyleIndexing::StatusColor::yellow);
}

// Probes the mail program with a script on a pool thread, because the probe and the pause block.
// If the first probe fails while the mail program runs, the automation state is reset, the user is
// prompted and a second probe decides. Alerts and the stored result go back to the main thread,
// where the guarded delegate pointer is tested.
void AppDelegate::requestMailAccess()
{
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<MailAccess> access = m_env.mailAccess;
    Sleeper* sleeper = m_env.sleeper;
    // The script's output does not matter, only whether it finishes within the budget. Whatever it
    // throws counts as no access, and nothing escapes into the pool thread.
    const auto probe = [access](std::chrono::seconds budget) {
        try {
            access->runScript(mailAccessProbeScript(), budget);
            return true;
        } catch (...) {
            return false;
        }
    };
    const auto tellNotRunning = [self] {
        postToMain([self] {
            if (self)
                self->showMailNotRunningAlert();
        });
    };
    (void)QtConcurrent::run([self, access, sleeper, probe, tellNotRunning] {
        if (probe(firstMailProbeBudget)) {
            postToMain([self, access] {
                // The result is recorded even if the delegate has gone; only the alert depends on
                // it.
                access->setMailAutomation(true);
                if (self)
                    self->showMailAccessGrantedAlert();
            });
            return;
        }
        // A mail program that is not running has refused nothing: its decision is left as
        // it is, and the user hears why nothing could be asked.
        if (!access->isMailRunning()) {
            tellNotRunning();
            return;
        }
        access->resetAutomation();
        try {
            sleeper->sleep(mailProbeRetryPause);
        } catch (const CancelledError&) {
            // an interrupted pause changes nothing
        }
        access->ensureMailAutomation(/*prompt=*/true);
        const bool granted = probe(secondMailProbeBudget);
        // The mail program may have quit during the pause or the prompt. A failed probe then says
        // nothing about access, so no refusal is recorded.
        if (!granted && !access->isMailRunning()) {
            tellNotRunning();
            return;
        }
        postToMain([self, access, granted] {
            access->setMailAutomation(granted);
            if (!self)
                return;
            if (granted)
                self->showMailAccessGrantedAlert();
            else
                self->showMailAccessPendingAlert();
        });
    });
}

void AppDelegate::showMailAccessGrantedAlert()
{
    runAlert({AlertSpec::Style::informational, QStringLiteral("alert.mail_access_granted_title"),
              quorvane::tr("alert.mail_access_granted_body"),
              {quorvane::tr("alert.ok")}});
}

// The first button, answer 0, opens the automation settings; other answers leave things as they
// are.
void AppDelegate::showMailAccessPendingAlert()
{
    const int answer = runAlert({AlertSpec::Style::warning, QStringLiteral("alert.mail_access_pending_title"),
                                 quorvane::tr("alert.mail_access_pending_body"),
                                 {quorvane::tr("alert.open_automation_settings"), quorvane::tr("alert.ok")}});
    if (answer == 0)
        m_env.permissions->openSettingsPane(Permissions::automationAnchor, Permissions::automationAnchor);
}

void AppDelegate::showMailNotRunningAlert()
{
    const int answer = runAlert({AlertSpec::Style::warning, QStringLiteral("alert.mail_not_running_title"),
                                 quorvane::tr("alert.mail_not_running_body"),
                                 {quorvane::tr("alert.start_mail"), quorvane::tr("alert.cancel")}});
    if (answer != 0)
        return;
    // Once it has started, the request goes on from the beginning.
    QPointer<AppDelegate> self(this);
    // The completion goes through the main thread before it tests the delegate or shows an alert.
    // A failed start shows the error's own text and ends there, so the access request is repeated
    // only after a successful start.
    m_env.mail->open(m_env.mail->defaultLocation(), [self](std::optional<QString> error) {
        postToMain([self, error] {
            if (!self)
                return;
            if (error)
                self->runAlert({AlertSpec::Style::warning, QStringLiteral("alert.mail_start_failed_title"), *error,
                                {quorvane::tr("alert.ok")}});
            else
                self->requestMailAccess();
        });
    });
}

// Runs the diagnostic script off the main thread, so the interface stays responsive for up to
// diagnosticsBudget. A script that throws still leads to an alert, with a fixed text in place of
// the report.
void AppDelegate::diagnoseMail()
{
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<MailAccess> access = m_env.mailAccess;
    (void)QtConcurrent::run([self, access] {
        QString report;
        bool ran = true;
        try {
            report = access->runScript(mailDiagnosticsScript(), diagnosticsBudget);
        } catch (...) {
            report = quorvane::tr("alert.diagnose_failed");
            ran = false;
        }
        postToMain([self, report, ran] {
            if (!self)
                return;
            // A report that came back informs; one that could not be made warns.
            const AlertSpec::Style style = ran ? AlertSpec::Style::informational : AlertSpec::Style::warning;
            const int answer = self->runAlert({style, QStringLiteral("alert.diagnose_title"), report,
                                               {quorvane::tr("alert.copy"), quorvane::tr("alert.close")}});
            // Copies exactly what the alert showed, which after a failed script is the failure
            // text.
            if (answer == 0)
                self->m_env.application->copyToPasteboard(report);
        });
    });
}

} // namespace quorvane
