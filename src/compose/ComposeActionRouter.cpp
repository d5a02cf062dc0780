/*
 * Serves compose requests one at a time. A wake-up, the queued call at installation or a retry
 * enters handleRequest(), which claims requests through the bridge, queues those that
 * deduplicated() accepts and calls processNextIfNeeded(). That starts run(), which awaits the
 * draft action, and finish() reports the outcome and starts the next request. The queue, the
 * active request and the flags have no lock, so wake-ups from other threads are posted to the main
 * thread first.
 */
#include "compose/ComposeActionRouter.h"

#include "compose/DraftActions.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"

#include <QPointer>
#include <QUuid>

namespace quorvane {

namespace {

// A request from the single-value keys: built in memory, never stored.
bool isSingleValue(const ComposeActionRequest& request)
{
    // handleRequest() gives the requests it builds from the single-value keys version 0.
    return request.version < 1;
}

} // namespace

ComposeActionRouter::ComposeActionRouter(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.schedule)
        m_deps.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> step) {
            // The context object ties the step to the router: if the router is destroyed first,
            // the timer never calls it.
            QTimer::singleShot(delay, context, std::move(step));
        };
    m_cleanupTimer.setInterval(cleanupInterval);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &ComposeActionRouter::prune);
}

ComposeActionRouter& ComposeActionRouter::shared()
{
    // Both objects are held by plain static pointers, so no static destructor runs for them at
    // exit.
    static DBusCrossProcessSignal* wakeUps = new DBusCrossProcessSignal(QDBusConnection::sessionBus());
    static ComposeActionRouter* router = new ComposeActionRouter(Dependencies{
        &AppGroupBridge::shared(),
        wakeUps,
        [] { return installedDraftActions(); },
        nullptr,
        nullptr,
    });
    return *router;
}

QDateTime ComposeActionRouter::now() const
{
    return m_deps.clock ? m_deps.clock->now() : defaultClock().now();
}

void ComposeActionRouter::install()
{
    // A second run would add another observer, and its reset would fail the statuses of requests
    // now being served.
    if (m_installed)
        return;
    m_installed = true;
    QPointer<ComposeActionRouter> self(this);
    if (m_deps.wakeUps)
        m_deps.wakeUps->observe(QString::fromLatin1(ComposeBridge::requestNotificationName), [self] {
            // May run on any thread; the pointer is only looked at on the main thread.
            postToMain([self] {
                if (self)
                    self->handleRequest();
            });
        });
    // Comes before the handleRequest() call queued below; otherwise the reset would take statuses
    // just set to "working" for leftovers of an earlier run.
    m_deps.bridge->resetComposeStatusesAfterHostRestart();
    prune();
    m_cleanupTimer.start();
    // Requests filed while the application was not running are served without a wake-up.
    QMetaObject::invokeMethod(this, &ComposeActionRouter::handleRequest, Qt::QueuedConnection);
}

void ComposeActionRouter::prune()
{
    m_deps.bridge->pruneStaleComposeData(now(), ComposeBridge::metadataLifetimeSeconds,
                                         ComposeBridge::requestLifetimeSeconds);
}

// Keeps the first request per ID and per session. With C busy, the claims r1/A, r1/A, r2/A, r3/B,
// r4/C leave r1 and r3. As claims arrive oldest first, a session's oldest request wins. The
// dropped ones are already out of the store and do not come back.
QList<PendingComposeAction> ComposeActionRouter::deduplicated(const QList<PendingComposeAction>& claimed,
                                                              const QSet<QString>& excludingSessions)
{
    QSet<QString> seen;
    QSet<QString> busy = excludingSessions;
    QList<PendingComposeAction> kept;
    for (const PendingComposeAction& pending : claimed) {
        if (seen.contains(pending.request.requestID))
            continue;
        seen.insert(pending.request.requestID);
        // Single-value requests all share one made-up session ID, so the busy check must not apply
        // to them.
        if (isSingleValue(pending.request)) {
            kept.append(pending);
            continue;
        }
        if (busy.contains(pending.request.sessionID))
            continue;
        busy.insert(pending.request.sessionID);
        kept.append(pending);
    }
    return kept;
}

void ComposeActionRouter::writeStatus(const ComposeActionRequest& request, ComposeActionPhase phase,
                                      std::optional<ComposeActionFailureCode> code)
{
    ComposeActionStatusEnvelope envelope;
    envelope.version = ComposeBridge::writtenVersion;
    envelope.requestID = request.requestID;
    envelope.sessionID = request.sessionID;
    envelope.action = request.action;
    envelope.phase = phase;
    envelope.updatedAt = now();
    envelope.failureCode = code;
    m_deps.bridge->setComposeStatus(envelope);
}

