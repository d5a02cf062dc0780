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

// Gives back a copy of the entry, so a caller can keep it after the list is gone. A process ID
// that is not in the list, or an empty list, gives nullopt.
std::optional<RunningMail> findMail(const QList<RunningMail>& running, std::int32_t pid)
{
    const auto it = std::find_if(running.begin(), running.end(), [pid](const RunningMail& mail) { return mail.pid == pid; });
    if (it == running.end())
        return std::nullopt;
    return *it;
}

} // namespace

// Picks the one process that the stored restart requirement is compared with. The process named by
// the requirement wins wherever it stands in the list; otherwise the first running one is taken.
// With 410 and 522 running and a requirement for 522 the answer is 522; with a requirement for
// 300, or none, it is 410. Nullopt means that no mail program runs, or that the delegate went away
// during the lookup.
QCoro::Task<std::optional<std::int32_t>> AppDelegate::mailPIDForRecoveryReconciliation()
{
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<MailLifecycle> mail = m_env.mail;
    const QList<RunningMail> running = co_await mail->runningMail();
    if (!self)
        co_return std::nullopt;
    if (const auto requirement = m_mailExtensionRestartRecoveryStore.requirement()) {
        if (findMail(running, requirement->mailPID))
            co_return requirement->mailPID;
    }
    if (running.isEmpty())
        co_return std::nullopt;
    co_return running.constFirst().pid;
}

QCoro::Task<> AppDelegate::showMailExtensionRestartRecoveryAlert()
{
    // Two offers can both pass the check in offerMailExtensionRestart while they wait for their
    // lookup. This test and the assignment below it run without a suspension between them, so the
    // second offer ends here.
    if (m_mailExtensionRestartAlertInFlight)
        co_return;
    // The offer is under way from here on, while the mail program is looked up too.
    m_mailExtensionRestartAlertInFlight = true;
    QPointer<AppDelegate> self(this);
    MailExtensionRestartRecoveryStore& store = m_mailExtensionRestartRecoveryStore;
    const std::optional<std::int32_t> mailPID = co_await mailPIDForRecoveryReconciliation();
    if (!self)
        co_return;
    // The requirement is read only after reconcile has accepted the process just found, so a
    // requirement that no longer applies never reaches the alert.
    const std::optional<MailExtensionRestartRequirement> requirement =
        store.reconcile(mailPID) ? store.requirement() : std::nullopt;
    if (!requirement) {
        m_mailExtensionRestartAlertInFlight = false;
        m_mailExtensionRestartRecoveryPending = false;
        co_return;
    }
    // Another modal window postpones the offer. The in-flight flag has to be dropped first, or the
    // retry would be turned away by the check at the top; the pending flag stays set, because the
    // offer is still owed.
    if (m_env.application->hasModalWindow()) {
        m_mailExtensionRestartAlertInFlight = false;
        after(presentationRetryInterval, [this] { showMailExtensionRestartRecoveryAlert(); });
        co_return;
    }

    // Answers are button positions: 0 is restart now, and everything else counts as later. The
    // delegate may be destroyed while the alert is up, hence the check right after it.
    const int answer = runAlert({AlertSpec::Style::informational, QStringLiteral("mail_extension.restart_title"),
                                 trFormat("mail_extension.restart_body", requirement->targetBuild),
                                 {quorvane::tr("mail_extension.restart_now"), quorvane::tr("mail_extension.restart_later")}});
    if (!self)
        co_return;

    if (answer == 0) {
        // Mail may have quit while the alert was up.
        const std::optional<std::int32_t> currentPID = co_await mailPIDForRecoveryReconciliation();
        if (!self)
            co_return;
        // A QCoro task starts running when it is called, so requestGracefulMailRestart sets the
        // operation flag before control can return to the event loop. No other offer can slip in
        // between the two flags.
        m_mailExtensionRestartAlertInFlight = false;
        if (store.reconcile(currentPID)) {
            if (const auto current = store.requirement()) {
                co_await requestGracefulMailRestart(*current);
                co_return;
            }
        }
        m_mailExtensionRestartRecoveryPending = false;
        co_return;
    }
    m_mailExtensionRestartAlertInFlight = false;
    // Choosing later keeps the requirement in the store and records when it was put off; only the
    // pending state of this offer ends.
    store.markDeferred(m_env.clock->now());
    m_mailExtensionRestartRecoveryPending = false;
}

void AppDelegate::restartMailForExtension()
{
    offerMailExtensionRestart();
}

