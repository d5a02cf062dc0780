// Opening a sample store, start-up recovery, whole-store replacement and the privacy wipe:
// every way the two blocking flags are set and cleared.

#include "style/SampleStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/StoreNotices.h"
#include "foundation/StoreSafety.h"
#include "style/SampleStoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace quorvane {

using namespace sample_files;
using Code = SampleStoreError::Code;

namespace {

// The cleaning drops a trailing slash, without which the last path part would be empty:
// "/data/Samples/" becomes "/data/Samples", whose name is "Samples". The sibling names are built
// from that name, so the root and every path handed to parentOf() or nameOf() must have gone
// through here or join().
QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString& cleanRoot)
{
    return QFileInfo(cleanRoot).path();
}

QString nameOf(const QString& cleanRoot)
{
    return QFileInfo(cleanRoot).fileName();
}

// Sibling names always come from the root's own name, so a staging store (itself a sibling
// folder) has siblings of its own and never touches the live store's.
QString siblingPrefix(const QString& cleanRoot, const QString& kind)
{
    // For the root "/data/Samples" a staging folder starts with ".Samples.replacement-staging-"
    // and a UUID follows. That folder's own siblings start with "..Samples.", so the live store's
    // prefix test never matches them.
    return u'.' + nameOf(cleanRoot) + u'.' + kind + u'-';
}

QString stagingPrefix(const QString& root) { return siblingPrefix(root, u"replacement-staging"_s); }
QString backupPrefix(const QString& root) { return siblingPrefix(root, u"replacement-backup"_s); }
QString corruptRootPrefix(const QString& root) { return siblingPrefix(root, u"corrupt-root"_s); }

const QString indexName = u"index.json"_s;
const QString bodiesName = u"bodies"_s;
const QString quarantinedIndexPrefix = u"index.corrupt-"_s;

