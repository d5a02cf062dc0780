/*
 * Runs the export, import and factory reset behind the settings window as coroutines. Each public
 * entry starts its run...() coroutine and drops the outcome, as the alerts tell the user how it
 * went. A run that finds m_busy set returns at once. File work goes to pool threads, and after
 * each wait a QPointer shows whether the controller still exists before its members are used.
 * During a reset, setProgress() stores the reported counts, resetDetail() and resetFraction()
 * derive the display from them, and resetChanged() announces the change.
 */
#include "settingsui/recovery/RecoveryController.h"

#include "foundation/BundleInfo.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/PoolTask.h"
#include "records/CostCaps.h"
#include "settings/AppSettings.h"
#include "settingsui/SettingsHost.h"
#include "settingsui/recovery/FilePicker.h"
#include "settingsui/recovery/Recovery.h"
#include "shell/AlertPresenter.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace quorvane {

using Kind = RecoveryController::Outcome::Kind;

// The picker, alerts and reset environment are functions, looked up at each use, so a picker
// installed after this call is still found. The build is read once, here.
RecoveryController::Environment RecoveryController::Environment::system()
{
    Environment env;
    env.settings = &AppSettings::shared();
    env.caps = &CostCaps::shared();
    env.picker = [] { return FilePicker::installed(); };
    env.alerts = [] { return AlertPresenter::shared(); };
    env.relaunch = [] { SettingsHost::requestRelaunch(); };
    env.resetEnvironment = [] { return FactoryReset::Environment::system(); };
    env.now = [] { return defaultClock().now(); };
    env.build = BundleInfo::main().build;
    return env;
}

RecoveryController::RecoveryController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

RecoveryController::~RecoveryController() = default;

QString RecoveryController::resetTitle() const
{
    return quorvane::tr("recovery.reset_progress_title");
}

// Follows the reset's three phases: the stores, until the first folder report arrives; then
// counting, with a growing total; then deleting, with the removed and counted items.
QString RecoveryController::resetDetail() const
{
    if (!m_folderStarted)
        return quorvane::tr("recovery.reset_step_stores");
    if (m_progress.counting)
        return trFormat("recovery.reset_step_counting", m_progress.counted);
    return trFormat("recovery.reset_step_deleting", m_progress.removed, m_progress.counted);
}

// Returns -1 while no total is known, that is during the store steps and the counting. After that,
// 10 removed of 40 counted gives 0.25.
double RecoveryController::resetFraction() const
{
    if (!m_folderStarted || m_progress.counting)
        return -1;
    // An empty folder is complete at once; this also avoids dividing by zero.
    if (m_progress.counted <= 0)
        return 1;
    // Capped because items can appear after the count: 42 removed of 40 counted still gives 1.
    return std::min(1.0, double(m_progress.removed) / double(m_progress.counted));
}

void RecoveryController::exportSettings()
{
    // `self` is a parameter, not a capture: a coroutine copies its parameters into its frame,
    // while captures would die with this temporary lambda at the first suspension. The dropped
    // QCoro task goes on running by itself.
    [](QPointer<RecoveryController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<Outcome> running = self->runExport();
        co_await std::move(running);
    }(this);
}

void RecoveryController::importSettings()
{
    [](QPointer<RecoveryController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<Outcome> running = self->runImport();
        co_await std::move(running);
    }(this);
}

void RecoveryController::wipeEverything()
{
    [](QPointer<RecoveryController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<Outcome> running = self->runWipe();
        co_await std::move(running);
    }(this);
}

// Uses the shared presenter when the environment supplies no lookup.
int RecoveryController::alert(const AlertSpec& spec) const
{
    return AlertPresenter::run(m_env.alerts ? m_env.alerts() : AlertPresenter::shared(), spec);
}

QCoro::Task<RecoveryController::Outcome> RecoveryController::runExport()
{
    Outcome outcome;
    if (m_busy)
        co_return outcome;
    const std::shared_ptr<FilePicker> picker = m_env.picker ? m_env.picker() : nullptr;
    const std::optional<QString> path = picker ? picker->saveFileName(Recovery::defaultExportFileName) : std::nullopt;
    // A cancelled dialog and a missing picker end alike: a default outcome and no alert.
    if (!path)
        co_return outcome;
    outcome.path = *path;
    m_busy = true;
    // Taken before the first wait, since `this` may be destroyed while the coroutine is suspended.
    QPointer<RecoveryController> self(this);

    std::optional<QString> failure;
    QByteArray bytes;
    // The snapshot is built and encoded before any file is opened, so a failure here leaves the
    // chosen path untouched.
    try {
        const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
        bytes = SettingsSnapshotCodec::encode(Recovery::makeSnapshot(*m_env.settings, *m_env.caps, m_env.build, now));
    } catch (const std::exception&) {
        failure = quorvane::tr("recovery.export_reason_encode");
    }
    // The settings have been read by now; the worker gets copies of the path and the bytes and
    // needs nothing of this object.
    if (!failure) {
        // The write (with its flush to disk) goes to a worker; the window stays responsive.
        QCoro::Task<std::optional<QString>> writing =
            runInPool([target = *path, bytes] { return Recovery::writeExportFile(target, bytes); });
        failure = co_await std::move(writing);
        // The file may well have been written, but no alert is shown and the outcome keeps its
        // default kind.
        if (!self)
            co_return outcome;
    }
    if (failure) {
        logLine(QStringLiteral("settings export failed: %1").arg(*failure));
        outcome.kind = Kind::failed;
        outcome.reason = *failure;
        alert({AlertSpec::Style::warning, QStringLiteral("recovery.export_failed_title"),
               trFormat("recovery.export_failed_body", *failure), {quorvane::tr("alert.ok")}});
    } else {
        outcome.kind = Kind::done;
        alert({AlertSpec::Style::informational, QStringLiteral("recovery.export_done_title"),
               trFormat("recovery.export_done_body", *path), {quorvane::tr("alert.ok")}});
    }
    // Checked again because the object may have been destroyed while the alert was up.
    if (self)
        m_busy = false;
    co_return outcome;
}

