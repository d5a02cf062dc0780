#include "settingsui/recovery/FactoryReset.h"

#include "composebridge/ComposeActions.h"
#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/WriterQueue.h"
#include "platform/DefaultsStore.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "foundation/PoolTask.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/Telemetry.h"
#include "records/TimeSavedLedger.h"
#include "style/StyleIndexer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

class SystemStores final : public FactoryResetStores {
public:
    SystemStores(std::function<void()> templates, std::function<void()> followUps)
        : m_templates(std::move(templates))
        , m_followUps(std::move(followUps))
    {
    }

    void wipeLocalIndex() override { StyleIndexer::shared().wipeLocalIndex(); }
    void prepareTemplates() override
    {
        if (m_templates)
            m_templates();
    }
    void prepareActivityHistory() override { ActivityHistoryStore::shared().prepareForFactoryReset(); }
    void prepareFollowUps() override
    {
        if (m_followUps)
            m_followUps();
    }
    void clearCosts() override { CostTracker::shared().clear(); }
    void clearRequestLog() override
    {
        RequestLog& log = RequestLog::shared();
        log.setEntries({});
        log.save();
    }
    void stopTelemetry() override { Telemetry::shared().stopAndClear(); }
    void resetTimeSaved() override { TimeSavedLedger::shared().reset(); }

private:
    std::function<void()> m_templates;
    std::function<void()> m_followUps;
};

// A store's write under way is given this long to end before the wipe.
constexpr std::chrono::seconds writerStopBound{10};

std::mutex& storesLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<FactoryResetStores>& installedStores()
{
    static auto* stores = new std::shared_ptr<FactoryResetStores>;
    return *stores;
}

bool preserved(const char* name)
{
    return FactoryReset::preservedFileNames.contains(QString::fromUtf8(name));
}

bool isDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One folder's entries, read through its own descriptor (never by path, so a folder swapped
// for a link meanwhile is never entered).
template <typename Visit>
bool forEachEntry(int folderFd, Visit visit)
{
    const int listing = ::dup(folderFd);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    // The duplicate shares the folder's read position with the descriptor it came from,
    // which an earlier pass left at the end.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isDotEntry(entry->d_name))
            visit(entry->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

// A subfolder, opened only when it is a real folder (not a link to one).
int openSubfolder(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

class FolderWalker {
public:
    FolderWalker(const std::function<void(const FactoryResetProgress&)>& progress, const FactoryReset::Unlinker& unlink)
        : m_progress(progress)
        , m_unlink(unlink)
        , m_lastReport(std::chrono::steady_clock::now())
    {
    }

    // Every item below the folder, hidden ones included; folders and files alike, links
    // counted and not entered. Unreadable folders are skipped.
    void count(int folderFd)
    {
        forEachEntry(folderFd, [&](const char* name) {
            if (!preserved(name)) {
                ++m_state.counted;
                tick();
            }
            const int sub = openSubfolder(folderFd, name);
            if (sub >= 0) {
                count(sub);
                ::close(sub);
            }
        });
    }

    // Removes the item and, for a real folder, everything in it. Keeps the first error.
    void remove(int parentFd, const char* name, const QString& path)
    {
        struct stat info {};
        if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(path, "stat");
            return;
        }
        const bool folder = S_ISDIR(info.st_mode);
        if (folder) {
            const int sub = openSubfolder(parentFd, name);
            if (sub < 0) {
                fail(path, "open");
            } else {
                if (!forEachEntry(sub, [&](const char* child) {
                        remove(sub, child, path + u'/' + QString::fromUtf8(child));
                    }))
                    fail(path, "list");
                ::close(sub);
            }
        }
        const int flags = folder ? AT_REMOVEDIR : 0;
        if ((m_unlink ? m_unlink(parentFd, name, flags) : ::unlinkat(parentFd, name, flags)) != 0) {
            fail(path, "remove");
            return;
        }
        if (!preserved(name)) {
            ++m_state.removed;
            tick();
        }
    }

    void startDeleting()
    {
        m_state.counting = false;
        report();
    }
    void report()
    {
        m_lastReport = std::chrono::steady_clock::now();
        if (m_progress)
            m_progress(m_state);
    }
    void fail(const QString& path, const char* what)
    {
        const int code = errno ? errno : EIO;
        if (!m_error)
            m_error = std::make_exception_ptr(FileError(path, code, QString::fromLatin1(what)));
    }

    const FactoryResetProgress& state() const { return m_state; }
    std::exception_ptr& error() { return m_error; }

private:
    void tick()
    {
        // A clock read per item is cheap next to the system call that found the item.
        if (m_progress && std::chrono::steady_clock::now() - m_lastReport >= FactoryReset::progressInterval)
            report();
    }

    const std::function<void(const FactoryResetProgress&)>& m_progress;
    const FactoryReset::Unlinker& m_unlink;
    std::chrono::steady_clock::time_point m_lastReport;
    FactoryResetProgress m_state;
    std::exception_ptr m_error;
};

// Whether the suite still holds a key. A suite whose file is gone holds none, and is not
// opened (opening would create it again).
bool suiteHoldsKeys(const FactoryReset::Environment& env)
{
    if (!env.openSuite || (!env.suiteFile.isEmpty() && !QFileInfo::exists(env.suiteFile)))
        return false;
    const std::unique_ptr<SharedSuite> suite = env.openSuite();
    return suite && suite->isAvailable() && !suite->keys().isEmpty();
}

} // namespace

std::shared_ptr<FactoryResetStores> FactoryResetStores::system(std::function<void()> prepareTemplates,
                                                               std::function<void()> prepareFollowUps)
{
    return std::make_shared<SystemStores>(std::move(prepareTemplates), std::move(prepareFollowUps));
}

std::shared_ptr<FactoryResetStores> FactoryResetStores::installed()
{
    std::lock_guard lock(storesLock());
    return installedStores();
}

void FactoryResetStores::install(std::shared_ptr<FactoryResetStores> stores)
{
    std::lock_guard lock(storesLock());
    installedStores() = std::move(stores);
}

FactoryResetError::FactoryResetError()
    : std::runtime_error(quorvane::tr("error.file_write_unknown").toStdString())
{
}

FactoryReset::Environment FactoryReset::Environment::system()
{
    Environment env;
    env.dataDirectory = Paths::dataDirectory();
    env.defaults = &DefaultsStore::shared();
    const QString folder = Paths::groupDirectory();
    const QString name = QString::fromLatin1(ComposeBridge::suiteName);
    env.openSuite = [folder, name]() -> std::unique_ptr<SharedSuite> {
        return std::make_unique<SqliteSharedSuite>(folder, name);
    };
    env.suiteFile = SqliteSharedSuite::filePath(folder, name);
    env.stores = FactoryResetStores::installed();
    return env;
}

FactoryReset::FolderOutcome FactoryReset::wipeFolder(const QString& folder,
                                                     const std::function<void(const FactoryResetProgress&)>& progress,
                                                     const Unlinker& unlink)
{
    FolderOutcome outcome;
    const QByteArray path = QFile::encodeName(folder);
    const int folderFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        // A missing folder: nothing to count, delete or verify.
        if (errno != ENOENT)
            outcome.error = std::make_exception_ptr(FileError(folder, errno, QStringLiteral("open")));
        return outcome;
    }
    FolderWalker walker(progress, unlink);
    walker.count(folderFd);
    walker.startDeleting();

    // The top-level names first, then the removals, so that the listing is not read while
    // it changes.
    std::vector<std::string> names;
    if (!forEachEntry(folderFd, [&](const char* name) {
            if (!preserved(name))
                names.emplace_back(name);
        })) {
        walker.fail(folder, "list");
    } else {
        for (const std::string& name : names)
            walker.remove(folderFd, name.c_str(), folder + u'/' + QString::fromStdString(name));
        // Verified by listing again: anything but the preserved names means the wipe failed.
        bool leftovers = false;
        const bool listed = forEachEntry(folderFd, [&](const char* name) { leftovers = leftovers || !preserved(name); });
        if (listed && leftovers && !walker.error())
            walker.error() = std::make_exception_ptr(FactoryResetError());
    }
    ::close(folderFd);
    walker.report();
    outcome.count = walker.state().counted;
    outcome.removed = walker.state().removed;
    outcome.error = walker.error();
    return outcome;
}