QCoro::Task<> AppDelegate::offerMailExtensionRestart()
{
    // Either flag means that an offer is on screen or a restart is running. The operation flag
    // stays set until the mail program has been reopened or the restart has been given up, so
    // repeated commands in that time do nothing.
    if (m_mailExtensionRestartOperationInFlight || m_mailExtensionRestartAlertInFlight)
        co_return;
    QPointer<AppDelegate> self(this);
    const std::optional<std::int32_t> mailPID = co_await mailPIDForRecoveryReconciliation();
    if (!self || !m_mailExtensionRestartRecoveryStore.reconcile(mailPID))
        co_return;
    m_mailExtensionRestartRecoveryPending = true;
    co_await showMailExtensionRestartRecoveryAlert();
}

// Takes the requirement by value, so the coroutine keeps its own copy across suspensions. Every
// path from here has to clear the operation flag in the end, either directly, through the failure
// path or in the completion of the reopening; otherwise later offers stay blocked.
QCoro::Task<> AppDelegate::requestGracefulMailRestart(MailExtensionRestartRequirement requirement)
{
    // Set before the first question, so that no second restart starts meanwhile.
    m_mailExtensionRestartOperationInFlight = true;
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<MailLifecycle> mail = m_env.mail;
    const QList<RunningMail> instances = co_await mail->runningMail();
    const std::optional<RunningMail> running = findMail(instances, requirement.mailPID);
    if (!self)
        co_return;
    // The process to be replaced has already gone, so nothing is quit and nothing is reopened. The
    // stored requirement is only compared with whatever runs now.
    if (!running) {
        m_mailExtensionRestartOperationInFlight = false;
        const std::optional<std::int32_t> mailPID = co_await mailPIDForRecoveryReconciliation();
        if (!self)
            co_return;
        m_mailExtensionRestartRecoveryStore.reconcile(mailPID);
        m_mailExtensionRestartRecoveryPending = false;
        co_return;
    }
    // The location is taken while the process is still listed, since after its exit there is no
    // entry left to read it from.
    const ApplicationLocation location = running->bundleLocation ? *running->bundleLocation : mail->defaultLocation();
    co_await mail->activate(running->pid);
    const bool quitting = co_await mail->requestQuit(running->pid);
    if (!self)
        co_return;
    if (quitting)
        co_await waitForMailToExit(running->pid, location, mailExitAttempts);
    else
        finishMailExtensionRestartFailure();
}

// Looks once per call and schedules itself again with one attempt less. Starting with 2 attempts,
// it looks at 2, 1 and 0, which makes three looks with two pauses, and reports failure if the
// process is still there at 0.
QCoro::Task<> AppDelegate::waitForMailToExit(std::int32_t oldPID, ApplicationLocation mailLocation, int attemptsRemaining)
{
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<MailLifecycle> mail = m_env.mail;
    const QList<RunningMail> running = co_await mail->runningMail();
    if (!self)
        co_return;
    if (findMail(running, oldPID)) {
        if (attemptsRemaining <= 0) {
            finishMailExtensionRestartFailure();
            co_return;
        }
        after(mailExitPollInterval,
              [this, oldPID, mailLocation, attemptsRemaining] { waitForMailToExit(oldPID, mailLocation, attemptsRemaining - 1); });
        co_return;
    }
    if (!running.isEmpty()) {
        // Someone else started the mail program meanwhile: it loaded the current plug-in.
        m_mailExtensionRestartRecoveryStore.reconcile(running.constFirst().pid);
        m_mailExtensionRestartOperationInFlight = false;
        m_mailExtensionRestartRecoveryPending = false;
        co_return;
    }
    // The old process is gone: so is the requirement, before the mail program is reopened.
    m_mailExtensionRestartRecoveryStore.reconcile(std::nullopt);
    // The completion captures no delegate pointer. It moves to the main thread and looks the
    // delegate up there, so a delegate that has gone by then is simply skipped.
    mail->open(mailLocation, [](std::optional<QString> error) {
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

// Ends a restart in which the quit was refused or took too long. The requirement is marked as
// failed with the time before the alert opens, so the record does not depend on the alert being
// closed.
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

QCoro::Task<> AppDelegate::mailApplicationLifecycleChanged(MailLifecycle::Change)
{
    // The lifecycle only reports the mail program's own launches and terminations.
    QPointer<AppDelegate> self(this);
    const std::optional<std::int32_t> mailPID = co_await mailPIDForRecoveryReconciliation();
    if (!self)
        co_return;
    // During a graceful restart the old process's exit is reported here too. The pending flag is
    // then left alone, because the restart clears it itself once it has finished.
    if (!m_mailExtensionRestartRecoveryStore.reconcile(mailPID) && !m_mailExtensionRestartOperationInFlight)
        m_mailExtensionRestartRecoveryPending = false;
}

} // namespace quorvane
