#include "platform/sharedsuite/SqliteSharedSuite.h"

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// How a value's type is kept beside it: SQLite's own column types cannot tell a Boolean
// from a number, nor a list from a string.
enum Kind : int { dataKind = 0, stringKind = 1, numberKind = 2, boolKind = 3, listKind = 4 };

enum Statement { selectValue = 0, upsertValue, deleteValue, selectKeys };

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == ::geteuid();
}

// The folder must be ours and owner-only; a looser one is tightened.
bool privateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || !ownedByUs(st))
            return false;
        return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
    }
    return Paths::ensurePrivateDirectory(folder);
}

// Creates the file owner-only, or checks and tightens an existing one, without following a
// link planted in its place.
bool privateFile(const QString& path, bool mustExist, struct stat* identity = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (mustExist ? 0 : O_CREAT), 0600);
    if (fd < 0)
        return mustExist && errno == ENOENT;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ownedByUs(st);
    if (ok && (st.st_mode & 0777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (identity)
        *identity = st;
    return ok;
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Resets and clears a statement whatever way the scope is left.
struct StatementUse {
    sqlite3_stmt* statement;
    ~StatementUse()
    {
        if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
};

void bindKey(sqlite3_stmt* statement, const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Whether the file opened as `identity` is empty (a new store) or starts as every SQLite
// database does.
bool hasDatabaseHeader(const QString& path, const struct stat& identity)
{
    if (identity.st_size == 0)
        return true;
    static const char magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // not readable now: SQLite's own open tells
    char header[16] = {};
    ssize_t got = 0;
    do
        got = ::pread(fd, header, sizeof header, 0);
    while (got < 0 && errno == EINTR);
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && st.st_dev == identity.st_dev && st.st_ino == identity.st_ino;
    ::close(fd);
    if (!same || got < 0)
        return true;
    return got == qsizetype(sizeof header) && std::memcmp(header, magic, sizeof header) == 0;
}

// A connection kept per thread, reused while its file is still the one it opened.
struct CachedSuite {
    std::chrono::milliseconds busyWait;
    std::unique_ptr<SqliteSharedSuite> suite;
};
thread_local std::map<QString, CachedSuite> threadSuites;

} // namespace

std::unique_ptr<SharedSuite> SqliteSharedSuite::openForThisThread(const QString& folder, const QString& suiteName)
{
    const QString path = filePath(folder, suiteName);
    const std::chrono::milliseconds busyWait = defaultBusyWait();
    CachedSuite& cached = threadSuites[path];
    if (!cached.suite || cached.busyWait != busyWait || !cached.suite->stillCurrent()) {
        cached.suite.reset(); // closed before the file is opened again
        cached.suite = std::make_unique<SqliteSharedSuite>(folder, suiteName, busyWait);
        cached.busyWait = busyWait;
    }
    return std::make_unique<BorrowedSharedSuite>(*cached.suite);
}

bool SqliteSharedSuite::stillCurrent() const
{
    if (!m_db || m_broken)
        return false;
    struct stat folder {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !ownedByUs(folder) || (folder.st_mode & 0777) != 0700)
        return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode) && ownedByUs(st) &&
           (st.st_mode & 0777) == 0600 && st.st_dev == m_device && st.st_ino == m_inode;
}

void SqliteSharedSuite::noteResult(int result)
{
    // Busy is the other process at work; anything else may be a damaged or replaced file,
    // which a fresh open tells apart.
    const int primary = result & 0xff;
    if (primary != SQLITE_OK && primary != SQLITE_ROW && primary != SQLITE_DONE && primary != SQLITE_BUSY &&
        primary != SQLITE_LOCKED)
        m_broken = true;
}

std::chrono::milliseconds SqliteSharedSuite::defaultBusyWait()
{
    using namespace std::chrono_literals;
    return onMainThread() ? 50ms : 1000ms;
}

QString SqliteSharedSuite::filePath(const QString& folder, const QString& suiteName)
{
    return QDir(folder).filePath(suiteName + QStringLiteral(".sqlite"));
}

SqliteSharedSuite::SqliteSharedSuite(const QString& folder, const QString& suiteName, std::chrono::milliseconds busyWait)
{
    const QString path = filePath(folder, suiteName);
    bool opened = open(folder, path, busyWait);
    if (!opened) {
        bool damaged = m_notADatabase;
        QString why = QStringLiteral("no SQLite header");
        if (m_db) {
            const int primary = sqlite3_errcode(m_db) & 0xff;
            if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
                damaged = true;
                why = QString::fromUtf8(sqlite3_errmsg(m_db));
            }
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        // A file SQLite cannot read as a database would keep the compose bridge down for
        // good: it is kept under a dated name, with its side files, and a fresh one made.
        if (damaged && setAsideDamaged(path, why))
            opened = open(folder, path, busyWait);
        if (!opened && m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
}

bool SqliteSharedSuite::setAsideDamaged(const QString& path, const QString& why) const
{
    // Only the file this connection found damaged: the other process may have set it aside
    // and made a fresh one meanwhile, which must be left alone.
    struct stat now {};
    if (::lstat(QFile::encodeName(path).constData(), &now) != 0 || now.st_dev != m_device || now.st_ino != m_inode)
        return true; // already replaced or gone: the next open takes the new one
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList kept;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(suffix);
        if (::lstat(QFile::encodeName(from).constData(), &now) != 0)
            continue;
        // Never over an earlier set-aside file: a counter follows the date when needed.
        bool moved = false;
        for (int n = 1; n < 100 && !moved; ++n) {
            const QString to = from + QStringLiteral(".damaged-") + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
            if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                            RENAME_NOREPLACE) == 0) {
                kept << QFileInfo(to).fileName();
                moved = true;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!moved) {
            logLine(QStringLiteral("shared store %1 is not a readable database (%2) and could not be set aside: %3")
                        .arg(path, why, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    logLine(QStringLiteral("shared store %1 is not a readable database (%2); kept as %3 and started afresh")
                .arg(path, why, kept.join(QStringLiteral(", "))));
    return true;
}

SqliteSharedSuite::~SqliteSharedSuite()
{
    for (sqlite3_stmt* statement : m_statements)
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool SqliteSharedSuite::open(const QString& folder, const QString& path, std::chrono::milliseconds busyWait)
{
    struct stat identity {};
    if (!privateFolder(folder) || !privateFile(path, false, &identity))
        return false;
    m_folder = folder;
    m_path = path;
    m_device = identity.st_dev;
    m_inode = identity.st_ino;
    // SQLite gives its side files the database's mode; ones left looser by anything else
    // are tightened too.
    for (const char* suffix : {"-wal", "-shm"})
        if (!privateFile(path + QLatin1String(suffix), true))
            return false;
    // Told apart before SQLite opens it: SQLite would drop the side files of a main file it
    // cannot read, and they are kept with it.
    m_notADatabase = !hasDatabaseHeader(path, identity);
    if (m_notADatabase)
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, int(busyWait.count()));
    // The log mode sticks to the file; setting it again only costs a read. Synchronous
    // NORMAL keeps commits cheap: a power loss may drop the last writes, never corrupt.
    if (!exec(m_db, "PRAGMA journal_mode=WAL") || !exec(m_db, "PRAGMA synchronous=NORMAL"))
        return false;
    return exec(m_db, "CREATE TABLE IF NOT EXISTS entries("
                      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB) WITHOUT ROWID");
}

sqlite3_stmt* SqliteSharedSuite::prepared(int which, const char* sql)
{
    if (!m_db)
        return nullptr;
    if (!m_statements[which]) {
        const int prepared = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statements[which], nullptr);
        noteResult(prepared);
        if (prepared != SQLITE_OK)
            return nullptr;
    }
    return m_statements[which];
}

std::optional<SharedValue> SqliteSharedSuite::value(const QString& key)
{
    StatementUse use{prepared(selectValue, "SELECT kind, value FROM entries WHERE key = ?1")};
    if (!use.statement)
        return std::nullopt;
    bindKey(use.statement, key);
    const int step = sqlite3_step(use.statement);
    noteResult(step);
    if (step != SQLITE_ROW)
        return std::nullopt;
    const int kind = sqlite3_column_int(use.statement, 0);
    const int type = sqlite3_column_type(use.statement, 1);
    switch (kind) {
    case dataKind: {
        if (type != SQLITE_BLOB && type != SQLITE_NULL)
            return std::nullopt;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(use.statement, 1));
        return SharedValue(QByteArray(bytes, sqlite3_column_bytes(use.statement, 1)));
    }
    case stringKind:
        if (type != SQLITE_TEXT)
            return std::nullopt;
        return SharedValue(columnText(use.statement, 1));
    case numberKind:
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
            return std::nullopt;
        return SharedValue(sqlite3_column_double(use.statement, 1));
    case boolKind:
        if (type != SQLITE_INTEGER)
            return std::nullopt;
        return SharedValue(sqlite3_column_int64(use.statement, 1) != 0);
    case listKind: {
        if (type != SQLITE_TEXT)
            return std::nullopt;
        const nlohmann::json list = nlohmann::json::parse(columnText(use.statement, 1).toStdString(), nullptr, false);
        if (!list.is_array())
            return std::nullopt;
        QStringList strings;
        for (const auto& item : list) {
            if (!item.is_string())
                return std::nullopt;
            strings.append(QString::fromStdString(item.get<std::string>()));
        }
        return SharedValue(strings);
    }
    default:
        return std::nullopt;
    }
}

bool SqliteSharedSuite::setValue(const QString& key, const SharedValue& value)
{
    StatementUse use{prepared(upsertValue, "INSERT INTO entries(key, kind, value) VALUES (?1, ?2, ?3) "
                                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value")};
    if (!use.statement)
        return false;
    bindKey(use.statement, key);
    QByteArray text;
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, QByteArray>) {
                sqlite3_bind_int(use.statement, 2, dataKind);
                sqlite3_bind_blob(use.statement, 3, held.constData(), int(held.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, QString>) {
                text = held.toUtf8();
                sqlite3_bind_int(use.statement, 2, stringKind);
                sqlite3_bind_text(use.statement, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_int(use.statement, 2, numberKind);
                sqlite3_bind_double(use.statement, 3, held);
            } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(use.statement, 2, boolKind);
                sqlite3_bind_int(use.statement, 3, held ? 1 : 0);
            } else {
                nlohmann::json list = nlohmann::json::array();
                for (const QString& item : held)
                    list.push_back(item.toStdString());
                text = QByteArray::fromStdString(list.dump());
                sqlite3_bind_int(use.statement, 2, listKind);
                sqlite3_bind_text(use.statement, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        },
        value);
    const int step = sqlite3_step(use.statement);
    noteResult(step);
    return step == SQLITE_DONE;
}

bool SqliteSharedSuite::remove(const QString& key)
{
    StatementUse use{prepared(deleteValue, "DELETE FROM entries WHERE key = ?1")};
    if (!use.statement)
        return false;
    bindKey(use.statement, key);
    const int step = sqlite3_step(use.statement);
    noteResult(step);
    return step == SQLITE_DONE;
}

QStringList SqliteSharedSuite::keys()
{
    QStringList all;
    StatementUse use{prepared(selectKeys, "SELECT key FROM entries")};
    if (!use.statement)
        return all;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.statement)) == SQLITE_ROW)
        all.append(columnText(use.statement, 0));
    noteResult(step);
    // A snapshot cut short by a busy store is no snapshot: the next pass sees it whole.
    if (step != SQLITE_DONE)
        all.clear();
    return all;
}

bool SqliteSharedSuite::synchronize()
{
    // Every write is committed when it returns; a passive checkpoint only moves the log
    // into the main file and never waits for the other process.
    return m_db && sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

} // namespace quorvane
