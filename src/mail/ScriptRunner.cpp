#include "mail/ScriptRunner.h"

#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "foundation/SerialQueue.h"
#include "mail/DeadlineTimer.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace quorvane {

namespace {

using Outcome = ScriptFlightRecorder::Outcome;

// What a run gives its caller: the answer or the error.
struct Answer {
    std::optional<QString> text;
    std::optional<MailBridgeError> error;
};

qint64 wholeSeconds(double budget)
{
    return std::isfinite(budget) ? qint64(std::trunc(budget)) : 0;
}

std::chrono::nanoseconds duration(double seconds)
{
    return std::chrono::nanoseconds(qint64((std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e6) : 0.0) * 1e9));
}

std::chrono::nanoseconds deadlineAfterQueueing(double budget)
{
    return duration(budget) + duration(ScriptRunner::kDeadlineGraceSeconds);
}

// What the script host gets: the program wrapped in its timeout block, with the request.
Script hostScript(const MailScript& script, double timeout, const QString& purpose)
{
    return Script{purpose, timeout, MailBridge::timedScriptSource(script.source, timeout), script.family, script.params};
}

MailBridgeError didNotCompile()
{
    return MailBridgeError::scriptError(tr("error.applescript_compile"));
}

// Records how the execution ended and turns it into the caller's answer.
Answer conclude(ScriptFlightRecorder& recorder, const ScriptExecution& execution, const MailScript& script,
                const QDateTime& started, double timeout, const QString& purpose, bool captureResult)
{
    switch (execution.status) {
    case ScriptExecution::Status::Malformed:
        recorder.record(purpose, script.source, started, timeout, Outcome::notRun(ScriptFlightRecorder::notRunDidNotCompile));
        return {std::nullopt, didNotCompile()};
    case ScriptExecution::Status::Failed: {
        const QString message = execution.errorMessage.value_or(QStringLiteral("unknown"));
        recorder.record(purpose, script.source, started, timeout, Outcome::scriptError(message));
        return {std::nullopt, MailBridgeError::scriptError(message)};
    }
    case ScriptExecution::Status::Answered:
        break;
    }
    const QString answer = execution.answer.value_or(QString());
    const qint64 bytes = answer.toUtf8().size();
    std::optional<QString> preview;
    if (captureResult)
        preview = graphemePrefix(answer, ScriptFlightRecorder::kPreviewCharacters);
    recorder.record(purpose, script.source, started, timeout, Outcome::success(bytes, std::move(preview)));
    return {answer, std::nullopt};
}

// Shared by a synchronous caller, its queued block and its deadline. Shared ownership: the
// block may still write the answer after a caller that timed out has returned.
struct SyncRun {
    std::mutex mutex;
    std::condition_variable changed;
    bool expired = false; // set by the caller that gave up; the block then never runs
    bool deadlinePassed = false;
    std::optional<ScriptExecution> execution;
};

// Shared by an asynchronous run's block and its watchdog: whoever takes it first owns the
// run's one result.
struct AsyncRun {
    std::mutex mutex;
    bool taken = false;
    std::optional<Answer> answer;
    QPromise<void> done;

    bool isTaken()
    {
        std::lock_guard lock(mutex);
        return taken;
    }
    bool take()
    {
        std::lock_guard lock(mutex);
        if (taken)
            return false;
        taken = true;
        return true;
    }
    void resolve(Answer result)
    {
        {
            std::lock_guard lock(mutex);
            answer = std::move(result);
        }
        done.finish();
    }
};

// The answer of a finished asynchronous run, or its error thrown. Kept out of the coroutine
// body so that no answer lives in the coroutine frame.
QString takeAnswer(AsyncRun& run, double timeout)
{
    std::optional<Answer> answer;
    {
        std::lock_guard lock(run.mutex);
        answer = run.answer;
    }
    if (!answer) // the process is shutting down and nothing answered
        throw MailBridgeError::mailTimeout(wholeSeconds(timeout));
    if (answer->error)
        throw *answer->error;
    return *answer->text;
}

} // namespace

ScriptRunner::ScriptRunner(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("ai.quorvane.applescript")))
{
}

ScriptRunner::~ScriptRunner() = default;

std::shared_ptr<ScriptRunner> ScriptRunner::createDefault()
{
    auto workspace = std::make_shared<LinuxWorkspace>();
    LinuxScriptHost::Options hostOptions;
    hostOptions.workspace = workspace;
    return std::make_shared<ScriptRunner>(Dependencies{std::make_shared<LinuxScriptHost>(std::move(hostOptions)),
                                                       workspace, ScriptFlightRecorder::shared(),
                                                       std::make_shared<SystemDeadlineTimer>()});
}

