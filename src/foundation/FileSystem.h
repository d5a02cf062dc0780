#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// How far a bounded read may go.
struct ReadLimits {
    // Larger files are refused before a byte is read.
    qint64 maxBytes = 0;
    // False for private files: a symbolic link at the path is refused, not followed.
    bool followLinks = true;
};

// What a bounded read found at a path.
struct FileRead {
    enum class Outcome {
        read, // bytes holds the whole file
        missing, // nothing at the path
        notRegularFile, // a folder, FIFO, socket, device or (when refused) a symbolic link
        overLimit, // a regular file larger than the limit
        refused, // the system would not open it (permissions)
        failed, // an I/O error or a shortage: perhaps only for now
    };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;
    int error = 0; // errno, when there was one

    bool ok() const { return outcome == Outcome::read; }
};

// The few file operations the stores' safety steps use, behind virtual calls so that tests
// can make one of them fail (tests run as root, where permissions cannot). The base class
// is the real file system; a test subclasses it and overrides what should misbehave.
class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // The shared real file system.
    static FileSystem& real();

    // Whether something exists at the path (symbolic links followed).
    virtual bool exists(const QString& path);
    virtual bool isDirectory(const QString& path);
    // The last modification time (UTC), or nullopt when it cannot be read.
    virtual std::optional<QDateTime> modificationDate(const QString& path);
    // The whole contents of a regular file, or nullopt on any error (nothing else, such as
    // a FIFO, is ever waited on).
    virtual std::optional<QByteArray> readAll(const QString& path);
    // Opens without waiting (O_NONBLOCK, so a FIFO never blocks), looks at what was opened
    // and reads it only when it is a regular file within the limit.
    virtual FileRead readBounded(const QString& path, const ReadLimits& limits);
    // Copies a regular file (contents and permission bits, flushed to disk). Fails when
    // anything exists at `to`; never replaces it.
    virtual bool copy(const QString& from, const QString& to);
    // Renames within one file system. Fails when anything exists at `to`; never replaces
    // it, even when another process creates it meanwhile.
    virtual bool move(const QString& from, const QString& to);
    // Removes a file, or a folder with everything in it.
    virtual bool remove(const QString& path);
    // The names of the entries in a folder ("." and ".." left out), in the order the system
    // lists them; nullopt when the folder cannot be listed (errno tells why).
    virtual std::optional<QStringList> list(const QString& folder);
    // Creates the folder and any missing parents (new ones owner-only, 0700, as for all of
    // the user's data folders); succeeds when it already exists as a folder.
    virtual bool createDirectories(const QString& path);
};

// Creates a folder and its missing parents; new folders get `mode` (less the umask).
// Succeeds when the folder already exists. On failure *errorCode (when given) holds errno.
bool makeDirectories(const QString& path, unsigned mode, int* errorCode = nullptr);

} // namespace quorvane