// Turns every validation failure into false, so that recovery can weigh one folder against another
// without an exception ending it halfway.
bool validates(const QString& folder, bool allowMissingIndex)
{
    try {
        SampleStore::validatedSamples(folder, allowMissingIndex);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

[[noreturn]] void raise(Code code)
{
    throw SampleStoreError(code);
}

// Runs one file-system step and reports its errno, which a failed step leaves behind (0 when
// it left none: fail() then reports EIO).
template <typename Step>
bool attempt(int& error, Step&& step)
{
    // Successful calls do not reset errno, so a value left from earlier work would otherwise be
    // reported as this step's cause.
    errno = 0;
    const bool ok = step();
    error = ok ? 0 : errno;
    return ok;
}

} // namespace

SampleStore::SampleStore(const QString& root, FileSystem& fileSystem, const std::function<void()>& afterRecovery)
    : m_root(cleanFolder(root))
    , m_bodiesDir(join(m_root, bodiesName))
    , m_indexPath(join(m_root, indexName))
    , m_fs(fileSystem)
{
    // An unfinished privacy wipe keeps the store closed, untouched, until the wipe completes.
    if (present(privacyWipeMarkerPath(m_root))) {
        m_writesBlocked = m_readsBlocked = true;
        return;
    }
    const RecoveryState recovered = recoverInterruptedReplacement(m_root, m_fs);
    m_writesBlocked = recovered.writesBlocked;
    m_readsBlocked = recovered.readsBlocked;
    if (afterRecovery)
        afterRecovery();
    // This also makes the root on first use. When recovery left backups unresolved and no root,
    // the folder made here has no index, so the next opening does not mistake it for a sound root
    // while a backup exists.
    if (!m_fs.createDirectories(m_bodiesDir)) {
        m_writesBlocked = m_readsBlocked = true;
        return;
    }
    // No index means an empty store. With reads blocked the index is left where it is, neither
    // checked nor set aside.
    if (m_readsBlocked || !present(m_indexPath))
        return;
    try {
        m_samples = validatedSamples(m_root, true);
        fillSentTimes(m_samples);
        return;
    } catch (const std::exception&) {
        // Set aside below; the reason does not change what happens.
    }
    const QString aside = join(m_root, quarantinedIndexPrefix + newUuid() + u".json"_s);
    // Once the index is moved the store starts empty and a later persist() writes a new one. If
    // the move fails, the old index still holds that name and persist() would overwrite it, hence
    // the write block.
    const bool moved = m_fs.move(m_indexPath, aside);
    if (!moved)
        m_writesBlocked = true;
    StoreNotices::record({m_indexPath, moved ? std::optional<QString>(aside) : std::nullopt});
}

QList<StoredSample> SampleStore::validatedSamples(const QString& folder, bool allowMissingIndex)
{
    const QString index = join(folder, indexName);
    const QString bodies = join(folder, bodiesName);
    if (!present(index)) {
        if (!allowMissingIndex)
            raise(Code::invalidReplacement);
        // A missing index passes only beside a real bodies folder. A failed lookup of that folder
        // ends in invalidReplacement too, not in a FileError.
        bool bodiesIsFolder = false;
        try {
            bodiesIsFolder = kindOf(bodies, true) == Kind::directory;
        } catch (const FileError&) {
        }
        if (bodiesIsFolder)
            return {};
        raise(Code::invalidReplacement);
    }
    if (kindOf(index, true) != Kind::regularFile || kindOf(bodies, true) != Kind::directory)
        raise(Code::invalidReplacement);

    QList<StoredSample> samples = decodeSampleIndex(readRegularFile(index, StoreCaps::styleStore));
    const OpenFolder bodyFolder(bodies);

    // Reading and decoding every body is the cost of opening a large store; it runs on a few
    // threads that end before this returns. Only records with a safe body path are read.
    // The verdicts are then taken in record order, so the first failing record decides the
    // error exactly as a one-by-one pass would.
    const qsizetype count = samples.size();
    // Both vectors get their full size before any thread starts and each record has its own slots,
    // so the workers need no lock. The flags are char because vector<bool> packs neighbours into
    // one byte, where parallel writes would race.
    std::vector<std::exception_ptr> bodyErrors(static_cast<std::size_t>(count));
    std::vector<char> bodyIsFile(static_cast<std::size_t>(count), 0);
    // Leaves one of four results for the verdict loop: file flag and no error is sound; file flag
    // with an error means decoding failed; an error alone means the lookup or read failed; neither
    // means an unsafe path or an entry that is no regular file. Everything is caught because an
    // exception leaving a thread would terminate the program.
    auto checkBody = [&](qsizetype i) {
        const StoredSample& s = samples[i];
        if (!hasSafeBodyPath(s))
            return;
        try {
            const std::optional<QByteArray> stored = bodyFolder.readRegularFile(s.bodyPath);
            if (!stored)
                return;
            bodyIsFile[static_cast<std::size_t>(i)] = 1;
            decodedBodyBytes(*stored); // the text itself is not needed here
        } catch (...) {
            bodyErrors[static_cast<std::size_t>(i)] = std::current_exception();
        }
    };
    // hardware_concurrency() may answer 0, which the clamp raises to 1. So 63 records use one
    // worker whatever the machine, while 64 records use two on 2 cores and four on 16.
    const int workers = count < 64 ? 1 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    if (workers == 1) {
        for (qsizetype i = 0; i < count; ++i)
            checkBody(i);
    } else {
        std::atomic<qsizetype> next{0};
        auto work = [&] {
            for (qsizetype i = next++; i < count; i = next++)
                checkBody(i);
        };
        // Declared after the counter and the lambda so that it is destroyed first: the jthreads
        // join at the end of this block, while what they refer to is still alive and before the
        // verdicts are read. The calling thread is one of the workers, so four workers start three
        // threads.
        std::vector<std::jthread> threads;
        for (int t = 1; t < workers; ++t)
            threads.emplace_back(work);
        work();
    }

    QSet<QString> seen;
    seen.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const StoredSample& s = samples[i];
        if (!hasSafeBodyPath(s))
            raise(Code::invalidReplacement);
        // The body name is the id plus a fixed ending, so unique ids also mean that no two records
        // share a body file.
        if (seen.contains(s.id))
            raise(Code::invalidReplacement);
        seen.insert(s.id);
        const auto at = static_cast<std::size_t>(i);
        if (bodyErrors[at] && !bodyIsFile[at])
            std::rethrow_exception(bodyErrors[at]); // the lookup failed (a missing file among others)
        if (!bodyIsFile[at])
            raise(Code::invalidReplacement);
        if (bodyErrors[at])
            std::rethrow_exception(bodyErrors[at]);
    }
    return samples;
}

