/*
 * Holds the one status the sidebar shows and derives its texts and buttons from it on demand.
 * Presses, retries, the open button and the timer all obtain a status through the supplied
 * callbacks and pass it to show(), the single place where the shown status is replaced after
 * construction. show() drops repeats, signals the view and announces a new phase. Since nothing
 * derived is cached, one signal is enough to refresh every property.
 */
#include "extension/ComposeSidebarModel.h"

#include "extension/ComposeRules.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "platform/announcer/Announcer.h"

namespace quorvane {

namespace {

// Null for the phases without progress text, which progressText turns into an empty string.
const char* progressKey(ComposeActionPhase phase)
{
    switch (phase) {
    case ComposeActionPhase::openingHost: return "ext.compose.opening_host";
    case ComposeActionPhase::queued: return "ext.compose.queued";
    case ComposeActionPhase::working: return "ext.compose.working";
    case ComposeActionPhase::takingLonger: return "ext.compose.taking_longer";
    default: return nullptr;
    }
}

// Equal in every field; a status read without an envelope (no request) is made "now" at
// every read, so its time alone is no change.
bool sameStatus(const ComposeActionStatusEnvelope& a, const ComposeActionStatusEnvelope& b)
{
    if (a == b)
        return true;
    // With a request present the time counts: the same request and phase with a later updatedAt is
    // a change, so the view refreshes, but show() announces nothing because the phase is equal.
    if (!a.requestID.isEmpty() || !b.requestID.isEmpty())
        return false;
    ComposeActionStatusEnvelope timeless = b;
    timeless.updatedAt = a.updatedAt;
    return a == timeless;
}

} // namespace

ComposeSidebarModel::ComposeSidebarModel(QString sessionID, Actions actions, Announcer* announcer, Clock* clock,
                                         QObject* parent)
    : QObject(parent), m_sessionID(std::move(sessionID)), m_actions(std::move(actions)), m_announcer(announcer)
{
    // Starts as idle without a request, so the properties are valid before the first read in
    // appear().
    m_status.version = ComposeBridge::writtenVersion;
    m_status.sessionID = m_sessionID;
    m_status.phase = ComposeActionPhase::idle;
    m_status.updatedAt = clock ? clock->now() : defaultClock().now();
    m_timer.setInterval(pollIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ComposeSidebarModel::tick);
}

QVariantMap ComposeSidebarModel::texts() const
{
    QVariantMap out;
    for (const char* key : {"ext.compose.title", "ext.compose.hint", "ext.compose.expand", "ext.compose.expand_hint",
                            "ext.compose.improve", "ext.compose.improve_hint", "ext.compose.style",
                            "ext.compose.style_hint", "ext.compose.retry", "ext.compose.open_quorvane"}) {
        // Cuts the twelve characters of "ext.compose." from the key, so "ext.compose.retry"
        // reaches the view as "retry".
        out.insert(QString::fromLatin1(key).mid(int(qstrlen("ext.compose."))), quorvane::tr(key));
    }
    return out;
}

QString ComposeSidebarModel::phaseName() const { return toString(m_status.phase); }

bool ComposeSidebarModel::actionsEnabled() const { return !isInFlight(m_status.phase); }

QString ComposeSidebarModel::statusKind() const
{
    switch (m_status.phase) {
    case ComposeActionPhase::idle: return QStringLiteral("none");
    case ComposeActionPhase::succeeded: return QStringLiteral("success");
    case ComposeActionPhase::failed:
    case ComposeActionPhase::hostUnavailable: return QStringLiteral("recovery");
    default: return QStringLiteral("progress");
    }
}

QString ComposeSidebarModel::progressText() const
{
    const char* key = progressKey(m_status.phase);
    return key ? quorvane::tr(key) : QString();
}

// Any action other than style and expand gets the improve sentence.
QString ComposeSidebarModel::successText() const
{
    if (m_status.action == QLatin1String("style"))
        return quorvane::tr("ext.compose.success_style");
    if (m_status.action == QLatin1String("expand"))
        return quorvane::tr("ext.compose.success_expand");
    return quorvane::tr("ext.compose.success_improve");
}

QString ComposeSidebarModel::recoveryTitle() const
{
    if (m_status.phase == ComposeActionPhase::hostUnavailable)
        return quorvane::tr("ext.compose.host_unavailable");
    if (m_status.phase == ComposeActionPhase::failed)
        return quorvane::tr("ext.compose.failed");
    return {};
}

// A failure code takes precedence over the phase, so hostUnavailable with a code shows that code's
// sentence and not the general one.
QString ComposeSidebarModel::failureDetail() const
{
    if (m_status.failureCode)
        return quorvane::tr(ComposeFailureRendering::detailKey(*m_status.failureCode));
    if (m_status.phase == ComposeActionPhase::hostUnavailable)
        return quorvane::tr("ext.compose.host_unavailable_body");
    return quorvane::tr("ext.compose.failed_body");
}

// The recovery area can appear without this button: a request that failed with invalidRequest is
// explained but cannot be sent again.
bool ComposeSidebarModel::showsRetry() const { return statusKind() == QLatin1String("recovery") && canRetry(m_status); }

bool ComposeSidebarModel::showsOpenButton() const { return m_status.phase == ComposeActionPhase::hostUnavailable; }

void ComposeSidebarModel::appear()
{
    // Reading before the timer starts spares the user a wait of 500 ms for the first stored
    // status.
    if (m_actions.read)
        show(m_actions.read());
    m_timer.start();
}

void ComposeSidebarModel::disappear() { m_timer.stop(); }

void ComposeSidebarModel::tick()
{
    if (!m_actions.read)
        return;
    const Status read = m_actions.read();
    if (!sameStatus(read, m_status))
        show(read);
}

void ComposeSidebarModel::press(const QString& action)
{
    // Checked here as well as through the disabled buttons. Once a first press has shown a queued
    // status, a second one files nothing.
    if (isInFlight(m_status.phase) || !m_actions.onAction)
        return;
    const Status filed = m_actions.onAction(action);
    // Filing comes before launching, since the launcher acts on the queued status that filing
    // returns. Only the final status is shown, so a launch that begins at once is announced as
    // opening, without queued before it.
    show(m_actions.launchIfNeeded ? m_actions.launchIfNeeded(filed) : filed);
}

void ComposeSidebarModel::retry()
{
    // Tests the status now shown, which a poll may have changed since the button was drawn.
    if (!canRetry(m_status) || !m_actions.onRetry)
        return;
    const Status retried = m_actions.onRetry(m_status);
    show(m_actions.launchIfNeeded ? m_actions.launchIfNeeded(retried) : retried);
}

void ComposeSidebarModel::openQuorvane()
{
    // A request that can be retried is sent again first, so the assistant opens with a fresh one
    // to work on. Otherwise the shown status is passed on as it is; when it has no request, the
    // launcher opens the assistant without marking anything.
    const Status target = canRetry(m_status) && m_actions.onRetry ? m_actions.onRetry(m_status) : m_status;
    show(m_actions.openActivated ? m_actions.openActivated(target) : target);
}

void ComposeSidebarModel::show(const Status& status)
{
    if (sameStatus(status, m_status))
        return;
    // Compared before the assignment below, which overwrites the old phase.
    const bool phaseChanged = status.phase != m_status.phase;
    // Stored before the signal, because the view answers it by reading properties that are
    // computed from this field.
    m_status = status;
    Q_EMIT statusChanged();
    if (phaseChanged)
        announce();
}

// Speaks the text that fits the phase: the detail for a failure, but only the title for
// hostUnavailable. A return to idle is silent.
void ComposeSidebarModel::announce()
{
    if (!m_announcer)
        return;
    QString text;
    switch (m_status.phase) {
    case ComposeActionPhase::idle: return;
    case ComposeActionPhase::succeeded: text = successText(); break;
    case ComposeActionPhase::failed: text = failureDetail(); break;
    case ComposeActionPhase::hostUnavailable: text = recoveryTitle(); break;
    default: text = progressText(); break;
    }
    m_announcer->announce(text, Announcer::Priority::high);
}

} // namespace quorvane
