#pragma once

// File helpers shared by the sample store's two source files. Errors are FileError with the
// path and errno. Symbolic links are never followed where the store reads its own files or
// asks what kind an entry is: a link is neither a regular file nor a folder here.

#include "foundation/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace quorvane::sample_files {

enum class Kind { missing, regularFile, directory, other };

// The entry's own kind (lstat). With `missingIsError` a missing entry throws like any
// failed lookup; otherwise it answers `missing`.
Kind kindOf(const QString& path, bool missingIsError);
// Whether anything, a dangling link included, is at the path.
bool present(const QString& path);
// The whole contents of a regular file that is not a link.
QByteArray readRegularFile(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max());
// A folder held open, so that many files in it are read without walking the whole path
// each time (validation reads every body). Throws FileError when it cannot be opened.
class OpenFolder {
public:
    explicit OpenFolder(const QString& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    // The contents of the entry `name` when it is a regular file; nullopt when it is a link or
    // anything else. A failed lookup or read (a missing file included) throws FileError.
    std::optional<QByteArray> readRegularFile(const QString& name) const;

private:
    QString m_path;
    int m_fd;
};

// A plain (not atomic) write that replaces the file, owner-only (0600).
void writeOwnerOnly(const QString& path, const QByteArray& bytes);
// Throws FileError with the errno of the failed call (or EIO when it left none).
[[noreturn]] void fail(const QString& path, const char* what, int errorCode);

QString join(const QString& folder, const QString& name);
QString newUuid();

} // namespace quorvane::sample_files
