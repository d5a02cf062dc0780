/*
 * Keeps the list of follow-ups in memory, mirrors it to a file and keeps each one's reminder in
 * step. The constructor starts the read on a serial queue; finishLoad() then installs the list and
 * wakes whoever waits in loaded(), which adding and refreshing do first. List changes go through
 * setItems(), which updates the model and signals, and are then written by save() on the same
 * queue, so writes land in the order they were started. The coroutines hold a QPointer to the
 * store and look at it, and at the factory-reset flag, again after suspending, because either may
 * have changed meanwhile.
 */
#include "followups/FollowUpStore.h"

#include "followups/FollowUpReconciler.h"
#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/HandOver.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SerialQueue.h"
#include "foundation/StoreSafety.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace quorvane {

namespace {

// A follow-up's id as its reminder's identifier: the upper-case UUID.
QString idText(const QUuid& id)
{
    return QString::fromStdString(uuidToJson(id));
}

} // namespace

// ---- the list model ---------------------------------------------------------------------

FollowUpListModel::FollowUpListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int FollowUpListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent means a row is being asked for children, and it has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FollowUpListModel::data(const QModelIndex& index, int role) const
{
    // Rows are checked against the current list, since a view may still hold an index from before
    // the last reset.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const FollowUp& f = m_items.at(index.row());
    switch (role) {
    case IdRole: return idText(f.id);
    case SubjectRole: return f.subject;
    case RecipientRole: return f.recipient;
    case DueAtRole: return f.dueAt;
    case StateRole: return followUpStateName(f.state);
    case TrackingModeRole: return followUpTrackingModeName(f.trackingMode);
    case ActiveRole: return f.isActive();
    default: return {};
    }
}

// QML delegates reach the roles by these names, so a renamed entry here must be renamed in the
// delegates too.
QHash<int, QByteArray> FollowUpListModel::roleNames() const
{
    return {{IdRole, "followUpID"}, {SubjectRole, "subject"}, {RecipientRole, "recipient"}, {DueAtRole, "dueAt"},
            {StateRole, "state"}, {TrackingModeRole, "trackingMode"}, {ActiveRole, "active"}};
}

