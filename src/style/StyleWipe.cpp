// The privacy wipe of everything style learning has learned.

#include "style/StyleIndexer.h"

#include "foundation/AtomicFile.h"
#include "foundation/MainThread.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace quorvane {

namespace {

// Guards installedBarrier(). Allocated on first use and never freed, so it stays usable while
// other statics are destroyed at exit.
std::mutex& barrierLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<MemoryWipeBarrier>& installedBarrier()
{
    static auto* barrier = new std::shared_ptr<MemoryWipeBarrier>;
    return *barrier;
}

} // namespace

// Replaces the process-wide barrier; passing null removes it. wipeLocalIndex() turns to it only
// when the indexer has no barrier of its own.
void StyleIndexer::installMemoryWipeBarrier(std::shared_ptr<MemoryWipeBarrier> barrier)
{
    std::lock_guard lock(barrierLock());
    installedBarrier() = std::move(barrier);
}

// Works in a fixed order: claim the indexing flag, raise the memory barrier, delete from disk,
// empty memory, reset the status, lower the barrier, release the flag. A disk failure is held back
// until the end and then thrown as a fileSystem error.
void StyleIndexer::wipeLocalIndex()
{
    {
        std::lock_guard lock(m_indexingStateLock);
        if (m_indexingInProgress)
            throw StyleIndexWipeError::indexingInProgress();
        // Tested and set under one lock, so of two wipes started together the second throws before
        // it has touched anything.
        m_indexingInProgress = true;
    }
    // A local shared owner: begin and end reach the same object even if another barrier is
    // installed while the wipe runs.
    std::shared_ptr<MemoryWipeBarrier> barrier = m_memoryBarrier;
    if (!barrier) {
        std::lock_guard lock(barrierLock());
        barrier = installedBarrier();
    }
    if (barrier)
        barrier->beginWipeBarrier();

    // The first failure is the one reported; the wipe goes as far as it can regardless.
    std::exception_ptr first;
    const auto record = [&](std::exception_ptr error) {
        if (!first)
            first = std::move(error);
    };
    const auto fileFailure = [&](const QString& path, const char* what) {
        // The steps below zero errno before each call, so a value left by older work is not
        // blamed. If a failed call sets none, the error is reported as EIO.
        const int code = errno ? errno : EIO;
        record(std::make_exception_ptr(FileError(path, code, QString::fromLatin1(what))));
    };

    bool barrierUp = false;
    try {
        // From here until the wipe is proven complete, the marker keeps every later start
        // from trusting what is left on disk.
        m_store->beginPrivacyWipe();
        barrierUp = true;
    } catch (...) {
        record(std::current_exception());
    }
    // Without the marker nothing on disk is deleted, as a half-finished deletion could then not be
    // recognised later. Memory is still emptied below.
    if (barrierUp) {
        try {
            m_store->clearContentsKeepingPrivacyBarrier();
        } catch (...) {
            record(std::current_exception());
        }
        // A lambda so that a return skips only the remaining file steps: if the profiles folder
        // can't be removed, the metadata file is left too, but the preferences are still cleared.
        [&] {
            errno = 0;
            if (m_fs.exists(m_profilesDir) && !m_fs.remove(m_profilesDir))
                return fileFailure(m_profilesDir, "cannot remove");
            errno = 0;
            if (!m_fs.createDirectories(m_profilesDir))
                return fileFailure(m_profilesDir, "cannot create");
            errno = 0;
            if (m_fs.exists(m_metaPath) && !m_fs.remove(m_metaPath))
                fileFailure(m_metaPath, "cannot remove");
        }();
        try {
            m_preferences.clearVerified();
        } catch (...) {
            record(std::current_exception());
        }
        // One recorded failure is enough to leave the marker in place.
        if (!first) {
            try {
                m_store->completePrivacyWipe();
            } catch (...) {
                record(std::current_exception());
            }
        }
    }

    // Whatever was deleted, nothing learned stays in memory. The profiles are freed after the
    // lock is released (they can be large), so that no reader waits for that.
    StyleProfile oldGlobal;
    StyleProfileMap oldRecipients;
    StyleProfileMap oldTopics;
    StyleProfileMap oldAccounts;
    {
        // All learned state is swapped out under one lock, so a reader holding it sees either the
        // old set or the empty one, not a mixture.
        std::lock_guard lock(m_profileStateLock);
        oldGlobal = std::exchange(m_globalProfile, StyleProfile());
        oldRecipients = std::exchange(m_perRecipient, {});
        oldTopics = std::exchange(m_perSubjectTopic, {});
        oldAccounts = std::exchange(m_perAccountProfile, {});
        m_filteredAccountProfileCache.clear();
        m_lastIndexedAt.reset();
        m_learnedSignature.reset();
        m_accountProfilesLoaded = false;
        m_accountScopeVersion = 0;
        m_voiceContextReadsBlocked = false;
        m_accountContextReadsBlocked = false;
    }
    clearDerivedProfileCaches();

    // Copied so that the posted task does not touch this indexer, which may be gone when the main
    // thread runs it. Null selects the shared status.
    StyleIndexerStatus* const explicitStatus = m_status;
    postToMain([explicitStatus] {
        StyleIndexerStatus& s = explicitStatus ? *explicitStatus : StyleIndexerStatus::shared();
        s.setLastIndexedAt(QDateTime());
        s.setProgressCurrent(0);
        s.setProgressTotal(0);
        s.setStatusText(QString());
        s.setStatusColor(StyleIndexerStatus::StatusColor::gray);
        s.setLatestSampleSentence(QString());
        s.setVersion(s.version() + 1);
    });

    // Done before the throw below, so that a failed wipe leaves neither the barrier up nor the
    // flag set and can be tried again.
    if (barrier)
        barrier->endWipeBarrier();
    releaseIndexingFlag();

    if (first)
        throw StyleIndexWipeError::fileSystem(first);
}

} // namespace quorvane
