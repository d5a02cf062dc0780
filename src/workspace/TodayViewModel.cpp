/*
 * Derives all that the Today page displays from two stores and a ledger that it holds only by
 * reference, so these must outlive the model. The constructor fills the fixed texts and quick
 * actions once, then recompute() builds the changing part and emits contentChanged(). Store
 * signals call recompute() directly, while a one-second timer goes through tick(), which picks
 * between a full recompute and refreshing just the relative times. User actions run the other way,
 * through select() and runQuickAction(), into the callbacks supplied by the workspace.
 */
#include "workspace/TodayViewModel.h"

#include "followups/FollowUpStore.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "records/ActivityHistoryStore.h"
#include "records/TimeSavedLedger.h"
#include "ui/TovrelDesign.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Holds a text id, not a text: the constructor translates it when it builds the list for the page.
struct QuickAction {
    const char* titleId;
    const char* symbol;
};

// The grid's tiles in order; runQuickAction() knows what each does.
constexpr QuickAction quickActionTable[] = {
    {"today.write", "square.and.pencil"},
    {"today.clean_inbox", "tray.full"},
    {"today.my_actions", "bolt.square"},
    {"today.memory", "brain.head.profile"},
    {"today.tune_voice", "waveform.and.person.filled"},
};

// Packs one metric for QML under string keys. The keys are the contract with the page, so renaming
// one here breaks the binding that reads it.
QVariantMap tile(int value, const char* titleId, const char* detailId, const char* tone, const char* symbol)
{
    return {
        {QStringLiteral("value"), value},
        {QStringLiteral("title"), quorvane::tr(titleId)},
        {QStringLiteral("detail"), quorvane::tr(detailId)},
        {QStringLiteral("tone"), QString::fromLatin1(tone)},
        {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
        // Every tile leads to the list behind its number.
        {QStringLiteral("destination"), QStringLiteral("waitingOn")},
    };
}

// Calls a copy: the action may end the page, and this model with it.
void call(std::function<void()> fn)
{
    if (fn)
        fn();
}

} // namespace

TodayViewModel::TodayViewModel(FollowUpStore& followUps, ActivityHistoryStore& activity, TimeSavedLedger& ledger,
                               TodayActions actions, QObject* parent)
    : QObject(parent)
    , m_followUps(followUps)
    , m_activity(activity)
    , m_ledger(ledger)
    , m_actions(std::move(actions))
{
    // The page this model is given to draws with the shared design tokens.
    registerDesignModule();
    // Translated once here and exposed as a constant property, so a later change of language does
    // not reach these texts in an existing model.
    m_texts = {
        {QStringLiteral("title"), quorvane::tr("today.title")},
        {QStringLiteral("subtitle"), quorvane::tr("today.subtitle")},
        {QStringLiteral("quickActions"), quorvane::tr("today.quick_actions")},
        {QStringLiteral("recentActivity"), quorvane::tr("today.recent_activity")},
        {QStringLiteral("viewAll"), quorvane::tr("today.view_all")},
        {QStringLiteral("noActivity"), quorvane::tr("today.no_activity")},
        {QStringLiteral("timeSavedTitle"), quorvane::tr("timesaved.title")},
        {QStringLiteral("timeSavedMethod"), quorvane::tr("timesaved.method")},
    };
    // Follows the table's order, because the page hands back a position in this list and
    // runQuickAction() switches on it.
    for (const QuickAction& a : quickActionTable)
        m_quickActions.append(QVariantMap{{QStringLiteral("title"), quorvane::tr(a.titleId)},
                                          {QStringLiteral("symbol"), QString::fromLatin1(a.symbol)}});
    // Runs before the connections and the timer exist, so the model is already filled when the
    // page first reads it.
    recompute();
    connect(&m_followUps, &FollowUpStore::itemsChanged, this, &TodayViewModel::recompute);
    connect(&m_activity, &ActivityHistoryStore::recordsChanged, this, &TodayViewModel::recompute);
    // One tick a second keeps the relative times current; the rest follows once a minute.
    m_ticker.setInterval(std::chrono::seconds(1));
    connect(&m_ticker, &QTimer::timeout, this, &TodayViewModel::tick);
    m_ticker.start();
}

