#pragma once

// Serves the compose-window plug-in's requests: hears its wake-up, claims what it filed
// through the bridge, keeps at most one request per compose session, runs one action at a
// time and reports each request's progress and outcome as its session's status. Also
// serves the older single-value request, ends what an earlier run left in flight and
// prunes stale bridge data every hour.
//
// All state lives on the main thread; wake-ups may arrive on any thread and only queue a
// pass there.

#include "compose/AppGroupBridge.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Clock;
class CrossProcessSignal;
class DraftActions;

class ComposeActionRouter final : public QObject {
    Q_OBJECT

public:
    // Runs `step` once after `delay` on the main thread, skipped when `context` is gone.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)>;

    struct Dependencies {
        AppGroupBridge* bridge = nullptr;
        CrossProcessSignal* wakeUps = nullptr;
        std::function<std::shared_ptr<DraftActions>()> actions;
        Clock* clock = nullptr;     // the default clock when none
        Scheduler schedule;         // QTimer when none
    };

    static constexpr std::chrono::milliseconds retryDelay{100};
    // Passes that may still find requests without metadata before they are given up.
    static constexpr int maxStructuredRetries = 49;
    static constexpr std::chrono::seconds cleanupInterval{3600};

    explicit ComposeActionRouter(Dependencies dependencies, QObject* parent = nullptr);

    // The process's router over the shared bridge, the session bus and the installed
    // actions; made on first use on the main thread, never released.
    static ComposeActionRouter& shared();

    // Observes wake-ups, ends what an earlier run left in flight, prunes, arms the hourly
    // prune and queues a first pass. Returns at once; later calls do nothing.
    void install();

    // Keeps the first request of each request id, every single-value request, and the first
    // request of each session not already busy; earlier entries win.
    static QList<PendingComposeAction> deduplicated(const QList<PendingComposeAction>& claimed,
                                                    const QSet<QString>& excludingSessions);

    bool isProcessing() const { return m_isProcessing; }
    int queuedCount() const { return int(m_queued.size()); }

private:
    void handleRequest();
    void processNextIfNeeded();
    QCoro::Task<> run(PendingComposeAction pending);
    void finish(const PendingComposeAction& pending, const DraftActionExecutionResult& result);
    void writeStatus(const ComposeActionRequest& request, ComposeActionPhase phase,
                     std::optional<ComposeActionFailureCode> code = std::nullopt);
    void prune();
    QDateTime now() const;

    Dependencies m_deps;
    bool m_installed = false;
    QList<PendingComposeAction> m_queued;
    bool m_isProcessing = false;
    std::optional<ComposeActionRequest> m_activeRequest;
    int m_structuredRetryCount = 0;
    bool m_retryScheduled = false;
    QTimer m_cleanupTimer;
};

} // namespace quorvane
