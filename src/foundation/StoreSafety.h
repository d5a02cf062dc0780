#pragma once

// Safety steps shared by the JSON stores: adopting a copy left in the earlier product's
// folder, and moving an undecodable store file aside under a unique name.

#include "foundation/FileSystem.h"
#include "foundation/StoreCaps.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

// The bytes a store starts from.
struct StoreFileLoad {
    // The file's bytes; nullopt when there is nothing to read (none was there, or what was
    // there has been moved aside).
    std::optional<QByteArray> bytes;
    // Something is still at the path that must not be overwritten: the store keeps its
    // changes in memory for this run.
    bool writesBlocked = false;
};

// Reads a store file without ever waiting on it (see FileSystem::readBounded). Anything at
// the path that is not a readable regular file within the limit (a FIFO, socket, device,
// folder, refused or over-large file) is moved aside under unreadableBackupPath(), never read
// or deleted, and recorded for the user's notice; when that move fails the writes are
// blocked. A passing I/O error leaves the file as it is, with the writes blocked.
StoreFileLoad loadStoreFile(const QString& path, const ReadLimits& limits, FileSystem& fs = FileSystem::real());

// Moves whatever is at the path (a folder too) to unreadableBackupPath() and records the
// user's notice either way. True when the path is free now.
bool setAsideStorePath(const QString& path, FileSystem& fs = FileSystem::real()) noexcept;

// True when the bytes are a complete, well-formed store of the caller's kind.
using StoreValidator = std::function<bool(const QByteArray& bytes)>;
// Writes bytes to a path atomically; throws on failure.
using AtomicWriter = std::function<void(const QByteArray& bytes, const QString& path)>;

// Brings the earlier product's copy of a store (`legacy`) over to `canonical` when it is
// valid and the canonical copy is missing, invalid or older; retires it when the canonical
// copy is valid and at least as new. An existing canonical file that does not validate is
// first preserved beside itself under unreadableBackupPath(); one that cannot be read
// blocks adoption. Returns true exactly when this call deleted the legacy file. Never
// throws: every failure (including a throwing validator or writer) is false, leaving the
// files as the steps before it left them. `atomicWrite` defaults to writeFileAtomically.
bool adoptLegacyStoreIfNewer(const QString& legacy, const QString& canonical, const StoreValidator& validator,
                             FileSystem& fs = FileSystem::real(), const AtomicWriter& atomicWrite = {}) noexcept;

// Moves an unreadable store file out of the way so that a fresh store can start. True when
// nothing is at the path any more (nothing was there, or the file was moved to
// unreadableBackupPath()); false for a folder or when the move failed. Never replaces an
// earlier preserved file. A move, or its failure, is recorded for the user's notice.
bool quarantineUnreadableStore(const QString& path, FileSystem& fs = FileSystem::real()) noexcept;

// "<stem>.unreadable-<UUID>.json" in the same folder, with a fresh upper-case UUID; the
// stem is the file name without its last extension, and the result always ends in ".json".
QString unreadableBackupPath(const QString& path);

// The file's modification date, or distantPast() when it cannot be read.
QDateTime modificationDate(const QString& path, FileSystem& fs = FileSystem::real());

// 0001-01-01 00:00:00 UTC: earlier than any real file date.
QDateTime distantPast();

} // namespace quorvane
