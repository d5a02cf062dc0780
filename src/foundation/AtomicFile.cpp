/*
 * Writes whole files by temporary file and rename, and sweeps up temporaries left by interrupted
 * writes. The writer and the sweeper build names from the same prefix, which is how leftovers are
 * recognised. A failed write travels as a FileError, which the non-throwing variant turns into
 * false and a message. A process-wide observer slot, read without a lock, is called between the
 * steps, whose order matters: flush the contents, rename, then flush the folder if asked.
 */
#include "foundation/AtomicFile.h"
#include "foundation/AtomicWriteSteps.h"

#include "foundation/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

std::function<void(AtomicWriteStep)>& stepObserver()
{
    static std::function<void(AtomicWriteStep)> observer;
    return observer;
}

QString describe(const QString& what, int errorCode)
{
    if (errorCode == 0)
        return what;
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorCode));
}

[[noreturn]] void fail(const QString& path, int errorCode, const QString& what)
{
    throw FileError(path, errorCode, what);
}

// What every temporary name of a target starts with.
QString temporaryPrefix(const QFileInfo& target)
{
    return QStringLiteral(".") + target.fileName() + QStringLiteral(".tmp-");
}

// A fresh name beside the target, hidden so that folder listings skip it.
QString temporaryName(const QFileInfo& target)
{
    // Up to 13 characters of base 36, so a file "notes" gets a name such as ".notes.tmp-3k9x0c".
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    return target.path() + u'/' + temporaryPrefix(target) + suffix;
}

void syncFolder(const QString& path, const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(path, errno, QStringLiteral("cannot open the folder to flush it"));
    const int rc = ::fsync(fd);
    // close() may overwrite errno, so the flush's error is kept first.
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        fail(path, err, QStringLiteral("cannot flush the folder"));
}

} // namespace

// The message reads like "cannot replace the file: Permission denied (/data/notes)"; with error
// number 0 the middle part drops out.
FileError::FileError(const QString& path, int errorCode, const QString& what)
    : std::runtime_error(describe(what, errorCode).toStdString() + " (" + path.toStdString() + ")")
    , m_path(path)
    , m_errorCode(errorCode)
{
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, AtomicWriteOptions options)
{
    if (path.isEmpty())
        fail(path, ENOENT, QStringLiteral("empty file path"));
    const QFileInfo target(path);
    const QString folder = target.path();
    int err = 0;
    if (!makeDirectories(folder, options.ownerOnly ? 0700 : 0777, &err))
        fail(path, err, QStringLiteral("cannot create the folder"));

    // The umask still applies at creation: 0666 under umask 022 gives 0644.
    const mode_t mode = options.ownerOnly ? 0600 : 0666;
    QByteArray temp;
    int fd = -1;
    // O_EXCL refuses a name that already exists, so another writer's temporary is never reused.
    // Only that case draws a new name, in at most eight attempts; any other error ends the loop at
    // once, with errno kept for the report below.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temp = QFile::encodeName(temporaryName(target));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(path, errno, QStringLiteral("cannot create a temporary file"));

    // From here on every failure removes the temporary file before reporting.
    auto abandon = [&](int code, const QString& what) {
        ::unlink(temp.constData());
        fail(path, code, what);
    };

    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    // write() may take fewer bytes than offered: if 4096 of 10000 go through, the next round
    // offers the remaining 5904. Empty input skips the loop and yields an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            abandon(code, QStringLiteral("cannot write the temporary file"));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The umask may have narrowed the mode; owner-only must be exact.
    if (options.ownerOnly && ::fchmod(fd, 0600) != 0) {
        const int code = errno;
        ::close(fd);
        abandon(code, QStringLiteral("cannot restrict the file's permissions"));
    }
    // Without this flush before the rename, a crash could leave the target's name on contents that
    // did not reach the disk.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        abandon(code, QStringLiteral("cannot flush the temporary file"));
    }
    if (::close(fd) != 0)
        abandon(errno, QStringLiteral("cannot close the temporary file"));
    if (stepObserver())
        stepObserver()(AtomicWriteStep::temporaryFlushed);
    // Both names lie in one folder, which keeps the rename within one file system. A target that
    // is a symbolic link is itself replaced, not the file it points to.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        abandon(errno, QStringLiteral("cannot replace the file"));
    if (stepObserver())
        stepObserver()(AtomicWriteStep::renamed);

    if (options.durable) {
        // The temporary name is gone by now, so a failure here throws without going through
        // abandon().
        syncFolder(path, folder);
        if (stepObserver())
            stepObserver()(AtomicWriteStep::folderFlushed);
    }
}

bool tryWriteFileAtomically(const QString& path, const QByteArray& bytes, AtomicWriteOptions options,
                            QString* error) noexcept
{
    try {
        writeFileAtomically(path, bytes, options);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
    } catch (...) {
        if (error)
            *error = QStringLiteral("unknown error");
    }
    return false;
}

int removeStaleTemporaries(const QString& path) noexcept
{
    try {
        if (path.isEmpty())
            return 0;
        const QFileInfo target(path);
        const QString prefix = temporaryPrefix(target);
        // No name filter: a file name may hold wildcard characters, and only this file's
        // temporaries may go.
        const QStringList names = QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        int removed = 0;
        for (const QString& name : names) {
            // For a target "a", ".a.tmp-1x" matches, while a bare ".a.tmp-" without a suffix is
            // left alone.
            if (!name.startsWith(prefix) || name.size() == prefix.size())
                continue;
            const QByteArray full = QFile::encodeName(target.path() + u'/' + name);
            struct stat st;
            if (::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.constData()) == 0)
                ++removed;
        }
        return removed;
    } catch (...) {
        return 0;
    }
}

void setAtomicWriteStepObserver(std::function<void(AtomicWriteStep)> observer)
{
    stepObserver() = std::move(observer);
}

} // namespace quorvane
