/*
 * Keeps the template list in memory and mirrors it to one file, with the disk work normally done
 * off the main thread. Start-up fills in the environment, may adopt an older copy, then loads the
 * file or falls back to default templates. An edit changes a copy of the list and puts it back
 * through setTemplates(), which updates the rows and signals; the whole list is then encoded and
 * handed to the Writer. The store, its queue's jobs and the shutdown step share that Writer, so
 * whichever comes first writes the newest bytes, one write at a time. Outcomes come back to
 * applyOutcomes() as a queued call.
 */
#include "workspace/TemplateStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/SerialQueue.h"
#include "foundation/Shutdown.h"
#include "foundation/StoreNotices.h"
#include "foundation/StoreSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace quorvane {

namespace {

// A fresh name is tried again only when another file took the one drawn.
constexpr int backupAttempts = 4;

QString writeRefusedText()
{
    return quorvane::tr("error.file_write_unknown");
}

// The parent is also the connection's context, so the step cannot run once the parent is gone.
// Deleting the returned timer cancels the step.
QObject* timerScheduler(std::chrono::milliseconds delay, QObject* parent, std::function<void()> step)
{
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(delay);
    QObject::connect(timer, &QTimer::timeout, parent, std::move(step));
    timer->start();
    return timer;
}

} // namespace

// TemplateListModel

TemplateListModel::TemplateListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int TemplateListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TemplateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const EmailTemplate& entry = m_items.at(index.row());
    switch (role) {
    case TemplateIdRole:
        return entry.id.toString(QUuid::WithoutBraces).toUpper();
    case NameRole:
        return entry.name;
    case BodyRole:
        return entry.body;
    case NotesRole:
        return entry.notes;
    case ShortcutSlotRole:
        // 0 is free to mean "none" because real slots start at 1.
        return entry.shortcutSlot.value_or(0);
    case ShortcutLabelRole:
        return entry.shortcutSlot ? templateShortcutLabel(*entry.shortcutSlot) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TemplateListModel::roleNames() const
{
    return {
        {TemplateIdRole, "templateId"},     {NameRole, "name"},
        {BodyRole, "body"},                 {NotesRole, "notes"},
        {ShortcutSlotRole, "shortcutSlot"}, {ShortcutLabelRole, "shortcutLabel"},
    };
}

void TemplateListModel::sync(const QList<EmailTemplate>& templates)
{
    // The same ids in the same order mean that rows changed only in content. Two empty lists match
    // too, and the loop below then does nothing.
    const bool sameRows = templates.size() == m_items.size()
        && std::equal(templates.begin(), templates.end(), m_items.begin(),
                      [](const EmailTemplate& a, const EmailTemplate& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_items = templates;
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < templates.size(); ++row) {
        if (templates.at(row) == m_items.at(row))
            continue;
        // Stored before the signal, because views call data() again while handling it. Renaming
        // the second of three templates announces row 1 alone.
        m_items[row] = templates.at(row);
        Q_EMIT dataChanged(index(int(row)), index(int(row)));
    }
}

// The file's side of the store, shared with its queue and the shutdown. Only the newest bytes
// waiting matter: they carry every change made before them.
struct TemplateStore::Writer {
    // The outcome of one write; the error stays empty when it succeeded.
    struct Result {
        bool written = false;
        QString error;
    };

    // The path and the write function are set in the store's constructor before a job or the
    // shutdown step can run, and not changed afterwards, so they are read without the lock.
    QString path;
    AtomicWriter write;

    // Guards the fields below it; `idle` is signalled when a write ends.
    std::mutex lock;
    std::condition_variable idle;
    std::optional<QByteArray> waiting;
    bool writing = false;
    // Set by block() and not cleared again: bytes offered later stay unwritten.
    bool blocked = false;
    std::vector<Result> results;
    TemplateStore* owner = nullptr; // told of results on its thread; null once it is going

    // True when no job is queued for the waiting bytes yet.
    bool offer(QByteArray bytes)
    {
        std::lock_guard guard(lock);
        // A queued job takes whatever waits when it runs. Three saves before it starts therefore
        // need one job and write the third's bytes; a save during a write finds nothing waiting
        // and asks for a new job.
        const bool jobNeeded = !waiting.has_value();
        waiting = std::move(bytes);
        return jobNeeded;
    }

    bool hasWaiting()
    {
        std::lock_guard guard(lock);
        return waiting.has_value() || writing;
    }

    // Writes the waiting bytes on the calling thread, after a write running on another thread has
    // ended. When the deadline passes first, it returns and leaves the bytes waiting.
    void writeWaiting(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        std::unique_lock guard(lock);
        const auto notWriting = [&] { return !writing; };
        // A deadline without end reports -1 as its remaining time, which the clamp below would
        // turn into no wait at all, so it has its own branch.
        if (deadline.isForever())
            idle.wait(guard, notWriting);
        else if (!idle.wait_for(guard, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)),
                                notWriting))
            return;
        // Another caller may have written the bytes already, so a queued job can find nothing left
        // to do.
        if (!waiting || blocked)
            return;
        const QByteArray bytes = std::move(*waiting);
        waiting.reset();
        writing = true;
        // The write runs without the lock, so the main thread can offer newer bytes meanwhile;
        // `writing` keeps a second write from starting.
        guard.unlock();

        Result result;
        try {
            if (write)
                write(bytes, path);
            else
                writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
            result.written = true;
        } catch (const std::exception& e) {
            // An exception ends here as a result. The failed bytes are not put back; the next save
            // carries the whole list again.
            result.error = QString::fromStdString(e.what());
        } catch (...) {
            result.error = writeRefusedText();
        }

        guard.lock();
        writing = false;
        // Added under the same lock that clears `writing`, so a caller that waited for the write
        // to end finds its result.
        results.push_back(std::move(result));
        // The owner is read and the call posted under the lock. The destructor clears the owner
        // under it too, so the store cannot go away between the two.
        if (TemplateStore* store = owner)
            QMetaObject::invokeMethod(store, [store] { store->applyOutcomes(); }, Qt::QueuedConnection);
        guard.unlock();
        idle.notify_all();
    }

    // Drops what waits; a write under way ends first.
    void block()
    {
        std::unique_lock guard(lock);
        // Set before the wait, which releases the lock: a job that gets in then sees the flag and
        // writes nothing.
        blocked = true;
        waiting.reset();
        idle.wait(guard, [&] { return !writing; });
        results.clear();
    }

    std::vector<Result> takeResults()
    {
        std::lock_guard guard(lock);
        return std::exchange(results, {});
    }
};

