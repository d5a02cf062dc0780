#pragma once

// The single owner of the user's follow-ups: the list in memory and in followups.json,
// their creation, overdue pass, dismissal, checks against the mail program and the
// reminder of each. Lives on the main thread; the file is read and written on the store's
// own queue, and the mail program is asked through the metadata source (its scripts run on
// the serial script queue and their answers are parsed on a worker).

#include "drafting/FollowUpStoreAccess.h"
#include "followups/FollowUp.h"
#include "followups/FollowUpMetadataSource.h"
#include "platform/notifier/FollowUpNotificationScheduling.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace quorvane {

class FileSystem;
class SerialQueue;
class FollowUpStore;

// The follow-ups as rows for the views.
class FollowUpListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubjectRole, RecipientRole, DueAtRole, StateRole, TrackingModeRole, ActiveRole };

    explicit FollowUpListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset(QList<FollowUp> items);

private:
    QList<FollowUp> m_items;
};

class FollowUpStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* items READ itemsModel CONSTANT)
    Q_PROPERTY(bool lastRefreshFailed READ lastRefreshFailed NOTIFY lastRefreshFailedChanged)
    Q_PROPERTY(QDateTime refreshBackoffUntil READ refreshBackoffUntilValue NOTIFY refreshBackoffUntilChanged)
    Q_PROPERTY(bool persistenceFailed READ persistenceFailed NOTIFY persistenceFailedChanged)
public:
    static constexpr int kSentLimitPerAccount = 20;
    static constexpr int kReceivedLimitPerMailbox = 30;
    static constexpr qint64 kFailureBackoffSeconds = 900;

    // On the store's queue: makes the file's folder (owner-only), adopts the earlier
    // product's copy at `legacyPath` when there is one, then reads the file at `path`;
    // itemsChanged() and loadedChanged() follow. Without a scheduler, reminders are neither
    // asked for nor withdrawn. `fileSystem` stands in for the disk in the safety steps.
    FollowUpStore(QString path, std::shared_ptr<FollowUpMetadataSource> metadataSource,
                  double minimumRefreshInterval, bool notificationSideEffectsEnabled,
                  std::shared_ptr<FollowUpNotificationScheduling> notificationScheduler, QString legacyPath = {},
                  std::shared_ptr<FileSystem> fileSystem = nullptr, QObject* parent = nullptr);
    ~FollowUpStore() override;

    // The process-wide store: <data folder>/followups.json (the earlier product's copy
    // adopted first), the mail program, 300 s between unforced checks, and the given
    // reminder scheduler. Created by the first call, which must pass the scheduler; main
    // thread; never released.
    static FollowUpStore& shared(std::shared_ptr<FollowUpNotificationScheduling> scheduler = nullptr);
    static bool hasShared();
    // Accepts data that decodes as a follow-up list without repeated ids.
    static bool isValidStoreData(const QByteArray& bytes);

    const QList<FollowUp>& items() const { return m_items; }
    QAbstractListModel* itemsModel() { return &m_model; }
    bool lastRefreshFailed() const { return m_lastRefreshFailed; }
    std::optional<QDateTime> refreshBackoffUntil() const { return m_refreshBackoffUntil; }
    QDateTime refreshBackoffUntilValue() const { return m_refreshBackoffUntil.value_or(QDateTime()); }
    bool persistenceFailed() const { return m_persistenceFailed; }
    bool isLoaded() const { return m_loaded; }
    QString path() const { return m_path; }

    // Completes once the file has been read (at once when it has).
    QCoro::Task<> loaded();

    QCoro::Task<FollowUpCreationOutcome> addWaitingForReply(FollowUpPendingAnchor anchor, QDateTime dueAt, QDateTime now);
    int advanceOverdue(const QDateTime& now);
    void dismiss(const QUuid& id);
    QCoro::Task<bool> refreshReplyStates(QDateTime now, bool force);
    void prepareForFactoryReset();

    // What the reply drafting panel sees of the store.
    FollowUpStoreAccess* access();

    // The write most recently started has reached the file (or failed); for tests and the
    // orderly end.
    QCoro::Task<bool> flushed();

Q_SIGNALS:
    void itemsChanged();
    void lastRefreshFailedChanged();
    void refreshBackoffUntilChanged();
    void persistenceFailedChanged();
    void loadedChanged();

private:
    struct LoadResult;
    class Access;

    QCoro::Task<FollowUpCreationOutcome> appendAndSchedule(FollowUp followUp, QDateTime now);
    QCoro::Task<FollowUpNotificationDelivery> schedule(FollowUp followUp);
    // Encodes the list now and writes it on the store's queue; the answer is whether the
    // file was written.
    QCoro::Task<bool> save();
    void saveInBackground();
    void finishLoad(LoadResult result);
    void setItems(QList<FollowUp> items);
    void setLastRefreshFailed(bool value);
    void setRefreshBackoffUntil(std::optional<QDateTime> value);
    void setPersistenceFailed(bool value);
    // Reconciles the current list and withdraws the reminders of follow-ups it finds newly
    // replied.
    void reconcileAndWithdraw(const QList<FollowUpMailMetadata>& sent, const QList<FollowUpMailMetadata>& received,
                              const QDateTime& now, bool succeeded);

    QString m_path;
    std::shared_ptr<FollowUpMetadataSource> m_metadataSource;
    double m_minimumRefreshInterval;
    bool m_notificationSideEffectsEnabled;
    std::shared_ptr<FollowUpNotificationScheduling> m_scheduler;
    std::shared_ptr<SerialQueue> m_queue;
    std::unique_ptr<Access> m_access;
    FollowUpListModel m_model;

    QList<FollowUp> m_items;
    bool m_lastRefreshFailed = false;
    std::optional<QDateTime> m_refreshBackoffUntil;
    bool m_persistenceFailed = false;
    std::optional<QDateTime> m_lastMetadataRefreshAt;
    bool m_writesBlockedByUnreadableStore = false;
    bool m_writesBlockedByFactoryReset = false;
    bool m_loaded = false;
    QFuture<bool> m_lastWrite;
};

} // namespace quorvane
