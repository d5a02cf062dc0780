/*
 * Lists a store's follow-ups for a page and runs the user's checks for replies. Store changes and
 * the switch for completed items lead to syncRows, which filters and sorts the items and has the
 * row model apply the difference. Two timers cover what moves with the clock alone: the due texts
 * and the back-off countdown. A check runs as a detached coroutine holding guarded pointers to
 * both stores and the page, so it can close its activity record after the page has gone.
 */
#include "workspace/WaitingOnViewModel.h"
#include "foundation/DetachedTask.h"

#include "followups/FollowUpStore.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "records/ActivityHistoryStore.h"
#include "ui/TovrelDesign.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace quorvane {

namespace {


// The text form rows hand to the page; dismiss() parses it back into a QUuid, which accepts it
// without braces and in either case.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Runs the check, then hands its outcome to `done`.
QCoro::Task<> checkThenReport(QPointer<FollowUpStore> store, QPointer<ActivityHistoryStore> activity,
                              std::function<void(WaitingOnCheckOutcome)> done)
{
    QCoro::Task<WaitingOnCheckOutcome> checking = WaitingOnViewModel::runManualCheck(store, activity);
    const WaitingOnCheckOutcome outcome = co_await std::move(checking);
    // Reached after a broken-off check too, since runManualCheck turns a std::exception into a
    // failed outcome; otherwise the page would stay in its refreshing state.
    done(outcome);
}

} // namespace

// --- rows

WaitingOnRows::WaitingOnRows(QObject* parent)
    : QAbstractListModel(parent)
{
}

int WaitingOnRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WaitingOnRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const FollowUp& f = m_items.at(index.row());
    switch (role) {
    case FollowUpIdRole: return idText(f.id);
    case Qt::DisplayRole:
    case SubjectRole: return f.subject;
    case RecipientRole: return f.recipient;
    case StateLabelRole: return WaitingOnViewModel::presentation(f.state).label;
    case StateToneRole: return WaitingOnViewModel::presentation(f.state).tone;
    case StateSymbolRole: return WaitingOnViewModel::presentation(f.state).symbol;
    // Read from the cached texts, not computed here, so refreshDueTexts can tell which rows show
    // something outdated.
    case DueTextRole: return m_dueTexts.value(index.row());
    case TrackingLabelRole: return WaitingOnViewModel::trackingLabel(f.trackingMode);
    // The same condition dismiss() tests before it acts.
    case CanDismissRole: return f.isActive();
    default: return {};
    }
}

QHash<int, QByteArray> WaitingOnRows::roleNames() const
{
    return {
        {FollowUpIdRole, "followUpId"},     {SubjectRole, "subject"},
        {RecipientRole, "recipient"},       {StateLabelRole, "stateLabel"},
        {StateToneRole, "stateTone"},       {StateSymbolRole, "stateSymbol"},
        {DueTextRole, "dueText"},           {TrackingLabelRole, "trackingLabel"},
        {CanDismissRole, "canDismiss"},
    };
}