TemplateStore::TemplateStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_writer(std::make_shared<Writer>())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("templates")))
{
    if (m_env.dataFolder.isEmpty())
        m_env.dataFolder = Paths::dataDirectory();
    if (!m_env.fileSystem)
        m_env.fileSystem = &FileSystem::real();
    // Comes after the file system is settled, because the default mover captures that pointer.
    if (!m_env.mover)
        m_env.mover = [fs = m_env.fileSystem](const QString& from, const QString& to) { return fs->move(from, to); };
    if (!m_env.scheduler)
        m_env.scheduler = timerScheduler;
    FileSystem& fs = *m_env.fileSystem;

    // 1-3: the file's place; a folder that cannot be made shows in the read and the save.
    m_path = QDir(m_env.dataFolder).filePath(fileName);
    fs.createDirectories(m_env.dataFolder);
    removeStaleTemporaries(m_path);
    m_writer->path = m_path;
    m_writer->write = m_env.atomicWrite;
    m_writer->owner = this;
    // Serial queues stop before the shutdown's steps run, dropping a write that had not
    // started: the bytes still wait here.
    atShutdown(QStringLiteral("templates"), [writer = std::weak_ptr<Writer>(m_writer)](QDeadlineTimer deadline) {
        // The weak pointer makes the step do nothing when the store, and with it the writer, is
        // already gone.
        if (const std::shared_ptr<Writer> w = writer.lock())
            w->writeWaiting(deadline);
    });

    // 4: the earlier product's copy, when it is valid and newer.
    const QString earlierFolder = QFileInfo(m_env.dataFolder).dir().filePath(
        Paths::earlierProductName(EarlierProduct::Brindlecove));
    adoptLegacyStoreIfNewer(QDir(earlierFolder).filePath(fileName), m_path, &TemplateStore::isValidTemplateData, fs);

    // 5-6.
    const bool existed = fs.exists(m_path);
    if (load())
        return;

    // 7-10: the defaults in place of what could not be read.
    const bool moved = preserveUnreadableStore();
    // A first start without a file also gets the defaults, but no warning.
    m_hasLoadRecoveryWarning = existed;
    // Must be set before save(), which checks it. When the move failed, the defaults live in
    // memory alone and the save error says so.
    m_writesBlockedByUnreadableStore = !moved;
    setTemplates(defaults());
    if (moved)
        save();
    else
        setSaveError(writeRefusedText());
}

TemplateStore::TemplateStore(QObject* parent)
    : TemplateStore(Environment(), parent)
{
}

// The owner is cleared first, so no outcome is posted to a store being destroyed. An edit still in
// its delay is then offered and written on this thread, without relying on the queue to reach it.
TemplateStore::~TemplateStore()
{
    {
        std::lock_guard guard(m_writer->lock);
        m_writer->owner = nullptr;
    }
    if (m_pendingSave && !writesBlocked())
        m_writer->offer(encodeTemplates(m_templates));
    m_writer->writeWaiting();
    m_queue.reset();
}