// Decides from the folders beside the root. Without leftovers there is nothing to do; a sound root
// stays and the leftovers go; otherwise a single valid backup is moved into the root's place. Any
// other case blocks writes and keeps the folders. The returned pair is writes first, then reads.
SampleStore::RecoveryState SampleStore::recoverInterruptedReplacement(const QString& root, FileSystem& fs)
{
    const QString parent = parentOf(root);
    if (!fs.exists(parent))
        return {};
    const std::optional<QStringList> entries = fs.list(parent);
    // Without a listing, leftovers cannot be ruled out, so the root may be the wrong half of a
    // swap and is not even read.
    if (!entries)
        return {true, true};

    QStringList backups;
    QStringList stagings;
    // Folders with the corrupt-root prefix are not collected, so a root set aside by an earlier
    // recovery is kept.
    for (const QString& name : *entries) {
        if (name.startsWith(backupPrefix(root)))
            backups << join(parent, name);
        else if (name.startsWith(stagingPrefix(root)))
            stagings << join(parent, name);
    }
    if (backups.isEmpty() && stagings.isEmpty())
        return {};

    // Removal never follows links: a link named like a leftover goes, its target stays.
    auto removeLeftovers = [&] {
        bool failed = false;
        // One failed removal does not stop the others. After a restore the backup's old path is
        // still in the list although it has become the root, hence the presence test. A failure
        // blocks only writes, because the root is already known to be sound.
        for (const QString& path : backups + stagings) {
            if (present(path) && !fs.remove(path))
                failed = true;
        }
        return RecoveryState{failed, false};
    };

    const bool rootExisted = fs.exists(root);
    // A sound root wins over every leftover. Without a backup, a root that has no index yet
    // also counts: that is a first re-index interrupted before its first commit, and the
    // stagings it left are never promoted, so removing them loses nothing.
    if (rootExisted && (present(join(root, indexName)) || backups.isEmpty()) && validates(root, true))
        return removeLeftovers();

    QStringList validBackups;
    for (const QString& backup : backups) {
        if (validates(backup, false))
            validBackups << backup;
    }
    // With no valid backup, or with two, there is no clear choice, so nothing is moved.
    if (validBackups.size() != 1)
        return {true, !fs.exists(root)};

    const QString backup = validBackups.front();
    // The unsound root is renamed, not deleted: it is needed for the undo below, and it stays on
    // disk after a successful restore.
    const QString aside = join(parent, corruptRootPrefix(root) + newUuid());
    bool rootMovedAside = false;
    if (rootExisted) {
        if (!fs.move(root, aside))
            return {true, !fs.exists(root)};
        rootMovedAside = true;
    }
    const bool restored = fs.move(backup, root);
    // The backup is checked again in its new place, because the next step deletes the other
    // leftovers.
    if (restored && validates(root, false))
        return removeLeftovers();

    // Undo in reverse order: the restored folder must leave the root's name before the set-aside
    // one can return to it. A failed step leaves unclear which contents the root holds, so reads
    // are blocked as well.
    bool readsBlocked = false;
    if (restored && !fs.move(root, backup))
        readsBlocked = true;
    if (rootMovedAside && present(aside) && !fs.move(aside, root))
        readsBlocked = true;
    return {true, readsBlocked || !fs.exists(root)};
}

// The new folder shares the root's parent, as replaceContents() requires. If it is abandoned, the
// next opening of this store finds it by its prefix and treats it as a leftover.
std::unique_ptr<SampleStore> SampleStore::makeReplacementStore()
{
    QMutexLocker locker(&m_lock);
    requireWritable();
    return std::make_unique<SampleStore>(join(parentOf(m_root), stagingPrefix(m_root) + newUuid()));
}

// The folders are in an unknown state here, so the records in memory are dropped and this instance
// closes. Opening the store anew runs the recovery, which looks at what is really there.
void SampleStore::rollbackFailed()
{
    m_samples.clear();
    m_writesBlocked = m_readsBlocked = true;
    raise(Code::replacementRollbackFailed);
}

