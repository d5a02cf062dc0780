#pragma once

// What the Waiting-on page shows and does, decided here so that its QML holds only layout:
// the follow-ups to list (active first, then by due time), each row's state, tracking and
// relative due time, the refresh button's state with the back-off countdown, the failure and
// persistence notices, dismissing an open follow-up and the manual check for replies. The
// store stays the single source: the page only reads it, dismisses and asks for a check.
// Main thread only.

#include "followups/FollowUp.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvane {

class ActivityHistoryStore;
class FollowUpStore;

// One row per follow-up shown, kept in step with the list: removals, insertions and changes
// in place are announced as such, so the list keeps its scroll position when a row goes.
class WaitingOnRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        FollowUpIdRole = Qt::UserRole + 1,
        SubjectRole,
        RecipientRole,
        StateLabelRole,
        StateToneRole,
        StateSymbolRole,
        DueTextRole,
        TrackingLabelRole,
        CanDismissRole,
    };

    explicit WaitingOnRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const QList<FollowUp>& shown, const QDateTime& now);
    // Re-reads the relative due times; announces only the rows whose text changed.
    void refreshDueTexts(const QDateTime& now);

    const QList<FollowUp>& followUps() const { return m_items; }

private:
    QList<FollowUp> m_items;
    QStringList m_dueTexts;
};

// How a state is shown: its symbol, colour name and label.
struct WaitingStatePresentation {
    QString symbol;
    QString tone; // "blue", "green", "orange" or "secondary"
    QString label;
};

// What a manual check found.
struct WaitingOnCheckOutcome {
    bool succeeded = false;
    int newlyReplied = 0;
};

class WaitingOnViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool includeCompleted READ includeCompleted WRITE setIncludeCompleted NOTIFY includeCompletedChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY refreshStateChanged)
    Q_PROPERTY(bool backoffRunning READ backoffRunning NOTIFY refreshStateChanged)
    Q_PROPERTY(QString backoffCountdown READ backoffCountdown NOTIFY refreshStateChanged)
    Q_PROPERTY(QFont countdownFont READ countdownFont CONSTANT)
    Q_PROPERTY(bool showsFailureNotice READ showsFailureNotice NOTIFY noticesChanged)
    Q_PROPERTY(bool showsPersistenceNotice READ showsPersistenceNotice NOTIFY noticesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // How often the rows' relative due times are read again.
    static constexpr std::chrono::seconds dueTextRefresh{5};

    WaitingOnViewModel(FollowUpStore& store, ActivityHistoryStore& activity, QObject* parent = nullptr);

    // Pure: every follow-up (or only the active ones), active first, then by due time,
    // equal keys in the store's order.
    static QList<FollowUp> displayed(const QList<FollowUp>& items, bool includeCompleted);
    static WaitingStatePresentation presentation(FollowUpState state);
    static QString trackingLabel(FollowUpTrackingMode mode);
    // Pure: the time left as h:mm:ss (never negative).
    static QString countdownText(qint64 seconds);
    // Pure: the due time relative to `now` ("in 3 h", "2 d ago", "due now").
    static QString relativeDueText(const QDateTime& due, const QDateTime& now);

    // The manual check: opens an activity record, asks the store for a forced check, counts
    // the follow-ups it newly found replied and finishes the record. It needs neither the
    // page nor its model: leaving the page does not stop it.
    static QCoro::Task<WaitingOnCheckOutcome> runManualCheck(QPointer<FollowUpStore> store,
                                                             QPointer<ActivityHistoryStore> activity);

    bool includeCompleted() const { return m_includeCompleted; }
    void setIncludeCompleted(bool include);
    bool refreshing() const { return m_refreshing; }
    // Not while a check of this page runs, nor before the store's back-off time.
    bool canRefresh() const;
    bool backoffRunning() const;
    QString backoffCountdown() const;
    QFont countdownFont() const;
    bool showsFailureNotice() const;
    bool showsPersistenceNotice() const;
    bool isEmpty() const { return m_rows.rowCount() == 0; }
    QAbstractItemModel* rows() { return &m_rows; }
    const WaitingOnRows& rowModel() const { return m_rows; }
    QVariantMap texts() const { return m_texts; }
    // Whether the one-second timer runs (only while a back-off lies ahead).
    bool backoffTimerActive() const { return m_backoffTimer.isActive(); }

    // The refresh button.
    Q_INVOKABLE void refresh();
    // A row's dismiss button, by the follow-up's id (text form); only an active follow-up.
    Q_INVOKABLE void dismiss(const QString& followUpId);

Q_SIGNALS:
    void includeCompletedChanged();
    void refreshingChanged();
    void refreshStateChanged();
    void noticesChanged();
    void isEmptyChanged();
    // A check started by this page has finished its record.
    void checkFinished(bool succeeded, int newlyReplied);

private:
    void syncRows();
    void onBackoffChanged();
    void onBackoffTick();
    void setRefreshing(bool refreshing);

    QPointer<FollowUpStore> m_store;
    QPointer<ActivityHistoryStore> m_activity;
    WaitingOnRows m_rows;
    bool m_includeCompleted = false;
    bool m_refreshing = false;
    bool m_wasEmpty = true;
    QVariantMap m_texts;
    QTimer m_backoffTimer;
    QTimer m_dueTexts;
};

} // namespace quorvane
