#pragma once

#include "platform/sharedsuite/SharedSuite.h"

#include <chrono>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane {

// The shared store on Linux: one SQLite file, "<suite name>.sqlite", in an owner-only
// folder. Both processes open it at once; SQLite's own locking is the only lock between
// them (write-ahead log, so a reader never waits for a writer). Every key and value
// travels as a bound parameter, since keys carry identifiers the other process chose.
//
// The folder is made 0700 and the file 0600 at every open (tightened when looser); a
// folder or file owned by another user, a file that is not a regular file, or a folder
// path taken by something else makes the suite unavailable. A file SQLite cannot read as a
// database is set aside with its side files under dated names and a fresh one is made; the
// other process's connection notices the new file and reopens.
class SqliteSharedSuite final : public SharedSuite {
public:
    // How long a statement waits for the other process's write before giving up. On the
    // main thread at most 50 ms: a pass that meets a busy store leaves its work to the next.
    static std::chrono::milliseconds defaultBusyWait();

    SqliteSharedSuite(const QString& folder, const QString& suiteName,
                      std::chrono::milliseconds busyWait = defaultBusyWait());
    ~SqliteSharedSuite() override;
    SqliteSharedSuite(const SqliteSharedSuite&) = delete;
    SqliteSharedSuite& operator=(const SqliteSharedSuite&) = delete;

    static QString filePath(const QString& folder, const QString& suiteName);

    // The calling thread's connection to the suite, opened on first use and again whenever
    // the file is no longer the one it opened (removed, replaced, loosened) or a statement
    // met anything but a busy store. The handle stays on the calling thread.
    static std::unique_ptr<SharedSuite> openForThisThread(const QString& folder, const QString& suiteName);

    // Whether the file at the path is still the owner-only file this connection opened, in
    // an owner-only folder.
    bool stillCurrent() const;

    bool isAvailable() const override { return m_db != nullptr; }
    std::optional<SharedValue> value(const QString& key) override;
    bool setValue(const QString& key, const SharedValue& value) override;
    bool remove(const QString& key) override;
    QStringList keys() override;
    bool synchronize() override;

private:
    bool open(const QString& folder, const QString& path, std::chrono::milliseconds busyWait);
    // Renames the damaged file this connection opened, and its -wal and -shm, to
    // "<name>.damaged-<UTC date>" beside them (never deleted, never over another file).
    bool setAsideDamaged(const QString& path, const QString& why) const;
    sqlite3_stmt* prepared(int which, const char* sql);
    void noteResult(int result);

    sqlite3* m_db = nullptr;
    QString m_folder;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_broken = false;
    // The last open met a file that is not an SQLite database.
    bool m_notADatabase = false;
    sqlite3_stmt* m_statements[4] = {};
};

} // namespace quorvane