QCoro::Task<RecoveryController::Outcome> RecoveryController::runImport()
{
    Outcome outcome;
    if (m_busy)
        co_return outcome;
    const std::shared_ptr<FilePicker> picker = m_env.picker ? m_env.picker() : nullptr;
    const std::optional<QString> path = picker ? picker->openFileName() : std::nullopt;
    if (!path)
        co_return outcome;
    outcome.path = *path;
    m_busy = true;
    QPointer<RecoveryController> self(this);

    // Once the read below is over, one of these two is set: the snapshot when the file decoded,
    // the refusal when it was turned down.
    std::optional<SnapshotRefusal> refusal;
    std::optional<SettingsSnapshot> snapshot;
    try {
        // Read and decoded on a worker: a file of up to the size limit never holds up the window.
        QCoro::Task<SettingsSnapshot> reading = runInPool([source = *path] { return Recovery::readSnapshotFile(source); });
        snapshot = co_await std::move(reading);
    } catch (const SnapshotRefusal& refused) {
        refusal = refused;
    }
    if (!self)
        co_return outcome;
    // Applied after the wait, not in the worker, because the settings and caps belong to the main
    // thread. A refusal from the checks lands in the same variable as one from the read, so both
    // share the alert below.
    if (snapshot)
        refusal = Recovery::applySnapshot(*snapshot, *m_env.settings, *m_env.caps);

    if (refusal) {
        outcome.kind = Kind::failed;
        outcome.reason = refusal->localizedReason();
        alert({AlertSpec::Style::warning, QStringLiteral("recovery.import_failed_title"),
               trFormat("recovery.import_failed_reason", outcome.reason), {quorvane::tr("alert.ok")}});
    } else {
        outcome.kind = Kind::done;
        alert({AlertSpec::Style::informational, QStringLiteral("recovery.import_done_title"),
               quorvane::tr("recovery.import_done_body"), {quorvane::tr("alert.ok")}});
    }
    if (self)
        m_busy = false;
    co_return outcome;
}

QCoro::Task<RecoveryController::Outcome> RecoveryController::runWipe()
{
    Outcome outcome;
    if (m_busy)
        co_return outcome;
    const int answer = alert({AlertSpec::Style::warning, QStringLiteral("privacy.wipe"),
                              quorvane::tr("recovery.factory_reset_confirm"),
                              {quorvane::tr("privacy.wipe"), quorvane::tr("action.cancel")}});
    // 0 is the first button listed, the wipe. Any other answer ends here, before any state has
    // changed.
    if (answer != 0)
        co_return outcome;
    m_busy = true;
    // Cleared before setResetRunning(), whose signal makes listeners read the progress: they would
    // otherwise see the numbers of an earlier reset. The running flag must in turn be set before
    // the reset starts, as setProgress() ignores reports without it.
    m_progress = {};
    m_folderStarted = false;
    setResetRunning(true);
    QPointer<RecoveryController> self(this);

    std::exception_ptr error;
    try {
        FactoryReset::Environment environment = m_env.resetEnvironment ? m_env.resetEnvironment()
                                                                        : FactoryReset::Environment::system();
        // The handler holds the QPointer, not `this`, because the reset can outlast the
        // controller.
        QCoro::Task<qint64> resetting =
            FactoryReset::run(std::move(environment), [self](const FactoryResetProgress& progress) {
                if (self)
                    self->setProgress(progress);
            });
        co_await std::move(resetting);
    } catch (...) {
        // Everything is caught, whatever its type, so that a failed reset still reaches the alert
        // and the relaunch below.
        error = std::current_exception();
    }
    if (!self)
        co_return outcome;
    // Kept aside: the window (and this object) may go while the outcome's alert is up.
    const std::function<void()> relaunch = m_env.relaunch;

    if (error) {
        // Rethrown only to get the text for the log; the alert shows a general message without the
        // cause.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("factory reset failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            logLine(QStringLiteral("factory reset failed"));
        }
        outcome.kind = Kind::failed;
        alert({AlertSpec::Style::warning, QStringLiteral("recovery.factory_reset_failed_title"),
               quorvane::tr("recovery.factory_reset_failed_body"), {quorvane::tr("recovery.relaunch")}});
    } else {
        outcome.kind = Kind::done;
        // Relaunch is the only button, here and after a failure, so the answer is not read.
        alert({AlertSpec::Style::informational, QStringLiteral("recovery.factory_reset_done_title"),
               quorvane::tr("recovery.factory_reset_done_body"), {quorvane::tr("recovery.relaunch")}});
    }
    // The process is left in a state only meant to be left: relaunch on either outcome.
    if (relaunch)
        relaunch();
    // The relaunch is a request that can return with the process still running, so the flags are
    // put back if the object is still there.
    if (self) {
        setResetRunning(false);
        m_busy = false;
    }
    co_return outcome;
}

// Reports outside a reset are dropped. The first one accepted moves the display from the store
// steps to the folder work, even when its counts are still zero.
void RecoveryController::setProgress(const FactoryResetProgress& progress)
{
    if (!m_resetRunning)
        return;
    m_folderStarted = true;
    m_progress = progress;
    Q_EMIT resetChanged();
}

// Signals only a real change, so a repeated call with the same value causes no refresh.
void RecoveryController::setResetRunning(bool running)
{
    if (m_resetRunning == running)
        return;
    m_resetRunning = running;
    Q_EMIT resetChanged();
}

} // namespace quorvane
