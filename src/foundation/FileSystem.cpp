/*
 * Does file work mostly through direct POSIX calls on the native bytes of a path, and reports
 * failure through return values. Reads open first and then inspect the descriptor with fstat, so
 * the type check applies to the very file that is read. Copying and moving leave the test for an
 * existing target to the kernel, which makes it in one step with creating the name. Descriptors
 * are held by Fd, so early returns close them too.
 */
#include "foundation/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// stat follows links, so a link whose target is gone counts as absent for the methods built on
// this.
bool statPath(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return false;
    return ::stat(native(path).constData(), &st) == 0;
}

// Sole owner of one descriptor. Copying is deleted because a second owner would close the same
// number again, perhaps after it had been reused. A negative value means nothing is held.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a failed close can lose data).
    bool close()
    {
        // The descriptor is given up before it is closed, so the destructor cannot close it a
        // second time, even after a failure. Closing an empty Fd counts as success.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than offered: if 4 of 10 are accepted, the next round offers
        // the remaining 6.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the rest of an open file; false on a read error.
bool readRest(int fd, QByteArray& out)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buffer, n);
    }
}

} // namespace

// Tries the folder itself first and climbs only on ENOENT. For a/b/c with only a present, mkdir of
// c fails, the recursive call makes b, and then c is tried again.
bool makeDirectories(const QString& path, unsigned mode, int* errorCode)
{
    auto fail = [&](int code) {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    if (path.isEmpty())
        return fail(ENOENT);
    const QByteArray name = native(path);
    if (::mkdir(name.constData(), static_cast<mode_t>(mode)) == 0)
        return true;
    int err = errno;
    if (err == ENOENT) {
        const QString parent = QFileInfo(path).path();
        if (parent == path || !makeDirectories(parent, mode, errorCode))
            return false;
        if (::mkdir(name.constData(), static_cast<mode_t>(mode)) == 0)
            return true;
        err = errno;
    }
    // The name may have been there all along or have been created by another process between the
    // two attempts. stat follows links, so a link to a folder is accepted; anything else is
    // reported as ENOTDIR.
    if (err == EEXIST) {
        struct stat st;
        if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        return fail(ENOTDIR);
    }
    return fail(err);
}

FileSystem& FileSystem::real()
{
    static FileSystem instance;
    return instance;
}

bool FileSystem::exists(const QString& path)
{
    struct stat st;
    return statPath(path, st);
}

bool FileSystem::isDirectory(const QString& path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

std::optional<QDateTime> FileSystem::modificationDate(const QString& path)
{
    struct stat st;
    if (!statPath(path, st))
        return std::nullopt;
    // Anything finer than a millisecond is dropped: 5 s and 1,999,999 ns become 5001.
    const qint64 msecs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

std::optional<QByteArray> FileSystem::readAll(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    Fd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QByteArray bytes;
    // The size is only a hint for the allocation. readRest carries on to the end of the file, so
    // one that has grown since fstat is still read in full.
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    if (!readRest(fd.get(), bytes))
        return std::nullopt;
    return bytes;
}

FileRead FileSystem::readBounded(const QString& path, const ReadLimits& limits)
{
    using Outcome = FileRead::Outcome;
    auto outcome = [](Outcome o, int error = 0) {
        FileRead r;
        r.outcome = o;
        r.error = error;
        return r;
    };
    if (path.isEmpty())
        return outcome(Outcome::missing, ENOENT);
    // O_NOFOLLOW concerns only the last part of the path; links among the parent folders are still
    // followed. O_NOCTTY keeps a terminal at the path from becoming the controlling one.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (limits.followLinks ? 0 : O_NOFOLLOW);
    Fd fd(::open(native(path).constData(), flags));
    if (!fd.valid()) {
        const int error = errno;
        switch (error) {
        case ENOENT:
            return outcome(Outcome::missing, error);
        case ELOOP: // a symbolic link where none may be
        case ENXIO: // a socket, or a device with nothing behind it
        case EISDIR:
        case ENODEV:
            return outcome(Outcome::notRegularFile, error);
        case EACCES:
        case EPERM:
            return outcome(Outcome::refused, error);
        default:
            return outcome(Outcome::failed, error);
        }
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return outcome(Outcome::failed, errno);
    if (!S_ISREG(st.st_mode))
        return outcome(Outcome::notRegularFile);
    if (st.st_size < 0 || st.st_size > limits.maxBytes)
        return outcome(Outcome::overLimit, EFBIG);
    // Read at most one byte past the limit, so a file that grows meanwhile is still refused
    // without reading all of it.
    FileRead result;
    // The spare byte lets an unchanged file reach its end without growing the buffer: for 10 bytes
    // there is room for 11, the first read can fill 10 and the next returns 0.
    result.bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        const qsizetype room = result.bytes.size() - filled;
        if (room == 0) {
            if (filled > limits.maxBytes)
                return outcome(Outcome::overLimit, EFBIG);
            // Getting here means the file outgrew its reported size. With a limit of 100 and a
            // reported size of 60, the full 61-byte buffer grows to 101, not 122, and filling byte
            // 101 proves the file is over the limit.
            result.bytes.resize(std::min<qsizetype>(result.bytes.size() * 2, qsizetype(limits.maxBytes) + 1));
            continue;
        }
        const ssize_t n = ::read(fd.get(), result.bytes.data() + filled, static_cast<std::size_t>(room));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return outcome(Outcome::failed, errno);
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limits.maxBytes)
        return outcome(Outcome::overLimit, EFBIG);
    result.bytes.truncate(filled);
    result.outcome = Outcome::read;
    return result;
}

bool FileSystem::copy(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    Fd in(::open(native(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The source is read completely before the target is created, so a read error leaves nothing
    // behind.
    QByteArray bytes;
    if (!readRest(in.get(), bytes))
        return false;

    // O_EXCL: the copy never lands on top of something that is already there.
    const QByteArray target = native(to);
    const mode_t mode = st.st_mode & 0777;
    Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid())
        return false;
    // The umask may have removed permission bits when the file was created, so fchmod sets them
    // again. fsync comes last to cover both the contents and the mode.
    const bool ok = writeAll(out.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()))
        && ::fchmod(out.get(), mode) == 0 && ::fsync(out.get()) == 0;
    // close stands first in the condition so that it runs even after a failed write. Unlinking
    // cannot hit an older file, because O_EXCL made sure this call created the target.
    if (!out.close() || !ok) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

bool FileSystem::move(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only errors that can mean the no-replace rename is unsupported lead to the fallback. Others,
    // such as EEXIST or EXDEV, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // File systems without the no-replace rename: a hard link fails on an existing
    // target just as well. Folders and link-less file systems are refused.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    // Between link and unlink both names lead to the same file, so the contents stay reachable
    // throughout. If the old name cannot be removed, the new one is taken back.
    if (::unlink(source.constData()) != 0) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

bool FileSystem::remove(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = native(path);
    struct stat st;
    // lstat looks at a link itself, so a link to a folder is unlinked and the folder behind it is
    // left alone.
    if (::lstat(name.constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(name.constData()) == 0;
}

std::optional<QStringList> FileSystem::list(const QString& folder)
{
    if (folder.isEmpty()) {
        // No system call has run yet, so errno is set by hand to give the caller a reason.
        errno = ENOENT;
        return std::nullopt;
    }
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names << QFile::decodeName(name);
    }
    // Saved at once because closedir may overwrite errno. Names gathered before an error are
    // discarded, so a partial listing is not mistaken for a full one.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errno = readError;
        return std::nullopt;
    }
    return names;
}

bool FileSystem::createDirectories(const QString& path)
{
    return makeDirectories(path, 0700);
}

} // namespace quorvane