TemplateStore& TemplateStore::shared()
{
    static TemplateStore* instance = [] {
        // Since this store is not deleted, its destructor writes nothing at exit; the shutdown
        // step registered by the constructor does that.
        auto* created = new TemplateStore();
        moveToMainThread(*created);
        return created;
    }();
    return *instance;
}

bool TemplateStore::isValidTemplateData(const QByteArray& bytes)
{
    return decodeTemplates(bytes).has_value();
}

// Returns a copy, so the result stays valid when the list is replaced afterwards.
std::optional<EmailTemplate> TemplateStore::find(const QUuid& id) const
{
    const auto found = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                    [&](const EmailTemplate& entry) { return entry.id == id; });
    if (found == m_templates.cend())
        return std::nullopt;
    return *found;
}

void TemplateStore::setHasLoadRecoveryWarning(bool warning)
{
    if (warning || !m_hasLoadRecoveryWarning)
        return;
    m_hasLoadRecoveryWarning = false;
    Q_EMIT hasLoadRecoveryWarningChanged();
}

bool TemplateStore::hasPendingSave() const
{
    // An unsaved change is in one of three places: behind the delay, waiting in the writer, or
    // being written.
    return m_pendingSave || m_writer->hasWaiting();
}

// A missing, refused or undecodable file gives false and leaves the list untouched, so the
// constructor can go on to the defaults.
bool TemplateStore::load()
{
    // The user may keep the templates as a link into their dotfiles: followed, checked at the
    // target, and read only when it is a regular file of a sane size (never a FIFO's wait).
    const FileRead read = m_env.fileSystem->readBounded(m_path, userStoreLimits(StoreCaps::smallStore));
    if (!read.ok())
        return false;
    const std::optional<QList<EmailTemplate>> decoded = decodeTemplates(read.bytes);
    if (!decoded)
        return false;
    QList<EmailTemplate> normalized = normalizedTemplateSlots(*decoded);
    // A list whose slots had to be corrected is written back, so the file matches memory. The
    // writer's path must be set by then.
    const bool repaired = normalized != *decoded;
    setTemplates(std::move(normalized));
    if (repaired)
        save();
    return true;
}

bool TemplateStore::preserveUnreadableStore()
{
    FileSystem& fs = *m_env.fileSystem;
    struct stat st {};
    // Whatever is there (a folder or a dangling link too) is moved aside, never deleted.
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0)
        return true;
    for (int attempt = 0; attempt < backupAttempts; ++attempt) {
        const QString backup = unreadableBackupPath(m_path);
        // An earlier preserved file is never replaced.
        if (fs.exists(backup))
            continue;
        bool moved = false;
        try {
            // A mover that throws counts as a failed move. The loop retries name clashes, not
            // failed moves.
            moved = m_env.mover(m_path, backup);
        } catch (...) {
        }
        StoreNotices::record({m_path, moved ? std::optional<QString>(backup) : std::nullopt});
        return moved;
    }
    StoreNotices::record({m_path, std::nullopt});
    return false;
}

QList<EmailTemplate> TemplateStore::defaults()
{
    // The texts as they read now: a later change of language leaves saved templates alone.
    const auto made = [](const char* name, const char* body, const char* notes) {
        return EmailTemplate{QUuid::createUuid(), quorvane::tr(name), quorvane::tr(body), quorvane::tr(notes),
                             std::nullopt};
    };
    return {
        made("templates.default_decline_name", "templates.default_decline_body", "templates.default_decline_notes"),
        made("templates.default_call_name", "templates.default_call_body", "templates.default_call_notes"),
        made("templates.default_ack_name", "templates.default_ack_body", "templates.default_ack_notes"),
    };
}

void TemplateStore::add(EmailTemplate entry)
{
    if (m_writesBlockedByFactoryReset || find(entry.id))
        return;
    // A slot has one owner: one that another template holds (an undone deletion whose slot
    // went elsewhere meanwhile) stays with that one, as the next load would decide.
    if (entry.shortcutSlot) {
        const int slot = *entry.shortcutSlot;
        const bool taken = std::any_of(m_templates.begin(), m_templates.end(),
                                       [&](const EmailTemplate& other) { return other.shortcutSlot == slot; });
        // A slot out of range or on a blank body is dropped as well; the template itself is still
        // added.
        if (taken || !isTemplateSlot(slot) || isBlankTemplateText(entry.body))
            entry.shortcutSlot.reset();
    }
    QList<EmailTemplate> next = m_templates;
    next.append(std::move(entry));
    setTemplates(std::move(next));
    save();
}

