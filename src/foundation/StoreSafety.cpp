#include "foundation/StoreSafety.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/StoreNotices.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace quorvane {

namespace {

// A UUID clash is next to impossible, but an earlier preserved file must never be replaced:
// the copy and the move refuse an existing target, and a clash is retried with a fresh name.
constexpr int placementAttempts = 4;

template <typename Place>
std::optional<QString> placeBeside(const QString& path, FileSystem& fs, Place place)
{
    for (int attempt = 0; attempt < placementAttempts; ++attempt) {
        const QString backup = unreadableBackupPath(path);
        if (fs.exists(backup))
            continue;
        if (place(backup))
            return backup;
        // Failed for a reason other than a name taken meanwhile: give up.
        if (!fs.exists(backup))
            return std::nullopt;
    }
    return std::nullopt;
}

// Two names for one file (a folder linked to the other): retiring the "legacy" copy would
// delete the only one.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Adoption reads within the largest store cap; the earlier product's folder and a dotfile
// link at the current path are followed, as the stores themselves do for settings.
std::optional<QByteArray> readForAdoption(const QString& path, FileSystem& fs)
{
    FileRead read = fs.readBounded(path, userStoreLimits(StoreCaps::adoptedStore));
    if (!read.ok())
        return std::nullopt;
    return std::move(read.bytes);
}

bool adopt(const QString& legacy, const QString& canonical, const StoreValidator& validator, FileSystem& fs,
           const AtomicWriter& atomicWrite)
{
    if (!fs.exists(legacy))
        return false;
    if (sameFile(legacy, canonical))
        return false;

    const std::optional<QByteArray> legacyBytes = readForAdoption(legacy, fs);
    if (!legacyBytes || !validator(*legacyBytes))
        return false;

    const AtomicWriter write = atomicWrite ? atomicWrite : [](const QByteArray& bytes, const QString& path) {
        writeFileAtomically(path, bytes);
    };

    bool canonicalExists = fs.exists(canonical);
    std::optional<QByteArray> canonicalBytes;
    if (canonicalExists) {
        FileRead read = fs.readBounded(canonical, userStoreLimits(StoreCaps::adoptedStore));
        switch (read.outcome) {
        case FileRead::Outcome::read:
            canonicalBytes = std::move(read.bytes);
            break;
        case FileRead::Outcome::notRegularFile:
        case FileRead::Outcome::overLimit:
        case FileRead::Outcome::refused:
            // Cannot be copied aside as a file: moved aside whole, then the copy is adopted.
            if (!setAsideStorePath(canonical, fs))
                return false;
            canonicalExists = false;
            break;
        case FileRead::Outcome::missing:
            canonicalExists = false;
            break;
        case FileRead::Outcome::failed:
            return false;
        }
    }
    const bool canonicalValid = canonicalBytes && validator(*canonicalBytes);

    const QDateTime legacyDate = modificationDate(legacy, fs);
    const QDateTime canonicalDate = modificationDate(canonical, fs);

    if (canonicalValid && legacyDate <= canonicalDate) {
        // The canonical copy stands. Read it again so a file changed since the first read
        // is not taken as the one that was checked.
        const std::optional<QByteArray> again = readForAdoption(canonical, fs);
        if (!again || !validator(*again) || *again != *canonicalBytes)
            return false;
        return fs.remove(legacy);
    }

    if (canonicalExists && !canonicalValid) {
        const std::optional<QString> backup
            = placeBeside(canonical, fs, [&](const QString& target) { return fs.copy(canonical, target); });
        if (!backup)
            return false;
        const std::optional<QByteArray> copied = readForAdoption(*backup, fs);
        if (!copied || !canonicalBytes || *copied != *canonicalBytes) {
            fs.remove(*backup);
            return false;
        }
    }

    if (!fs.createDirectories(QFileInfo(canonical).path()))
        return false;
    try {
        write(*legacyBytes, canonical);
    } catch (...) {
        return false;
    }
    const std::optional<QByteArray> written = readForAdoption(canonical, fs);
    if (!written || *written != *legacyBytes || !validator(*written))
        return false;
    return fs.remove(legacy);
}

} // namespace

bool adoptLegacyStoreIfNewer(const QString& legacy, const QString& canonical, const StoreValidator& validator,
                             FileSystem& fs, const AtomicWriter& atomicWrite) noexcept
{
    try {
        return adopt(legacy, canonical, validator, fs, atomicWrite);
    } catch (...) {
        return false;
    }
}

bool quarantineUnreadableStore(const QString& path, FileSystem& fs) noexcept
{
    try {
        if (!fs.exists(path))
            return true;
        if (fs.isDirectory(path)) {
            StoreNotices::record({path, std::nullopt});
            return false;
        }
        const std::optional<QString> backup
            = placeBeside(path, fs, [&](const QString& target) { return fs.move(path, target); });
        StoreNotices::record({path, backup});
        return backup.has_value();
    } catch (...) {
        return false;
    }
}

bool setAsideStorePath(const QString& path, FileSystem& fs) noexcept
{
    try {
        std::optional<QString> backup
            = placeBeside(path, fs, [&](const QString& target) { return fs.move(path, target); });
        if (backup)
            logLine(QStringLiteral("store: moved %1 aside to %2; it starts afresh").arg(path, *backup));
        else
            logLine(QStringLiteral("store: could not move %1 aside; its changes are kept in memory this run").arg(path));
        StoreNotices::record({path, backup});
        return backup.has_value();
    } catch (...) {
        return false;
    }
}

StoreFileLoad loadStoreFile(const QString& path, const ReadLimits& limits, FileSystem& fs)
{
    using Outcome = FileRead::Outcome;
    FileRead read = fs.readBounded(path, limits);
    switch (read.outcome) {
    case Outcome::read:
        return {std::move(read.bytes), false};
    case Outcome::missing:
        return {};
    case Outcome::notRegularFile:
    case Outcome::overLimit:
    case Outcome::refused:
        return {std::nullopt, !setAsideStorePath(path, fs)};
    case Outcome::failed:
        break;
    }
    // Perhaps only for now (an I/O error, no memory): the file stays as it is.
    logLine(QStringLiteral("store: cannot read %1 (%2); its changes are kept in memory this run")
                .arg(path, QString::fromLocal8Bit(std::strerror(read.error))));
    StoreNotices::record({path, std::nullopt});
    return {std::nullopt, true};
}

QString unreadableBackupPath(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Only the last extension goes, and a leading dot is part of the name, not one.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return info.path() + QLatin1Char('/') + stem + QStringLiteral(".unreadable-") + uuid + QStringLiteral(".json");
}

QDateTime modificationDate(const QString& path, FileSystem& fs)
{
    return fs.modificationDate(path).value_or(distantPast());
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace quorvane
