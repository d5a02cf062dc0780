#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quorvane {

// A file operation that failed: which path, the system error (errno, 0 when none) and
// a short description.
class FileError : public std::runtime_error {
public:
    FileError(const QString& path, int errorCode, const QString& what);

    const QString& path() const noexcept { return m_path; }
    int errorCode() const noexcept { return m_errorCode; }

private:
    QString m_path;
    int m_errorCode;
};

struct AtomicWriteOptions {
    // The file becomes 0600 and folders created on the way 0700 (mail content, logs).
    bool ownerOnly = false;
    // Also flush the folder after the rename, so the new name itself survives a crash
    // (journals). If that flush fails the write is reported as failed, although the new
    // contents are already in place.
    bool durable = false;
};

// Replaces `path` with `bytes` so that readers see either the old or the new contents,
// never a mix: the bytes go to a temporary file in the same folder, are flushed, and the
// temporary file is renamed over the target. Missing parent folders are created. On
// failure the temporary file is removed and the target is untouched. Throws FileError.
void writeFileAtomically(const QString& path, const QByteArray& bytes, AtomicWriteOptions options = {});

// The same, reporting failure as false (and the reason in *error when given).
bool tryWriteFileAtomically(const QString& path, const QByteArray& bytes, AtomicWriteOptions options = {},
                            QString* error = nullptr) noexcept;

// Removes what interrupted writes of `path` left beside it (".<name>.tmp-*", regular files
// only; names are compared literally). A store calls it when it opens, before it writes: a
// write of the same file running meanwhile would lose its temporary file. Returns how many
// were removed.
int removeStaleTemporaries(const QString& path) noexcept;

} // namespace quorvane