// Takes the time as a parameter instead of reading the clock, so that recompute() can use one
// instant for the counts and the activity rows.
TodayCounts TodayViewModel::counts(const QList<FollowUp>& items, const QDateTime& now)
{
    // 604800 seconds are seven days: at noon on the 15th the window opens at noon on the 8th, and
    // a reply received at exactly that moment still counts.
    const QDateTime windowStart = now.addSecs(-repliedWindowSeconds);
    TodayCounts c;
    for (const FollowUp& f : items) {
        switch (f.state) {
        // Pending and waiting share one number; dismissed items are in none of the three.
        case FollowUpState::pending:
        case FollowUpState::waiting: ++c.waiting; break;
        case FollowUpState::due: ++c.due; break;
        case FollowUpState::replied:
            // Without a receipt the reply's time is unknown: the distant past.
            if (f.replyReceipt && f.replyReceipt->receivedAt.isValid() && f.replyReceipt->receivedAt >= windowStart)
                ++c.replied;
            break;
        case FollowUpState::dismissed: break;
        }
    }
    return c;
}

// n columns need n * 128 + (n - 1) * 10 points, which is n * 138 - 10. Adding one spacing to the
// width therefore lets a plain division count them: 403 gives 413 / 138, so 2 columns, and 404
// gives 414 / 138, so 3.
int TodayViewModel::columnsForWidth(double width)
{
    // NaN would pass through floor and clamp unchanged, and converting it to int is undefined.
    if (!std::isfinite(width))
        return 1;
    const double fit = std::floor((width + quickActionSpacing) / (quickActionMinimumWidth + quickActionSpacing));
    // The lower bound covers zero and negative widths; the upper one keeps the value within int
    // before the cast.
    return int(std::clamp(fit, 1.0, 1000.0));
}

void TodayViewModel::select(const QString& destination)
{
    // A copy of both: selecting another destination ends this page and its model.
    const std::function<void(const QString&)> selectIt = m_actions.select;
    const QString target = destination;
    if (selectIt)
        selectIt(target);
}

// The case numbers are positions in quickActionTable, so reordering the table means reordering
// these too. An index outside it does nothing.
void TodayViewModel::runQuickAction(int index)
{
    switch (index) {
    case 0: call(m_actions.openAssistant); break;
    case 1: call(m_actions.openInboxReset); break;
    case 2: select(QStringLiteral("myActions")); break;
    case 3: select(QStringLiteral("memory")); break;
    case 4: select(QStringLiteral("voice")); break;
    default: break;
    }
}

void TodayViewModel::recompute()
{
    // Read once, so the counts, the rows and m_lastRecompute agree on the same moment.
    const QDateTime now = defaultClock().now();
    m_lastRecompute = now;
    m_counts = counts(m_followUps.items(), now);
    m_metricTiles = {
        tile(m_counts.due, "today.due", "today.due_detail", m_counts.due > 0 ? "orange" : "green", "bell.badge"),
        tile(m_counts.waiting, "today.waiting", "today.waiting_detail", "blue", "clock.arrow.circlepath"),
        tile(m_counts.replied, "today.replied", "today.replied_detail", "green", "bubble.left.and.bubble.right.fill"),
    };

    // Two short reads of the ledger, each under its own lock.
    const std::optional<QString> quantity = m_ledger.localizedQuantity();
    const TimeSavedLedger::Stored stored = m_ledger.state();
    // The card needs both a quantity to print and at least 600 seconds saved; otherwise its two
    // lines are emptied as well.
    m_showsTimeSaved = quantity.has_value() && stored.totalSavedSeconds >= timeSavedThresholdSeconds;
    m_timeSavedHeadline = m_showsTimeSaved ? trFormat("timesaved.headline", *quantity) : QString();
    m_timeSavedSubtitle =
        m_showsTimeSaved ? trFormat("timesaved.subtitle", QString::number(stored.countedSessions)) : QString();
    // mid() copes with fewer than five records and then returns what there is.
    m_recent.sync(m_activity.records().mid(0, recentActivityLimit), now);
    Q_EMIT contentChanged();
}

void TodayViewModel::refreshRelativeTimes()
{
    m_recent.refreshRelativeTimes(defaultClock().now());
}

void TodayViewModel::tick()
{
    // After a recompute at 10:00:00 the ticks up to 10:00:59 refresh only the relative times, and
    // the one at 10:01:00 derives everything again. A clock set back would make the elapsed time
    // negative and delay that, so it also triggers a recompute.
    const QDateTime now = defaultClock().now();
    if (!m_lastRecompute.isValid() || m_lastRecompute.secsTo(now) >= recomputeInterval.count()
        || now < m_lastRecompute)
        recompute();
    else
        refreshRelativeTimes();
}

} // namespace quorvane