QCoro::Task<qint64> FactoryReset::run(Environment env, ProgressHandler progress)
{
    const std::shared_ptr<FactoryResetStores> stores = env.stores;
    if (!stores)
        throw FactoryResetError();

    // 1. The learned style, on a worker (it deletes the whole sample store). Its error ends
    // the reset before anything else is touched.
    // (Named tasks: GCC 12 may destroy a temporary awaited in place twice.)
    QCoro::Task<> wiping = runInPool([stores] { stores->wipeLocalIndex(); });
    co_await std::move(wiping);

    // 2. The stores the views observe: write-blocked and empty until the relaunch.
    stores->prepareTemplates();
    stores->prepareActivityHistory();
    stores->prepareFollowUps();

    // 3. Usage, the request log, telemetry and the time saved. Usage and the time saved wait
    // for their durable writes, so they wait on a worker.
    QCoro::Task<> clearingCosts = runInPool([stores] { stores->clearCosts(); });
    co_await std::move(clearingCosts);
    stores->clearRequestLog();
    stores->stopTelemetry();
    QCoro::Task<> resettingTimeSaved = runInPool([stores] { stores->resetTimeSaved(); });
    co_await std::move(resettingTimeSaved);

    // 4.–9. On a worker, reporting its progress to the main thread: the defaults store
    // stops (a settings write under way is finished first; none lands after it) and drops
    // every key in one step, every other store writer is flushed and stopped likewise, the shared suite loses its keys and its file (with SQLite's side
    // files), then the data folder is counted, emptied and checked, with the suite and the
    // defaults. None of these file steps may stall the window.
    auto relay = [progress](const FactoryResetProgress& state) {
        if (progress)
            postToMain([progress, state] { progress(state); });
    };
    const Environment checked = env;
    QCoro::Task<FolderOutcome> emptying = runInPool([checked, relay] {
        if (checked.defaults)
            checked.defaults->clearAndStop();
        // Every other store's writer (the request log, telemetry, settings of other areas)
        // writes what it was handed and then refuses everything until the relaunch, so that
        // no file lands in the folder once the wipe has begun.
        const bool writersStopped = WriterQueue::stopAll(QDeadlineTimer(writerStopBound));
        if (checked.openSuite) {
            if (std::unique_ptr<SharedSuite> suite = checked.openSuite(); suite && suite->isAvailable()) {
                for (const QString& key : suite->keys())
                    suite->remove(key);
                suite->synchronize();
            }
            if (!checked.suiteFile.isEmpty()) {
                for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                    QFile::remove(checked.suiteFile + suffix);
            }
        }
        FolderOutcome result = wipeFolder(checked.dataDirectory, relay, checked.unlink);
        const bool keysLeft = suiteHoldsKeys(checked) || (checked.defaults && !checked.defaults->keys().isEmpty());
        // A writer still busy past its bound may yet write into the emptied folder.
        if ((keysLeft || !writersStopped) && !result.error)
            result.error = std::make_exception_ptr(FactoryResetError());
        return result;
    });
    const FolderOutcome outcome = co_await std::move(emptying);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.count;
}

} // namespace quorvane