QString ScriptRunner::runScript(const MailScript& script, double timeout, const QString& purpose, bool captureResult)
{
    const QDateTime started = defaultClock().now();
    const Script program = hostScript(script, timeout, purpose);
    ScriptFlightRecorder& recorder = *m_deps.recorder;
    if (!m_deps.host->compiles(program)) {
        recorder.record(purpose, script.source, started, timeout, Outcome::notRun(ScriptFlightRecorder::notRunDidNotCompile));
        throw didNotCompile();
    }

    auto run = std::make_shared<SyncRun>();
    m_queue->async([run, host = m_deps.host, program] {
        {
            std::lock_guard lock(run->mutex);
            if (run->expired)
                return; // its caller gave up while it waited: it never runs
        }
        ScriptExecution execution = host->execute(program);
        std::lock_guard lock(run->mutex);
        run->execution = std::move(execution);
        run->changed.notify_all();
    });
    // The deadline counts from queueing, so waiting behind other scripts uses the budget up.
    m_deps.deadlines->schedule(deadlineAfterQueueing(timeout), [run] {
        std::lock_guard lock(run->mutex);
        run->deadlinePassed = true;
        run->changed.notify_all();
    });

    std::unique_lock lock(run->mutex);
    run->changed.wait(lock, [&] { return run->execution.has_value() || run->deadlinePassed; });
    if (!run->execution) {
        run->expired = true;
        lock.unlock();
        recorder.record(purpose, script.source, started, timeout, Outcome::timeout(timeout));
        throw MailBridgeError::mailTimeout(wholeSeconds(timeout));
    }
    const ScriptExecution execution = *run->execution;
    lock.unlock();
    const Answer answer = conclude(recorder, execution, script, started, timeout, purpose, captureResult);
    if (answer.error)
        throw *answer.error;
    return *answer.text;
}

QCoro::Task<QString> ScriptRunner::runScriptAsync(MailScript script, double timeout, bool requiresMailRunning,
                                                  QString purpose, bool captureResult)
{
    const QDateTime started = defaultClock().now();
    auto run = std::make_shared<AsyncRun>();
    run->done.start();
    QFuture<void> finished = run->done.future();
    const Script program = hostScript(script, timeout, purpose);
    auto recorder = m_deps.recorder;

    m_queue->async([run, recorder, host = m_deps.host, workspace = m_deps.workspace, program, script, started,
                    timeout, requiresMailRunning, purpose, captureResult] {
        if (run->isTaken())
            return; // its deadline passed while it waited: skipped
        // Whether the mail program runs is asked when the turn comes, not when queued.
        if (requiresMailRunning && !workspace->runningApplications().contains(MailBridge::mailBundleIdentifier)) {
            if (!run->take())
                return;
            recorder->record(purpose, script.source, started, timeout,
                             Outcome::notRun(ScriptFlightRecorder::notRunMailNotRunning));
            run->resolve({std::nullopt, MailBridgeError::mailNotRunning()});
            return;
        }
        if (!host->compiles(program)) {
            if (!run->take())
                return;
            recorder->record(purpose, script.source, started, timeout,
                             Outcome::notRun(ScriptFlightRecorder::notRunDidNotCompile));
            run->resolve({std::nullopt, didNotCompile()});
            return;
        }
        const ScriptExecution execution = host->execute(program);
        if (!run->take())
            return; // the watchdog already answered; this answer is dropped
        run->resolve(conclude(*recorder, execution, script, started, timeout, purpose, captureResult));
    });
    m_deps.deadlines->schedule(deadlineAfterQueueing(timeout), [run, recorder, script, started, timeout, purpose] {
        if (!run->take())
            return;
        recorder->record(purpose, script.source, started, timeout, Outcome::timeout(timeout));
        run->resolve({std::nullopt, MailBridgeError::mailTimeout(wholeSeconds(timeout))});
    });

    co_await finished;
    co_return takeAnswer(*run, timeout);
}

bool ScriptRunner::isMailRunning()
{
    return m_deps.workspace->runningApplications().contains(MailBridge::mailBundleIdentifier);
}

QCoro::Task<bool> ScriptRunner::isMailRunningAsync()
{
    // The workspace is held for the whole wait, even if the runner goes meanwhile.
    const std::shared_ptr<Workspace> workspace = m_deps.workspace;
    const QStringList running = co_await workspace->runningApplicationsAsync();
    co_return running.contains(MailBridge::mailBundleIdentifier);
}

bool ScriptRunner::ensureMailRunning(double timeout)
{
    if (isMailRunning())
        return false;
    const auto location = m_deps.workspace->applicationLocation(MailBridge::mailBundleIdentifier);
    if (!location)
        throw MailBridgeError::scriptError(tr("error.mail_not_installed"));

    // The completion may come late, or never; it writes into shared state either way.
    struct Launch {
        std::mutex mutex;
        std::condition_variable changed;
        bool completed = false;
        std::optional<QString> error;
    };
    auto launch = std::make_shared<Launch>();
    m_deps.workspace->openApplication(*location, OpenConfiguration{.activates = false, .addsToRecentItems = false},
                                      [launch](std::optional<QString> error) {
                                          std::lock_guard lock(launch->mutex);
                                          launch->completed = true;
                                          launch->error = std::move(error);
                                          launch->changed.notify_all();
                                      });
    {
        std::unique_lock lock(launch->mutex);
        launch->changed.wait_for(lock, std::chrono::seconds(1), [&] { return launch->completed; });
        if (launch->completed && launch->error)
            throw MailBridgeError::scriptError(trFormat("error.mail_launch_failed", *launch->error));
    }

    Clock& clock = defaultClock();
    Sleeper& sleeper = defaultSleeper();
    const auto deadline = clock.elapsed() + duration(timeout);
    while (clock.elapsed() < deadline) {
        if (isMailRunning()) {
            // Give it a moment to finish starting before the first script reaches it.
            sleeper.sleep(std::chrono::milliseconds(500));
            return true;
        }
        sleeper.sleep(std::chrono::milliseconds(100));
    }
    throw MailBridgeError::scriptError(tr("error.mail_launch_timeout"));
}

} // namespace quorvane
