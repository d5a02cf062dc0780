#pragma once

// What the Today page shows, decided here so that its QML holds only layout: the three
// follow-up counts and their tiles, the time-saved card (only once the total is worth
// showing), the five quick actions and the five newest activity records. Everything is
// derived from the follow-up store, the activity history and the time-saved ledger; the page
// keeps nothing of its own. Derived values are computed again when a store changes and once
// a minute (the replied window moves with time); the records' relative times every second.
// Main thread only.

#include "followups/FollowUp.h"
#include "records/ActivityHistoryViewModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace quorvane {

class ActivityHistoryStore;
class FollowUpStore;
class TimeSavedLedger;

// What the page asks of the workspace around it. An empty function does nothing.
struct TodayActions {
    // Makes a destination (its raw value, "waitingOn") the workspace's current one.
    std::function<void(const QString& destination)> select;
    // Shows the floating panel with its cues.
    std::function<void()> openAssistant;
    // Opens Inbox Reset in the workspace.
    std::function<void()> openInboxReset;
};

// The follow-up counts as the page shows them.
struct TodayCounts {
    int due = 0;
    int waiting = 0;
    int replied = 0;

    bool operator==(const TodayCounts&) const = default;
};

class TodayViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList metricTiles READ metricTiles NOTIFY contentChanged)
    Q_PROPERTY(bool showsTimeSaved READ showsTimeSaved NOTIFY contentChanged)
    Q_PROPERTY(QString timeSavedHeadline READ timeSavedHeadline NOTIFY contentChanged)
    Q_PROPERTY(QString timeSavedSubtitle READ timeSavedSubtitle NOTIFY contentChanged)
    Q_PROPERTY(QVariantList quickActions READ quickActions CONSTANT)
    Q_PROPERTY(QAbstractItemModel* recentActivity READ recentActivity CONSTANT)
    Q_PROPERTY(bool hasRecentActivity READ hasRecentActivity NOTIFY contentChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr qint64 repliedWindowSeconds = 604800;
    static constexpr double timeSavedThresholdSeconds = 600;
    static constexpr int recentActivityLimit = 5;
    static constexpr int quickActionMinimumWidth = 128;
    static constexpr int quickActionSpacing = 10;
    // How often everything is derived again while nothing changes in the stores.
    static constexpr std::chrono::seconds recomputeInterval{60};

    TodayViewModel(FollowUpStore& followUps, ActivityHistoryStore& activity, TimeSavedLedger& ledger,
                   TodayActions actions, QObject* parent = nullptr);

    // Pure: the counts of `items` at `now` (replied: a receipt at most seven days old).
    static TodayCounts counts(const QList<FollowUp>& items, const QDateTime& now);
    // Pure: how many columns of at least 128 points, 10 apart, fit in `width` (at least one).
    Q_INVOKABLE static int columnsForWidth(double width);

    TodayCounts counts() const { return m_counts; }
    // Per tile: value, title, detail, tone, symbol, destination.
    QVariantList metricTiles() const { return m_metricTiles; }
    bool showsTimeSaved() const { return m_showsTimeSaved; }
    QString timeSavedHeadline() const { return m_timeSavedHeadline; }
    QString timeSavedSubtitle() const { return m_timeSavedSubtitle; }
    // Per action: title and symbol, in the grid's order.
    QVariantList quickActions() const { return m_quickActions; }
    // The first five records, newest first, as the activity history's rows (title as stored,
    // statusTone, relativeTime).
    QAbstractItemModel* recentActivity() { return &m_recent; }
    const ActivityHistoryRows& recentRows() const { return m_recent; }
    bool hasRecentActivity() const { return m_recent.rowCount() > 0; }
    QVariantMap texts() const { return m_texts; }

    // A metric tile or the view-all button: hands the destination to the workspace.
    Q_INVOKABLE void select(const QString& destination);
    // The quick action at `index` of quickActions.
    Q_INVOKABLE void runQuickAction(int index);
    // Derives everything again from the stores and the ledger (the minute's tick does so).
    void recompute();
    // Reads the records' times since their last change again (the second's tick does so).
    void refreshRelativeTimes();

Q_SIGNALS:
    void contentChanged();

private:
    void tick();

    FollowUpStore& m_followUps;
    ActivityHistoryStore& m_activity;
    TimeSavedLedger& m_ledger;
    TodayActions m_actions;

    TodayCounts m_counts;
    QVariantList m_metricTiles;
    QVariantList m_quickActions;
    bool m_showsTimeSaved = false;
    QString m_timeSavedHeadline;
    QString m_timeSavedSubtitle;
    ActivityHistoryRows m_recent;
    QVariantMap m_texts;
    QDateTime m_lastRecompute;
    QTimer m_ticker;
};

} // namespace quorvane
