/*
 * Carries calls both ways between the application and the panel library. Calls on AppFloatingPanel
 * go straight to the window it owns, while requests the panel raises go through AppPanelDelegate
 * to the application delegate. That delegate is looked up at the moment of each request and no
 * pointer to it is kept between calls. The restart question is the one request that suspends, so
 * it has to allow for a delegate that disappears while it waits.
 */
#include "app/AppFloatingPanel.h"

#include "app/AppDelegate.h"
#include "panel/FloatingPanel.h"

#include <QPointer>

namespace quorvane {

AppFloatingPanel::AppFloatingPanel(std::unique_ptr<FloatingPanel> panel)
    : m_panel(std::move(panel))
{
}

// Defaulted here rather than in the header, where FloatingPanel is only declared: unique_ptr needs
// the complete type to delete it.
AppFloatingPanel::~AppFloatingPanel() = default;

bool AppFloatingPanel::isVisible() const { return m_panel->isVisible(); }

void AppFloatingPanel::showWithCues() { m_panel->showWithCues(); }

void AppFloatingPanel::orderOut() { m_panel->orderOut(); }

void AppFloatingPanel::useExternalCue(const QString& text, bool persistInRecents, bool asReply)
{
    m_panel->viewModel().useExternalCue(text, persistInRecents, asReply);
}

// The levels come down to two states: normal lets other windows cover the panel, and every other
// level keeps it on top.
void AppFloatingPanel::setLevel(WindowLevel level) { m_panel->setStaysOnTop(level != WindowLevel::normal); }

void AppPanelDelegate::openSettings(std::optional<SettingsTab> focusing)
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->openSettings(focusing);
}

void AppPanelDelegate::openWorkspace()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->openWorkspace();
}

void AppPanelDelegate::openInboxReset()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->openInboxReset();
}

void AppPanelDelegate::requestMailAccess()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->requestMailAccess();
}

void AppPanelDelegate::reindexSentMail()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->reindex();
}

void AppPanelDelegate::run(Command command)
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate)
        return;
    // There is no default case, so a compiler that checks enum switches can point out a Command
    // without a branch.
    switch (command) {
    case Command::help: delegate->openHelp(); break;
    case Command::about: delegate->showAbout(); break;
    case Command::whatsNew: delegate->openWhatsNew(); break;
    case Command::checkForUpdates: delegate->checkForUpdates(); break;
    case Command::diagnoseMail: delegate->diagnoseMail(); break;
    case Command::togglePanel: delegate->togglePanel(); break;
    case Command::openWorkspace: delegate->openWorkspace(); break;
    case Command::markSpam: delegate->markSpam(); break;
    case Command::createSpamRule: delegate->createSpamRule(); break;
    case Command::openSettings: delegate->openSettings(); break;
    case Command::requestMailAccess: delegate->requestMailAccess(); break;
    }
}

void AppPanelDelegate::hidePanel()
{
    AppDelegate* delegate = AppDelegate::shared();
    // A panel that was never made has nothing to hide, and is not made for this.
    if (delegate && delegate->panel())
        delegate->panel()->orderOut();
}

QCoro::Task<bool> AppPanelDelegate::mailExtensionRestartRequired()
{
    // QPointer turns null when the delegate is destroyed, which can happen while this coroutine is
    // suspended below.
    QPointer<AppDelegate> delegate(AppDelegate::shared());
    if (!delegate)
        co_return false;
    QCoro::Task<std::optional<std::int32_t>> lookingUp = delegate->mailPIDForRecoveryReconciliation();
    const std::optional<std::int32_t> mailPID = co_await std::move(lookingUp);
    // The delegate is tested again after the wait; if it went meanwhile the answer is false. An
    // empty mailPID is still passed on to reconcile().
    co_return delegate && delegate->mailExtensionRestartRecoveryStore().reconcile(mailPID);
}

void AppPanelDelegate::offerMailExtensionRestart()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->restartMailForExtension();
}

void AppPanelDelegate::quit()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->environment().application->terminate();
}

} // namespace quorvane