// The new contents are written and checked on disk before this store is locked. Then the old root
// becomes the backup, the staging folder becomes the root, the backup is removed, and only then
// does memory change.
void SampleStore::replaceContents(SampleStore& staging)
{
    const QString stagingRoot = staging.root();
    // Staging must be another folder with the same parent, since recovery searches only there.
    if (stagingRoot == m_root || parentOf(stagingRoot) != parentOf(m_root))
        raise(Code::invalidReplacement);

    // The staging store's lock is taken and released inside these two calls, before this
    // store's lock: the two are never held together.
    staging.persist();
    const QList<StoredSample> staged = staging.allSamples();
    const QList<StoredSample> onDisk = validatedSamples(stagingRoot, false);
    if (onDisk.size() != staged.size())
        raise(Code::invalidReplacement);
    // Count and ids must agree in order, so the records adopted from memory at the end are those
    // the index on disk lists.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        if (onDisk[i].id != staged[i].id)
            raise(Code::invalidReplacement);
    }

    QMutexLocker locker(&m_lock);
    requireWritable();
    int error = 0;

    // Quarantined indexes move with the swap; nothing has moved yet if a copy fails.
    std::optional<QStringList> entries;
    if (!attempt(error, [&] { return (entries = m_fs.list(m_root)).has_value(); }))
        fail(m_root, "cannot list", error);
    for (const QString& name : *entries) {
        if (!name.startsWith(quarantinedIndexPrefix))
            continue;
        const QString from = join(m_root, name);
        if (!attempt(error, [&] { return m_fs.copy(from, join(stagingRoot, name)); }))
            fail(from, "cannot copy", error);
    }

    // The backup's name lets recovery finish an interrupted swap. Stopped after the first move,
    // there is no root and a valid backup is restored; stopped after the second, the new root is
    // sound and the backup is deleted.
    const QString backup = join(parentOf(m_root), backupPrefix(m_root) + newUuid());
    const bool rootExisted = m_fs.exists(m_root);
    if (rootExisted && !attempt(error, [&] { return m_fs.move(m_root, backup); }))
        fail(m_root, "cannot move aside", error);

    if (!attempt(error, [&] { return m_fs.move(stagingRoot, m_root); })) {
        if (!rootExisted)
            fail(stagingRoot, "cannot move into place", error);
        // A failed move may have left something under the root's name, which must go before the
        // backup can return. The undo steps do not touch `error`, so the errno reported is still
        // that of the failed swap.
        const bool cleared = !present(m_root) || m_fs.remove(m_root);
        if (cleared && m_fs.move(backup, m_root))
            fail(stagingRoot, "cannot move into place", error);
        rollbackFailed();
    }

    if (rootExisted && !attempt(error, [&] { return m_fs.remove(backup); })) {
        // Undo: the old store back in place, the new contents back in the staging folder.
        if (m_fs.move(m_root, stagingRoot) && m_fs.move(backup, m_root))
            fail(backup, "cannot remove", error);
        rollbackFailed();
    }

    // The failures above that restore the old folder throw before this line, so the old records in
    // memory still match it.
    m_samples = staged;
    fillSentTimes(m_samples);
    m_writesBlocked = m_readsBlocked = false;
}

// The marker lies beside the root, so it survives the root's removal: "/data/Samples" has
// "/data/.Samples.privacy-wipe-pending". The name matches none of the sibling prefixes, so the
// wipe does not sweep it up with them.
QString SampleStore::privacyWipeMarkerPath(const QString& root)
{
    const QString clean = cleanFolder(root);
    return join(parentOf(clean), u'.' + nameOf(clean) + u".privacy-wipe-pending"_s);
}

bool SampleStore::hasPendingPrivacyWipe() const
{
    return present(privacyWipeMarkerPath(m_root));
}

