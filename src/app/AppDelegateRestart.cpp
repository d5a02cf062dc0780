// The restart of a mail program that still holds the compose plug-in of an earlier build:
// the offer, the graceful restart (quit, wait, reopen) and the reaction to the mail program
// starting and stopping.
#include "app/AppDelegate.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"

#include <algorithm>

namespace quorvane {

namespace {

std::optional<RunningMail> findMail(const QList<RunningMail>& running, std::int32_t pid)
{
    const auto it = std::find_if(running.begin(), running.end(), [pid](const RunningMail& mail) { return mail.pid == pid; });
    if (it == running.end())
        return std::nullopt;
    return *it;
}

} // namespace

std::optional<std::int32_t> AppDelegate::mailPIDForRecoveryReconciliation()
{
    const QList<RunningMail> running = m_env.mail->runningMail();
    if (const auto requirement = m_mailExtensionRestartRecoveryStore.requirement()) {
        if (findMail(running, requirement->mailPID))
            return requirement->mailPID;
    }
    if (running.isEmpty())
        return std::nullopt;
    return running.constFirst().pid;
}

void AppDelegate::showMailExtensionRestartRecoveryAlert()
{
    if (m_mailExtensionRestartAlertInFlight)
        return;
    MailExtensionRestartRecoveryStore& store = m_mailExtensionRestartRecoveryStore;
    const std::optional<MailExtensionRestartRequirement> requirement =
        store.reconcile(mailPIDForRecoveryReconciliation()) ? store.requirement() : std::nullopt;
    if (!requirement) {
        m_mailExtensionRestartRecoveryPending = false;
        return;
    }
    if (m_env.application->hasModalWindow()) {
        after(presentationRetryInterval, [this] { showMailExtensionRestartRecoveryAlert(); });
        return;
    }

    m_mailExtensionRestartAlertInFlight = true;
    const int answer = runAlert({AlertSpec::Style::informational, QStringLiteral("mail_extension.restart_title"),
                                 trFormat("mail_extension.restart_body", requirement->targetBuild),
                                 {quorvane::tr("mail_extension.restart_now"), quorvane::tr("mail_extension.restart_later")}});
    m_mailExtensionRestartAlertInFlight = false;

    if (answer == 0) {
        // Mail may have quit while the alert was up.
        if (store.reconcile(mailPIDForRecoveryReconciliation())) {
            if (const auto current = store.requirement()) {
                requestGracefulMailRestart(*current);
                return;
            }
        }
        m_mailExtensionRestartRecoveryPending = false;
        return;
    }
    store.markDeferred(m_env.clock->now());
    m_mailExtensionRestartRecoveryPending = false;
}

void AppDelegate::restartMailForExtension()
{
    if (m_mailExtensionRestartOperationInFlight || m_mailExtensionRestartAlertInFlight)
        return;
    if (!m_mailExtensionRestartRecoveryStore.reconcile(mailPIDForRecoveryReconciliation()))
        return;
    m_mailExtensionRestartRecoveryPending = true;
    showMailExtensionRestartRecoveryAlert();
}

void AppDelegate::requestGracefulMailRestart(const MailExtensionRestartRequirement& requirement)
{
    const std::optional<RunningMail> mail = findMail(m_env.mail->runningMail(), requirement.mailPID);
    if (!mail) {
        m_mailExtensionRestartRecoveryStore.reconcile(mailPIDForRecoveryReconciliation());
        m_mailExtensionRestartRecoveryPending = false;
        return;
    }
    const ApplicationLocation location = mail->bundleLocation ? *mail->bundleLocation : m_env.mail->defaultLocation();
    m_mailExtensionRestartOperationInFlight = true;
    m_env.mail->activate(mail->pid);
    if (m_env.mail->requestQuit(mail->pid))
        waitForMailToExit(mail->pid, location, mailExitAttempts);
    else
        finishMailExtensionRestartFailure();
}

void AppDelegate::waitForMailToExit(std::int32_t oldPID, const ApplicationLocation& mailLocation, int attemptsRemaining)
{
    const QList<RunningMail> running = m_env.mail->runningMail();
    if (findMail(running, oldPID)) {
        if (attemptsRemaining <= 0) {
            finishMailExtensionRestartFailure();
            return;
        }
        after(mailExitPollInterval,
              [this, oldPID, mailLocation, attemptsRemaining] { waitForMailToExit(oldPID, mailLocation, attemptsRemaining - 1); });
        return;
    }
    if (!running.isEmpty()) {
        // Someone else started the mail program meanwhile: it loaded the current plug-in.
        m_mailExtensionRestartRecoveryStore.reconcile(running.constFirst().pid);
        m_mailExtensionRestartOperationInFlight = false;
        m_mailExtensionRestartRecoveryPending = false;
        return;
    }
    // The old process is gone: so is the requirement, before the mail program is reopened.
    m_mailExtensionRestartRecoveryStore.reconcile(std::nullopt);
    m_env.mail->open(mailLocation, [](std::optional<QString> error) {
        postToMain([error] {
            AppDelegate* delegate = AppDelegate::shared();
            if (!delegate)
                return;
            delegate->m_mailExtensionRestartOperationInFlight = false;
            delegate->m_mailExtensionRestartRecoveryPending = false;
            if (error)
                delegate->showMailExtensionReopenFailure();
        });
    });
}

void AppDelegate::finishMailExtensionRestartFailure()
{
    m_mailExtensionRestartRecoveryStore.markRestartFailed(m_env.clock->now());
    m_mailExtensionRestartOperationInFlight = false;
    runAlert({AlertSpec::Style::warning, QStringLiteral("mail_extension.restart_failed_title"),
              quorvane::tr("mail_extension.restart_failed_body"),
              {quorvane::tr("alert.ok")}});
    m_mailExtensionRestartRecoveryPending = false;
}

void AppDelegate::showMailExtensionReopenFailure()
{
    runAlert({AlertSpec::Style::warning, QStringLiteral("mail_extension.reopen_failed_title"),
              quorvane::tr("mail_extension.reopen_failed_body"),
              {quorvane::tr("alert.ok")}});
}

void AppDelegate::mailApplicationLifecycleChanged(MailLifecycle::Change)
{
    // The lifecycle only reports the mail program's own launches and terminations.
    if (!m_mailExtensionRestartRecoveryStore.reconcile(mailPIDForRecoveryReconciliation()) &&
        !m_mailExtensionRestartOperationInFlight)
        m_mailExtensionRestartRecoveryPending = false;
}

} // namespace quorvane
