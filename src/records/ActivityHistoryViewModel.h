#pragma once

// What the activity history page shows, decided here so that the QML view holds only
// layout: the rows (newest first, one per record), the texts, whether the clear button,
// the undo notice, the save warning or the empty state is shown, and the clear
// confirmation. The view model calls on the store only clear() (after confirmation),
// undoClear() and dismiss(id); it never writes records. Main thread only; creating one
// registers the design tokens' QML module the page imports.

#include "records/ActivityHistoryStore.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace quorvane {

// One row per record of the store, kept in step with it: inserts, removals and in-place
// changes are announced as such, so the list keeps its scroll position when a row goes.
class ActivityHistoryRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RecordIdRole = Qt::UserRole + 1,
        TitleRole,
        TargetRole,
        AccountRole,
        DetailRole,
        ItemsTextRole,
        RelativeTimeRole,
        StatusLabelRole,
        StatusToneRole,
        OriginLabelRole,
        KindIconRole,
    };

    explicit ActivityHistoryRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows in line with `records`.
    void sync(const QList<QuorvaneActivityRecord>& records, const QDateTime& now);
    // Re-reads the time since each record's last change; announces only rows whose text changed.
    void refreshRelativeTimes(const QDateTime& now);

    const QList<QuorvaneActivityRecord>& records() const { return m_records; }

private:
    QList<QuorvaneActivityRecord> m_records;
    QStringList m_relativeTimes;
};

class ActivityHistoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY hasRecordsChanged)
    Q_PROPERTY(bool canUndoClear READ canUndoClear NOTIFY canUndoClearChanged)
    Q_PROPERTY(bool persistenceFailed READ persistenceFailed NOTIFY persistenceFailedChanged)
    Q_PROPERTY(bool showClearConfirmation READ showClearConfirmation NOTIFY showClearConfirmationChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantMap icons READ icons CONSTANT)

public:
    // How often the relative times are re-read while the page exists.
    static constexpr std::chrono::seconds relativeTimeRefresh{1};

    explicit ActivityHistoryViewModel(ActivityHistoryStore& store, QObject* parent = nullptr);

    QAbstractItemModel* rows() { return &m_rows; }
    const ActivityHistoryRows& rowModel() const { return m_rows; }
    bool hasRecords() const { return !m_store.records().isEmpty(); }
    bool canUndoClear() const { return m_store.canUndoClear(); }
    bool persistenceFailed() const { return m_store.persistenceFailed(); }
    bool showClearConfirmation() const { return m_showClearConfirmation; }
    // The page's fixed texts by role ("title", "clear", "undo", ...), localized once.
    QVariantMap texts() const { return m_texts; }
    // The page's fixed icons by role ("cleared", "warning", "empty"), as icon theme names.
    QVariantMap icons() const;

    // The clear button: only asks for confirmation.
    Q_INVOKABLE void requestClear();
    // The confirmation's destructive button: clears the store and closes the confirmation.
    Q_INVOKABLE void confirmClear();
    // The confirmation's cancel button (or closing it otherwise): nothing else happens.
    Q_INVOKABLE void cancelClear();
    Q_INVOKABLE void undoClear();
    // A row's dismiss button, by the record's id (text form).
    Q_INVOKABLE void dismiss(const QString& recordId);
    Q_INVOKABLE void refreshRelativeTimes();

    static QString statusLabel(QuorvaneActivityStatus status);
    // Empty for the user's own actions, which show no origin badge.
    static QString originLabel(QuorvaneActivityOrigin origin);
    // The status colour by name: "blue", "orange", "green", "red" or "secondary".
    static QString statusTone(QuorvaneActivityStatus status);
    // The desktop icon theme's name for a kind's icon.
    static QString kindIconName(QuorvaneActivityKind kind);
    // "activity.items" with the count, in the current locale.
    static QString itemsText(qint64 count);
    // The time since `since`, as the row's meta line shows it ("3 min ago").
    static QString relativeTimeText(const QDateTime& since, const QDateTime& now);

Q_SIGNALS:
    void hasRecordsChanged();
    void canUndoClearChanged();
    void persistenceFailedChanged();
    void showClearConfirmationChanged();

private:
    void syncRows();
    void setShowClearConfirmation(bool show);

    ActivityHistoryStore& m_store;
    ActivityHistoryRows m_rows;
    bool m_showClearConfirmation = false;
    bool m_hadRecords = false;
    QVariantMap m_texts;
    QTimer m_clock;
};

} // namespace quorvane