void TemplateStore::update(EmailTemplate entry)
{
    if (m_writesBlockedByFactoryReset)
        return;
    const auto found = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                    [&](const EmailTemplate& stored) { return stored.id == entry.id; });
    if (found == m_templates.cend())
        return;
    const qsizetype index = found - m_templates.cbegin();
    entry.shortcutSlot = isBlankTemplateText(entry.body) ? std::nullopt : found->shortcutSlot;
    // Compared after the slot was put back, so an entry that differs in its slot alone changes and
    // writes nothing.
    if (entry == *found)
        return;
    QList<EmailTemplate> next = m_templates;
    next[index] = std::move(entry);
    setTemplates(std::move(next));
    scheduleSave();
}

void TemplateStore::remove(const QUuid& id)
{
    if (m_writesBlockedByFactoryReset)
        return;
    QList<EmailTemplate> next = m_templates;
    next.removeIf([&](const EmailTemplate& entry) { return entry.id == id; });
    if (next.size() != m_templates.size())
        setTemplates(std::move(next));
    save();
}

void TemplateStore::assignShortcut(std::optional<int> slot, const QUuid& id)
{
    if (m_writesBlockedByFactoryReset)
        return;
    const std::optional<EmailTemplate> target = find(id);
    if (!target)
        return;
    if (slot && !isTemplateSlot(*slot))
        slot.reset();
    // Checked after an invalid slot has become none, so clearing the slot of a blank template
    // still works.
    if (slot && isBlankTemplateText(target->body))
        return;
    QList<EmailTemplate> next = m_templates;
    // If A holds slot 3 and B holds 5, giving 3 to B leaves A with none and frees 5.
    for (EmailTemplate& entry : next) {
        if (entry.id == id)
            entry.shortcutSlot = slot;
        else if (slot && entry.shortcutSlot == slot)
            entry.shortcutSlot.reset();
    }
    if (next != m_templates)
        setTemplates(std::move(next));
    save();
}

// The order matters: the delayed save is cancelled, then later changes are refused, then block()
// waits out a running write, so none can bring the file back after the reset removes it. Emptying
// the list does not save.
void TemplateStore::prepareForFactoryReset()
{
    cancelPendingSave();
    m_writesBlockedByFactoryReset = true;
    m_writer->block();
    setTemplates({});
}

void TemplateStore::flushPendingSave()
{
    if (m_pendingSave)
        save();
    waitForWrites();
}

void TemplateStore::waitForWrites()
{
    m_writer->writeWaiting();
    // Applied directly, because the queued call needs the event loop to turn. When that call
    // arrives later it finds no results.
    applyOutcomes();
}

void TemplateStore::save()
{
    // The bytes below hold the whole list, pending text edits included, so a delayed save would
    // only repeat them.
    cancelPendingSave();
    if (writesBlocked()) {
        setSaveError(writeRefusedText());
        return;
    }
    if (m_writer->offer(encodeTemplates(m_templates))) {
        // Once the process is quitting its queues take no jobs: the bytes are written here.
        if (m_queue->isStopped())
            m_writer->writeWaiting();
        else
            (void)m_queue->async([writer = m_writer] { writer->writeWaiting(); });
    }
}

void TemplateStore::scheduleSave()
{
    // Each edit starts the delay afresh: edits at 0, 200 and 300 ms lead to one save at 650 ms.
    cancelPendingSave();
    const QPointer<TemplateStore> self(this);
    m_pendingSave = m_env.scheduler(saveDelay, this, [self] {
        if (self)
            self->firePendingSave();
    });
}

void TemplateStore::cancelPendingSave()
{
    delete m_pendingSave.data();
    m_pendingSave.clear();
}

void TemplateStore::firePendingSave()
{
    // The handle is the one firing: it goes after its signal has returned.
    if (QObject* handle = m_pendingSave.data())
        handle->deleteLater();
    // Cleared before save(), whose cancelPendingSave() would otherwise delete the timer while its
    // signal is still running.
    m_pendingSave.clear();
    save();
}

void TemplateStore::applyOutcomes()
{
    // Results come oldest first, so the last one decides: a failure followed by a success leaves
    // no error.
    for (Writer::Result& result : m_writer->takeResults()) {
        if (m_writesBlockedByFactoryReset)
            continue;
        setSaveError(result.written ? std::nullopt : std::optional<QString>(result.error));
    }
}

// Every change to the list passes through here. The rows are synced before the signal, so
// listeners find rows and list in agreement.
void TemplateStore::setTemplates(QList<EmailTemplate> templates)
{
    m_templates = std::move(templates);
    m_rows.sync(m_templates);
    Q_EMIT templatesChanged();
}

void TemplateStore::setSaveError(std::optional<QString> error)
{
    if (m_saveError == error)
        return;
    m_saveError = std::move(error);
    Q_EMIT saveErrorChanged();
}

} // namespace quorvane
