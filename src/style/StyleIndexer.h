#pragma once

// The one owner of what style learning has learned: the profiles of four scopes (all sent
// mail, each recipient, each subject topic, each sending account), the learned signature,
// the account scope version of the loaded profiles and two read blocks that keep doubtful
// data out of prompts.
//
// On disk the authoritative copy is the style generation, a folder inside the sample store's
// root, so that it changes together with the samples when a re-index swaps the store. The
// legacy mirrors beside the store are written by every commit but read only when no
// generation folder exists. A generation folder that cannot be read blocks all style
// context; the mirrors never stand in for it.
//
// Lock order: the voice preferences lock may be held when `profileStateLock` is taken, never
// the other way round; `profileStateLock` is held only to copy or replace state.

#include "foundation/Cancellation.h"
#include "foundation/FileSystem.h"
#include "mail/MailMessageRef.h"
#include "providers/AIProvider.h"
#include "style/SampleStore.h"
#include "style/StyleProfile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane {

class Clock;
class SerialQueue;
class StyleIndexerStatus;
class VoicePreferencesStore;

// The relationship memory indexes the stored samples; a privacy wipe holds it empty from
// before the first deletion until the learned state is gone. The memory lives above style
// learning and installs itself; until it does, a wipe has no memory to hold.
class MemoryWipeBarrier {
public:
    virtual ~MemoryWipeBarrier() = default;
    // Empties the memory and keeps it empty; loads under way are discarded.
    virtual void beginWipeBarrier() = 0;
    // Leaves the memory empty and usable again.
    virtual void endWipeBarrier() = 0;
};

// The unit of a commit, and what a generation folder holds.
struct StyleGenerationSnapshot {
    StyleProfile global;
    StyleProfileMap recipients;
    StyleProfileMap topics;
    StyleProfileMap accounts;
    QDateTime indexedAt;
    std::optional<QString> learnedSignature;
    qint64 accountScopeVersion = 0;

    bool operator==(const StyleGenerationSnapshot&) const = default;
};

// What a style indexer may be given instead of its defaults.
struct StyleIndexerOptions {
    // Blocks; throws CancelledError between its steps once the token is cancelled.
    using SentMessagesLoader = std::function<QList<MailMessageRef>(qint64 limit, const std::optional<QString>& account,
                                                                   const CancellationToken& token)>;
    // Writes one file whole and atomically, owner-only; throws on failure.
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;

    std::optional<QString> dataDirectory;  // default: Paths::dataDirectory()
    std::function<bool()> mailIsRunning;   // default: asks the mail program
    SentMessagesLoader sentMessagesLoader; // default: the sent-mail harvest
    std::function<void()> beforeGenerationCommit;
    std::unique_ptr<SampleStore> sampleStore; // default: a store at <data>/samples
    FileSystem* fileSystem = nullptr;         // default: the real one; must outlive the indexer
    FileWriter writeFile;                     // default: atomic, 0600
    // The only account whose sent mail is learned, empty for all; read once per re-index.
    std::function<QString()> indexFromAccount;  // default: the settings
    std::function<QString()> configuredSignature; // default: the settings, read per message
    // Called off the main thread after a committed re-index has been reported.
    std::function<void()> afterCommit;               // default: the installed one
    std::shared_ptr<MemoryWipeBarrier> memoryBarrier; // default: the installed one
    // Default: the shared one. Writes reach it on the main thread, some posted without waiting:
    // one of a test must outlive the events it was sent.
    StyleIndexerStatus* status = nullptr;
    const Clock* clock = nullptr;                    // default: the process clock
    // Called right before each of a re-index's cancellation checks; a test cancels there.
    std::function<void(int checkpoint)> beforeCancellationCheck;
};

class StyleIndexer {
public:
    static constexpr qint64 trustedAccountScopeVersion = 2;
    static constexpr const char* generationFolderName = "style-generation";
    static constexpr const char* stagingPrefix = ".style-generation-staging-";
    static constexpr const char* statusNotification = "styleIndexerStatus";

    using SentMessagesLoader = StyleIndexerOptions::SentMessagesLoader;
    using FileWriter = StyleIndexerOptions::FileWriter;
    using Options = StyleIndexerOptions;

    // Loads the state at once (never throws). `preferences` must outlive the indexer.
    explicit StyleIndexer(VoicePreferencesStore& preferences, Options options = {});
    // Waits for a re-index under way (its worker runs what is queued, then stops).
    ~StyleIndexer();
    StyleIndexer(const StyleIndexer&) = delete;
    StyleIndexer& operator=(const StyleIndexer&) = delete;