// Replaces all rows at once instead of working out which ones changed. Views therefore rebuild
// their rows on each change, even when a single state moved.
void FollowUpListModel::reset(QList<FollowUp> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

// ---- the panel's view of the store --------------------------------------------------------

class FollowUpStore::Access final : public FollowUpStoreAccess {
public:
    // Holds a plain reference, which is sound because the store owns this object through m_access.
    // Callers must not keep the pointer from access() longer than the store.
    explicit Access(FollowUpStore& store)
        : m_store(store)
    {
    }
    QCoro::Task<FollowUpCreationOutcome> addWaitingForReply(FollowUpPendingAnchor anchor, QDateTime dueAt,
                                                            QDateTime now) override
    {
        return m_store.addWaitingForReply(std::move(anchor), std::move(dueAt), std::move(now));
    }
    // Copies out only the state and due time of each follow-up; subjects, recipients and message
    // identities stay inside the store.
    QList<FollowUpDueItem> items() const override
    {
        QList<FollowUpDueItem> out;
        for (const FollowUp& f : m_store.items())
            out.append({f.state, f.dueAt});
        return out;
    }

private:
    FollowUpStore& m_store;
};

// ---- reading the file ---------------------------------------------------------------------

struct FollowUpStore::LoadResult {
    QList<FollowUp> items;
    bool unreadable = false;
    // After an unreadable file: whether it could be moved out of the way.
    bool pathFree = true;
    // The folder could not be made, or the earlier copy could be neither adopted nor retired.
    bool startupProblem = false;
};

namespace {

// Decodes the whole list or nothing. A repeated id makes the file invalid, because dismiss()
// changes the first entry with a given id and reconcileAndWithdraw() compares states by id: three
// entries with ids A, B, A give nullopt, not two follow-ups.
std::optional<QList<FollowUp>> decodeValidStore(const QByteArray& bytes)
{
    try {
        QList<FollowUp> items = decodeFollowUps(bytes);
        QSet<QUuid> ids;
        for (const FollowUp& item : items) {
            if (ids.contains(item.id))
                return std::nullopt;
            ids.insert(item.id);
        }
        return items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool FollowUpStore::isValidStoreData(const QByteArray& bytes)
{
    return decodeValidStore(bytes).has_value();
}

namespace {

// Runs on the store's queue.
auto readStoreFile(const QString& path, const QString& legacyPath, FileSystem& fs)
{
    // A local twin of LoadResult, which is private to the store and so cannot be named by this
    // free function. The constructor copies it over field by field, so a new field has to be added
    // in both structs and in that copy.
    struct Result {
        QList<FollowUp> items;
        bool unreadable = false;
        bool pathFree = true;
        bool startupProblem = false;
    } result;
    // A folder that cannot be made is noted but does not end the read: a file that is already
    // there can still be loaded.
    if (!Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        result.startupProblem = true;
    // The earlier copy is dealt with before the file is read, so that an adopted list is what gets
    // loaded below. A failed adoption counts as a problem only while the earlier copy still
    // exists; if it has gone in the meantime, nothing is left to adopt.
    if (!legacyPath.isEmpty() && fs.exists(legacyPath)
        && !adoptLegacyStoreIfNewer(legacyPath, path, &FollowUpStore::isValidStoreData, fs,
                                    [](const QByteArray& bytes, const QString& to) {
                                        // Subjects and addresses: owner-only, as every save.
                                        writeFileAtomically(to, bytes, AtomicWriteOptions{.ownerOnly = true});
                                    })
        && fs.exists(legacyPath))
        result.startupProblem = true;
    removeStaleTemporaries(path);
    // No file is the normal first start: an empty list, not marked unreadable.
    if (!fs.exists(path))
        return result;
    // Anything but a regular file within the cap has been moved aside unread.
    const StoreFileLoad file = loadStoreFile(path, privateStoreLimits(StoreCaps::smallStore), fs);
    std::optional<QList<FollowUp>> items;
    if (file.bytes)
        items = decodeValidStore(*file.bytes);
    if (items) {
        result.items = std::move(*items);
        return result;
    }
    // Unreadable as a whole: moved aside, never repaired entry by entry or written over.
    result.unreadable = true;
    // With bytes in hand the file was loaded but did not decode, so it is still at its path and
    // has to be moved here. Without bytes loadStoreFile() has already dealt with it, and its own
    // verdict on the path is used.
    result.pathFree = file.bytes ? quarantineUnreadableStore(path, fs) : !file.writesBlocked;
    logLine(QStringLiteral("follow-ups: unreadable store set aside (path free: %1)").arg(result.pathFree));
    return result;
}

} // namespace

// ---- the store ----------------------------------------------------------------------------

FollowUpStore::FollowUpStore(QString path, std::shared_ptr<FollowUpMetadataSource> metadataSource,
                             double minimumRefreshInterval, bool notificationSideEffectsEnabled,
                             std::shared_ptr<FollowUpNotificationScheduling> notificationScheduler,
                             QString legacyPath, std::shared_ptr<FileSystem> fileSystem, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_metadataSource(std::move(metadataSource))
    , m_minimumRefreshInterval(minimumRefreshInterval)
    , m_notificationSideEffectsEnabled(notificationSideEffectsEnabled && notificationScheduler)
    , m_scheduler(std::move(notificationScheduler))
    , m_queue(std::make_shared<SerialQueue>(QStringLiteral("followups-store")))
    , m_access(std::make_unique<Access>(*this))
{
    // The path is captured by value, so the read needs nothing from the store and may finish after
    // the store is gone. Without a given file system the real one is used.
    auto reading = m_queue->async(handedOver([path = m_path, legacyPath = std::move(legacyPath), fs = std::move(fileSystem)] {
        return readStoreFile(path, legacyPath, fs ? *fs : FileSystem::real());
    }));
    // The coroutine takes the pointer and the future as parameters, not captures: the lambda
    // object dies at the end of this statement, while parameters live on in the coroutine's frame.
    [](QPointer<FollowUpStore> self, decltype(reading) reading) -> QCoro::Task<> {
        LoadResult result;
        try {
            auto read = co_await reading;
            result = {std::move(read.items), read.unreadable, read.pathFree, read.startupProblem};
        } catch (const std::exception&) {
            // If the read itself threw, the state of the file is unknown. It is treated as
            // unreadable and still in place, which makes finishLoad() block writes over it.
            result.unreadable = true;
            result.pathFree = false;
        }
        if (self)
            self->finishLoad(std::move(result));
    }(this, reading);
}

FollowUpStore::~FollowUpStore() = default;

FollowUpStoreAccess* FollowUpStore::access()
{
    return m_access.get();
}

// Turns the result of the read into the store's state, in an order that matters: the loaded flag
// and the write block are set before any signal goes out, and loadedChanged() comes last, so that
// coroutines resumed by it find the full list.
void FollowUpStore::finishLoad(LoadResult result)
{
    // Whatever was created before the file was read comes after what the file holds.
    QList<FollowUp> items = std::move(result.items);
    items.append(m_items);
    m_loaded = true;
    if (result.unreadable) {
        // Writes stay blocked only while the unreadable file still occupies the path. Once it has
        // been moved aside the next save may create a new file; the failure is shown in both
        // cases, until a save succeeds.
        m_writesBlockedByUnreadableStore = !result.pathFree;
        setPersistenceFailed(true);
    } else {
        setPersistenceFailed(result.startupProblem);
    }
    setItems(std::move(items));
    Q_EMIT loadedChanged();
}

// Returns at once after the read, else waits for loadedChanged(). The flag has to be tested first,
// because the signal is sent once and a later waiter would never be resumed.
QCoro::Task<> FollowUpStore::loaded()
{
    if (m_loaded)
        co_return;
    auto waiting = qCoro(this, &FollowUpStore::loadedChanged);
    co_await std::move(waiting);
}

// The one place where the list is replaced, so the model and itemsChanged() cannot fall behind it.
// It does not write the file; callers save afterwards.
void FollowUpStore::setItems(QList<FollowUp> items)
{
    m_items = std::move(items);
    m_model.reset(m_items);
    Q_EMIT itemsChanged();
}

void FollowUpStore::setLastRefreshFailed(bool value)
{
    if (m_lastRefreshFailed == value)
        return;
    m_lastRefreshFailed = value;
    Q_EMIT lastRefreshFailedChanged();
}

void FollowUpStore::setRefreshBackoffUntil(std::optional<QDateTime> value)
{
    if (m_refreshBackoffUntil == value)
        return;
    m_refreshBackoffUntil = std::move(value);
    Q_EMIT refreshBackoffUntilChanged();
}

void FollowUpStore::setPersistenceFailed(bool value)
{
    if (m_persistenceFailed == value)
        return;
    m_persistenceFailed = value;
    Q_EMIT persistenceFailedChanged();
}

// Encodes the list before the first suspension, so the bytes are a snapshot of the moment of the
// call and later changes need a save of their own. A blocked store writes nothing and reports
// failure. The flag raised by an earlier failure is cleared by the next write that succeeds.
QCoro::Task<bool> FollowUpStore::save()
{
    if (m_writesBlockedByUnreadableStore || m_writesBlockedByFactoryReset) {
        setPersistenceFailed(true);
        co_return false;
    }
    QPointer<FollowUpStore> self(this);
    const QByteArray bytes = encodeFollowUps(m_items);
    QFuture<bool> writing = m_queue->async(handedOver([path = m_path, bytes] {
        QString why;
        const bool written = tryWriteFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true}, &why);
        if (!written)
            logLine(QStringLiteral("follow-ups: not saved: %1").arg(why));
        return written;
    }));
    // Kept so that flushed() can wait for this write; a newer save replaces it. As the queue is
    // serial, the newest write finishing means the earlier ones have finished too.
    m_lastWrite = writing;
    bool written = false;
    try {
        written = co_await writing;
    } catch (const std::exception&) {
        written = false;
    }
    if (self)
        self->setPersistenceFailed(!written);
    co_return written;
}

// For callers that are not coroutines. The result of the write shows up only in persistenceFailed.
void FollowUpStore::saveInBackground()
{
    [](QCoro::Task<bool> saving) -> QCoro::Task<> { co_await std::move(saving); }(save());
}

QCoro::Task<bool> FollowUpStore::flushed()
{
    QFuture<bool> last = m_lastWrite;
    // A default-constructed QFuture counts as cancelled, so this covers a store that has not
    // started a write yet. The answer then rests on whether the load or a blocked save reported a
    // failure.
    if (last.isCanceled() || !last.isStarted())
        co_return !m_persistenceFailed;
    try {
        const bool written = co_await last;
        co_return written;
    } catch (const std::exception&) {
        co_return false;
    }
}

// Waits for the file to be read, then builds the follow-up from the anchor. A trackable anchor is
// kept for matching mail later; otherwise it is dropped and only the reminder remains. A due time
// at or before now starts as due: with now 10:00, both 09:59 and 10:00 are due and 10:01 is
// pending.
QCoro::Task<FollowUpCreationOutcome> FollowUpStore::addWaitingForReply(FollowUpPendingAnchor anchor, QDateTime dueAt,
                                                                       QDateTime now)
{
    QPointer<FollowUpStore> self(this);
    QCoro::Task<> reading = loaded();
    co_await std::move(reading);
    const bool trackable = anchor.isTrackable();
    const FollowUpState state = dueAt <= now ? FollowUpState::due : FollowUpState::pending;
    // A tracked follow-up names all recipients, such as "a, b" for two addresses; a reminder-only
    // one names just the first, or is empty when there is none.
    QString recipient = trackable ? anchor.recipientAddresses.join(QStringLiteral(", "))
                                  : anchor.recipientAddresses.value(0);
    // Copied before the anchor is moved into the follow-up below.
    const QString subject = anchor.subject;
    FollowUp followUp(QUuid::createUuid(), subject, std::move(recipient), dueAt, now, state,
                      trackable ? FollowUpTrackingMode::replyAware : FollowUpTrackingMode::reminderOnly,
                      trackable ? std::optional(std::move(anchor)) : std::nullopt);
    if (!self)
        co_return FollowUpCreationOutcome{followUp.id, followUp.dueAt, followUp.trackingMode, false,
                                          FollowUpNotificationDelivery::notRequested};
    QCoro::Task<FollowUpCreationOutcome> appending = self->appendAndSchedule(std::move(followUp), now);
    const FollowUpCreationOutcome outcome = co_await std::move(appending);
    co_return outcome;
}

// Adds the follow-up to the list, saves, and only then asks for a reminder, so that no reminder is
// set up for something that was not written. If the save fails, the follow-up stays in the list
// for this session and the outcome says it was not persisted.
QCoro::Task<FollowUpCreationOutcome> FollowUpStore::appendAndSchedule(FollowUp followUp, QDateTime now)
{
    QPointer<FollowUpStore> self(this);
    FollowUpCreationOutcome outcome{followUp.id, followUp.dueAt, followUp.trackingMode, false,
                                    FollowUpNotificationDelivery::notRequested};
    if (m_writesBlockedByFactoryReset)
        co_return outcome;
    QList<FollowUp> items = m_items;
    items.append(followUp);
    setItems(std::move(items));
    QCoro::Task<bool> saving = save();
    const bool saved = co_await std::move(saving);
    if (!self || !saved || self->m_writesBlockedByFactoryReset)
        co_return outcome;
    outcome.persisted = true;
    // Already due: the follow-up shows as due at once, and there is nothing to remind of.
    if (followUp.dueAt <= now)
        co_return outcome;
    QCoro::Task<FollowUpNotificationDelivery> scheduling = self->schedule(followUp);
    const FollowUpNotificationDelivery delivery = co_await std::move(scheduling);
    // The wait for the reminder can be long, as the user may be asked for permission. If the store
    // was reset or destroyed during it, the caller must not be told that the follow-up was kept.
    if (!self || self->m_writesBlockedByFactoryReset) {
        outcome.persisted = false;
        co_return outcome;
    }
    outcome.notificationDelivery = delivery;
    co_return outcome;
}

// Asks for permission and then hands the reminder over, reporting each way this can end. The
// enabled flag also implies a scheduler, since the constructor clears it when none is given, so
// m_scheduler needs no null test behind it.
QCoro::Task<FollowUpNotificationDelivery> FollowUpStore::schedule(FollowUp followUp)
{
    QPointer<FollowUpStore> self(this);
    if (!m_notificationSideEffectsEnabled || m_writesBlockedByFactoryReset)
        co_return FollowUpNotificationDelivery::notRequested;
    // The local copy keeps the scheduler alive over the waits, and lets the reminder be withdrawn
    // below even when the store has gone.
    const std::shared_ptr<FollowUpNotificationScheduling> scheduler = m_scheduler;
    bool granted = false;
    try {
        QCoro::Task<bool> asking = scheduler->requestAuthorization();
        granted = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return FollowUpNotificationDelivery::failed;
    }
    if (!granted)
        co_return FollowUpNotificationDelivery::denied;
    if (!self || self->m_writesBlockedByFactoryReset)
        co_return FollowUpNotificationDelivery::notRequested;

    ScheduledNotificationRequest request;
    request.identifier = idText(followUp.id);
    request.title = quorvane::tr("reminders.title");
    request.body = followUp.recipient + QStringLiteral(": ") + followUp.subject;
    // Read from the clock again, because the permission question may have taken a while since the
    // follow-up was created.
    const QDateTime now = defaultClock().now();
    // The delay is never below one second: a due time 90500 ms ahead gives 90.5, while one that
    // passed during the permission question comes out negative and becomes 1.0.
    request.triggerSeconds = std::max(1.0, double(now.msecsTo(followUp.dueAt)) / 1000.0);
    const QString identifier = request.identifier;
    try {
        QCoro::Task<> adding = scheduler->add(std::move(request));
        co_await std::move(adding);
    } catch (const std::exception&) {
        co_return FollowUpNotificationDelivery::failed;
    }
    // A reset that ran while the reminder was being added may have withdrawn it too early to have
    // any effect, so it is withdrawn again here.
    if (!self || self->m_writesBlockedByFactoryReset) {
        scheduler->remove(QStringList{identifier});
        co_return FollowUpNotificationDelivery::notRequested;
    }
    co_return FollowUpNotificationDelivery::scheduled;
}

// Moves pending and waiting follow-ups whose time has come to due and returns how many moved.
// Replied, dismissed and already due ones are left alone, so a second call with the same time
// returns 0 and neither signals nor saves.
int FollowUpStore::advanceOverdue(const QDateTime& now)
{
    if (m_writesBlockedByFactoryReset)
        return 0;
    QList<FollowUp> items = m_items;
    int changed = 0;
    for (FollowUp& f : items) {
        if ((f.state == FollowUpState::pending || f.state == FollowUpState::waiting) && f.dueAt <= now) {
            f.state = FollowUpState::due;
            ++changed;
        }
    }
    if (changed > 0) {
        setItems(std::move(items));
        saveInBackground();
    }
    return changed;
}

// The entry stays in the list with the dismissed state instead of being removed. An unknown id
// changes nothing. The reminder is withdrawn without waiting for the save.
void FollowUpStore::dismiss(const QUuid& id)
{
    if (m_writesBlockedByFactoryReset)
        return;
    QList<FollowUp> items = m_items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const FollowUp& f) { return f.id == id; });
    if (it == items.end())
        return;
    it->state = FollowUpState::dismissed;
    setItems(std::move(items));
    saveInBackground();
    if (m_notificationSideEffectsEnabled)
        m_scheduler->remove(QStringList{idText(id)});
}

void FollowUpStore::reconcileAndWithdraw(const QList<FollowUpMailMetadata>& sent,
                                         const QList<FollowUpMailMetadata>& received, const QDateTime& now,
                                         bool succeeded)
{
    // The states before the pass are kept by id, so that a reminder is withdrawn only at the step
    // to replied and not again on each later check.
    QHash<QUuid, FollowUpState> before;
    for (const FollowUp& f : std::as_const(m_items))
        before.insert(f.id, f.state);
    QList<FollowUp> after = FollowUpReconciler::reconcile(m_items, sent, received, now, succeeded);
    QStringList newlyReplied;
    for (const FollowUp& f : std::as_const(after)) {
        const auto was = before.constFind(f.id);
        if (f.state == FollowUpState::replied && (was == before.constEnd() || *was != FollowUpState::replied))
            newlyReplied.append(idText(f.id));
    }
    setItems(std::move(after));
    saveInBackground();
    if (!newlyReplied.isEmpty() && m_notificationSideEffectsEnabled)
        m_scheduler->remove(newlyReplied);
}

// Asks the mail program about active reply-aware follow-ups and reconciles the list with the
// answers. True means that the check succeeded, came too soon after the last one or had nothing to
// ask about; false means back-off, a failed query, a reset or a destroyed store.
QCoro::Task<bool> FollowUpStore::refreshReplyStates(QDateTime now, bool force)
{
    QPointer<FollowUpStore> self(this);
    QCoro::Task<> reading = loaded();
    co_await std::move(reading);
    if (!self || self->m_writesBlockedByFactoryReset)
        co_return false;
    // The back-off after a failure holds for forced checks as well.
    if (m_refreshBackoffUntil && now < *m_refreshBackoffUntil) {
        setLastRefreshFailed(true);
        co_return false;
    }
    // With an interval of 300 s and a last check at 12:00:00, an unforced call at 12:04:59 is
    // skipped and one at 12:05:00 goes ahead.
    if (!force && m_lastMetadataRefreshAt
        && double(m_lastMetadataRefreshAt->msecsTo(now)) / 1000.0 < m_minimumRefreshInterval)
        co_return true;
    // Stamped before the first query, so that an unforced call arriving while this one waits is
    // held back.
    m_lastMetadataRefreshAt = now;

    QStringList accountIDs;
    bool sentNeeded = false;
    for (const FollowUp& f : std::as_const(m_items)) {
        if (f.trackingMode != FollowUpTrackingMode::replyAware || !f.isActive())
            continue;
        // Sent mail is needed as long as one follow-up has no identified sent message. The account
        // comes from that message once known, before that from the anchor; each account is listed
        // once.
        sentNeeded = sentNeeded || !f.sentMessage;
        const QString id = f.sentMessage ? f.sentMessage->accountID
            : f.pendingAnchor            ? f.pendingAnchor->accountID
                                         : QString();
        if (!id.isEmpty() && !accountIDs.contains(id))
            accountIDs.append(id);
    }
    std::sort(accountIDs.begin(), accountIDs.end());

    // With no account to ask, the pass still runs so that states follow the time, but as an
    // unsuccessful check, which leaves the check stamps where they are. The old failure and
    // back-off are cleared.
    if (accountIDs.isEmpty()) {
        reconcileAndWithdraw({}, {}, now, false);
        setLastRefreshFailed(false);
        setRefreshBackoffUntil(std::nullopt);
        co_return true;
    }

    // From here on the coroutine works on its own copies and does not touch the store again until
    // self has been tested.
    const std::shared_ptr<FollowUpMetadataSource> source = m_metadataSource;
    QList<FollowUpMailMetadata> sent;
    QList<FollowUpMailMetadata> received;
    bool failed = false;
    if (sentNeeded) {
        try {
            QCoro::Task<QList<FollowUpMailMetadata>> asking = source->recentSentMetadata(accountIDs, kSentLimitPerAccount);
            QList<FollowUpMailMetadata> answered = co_await std::move(asking);
            sent = std::move(answered);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("follow-ups: sent-mail check failed: %1").arg(QString::fromUtf8(e.what())));
            failed = true;
        }
    }
    // Received mail is not asked for once the sent query has failed.
    if (!failed) {
        try {
            QCoro::Task<QList<FollowUpMailMetadata>> asking =
                source->recentReceivedMetadata(accountIDs, kReceivedLimitPerMailbox);
            QList<FollowUpMailMetadata> answered = co_await std::move(asking);
            received = std::move(answered);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("follow-ups: received-mail check failed: %1").arg(QString::fromUtf8(e.what())));
            failed = true;
        }
    }
    if (!self)
        co_return false;
    // The back-off counts from the time passed in: a check at 12:00 that fails blocks others until
    // 12:15. Sent mail fetched before the received query failed is still passed on.
    if (failed) {
        self->setLastRefreshFailed(true);
        self->setRefreshBackoffUntil(now.addSecs(kFailureBackoffSeconds));
        if (!self->m_writesBlockedByFactoryReset)
            self->reconcileAndWithdraw(sent, {}, now, false);
        co_return false;
    }
    if (self->m_writesBlockedByFactoryReset)
        co_return false;
    self->reconcileAndWithdraw(sent, received, now, true);
    self->setLastRefreshFailed(false);
    self->setRefreshBackoffUntil(std::nullopt);
    co_return true;
}

