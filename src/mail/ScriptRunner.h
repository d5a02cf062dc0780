#pragma once

#include "mail/MailBridge.h"
#include "mail/ScriptFlightRecorder.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvane {

class DeadlineTimer;
class ScriptHost;
class SerialQueue;
class Workspace;

// What MailBridge's operations run on: one serial script queue over a script host, the
// workspace that knows whether the mail program runs, the flight recorder and the timer of
// the deadlines.
class ScriptRunner {
public:
    struct Dependencies {
        std::shared_ptr<ScriptHost> host;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<ScriptFlightRecorder> recorder;
        std::shared_ptr<DeadlineTimer> deadlines;
    };

    // How long a caller waits beyond the budget, counted from queueing.
    static constexpr double kDeadlineGraceSeconds = 2;

    explicit ScriptRunner(Dependencies dependencies);
    // Runs what is queued, then stops; never destroy it from its own queue.
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // The mail host over the session bus, the shared flight recorder, real deadlines.
    static std::shared_ptr<ScriptRunner> createDefault();

    QString runScript(const MailScript& script, double timeout, const QString& purpose = MailBridge::untagged,
                      bool captureResult = false);
    QCoro::Task<QString> runScriptAsync(MailScript script, double timeout, bool requiresMailRunning,
                                        QString purpose = MailBridge::untagged, bool captureResult = false);
    bool ensureMailRunning(double timeout);
    bool isMailRunning();
    QCoro::Task<bool> isMailRunningAsync();

    Workspace& workspace() const { return *m_deps.workspace; }
    ScriptFlightRecorder& recorder() const { return *m_deps.recorder; }

private:
    Dependencies m_deps;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