// First takes in what can be claimed, then decides by what is left in the store: remaining
// requests mean a retry or, after too many, a discard, and only an empty store lets a single-value
// action through.
void ComposeActionRouter::handleRequest()
{
    AppGroupBridge& bridge = *m_deps.bridge;
    const QList<PendingComposeAction> claimed = bridge.claimPendingComposeActions();
    if (!claimed.isEmpty()) {
        QSet<QString> busy;
        for (const PendingComposeAction& queued : std::as_const(m_queued))
            busy.insert(queued.request.sessionID);
        if (m_activeRequest)
            busy.insert(m_activeRequest->sessionID);
        // Copied before the append, so that the loop over it below does not write the status of
        // newly accepted requests a second time.
        const QList<PendingComposeAction> alreadyQueued = m_queued;
        const QList<PendingComposeAction> accepted = deduplicated(claimed, busy);
        m_queued.append(accepted);
        for (const PendingComposeAction& pending : accepted)
            if (!isSingleValue(pending.request))
                writeStatus(pending.request, ComposeActionPhase::working);
        // A dropped later request of a busy session left its "queued" status behind: the
        // session shows its earlier request working again.
        QSet<QString> claimedSessions;
        for (const PendingComposeAction& pending : claimed)
            claimedSessions.insert(pending.request.sessionID);
        for (const PendingComposeAction& pending : alreadyQueued)
            if (!isSingleValue(pending.request) && claimedSessions.contains(pending.request.sessionID))
                writeStatus(pending.request, ComposeActionPhase::working);
        if (m_activeRequest && claimedSessions.contains(m_activeRequest->sessionID))
            writeStatus(*m_activeRequest, ComposeActionPhase::working);
        // Clears the single-value keys with the claim, so that a later pass does not start an
        // action from them again.
        bridge.clearPendingComposeAction();
    }

    if (bridge.hasPendingStructuredComposeActions()) {
        // Tested before counting. With a maximum of 3, passes that start at counts 0 to 3 wait,
        // and the fifth, at 4, discards. Wake-ups count as passes too, so the limit can be reached
        // sooner than the delays alone suggest.
        if (m_structuredRetryCount > maxStructuredRetries) {
            bridge.discardPendingStructuredComposeActions();
            bridge.clearPendingComposeAction();
            m_structuredRetryCount = 0;
        } else {
            ++m_structuredRetryCount;
            // One timer at a time, however many wake-ups arrive. The step clears the flag before
            // calling handleRequest(), which can then schedule the next retry.
            if (!m_retryScheduled) {
                m_retryScheduled = true;
                m_deps.schedule(retryDelay, this, [this] {
                    m_retryScheduled = false;
                    handleRequest();
                });
            }
        }
    } else {
        m_structuredRetryCount = 0;
        const std::optional<QString> sessionID = bridge.pendingComposeSessionID();
        if (claimed.isEmpty() && !sessionID) {
            const std::optional<QString> action = bridge.pendingComposeAction();
            // "expand" is not taken here because it needs session metadata, which the single-value
            // form lacks. Other values stay in the store untouched.
            if (action == QLatin1String("improve") || action == QLatin1String("style")) {
                bridge.clearPendingComposeAction();
                ComposeActionRequest request;
                request.version = 0;
                request.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                request.sessionID = QStringLiteral("legacy");
                request.action = *action;
                request.createdAt = now();
                m_queued.append(PendingComposeAction{request, std::nullopt});
                processNextIfNeeded();
                return;
            }
        } else if (sessionID) {
            // Filed as a stored request too, and served from there.
            bridge.clearPendingComposeAction();
        }
    }
    processNextIfNeeded();
}

void ComposeActionRouter::processNextIfNeeded()
{
    if (m_isProcessing || m_queued.isEmpty())
        return;
    m_isProcessing = true;
    const PendingComposeAction next = m_queued.takeFirst();
    if (isSingleValue(next.request)) {
        // No session is active during a single-value action, so handleRequest() holds none back as
        // busy on its account.
        m_activeRequest.reset();
        m_deps.bridge->setComposeStatus(QStringLiteral("working"));
    } else {
        m_activeRequest = next.request;
        writeStatus(next.request, ComposeActionPhase::working);
    }
    // The coroutine starts at once and can reach finish() before this call returns, so the flag
    // and the active request must be set by now.
    run(next);
}

// Takes the request by value because the caller's copy is gone once the coroutine suspends.
QCoro::Task<> ComposeActionRouter::run(PendingComposeAction pending)
{
    QPointer<ComposeActionRouter> self(this);
    const std::shared_ptr<DraftActions> actions = m_deps.actions ? m_deps.actions() : nullptr;
    const bool singleValue = isSingleValue(pending.request);
    const QString action = pending.request.action;
    std::optional<DraftActionExecutionResult> result;
    try {
        // Also guards the dereference of the metadata in the expand call below.
        if (action == QLatin1String("expand") && (singleValue || !pending.metadata))
            result = DraftActionExecutionResult::failed(ComposeActionFailureCode::contextUnavailable);
        else if (!ComposeActionRequest::supportedActions().contains(action))
            result = DraftActionExecutionResult::failed(ComposeActionFailureCode::invalidRequest);
        else if (!actions)
            result = DraftActionExecutionResult::failed(ComposeActionFailureCode::actionFailed);
        else {
            // Named before it is awaited: GCC 12 mishandles temporaries inside co_await.
            QCoro::Task<DraftActionExecutionResult> task =
                action == QLatin1String("improve") ? actions->improve(pending.metadata, singleValue)
                : action == QLatin1String("style") ? actions->restyle(pending.metadata, singleValue)
                                                   : actions->expand(*pending.metadata, false);
            result = co_await std::move(task);
        }
    } catch (...) {
        // The actions report their failures; one that throws still must not stall the queue.
        result = DraftActionExecutionResult::failed(ComposeActionFailureCode::actionFailed);
    }
    // The router may have been destroyed during the await; its members must not be touched then.
    if (self)
        self->finish(pending, *result);
}

void ComposeActionRouter::finish(const PendingComposeAction& pending, const DraftActionExecutionResult& result)
{
    if (isSingleValue(pending.request)) {
        m_deps.bridge->setComposeStatus(QStringLiteral("idle"));
    } else if (result.isSucceeded()) {
        writeStatus(pending.request, ComposeActionPhase::succeeded);
    } else {
        writeStatus(pending.request, ComposeActionPhase::failed, result.failureCode());
    }
    // Cleared before the next call, which would otherwise return at its guard and leave the queue
    // standing.
    m_isProcessing = false;
    m_activeRequest.reset();
    processNextIfNeeded();
}

} // namespace quorvane