    // The process-wide indexer over the default data folder, created once on first use from
    // any thread (it reads the stored generation, so not on the main thread by choice). Waits
    // while another thread makes it: the main thread calls sharedUnlessMaking() instead.
    static StyleIndexer& shared();
    // The shared indexer once made, else nullptr; never waits.
    static StyleIndexer* sharedIfReady();
    // Off the main thread: the shared indexer, made or waited for. On the main thread: the
    // shared indexer once ready, else nullptr (a not-yet answer) after starting to make it
    // on a pool thread; the main thread never waits on the files it reads.
    static StyleIndexer* sharedUnlessMaking();
    // Starts making the shared indexer on a pool thread (once; later calls do nothing).
    static void startMakingShared();
    // The shared indexer's data folder, known without making it.
    static QString sharedDataDirectory();
    // Points the lower areas' seams (learned signature, sender accounts, top correspondents)
    // at the shared indexer; each creates it on its first call, not now, and on the main
    // thread answers "nothing learned yet" until it is made.
    static void installSeams();
    // What every indexer without its own calls after a committed re-index (the application
    // refreshes the compose plug-in's shared values), and the memory a wipe holds empty.
    static void installAfterCommit(std::function<void()> hook);
    static void installMemoryWipeBarrier(std::shared_ptr<MemoryWipeBarrier> barrier);

    // --- Re-indexing sent mail ---

    enum class ReindexOutcome {
        committed, // a new generation replaced the learned one
        refused,   // another re-index or a privacy wipe was under way: nothing was done
    };
    // Where a re-index checks for cancellation, in order.
    enum ReindexCheckpoint {
        atEntry,
        afterHarvest,
        beforeMessage,
        afterLoop,
        afterSignature,
        beforeCommitHook,
    };
    static constexpr qint64 maxLimitPerAccount = 2000;
    // Reads up to `limitPerAccount` (clamped to 1 ... 2000) sent messages per account, learns
    // from them and replaces the learned generation as a whole; `replacingProfiles` is always
    // true. The work runs on the indexer's own worker thread; status writes hop to the main
    // thread and are awaited there, unless quitting has begun. Throws CancelledError,
    // MailBridgeError::mailNotRunning, the harvest's errors, StyleIndexError, the sample
    // store's and the commit's errors; a failed, cancelled or empty run changes nothing.
    // The indexer must outlive the call.
    QCoro::Task<ReindexOutcome> reindex(qint64 limitPerAccount, bool replacingProfiles, CancellationToken token);

    // --- Privacy wipe ---

    // Erases every sample, the generation, the mirrors, the voice preferences and the
    // learned state, on the calling thread, safe against interruption by the store's marker.
    // Throws StyleIndexWipeError: indexingInProgress (nothing changed) or fileSystem with the
    // first error met (the learned state is cleared all the same).
    void wipeLocalIndex();

    const QString& dataDirectory() const { return m_dataDir; }
    const QString& profilesDirectory() const { return m_profilesDir; }
    const QString& metaPath() const { return m_metaPath; }
    SampleStore& store() const { return *m_store; }
    VoicePreferencesStore& voicePreferencesStore() const { return m_preferences; }
    const std::function<bool()>& mailIsRunning() const { return m_mailIsRunning; }
    const SentMessagesLoader& sentMessagesLoader() const { return m_sentMessagesLoader; }

    // Copies of the learned state, each taken under `profileStateLock`.
    struct ReadState {
        std::optional<QDateTime> lastIndexedAt;
        qint64 accountScopeVersion = 0;
        bool accountProfilesLoaded = false;
        bool voiceContextReadsBlocked = false;
        bool accountContextReadsBlocked = false;
        bool operator==(const ReadState&) const = default;
    };
    ReadState readState() const;
    StyleProfile globalProfile() const;
    StyleProfileMap perRecipient() const;
    StyleProfileMap perSubjectTopic() const;
    StyleProfileMap perAccountProfile() const;
    std::optional<QString> learnedSignature() const;

    // --- Generation storage (used by the commit) ---

    // Reads a generation folder; throws FileError or JsonDecodeError naming what failed.
    StyleGenerationSnapshot readStyleGeneration(const QString& folder) const;
    // Builds the generation in a staging folder in `root`, reads it back, replaces
    // "style-generation" with it and reads that back. The staging folder is removed on every
    // exit. Throws the first error.
    void writeEmbeddedGeneration(const StyleGenerationSnapshot& snapshot, const QString& root) const;
    void writeLegacyMirrors(const StyleGenerationSnapshot& snapshot) const;
    // The same, with the four profile files copied byte for byte from a generation folder
    // that holds this snapshot (they are encoded alike) instead of encoded again.
    void writeLegacyMirrors(const StyleGenerationSnapshot& snapshot, const QString& generationFolder) const;