// Memory is emptied and the flags are set before the marker is written, so this instance stays
// closed even if writing fails. The marker carries the closure over a restart. An existing one is
// kept, so the step can be repeated.
void SampleStore::beginPrivacyWipe()
{
    QMutexLocker locker(&m_lock);
    m_samples.clear();
    m_writesBlocked = m_readsBlocked = true;
    const QString marker = privacyWipeMarkerPath(m_root);
    const QString parent = parentOf(marker);
    int error = 0;
    if (!attempt(error, [&] { return m_fs.createDirectories(parent); }))
        fail(parent, "cannot create", error);
    if (!present(marker))
        writeFileAtomically(marker, privacyWipeMarkerContent.toByteArray(), AtomicWriteOptions{.ownerOnly = true});
}

// Removes the root, builds an empty store in its place, then deletes the siblings. It carries on
// after most failures to erase as much as it can and throws the first one at the end. The marker
// and both flags stay, so a failed run can be repeated.
void SampleStore::clearContentsKeepingPrivacyBarrier()
{
    QMutexLocker locker(&m_lock);
    // Without the marker, an interruption during the removal would let the next opening restore a
    // backup that was meant to be erased.
    if (!present(privacyWipeMarkerPath(m_root)))
        raise(Code::privacyWipeIncomplete);
    m_samples.clear();
    m_writesBlocked = m_readsBlocked = true;

    std::exception_ptr first;
    auto remember = [&](std::exception_ptr e) {
        if (!first)
            first = e;
    };
    int error = 0;
    bool rootGone = true;
    if (present(m_root) && !attempt(error, [&] { return m_fs.remove(m_root); })) {
        remember(std::make_exception_ptr(FileError(m_root, error ? error : EIO, u"cannot remove"_s)));
        rootGone = false;
    }
    if (rootGone) {
        if (!attempt(error, [&] { return m_fs.createDirectories(m_bodiesDir); })) {
            remember(std::make_exception_ptr(FileError(m_bodiesDir, error ? error : EIO, u"cannot create"_s)));
        } else {
            try {
                // An index without records is written because the checks that follow, here and in
                // completePrivacyWipe(), do not accept a missing one.
                writeFileAtomically(m_indexPath, encodeSampleIndex({}), AtomicWriteOptions{.ownerOnly = true});
            } catch (const std::exception&) {
                remember(std::current_exception());
            }
        }
    }

    const QString parent = parentOf(m_root);
    const QStringList prefixes{stagingPrefix(m_root), backupPrefix(m_root), corruptRootPrefix(m_root)};
    auto isSibling = [&](const QString& name) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); });
    };
    std::optional<QStringList> entries;
    if (!attempt(error, [&] { return (entries = m_fs.list(parent)).has_value(); })) {
        if (first)
            std::rethrow_exception(first);
        fail(parent, "cannot list", error);
    }
    for (const QString& name : *entries) {
        if (!isSibling(name))
            continue;
        const QString path = join(parent, name);
        if (!attempt(error, [&] { return m_fs.remove(path); }))
            remember(std::make_exception_ptr(FileError(path, error ? error : EIO, u"cannot remove"_s)));
    }
    if (first)
        std::rethrow_exception(first);

    // A second listing checks the result itself and does not rely on what the removals reported.
    if (!attempt(error, [&] { return (entries = m_fs.list(parent)).has_value(); }))
        fail(parent, "cannot list", error);
    if (std::any_of(entries->begin(), entries->end(), isSibling))
        raise(Code::privacyWipeIncomplete);
    if (!validatedSamples(m_root, false).isEmpty())
        raise(Code::privacyWipeIncomplete);
}

void SampleStore::completePrivacyWipe()
{
    QMutexLocker locker(&m_lock);
    const QString marker = privacyWipeMarkerPath(m_root);
    if (!present(marker))
        raise(Code::privacyWipeIncomplete);
    // Checked again because a restart or other work may lie between the clearing step and this
    // one.
    if (!validatedSamples(m_root, false).isEmpty())
        raise(Code::privacyWipeIncomplete);
    int error = 0;
    if (!attempt(error, [&] { return m_fs.remove(marker); }))
        fail(marker, "cannot remove", error);
    if (present(marker))
        raise(Code::privacyWipeIncomplete);
    // Reached only once the marker is gone; a throw before this leaves both flags as they were.
    m_samples.clear();
    m_writesBlocked = m_readsBlocked = false;
}

} // namespace quorvane
