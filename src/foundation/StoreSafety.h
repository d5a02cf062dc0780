#pragma once

// Safety steps shared by the JSON stores: adopting a copy left in the earlier product's
// folder, and moving an undecodable store file aside under a unique name.

#include "foundation/FileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace quorvane {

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
// earlier preserved file.
bool quarantineUnreadableStore(const QString& path, FileSystem& fs = FileSystem::real()) noexcept;

// "<stem>.unreadable-<UUID>.json" in the same folder, with a fresh upper-case UUID; the
// stem is the file name without its last extension, and the result always ends in ".json".
QString unreadableBackupPath(const QString& path);

// The file's modification date, or distantPast() when it cannot be read.
QDateTime modificationDate(const QString& path, FileSystem& fs = FileSystem::real());

// 0001-01-01 00:00:00 UTC: earlier than any real file date.
QDateTime distantPast();

} // namespace quorvane