    // Posts "styleIndexerStatus" with "status" and "color" (a StatusColor name).
    static void post(const QString& status, const QString& color);

    // --- Recipient and correspondent queries (any thread, never fail) ---

    // Recipient keys with at least two samples, most samples first, at most `limit`.
    QStringList topCorrespondentAddresses(int limit) const;
    // One localized line about the style used with the address (lower-cased, not trimmed).
    std::optional<QString> recipientStyleSummary(const QString& address) const;
    struct RecipientSample {
        QString body;
        QString date;
        bool operator==(const RecipientSample&) const = default;
    };
    // The last five stored messages sent to the address, from any account.
    QList<RecipientSample> recipientSamples(const QString& address) const;

    // --- Style context for prompts (any thread, never fails) ---

    // The style block of a drafting prompt: profile blocks (account or all mail, recipient,
    // topic), up to `maxExamples` earlier e-mails as tone-only examples and the account's own
    // voice instructions, joined with blank lines. With an account id only that account's
    // mail is used; an account named without an id, or isolation required without one,
    // gives "". Every refusal and every internal failure gives "" or drops its piece.
    QString contextFor(const std::optional<QString>& recipient, const std::optional<QString>& subject,
                       const std::optional<QString>& account, const std::optional<QString>& accountID,
                       bool requireAccountIsolation, std::optional<qint64> incomingWordCount,
                       qint64 maxExamples) const;
    // The topic key of a subject: one leading "re:"/"fw:"/"fwd:" removed, the lemmas of its
    // nouns, verbs and adjectives (lower case, at least 3 characters) sorted, the first three
    // joined with "-". The re-index keys its topic profiles with this same function.
    static QString subjectTopic(const QString& subject);
    // The first `limit` pairs, closest in (logarithmic) length to the target first; a target
    // that is absent or below 1 keeps the given order. Lengths below 5 words count as 5.
    static SampleStore::Samples lengthRegisterRank(SampleStore::Samples pairs, std::optional<qint64> targetWordCount,
                                                   qsizetype limit);
    // Forgets every profile derived from stored samples; a commit and the privacy wipe call it.
    void clearDerivedProfileCaches();

    // --- Voice queries per sending account (any thread, read only) ---

    struct AccountBreakdown {
        QString accountID;
        QString displayName;
        qint64 sampleCount = 0;
        bool operator==(const AccountBreakdown&) const = default;
    };
    struct VoiceStudioSample {
        QString id;
        QString dateSent;
        qint64 wordCount = 0;
        QString snippet; // at most 320 characters, one line, quoted history removed
        bool operator==(const VoiceStudioSample&) const = default;
    };
    // The accounts with a learned profile, most samples first.
    QList<AccountBreakdown> accountBreakdown() const;
    // The account's pinned samples, then its excluded ones, then its latest others; all
    // pinned and excluded ones are listed even beyond `limit`.
    QList<VoiceStudioSample> voiceStudioSamples(const QString& accountID, qint64 limit) const;

    struct VoicePreviewServices {
        // Default: AIRouter::active().
        std::function<std::shared_ptr<AIProvider>()> activeProvider;
        // Default: contextFor() on this indexer.
        std::function<QString(const std::optional<QString>& recipient, const std::optional<QString>& subject,
                              const std::optional<QString>& account, const std::optional<QString>& accountID,
                              bool requireAccountIsolation, std::optional<qint64> incomingWordCount,
                              qint64 maxExamples)>
            buildContext;
        TrackingServices tracking;
    };
    // One sentence in the account's learned voice from the active model, as it answered.
    // The provider is taken first, so a switched-off one fails before any context is built;
    // the context is built on the thread pool. Fails with the router's or the call's error.
    // The indexer must outlive the call.
    // A cancelled token stops the request and ends it with CancelledError.
    QCoro::Task<QString> generateVoicePreview(std::optional<QString> accountID, std::optional<QString> displayName,
                                              VoicePreviewServices services = {}, CancellationToken token = {}) const;
    // The sample count of the account's learned profile; 0 when unknown.
    qint64 accountSampleCount(const std::optional<QString>& accountID) const;