// Empties the list in memory and withdraws its reminders; the file is not touched here. The ids
// are collected before the list is cleared. The flag goes up before setItems(), so a slot on
// itemsChanged() cannot start a new save, and it stays up for the life of the object.
void FollowUpStore::prepareForFactoryReset()
{
    QStringList ids;
    for (const FollowUp& f : std::as_const(m_items))
        ids.append(idText(f.id));
    m_writesBlockedByFactoryReset = true;
    setItems({});
    m_lastMetadataRefreshAt.reset();
    setLastRefreshFailed(false);
    setRefreshBackoffUntil(std::nullopt);
    if (m_notificationSideEffectsEnabled && !ids.isEmpty())
        m_scheduler->remove(ids);
}

// ---- the shared store ---------------------------------------------------------------------

namespace {
FollowUpStore* sharedStore = nullptr;
}

bool FollowUpStore::hasShared()
{
    return sharedStore != nullptr;
}

// Only the first call's scheduler is used; later ones are ignored. A first call without one leaves
// reminders off for the whole process.
FollowUpStore& FollowUpStore::shared(std::shared_ptr<FollowUpNotificationScheduling> scheduler)
{
    if (!sharedStore) {
        const QDir folder(Paths::dataDirectory());
        const QString legacy =
            QDir(Paths::earlierDataDirectory(EarlierProduct::Brindlecove)).filePath(QStringLiteral("followups.json"));
        sharedStore = new FollowUpStore(folder.filePath(QStringLiteral("followups.json")),
                                        std::make_shared<MailBridgeFollowUpMetadataSource>(), 300, true,
                                        std::move(scheduler), legacy);
    }
    return *sharedStore;
}

} // namespace quorvane