// Turns the current rows into `shown` with row-level signals where the kept rows hold their order.
// For example, A B C becoming A C D removes row 1 and inserts D at row 2. m_dueTexts must keep one
// entry per row, so both lists change together between the begin and end calls.
void WaitingOnRows::sync(const QList<FollowUp>& shown, const QDateTime& now)
{
    QSet<QUuid> nextIds;
    for (const FollowUp& f : shown)
        nextIds.insert(f.id);
    QSet<QUuid> currentIds;
    for (const FollowUp& f : std::as_const(m_items))
        currentIds.insert(f.id);
    // The ids present in both lists, taken once in the old order and once in the new; if the two
    // sequences match, removals and insertions alone are enough.
    QList<QUuid> staying;
    for (const FollowUp& f : std::as_const(m_items))
        if (nextIds.contains(f.id))
            staying << f.id;
    QList<QUuid> stayingInNext;
    for (const FollowUp& f : shown)
        if (currentIds.contains(f.id))
            stayingInNext << f.id;

    // Rows that moved relative to each other (a new due time): the list is rebuilt.
    if (staying != stayingInNext || nextIds.size() != shown.size()) {
        // Repeated ids in `shown` come here as well: the id set is then smaller than the list, and
        // matching rows by id below would be ambiguous.
        beginResetModel();
        m_items = shown;
        m_dueTexts.clear();
        for (const FollowUp& f : std::as_const(m_items))
            m_dueTexts << WaitingOnViewModel::relativeDueText(f.dueAt, now);
        endResetModel();
        return;
    }
    // From the bottom up, so a removal does not shift the rows still to be visited.
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (!nextIds.contains(m_items.at(row).id)) {
            beginRemoveRows({}, row, row);
            m_items.removeAt(row);
            m_dueTexts.removeAt(row);
            endRemoveRows();
        }
    }
    // The rows left are now a subsequence of `shown`, so a differing id at `row` means a new item,
    // never a moved one. After each step, rows 0 to `row` match `shown`.
    for (int row = 0; row < shown.size(); ++row) {
        const FollowUp& next = shown.at(row);
        if (row >= m_items.size() || m_items.at(row).id != next.id) {
            beginInsertRows({}, row, row);
            m_items.insert(row, next);
            m_dueTexts.insert(row, WaitingOnViewModel::relativeDueText(next.dueAt, now));
            endInsertRows();
        } else if (!(m_items.at(row) == next)) {
            // An equal item is skipped along with its due text, which the timer keeps current. A
            // changed one signals without a role list, so views read the whole row again.
            m_items[row] = next;
            m_dueTexts[row] = WaitingOnViewModel::relativeDueText(next.dueAt, now);
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

// Signals just the rows whose wording changed, and just the due text role, so a tick that alters
// no text causes no view updates.
void WaitingOnRows::refreshDueTexts(const QDateTime& now)
{
    for (int row = 0; row < m_items.size(); ++row) {
        QString text = WaitingOnViewModel::relativeDueText(m_items.at(row).dueAt, now);
        if (text != m_dueTexts.at(row)) {
            m_dueTexts[row] = std::move(text);
            Q_EMIT dataChanged(index(row), index(row), {DueTextRole});
        }
    }
}

// --- view model

WaitingOnViewModel::WaitingOnViewModel(FollowUpStore& store, ActivityHistoryStore& activity, QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_activity(&activity)
{
    // The page this model is given to draws with the shared design tokens.
    registerDesignModule();
    m_texts = {
        {QStringLiteral("title"), quorvane::tr("waiting.title")},
        {QStringLiteral("subtitle"), quorvane::tr("waiting.subtitle")},
        {QStringLiteral("showCompleted"), quorvane::tr("waiting.show_completed")},
        {QStringLiteral("refresh"), quorvane::tr("waiting.refresh")},
        {QStringLiteral("refreshFailed"), quorvane::tr("waiting.refresh_failed")},
        {QStringLiteral("backoffCountdown"), quorvane::tr("waiting.backoff_countdown")},
        {QStringLiteral("persistenceError"), quorvane::tr("waiting.persistence_error")},
        {QStringLiteral("emptyTitle"), quorvane::tr("waiting.empty_title")},
        {QStringLiteral("emptyBody"), quorvane::tr("waiting.empty_body")},
        {QStringLiteral("dismiss"), quorvane::tr("waiting.dismiss")},
    };
    syncRows();
    // The starting value against which later syncs detect a switch between empty and filled.
    m_wasEmpty = isEmpty();
    connect(&store, &FollowUpStore::itemsChanged, this, &WaitingOnViewModel::syncRows);
    connect(&store, &FollowUpStore::lastRefreshFailedChanged, this, &WaitingOnViewModel::noticesChanged);
    connect(&store, &FollowUpStore::persistenceFailedChanged, this, &WaitingOnViewModel::noticesChanged);
    connect(&store, &FollowUpStore::refreshBackoffUntilChanged, this, &WaitingOnViewModel::onBackoffChanged);

    // The button's rule is read again every second, but only while a back-off lies ahead.
    m_backoffTimer.setInterval(std::chrono::seconds(1));
    connect(&m_backoffTimer, &QTimer::timeout, this, &WaitingOnViewModel::onBackoffTick);
    // A back-off may already be running when the page opens, and the store's signal would not
    // report that.
    onBackoffChanged();

    m_dueTexts.setInterval(dueTextRefresh);
    // Due texts age without any store change, so they need a clock of their own.
    connect(&m_dueTexts, &QTimer::timeout, this, [this] { m_rows.refreshDueTexts(defaultClock().now()); });
    m_dueTexts.start();
}

QList<FollowUp> WaitingOnViewModel::displayed(const QList<FollowUp>& items, bool includeCompleted)
{
    QList<FollowUp> shown;
    for (const FollowUp& f : items)
        if (includeCompleted || f.isActive())
            shown.append(f);
    // Active items first, then by due time. An active one due at 15:00, a replied one due at 09:00
    // and an active one due at 12:00 come out as 12:00, 15:00, 09:00. The stable sort keeps the
    // store's order for equal keys.
    std::stable_sort(shown.begin(), shown.end(), [](const FollowUp& a, const FollowUp& b) {
        if (a.isActive() != b.isActive())
            return a.isActive();
        return a.dueAt < b.dueAt;
    });
    return shown;
}

WaitingStatePresentation WaitingOnViewModel::presentation(FollowUpState state)
{
    switch (state) {
    case FollowUpState::pending:
        return {QStringLiteral("hourglass"), QStringLiteral("blue"), quorvane::tr("waiting.state.pending")};
    case FollowUpState::waiting:
        return {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("blue"), quorvane::tr("waiting.state.waiting")};
    case FollowUpState::replied:
        return {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("green"),
                quorvane::tr("waiting.state.replied")};
    case FollowUpState::due:
        return {QStringLiteral("bell.badge.fill"), QStringLiteral("orange"), quorvane::tr("waiting.state.due")};
    case FollowUpState::dismissed:
        return {QStringLiteral("xmark.circle"), QStringLiteral("secondary"), quorvane::tr("waiting.state.dismissed")};
    }
    return {};
}

QString WaitingOnViewModel::trackingLabel(FollowUpTrackingMode mode)
{
    return mode == FollowUpTrackingMode::replyAware ? quorvane::tr("waiting.reply_aware")
                                                    : quorvane::tr("waiting.reminder_only");
}

// Hours are neither padded nor wrapped: 3725 gives "1:02:05" and 90000 gives "25:00:00". Negative
// input counts as zero.
QString WaitingOnViewModel::countdownText(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Units are cut down, not rounded: 5399 seconds ahead reads as 1 hour and 172799 as 1 day. Less
// than a minute either way reads as now, and an invalid time gives an empty text.
QString WaitingOnViewModel::relativeDueText(const QDateTime& due, const QDateTime& now)
{
    if (!due.isValid() || !now.isValid())
        return {};
    const qint64 delta = now.secsTo(due);
    const qint64 span = delta < 0 ? -delta : delta;
    if (span < 60)
        return quorvane::tr("waiting.due.now");
    const bool ahead = delta > 0;
    if (span < 3600)
        return trFormat(ahead ? "waiting.due.in_minutes" : "waiting.due.minutes_ago", span / 60);
    if (span < 86400)
        return trFormat(ahead ? "waiting.due.in_hours" : "waiting.due.hours_ago", span / 3600);
    return trFormat(ahead ? "waiting.due.in_days" : "waiting.due.days_ago", span / 86400);
}

QCoro::Task<WaitingOnCheckOutcome> WaitingOnViewModel::runManualCheck(QPointer<FollowUpStore> store,
                                                                      QPointer<ActivityHistoryStore> activity)
{
    WaitingOnCheckOutcome outcome;
    if (!store)
        co_return outcome;

    // Taken before the check, so that replies already known are not counted as new afterwards.
    QSet<QUuid> alreadyReplied;
    qint64 active = 0;
    for (const FollowUp& f : store->items()) {
        if (f.state == FollowUpState::replied)
            alreadyReplied.insert(f.id);
        if (f.isActive())
            ++active;
    }

    std::optional<QUuid> record;
    // The record is optional: without an activity store, or while its writes are blocked, the
    // check runs all the same and leaves no entry.
    if (activity && !activity->writesBlockedByFactoryReset())
        record = activity->add(QuorvaneActivityKind::waitingOn, QuorvaneActivityOrigin::user,
                               quorvane::tr("activity.waiting_on_check"), std::nullopt, std::nullopt, std::nullopt,
                               active, QuorvaneActivityDestination::waitingOn);

    bool succeeded = false;
    try {
        QCoro::Task<bool> checking = store->refreshReplyStates(defaultClock().now(), true);
        succeeded = co_await std::move(checking);
    } catch (const std::exception& e) {
        // A check that broke off is a failed one; its record must not stay "working".
        logLine(QStringLiteral("waiting on: the check for replies broke off: %1").arg(QString::fromUtf8(e.what())));
        succeeded = false;
    }

    int newlyReplied = 0;
    // The store may have been destroyed while the coroutine was suspended, hence the second test.
    // Replies are counted after a failed check too, as some may have arrived before it failed.
    if (store)
        for (const FollowUp& f : store->items())
            if (f.state == FollowUpState::replied && !alreadyReplied.contains(f.id))
                ++newlyReplied;

    if (record && activity) {
        if (succeeded)
            activity->finish(*record, QuorvaneActivityStatus::succeeded,
                             qtTrId("activity.waiting_on_check_result", newlyReplied), newlyReplied);
        else
            activity->finish(*record, QuorvaneActivityStatus::failed, quorvane::tr("activity.waiting_on_check_failed"),
                             newlyReplied);
    }
    outcome.succeeded = succeeded;
    outcome.newlyReplied = newlyReplied;
    co_return outcome;
}

void WaitingOnViewModel::setIncludeCompleted(bool include)
{
    if (m_includeCompleted == include)
        return;
    m_includeCompleted = include;
    Q_EMIT includeCompletedChanged();
    // The store has not changed, so nothing else would trigger the new filtering.
    syncRows();
}

QFont WaitingOnViewModel::countdownFont() const
{
    // Fixed-width digits, so the countdown does not jitter as it moves.
    return TovrelDesign::Font::captionDigits();
}

bool WaitingOnViewModel::canRefresh() const
{
    return m_store && !m_refreshing && !backoffRunning();
}

bool WaitingOnViewModel::backoffRunning() const
{
    if (!m_store)
        return false;
    const std::optional<QDateTime> until = m_store->refreshBackoffUntil();
    return until && defaultClock().now() < *until;
}

QString WaitingOnViewModel::backoffCountdown() const
{
    if (!backoffRunning())
        return {};
    const QDateTime now = defaultClock().now();
    // Rounded up, so that "0:00:00" never shows while the button is still disabled.
    const qint64 ms = now.msecsTo(*m_store->refreshBackoffUntil());
    // With 1 ms left this shows one second, with 2001 ms three. The clock is read again after
    // backoffRunning(), so the deadline may just have passed; countdownText turns a negative
    // result into zero.
    return countdownText((ms + 999) / 1000);
}

bool WaitingOnViewModel::showsFailureNotice() const
{
    return m_store && m_store->lastRefreshFailed();
}

bool WaitingOnViewModel::showsPersistenceNotice() const
{
    return m_store && m_store->persistenceFailed();
}

void WaitingOnViewModel::refresh()
{
    if (!canRefresh())
        return;
    // Set before the check starts: a QCoro task runs at once and may finish before detach()
    // returns, and setting the flag afterwards would then leave it on for good.
    setRefreshing(true);
    // The page may be gone when the check ends; the check finishes its record regardless.
    detach(checkThenReport(m_store, m_activity, [page = QPointer<WaitingOnViewModel>(this)](WaitingOnCheckOutcome outcome) {
        if (!page)
            return;
        // Cleared before checkFinished goes out, so its receivers already see the page as no
        // longer refreshing.
        page->setRefreshing(false);
        Q_EMIT page->checkFinished(outcome.succeeded, outcome.newlyReplied);
    }));
}

void WaitingOnViewModel::dismiss(const QString& followUpId)
{
    // Text that is not a UUID parses to a null id and is ignored below.
    const QUuid id(followUpId);
    if (!m_store || id.isNull())
        return;
    // Only an open follow-up: dismissing a replied one would throw away its answer.
    for (const FollowUp& f : m_store->items())
        if (f.id == id) {
            if (f.isActive())
                m_store->dismiss(id);
            // Leaves at the match, so the loop does not go on over items that dismiss() may have
            // changed.
            return;
        }
}

void WaitingOnViewModel::syncRows()
{
    if (!m_store)
        return;
    m_rows.sync(displayed(m_store->items(), m_includeCompleted), defaultClock().now());
    if (isEmpty() != m_wasEmpty) {
        // Updated before the signal, so a receiver that causes another sync does not get the same
        // change announced twice.
        m_wasEmpty = isEmpty();
        Q_EMIT isEmptyChanged();
    }
}

void WaitingOnViewModel::onBackoffChanged()
{
    const bool running = backoffRunning();
    // An active timer is left alone, because starting it again would restart its second and delay
    // the next tick.
    if (running && !m_backoffTimer.isActive())
        m_backoffTimer.start();
    else if (!running)
        m_backoffTimer.stop();
    Q_EMIT refreshStateChanged();
}

void WaitingOnViewModel::onBackoffTick()
{
    // The countdown moves every second; once the back-off is over the timer stops.
    if (!backoffRunning())
        m_backoffTimer.stop();
    // Also sent on the tick that stops the timer; that last signal is what lets the page enable
    // its button again.
    Q_EMIT refreshStateChanged();
}

void WaitingOnViewModel::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    Q_EMIT refreshingChanged();
    // canRefresh() depends on this flag as well as on the back-off, so both signals are needed.
    Q_EMIT refreshStateChanged();
}

} // namespace quorvane