    // Length and hash of a body, enough to tell a re-saved body from the one measured.
    using BodyStamp = std::pair<qsizetype, size_t>;
    static constexpr qsizetype maxCachedMessageProfiles = 1024;
    static constexpr qsizetype maxCachedDerivedEntries = 256;

private:
    // With a memo key, the result is kept under it for the same messages in the same order;
    // `remember` keeps the one-message profiles it had to measure.
    StyleProfile mergedProfile(const SampleStore::Samples& pairs, const QSet<QString>& excluding,
                               const QString& memoKey = {}, bool remember = true) const;
    // promptDescription(), reused while the profile is the one rendered last under the label.
    QString describe(const StyleProfile& profile, const QString& label) const;
    StyleProfile filteredAccountProfile(const QString& accountKey, const QSet<QString>& excluding) const;

    void clearStateForBlockedReads();
    // A generation folder's profile files, read and being decoded (on other threads when
    // they are large). finishGenerationRead() waits for them, reads the meta and fills the
    // snapshot, or with none only checks; it throws as readStyleGeneration() does.
    struct GenerationRead;
    std::unique_ptr<GenerationRead> startGenerationRead(const QString& folder, bool keep) const;
    void finishGenerationRead(GenerationRead& read, StyleGenerationSnapshot* into) const;
    // With a read started while the store opened, when the folder was there then.
    bool loadEmbeddedGenerationIfPresent(std::unique_ptr<GenerationRead> started = {});
    void loadProfiles();
    void loadMeta();
    void enforceExactAccountScopeVersion(bool metaWasPresent);
    // readStyleGeneration(); with no snapshot to fill, only whether it would succeed.
    void readGeneration(const QString& folder, StyleGenerationSnapshot* into) const;
    void writeProfiles(const StyleGenerationSnapshot& snapshot, const QString& profilesFolder) const;
    void writeLegacyMeta(const StyleGenerationSnapshot& snapshot) const;

    struct Harvest;
    SerialQueue& worker();
    StyleIndexerStatus& status() const;
    void checkCancelled(ReindexCheckpoint checkpoint, const CancellationToken& token) const;
    void runReindex(qint64 limitPerAccount, const CancellationToken& token);
    void learn(Harvest& harvest, const CancellationToken& token);
    void commit(Harvest& harvest, const StyleGenerationSnapshot& snapshot, const CancellationToken& token);
    void install(const StyleGenerationSnapshot& snapshot);
    void releaseIndexingFlag();

    const QString m_dataDir;
    const QString m_profilesDir;
    const QString m_metaPath;
    FileSystem& m_fs;
    FileWriter m_writeFile;
    std::unique_ptr<SampleStore> m_store;

    mutable std::mutex m_profileStateLock;
    StyleProfile m_globalProfile;
    StyleProfileMap m_perRecipient;
    StyleProfileMap m_perSubjectTopic;
    std::optional<QDateTime> m_lastIndexedAt;
    std::optional<QString> m_learnedSignature;
    StyleProfileMap m_perAccountProfile;
    bool m_accountProfilesLoaded = false;
    qint64 m_accountScopeVersion = 0;
    bool m_voiceContextReadsBlocked = false;
    bool m_accountContextReadsBlocked = false;
    mutable QHash<QString, std::pair<QString, StyleProfile>> m_filteredAccountProfileCache;
    // Profiles derived from stored samples, all under one lock of their own that is never held
    // with another. Sample id -> (stamp of the body measured, its one-message profile).
    mutable std::mutex m_messageProfileCacheLock;
    mutable QHash<QString, std::pair<BodyStamp, StyleProfile>> m_messageProfileCache;
    // "recipient|topic \n account \n key" -> (the merged messages, their profile).
    mutable QHash<QString, std::pair<QList<std::pair<QString, BodyStamp>>, StyleProfile>> m_mergedProfileCache;
    // label -> (the profile rendered, its block).
    mutable QHash<QString, std::pair<StyleProfile, QString>> m_descriptionCache;

    const std::function<bool()> m_mailIsRunning;
    const SentMessagesLoader m_sentMessagesLoader;
    VoicePreferencesStore& m_preferences;
    const std::function<void()> m_beforeGenerationCommit;
    const std::function<QString()> m_indexFromAccount;
    const std::function<QString()> m_configuredSignature;
    const std::function<void()> m_afterCommit;
    const std::shared_ptr<MemoryWipeBarrier> m_memoryBarrier;
    StyleIndexerStatus* const m_status;
    const Clock* const m_clock;
    const std::function<void(int)> m_beforeCancellationCheck;
    mutable std::mutex m_indexingStateLock;
    bool m_indexingInProgress = false;
    // Made on the first re-index; last, so that it stops before anything its run uses goes.
    std::mutex m_workerLock;
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace quorvane
