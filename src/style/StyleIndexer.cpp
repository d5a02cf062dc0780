/*
 * Loads the learned style when the indexer is made, writes it back for a commit and answers
 * queries on it. The constructor opens the sample store, then takes its state from the generation
 * folder or, when there is none, from the mirror files. A generation is read in two halves:
 * startGenerationRead() fetches the bytes and may start decoder threads, finishGenerationRead()
 * waits for them, checks the meta and hands over the snapshot. Writing goes through a staging
 * folder that is read back before and after it takes its final name. Once the indexer is shared,
 * the getters and queries copy profile state under m_profileStateLock and work on the copy.
 */
#include "style/StyleIndexer.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/SerialQueue.h"
#include "foundation/StoreSafety.h"
#include "mail/ComposeServices.h"
#include "mail/MailBridge.h"
#include "mail/SentMailHarvest.h"
#include "settings/AppSettings.h"
#include "style/CorrespondentDirectory.h"
#include "style/SignatureDetector.h"
#include "style/VoicePreferences.h"

#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane {

namespace {

const QString globalFile = QStringLiteral("global.json");
const QString recipientsFile = QStringLiteral("recipients.json");
const QString topicsFile = QStringLiteral("topics.json");
const QString accountsFile = QStringLiteral("accounts.json");
// The same name serves two files: the one beside the mirrors and the one inside a generation
// folder, which also carries a generationVersion.
const QString metaFile = QStringLiteral("meta.json");

QString child(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

// These files count seconds since 1970, unlike the stores that count from 2001.
double unixSeconds(const QDateTime& date)
{
    // Milliseconds survive as the fraction: 1500 ms is written as 1.5.
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromUnixSeconds(double seconds)
{
    // About 300,000 years either way: far beyond any real date, far inside qint64 milliseconds.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e13)
        throw JsonDecodeError("date out of range");
    // Rounds instead of truncating, so a product that lands just below a whole millisecond still
    // gives back the date that was written.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

// What the folder holds is private: a link is refused, and nothing but a regular file within
// the cap is read. A learned style of a few thousand messages is tens of megabytes.
QByteArray readFile(FileSystem& fs, const QString& path, qint64 cap = StoreCaps::styleStore)
{
    FileRead read = fs.readBounded(path, privateStoreLimits(cap));
    if (!read.ok())
        throw FileError(path, read.error, QStringLiteral("cannot read"));
    return std::move(read.bytes);
}

// The files read at start outside the generation folder (the summary and the profile
// mirrors): what cannot be one of them is moved aside, so the next index writes afresh.
QByteArray readStartFile(FileSystem& fs, const QString& path, qint64 cap)
{
    FileRead read = fs.readBounded(path, privateStoreLimits(cap));
    switch (read.outcome) {
    case FileRead::Outcome::read:
        return std::move(read.bytes);
    // These three outcomes condemn the file itself, so it is moved out of the way. A missing file
    // leaves nothing to move, and a failed read says nothing about the content, so that file stays
    // where it is.
    case FileRead::Outcome::notRegularFile:
    case FileRead::Outcome::overLimit:
    case FileRead::Outcome::refused:
        setAsideStorePath(path, fs);
        break;
    case FileRead::Outcome::missing:
    case FileRead::Outcome::failed:
        break;
    }
    // Reached by every outcome except a successful read, so callers handle one exception whether
    // or not the file was moved aside.
    throw FileError(path, read.error, QStringLiteral("cannot read"));
}

nlohmann::json readJsonFile(FileSystem& fs, const QString& path)
{
    const QByteArray bytes = readFile(fs, path);
    try {
        return parseJson(bytes);
    } catch (const JsonDecodeError& e) {
        // The parser knows nothing of files; the path is added here so that the error names the
        // one that failed.
        throw e.under(path.toStdString());
    }
}

template <typename T, typename Decode>
T decodeFile(FileSystem& fs, const QString& path, Decode decode)
{
    // Stays outside the try block: a parse error already carries the path from readJsonFile() and
    // would otherwise get it twice.
    const nlohmann::json j = readJsonFile(fs, path);
    try {
        return decode(j);
    } catch (const JsonDecodeError& e) {
        throw e.under(path.toStdString());
    }
}

} // namespace

// Members are initialized in the order the class declares them, not in the order of this list.
// m_dataDir must therefore stay declared ahead of m_profilesDir and m_metaPath, which are built
// from it. The default functions ask the settings and the mail bridge at each call, so a later
// change of setting is seen without a new indexer.
StyleIndexer::StyleIndexer(VoicePreferencesStore& preferences, Options options)
    : m_dataDir(options.dataDirectory.value_or(Paths::dataDirectory()))
    , m_profilesDir(child(m_dataDir, QStringLiteral("profiles")))
    , m_metaPath(child(m_dataDir, metaFile))
    , m_fs(options.fileSystem ? *options.fileSystem : FileSystem::real())
    , m_writeFile(options.writeFile ? std::move(options.writeFile)
                                    : FileWriter([](const QString& path, const QByteArray& bytes) {
                                          writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
                                      }))
    , m_mailIsRunning(options.mailIsRunning ? std::move(options.mailIsRunning)
                                            : std::function<bool()>([] { return MailBridge::isMailRunning(); }))
    , m_sentMessagesLoader(options.sentMessagesLoader
                               ? std::move(options.sentMessagesLoader)
                               : SentMessagesLoader([](qint64 limit, const std::optional<QString>& account,
                                                       const CancellationToken& token) {
                                     return MailBridge::sentMessages(limit, account, token);
                                 }))
    , m_preferences(preferences)
    , m_beforeGenerationCommit(std::move(options.beforeGenerationCommit))
    , m_indexFromAccount(options.indexFromAccount
                             ? std::move(options.indexFromAccount)
                             : std::function<QString()>([] { return AppSettings::shared().indexFromAccount(); }))
    , m_configuredSignature(options.configuredSignature
                                ? std::move(options.configuredSignature)
                                : std::function<QString()>([] { return AppSettings::shared().userSignature(); }))
    , m_afterCommit(std::move(options.afterCommit))
    , m_memoryBarrier(std::move(options.memoryBarrier))
    , m_status(options.status)
    , m_clock(options.clock)
    , m_beforeCancellationCheck(std::move(options.beforeCancellationCheck))
{
    // A missing mirror folder only makes later mirror writes fail, which commits ignore.
    m_fs.createDirectories(m_profilesDir);
    // The learned generation is decoded while the store checks its samples: once the store
    // has recovered, the generation folder stays as it is.
    std::unique_ptr<GenerationRead> started;
    if (options.sampleStore) {
        // A store handed in is already open, so there is no opening to overlap with and the
        // generation is read afterwards.
        m_store = std::move(options.sampleStore);
    } else {
        const QString root = child(m_dataDir, QStringLiteral("samples"));
        // The callback holds root and started by reference and must not run after this block has
        // ended. It catches its own exceptions so that a generation that cannot be read does not
        // disturb the opening of the store.
        m_store = std::make_unique<SampleStore>(root, m_fs, [&] {
            try {
                const QString folder = child(root, QLatin1String(generationFolderName));
                if (m_fs.exists(folder))
                    started = startGenerationRead(folder, true);
            } catch (const std::exception&) {
                started.reset(); // read below, as without the head start
            }
        });
    }

    // Not yet shared: the loaders take no lock.
    if (m_store->hasPendingPrivacyWipe()) {
        // An interrupted wipe left its marker. Nothing is loaded and both kinds of context are
        // blocked, since whatever is still on disk was meant to be erased.
        m_voiceContextReadsBlocked = true;
        m_accountContextReadsBlocked = true;
        return;
    }
    // True means that a generation folder exists, even one that could not be read, so the mirrors
    // are skipped in that case too.
    if (!loadEmbeddedGenerationIfPresent(std::move(started))) {
        // Must run before loadMeta(), which drops the account profiles loaded here when the meta
        // does not vouch for their scope version.
        loadProfiles();
        loadMeta();
    }
}

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// that holds it needs the complete type.
StyleIndexer::~StyleIndexer() = default;

namespace {
// Set once the shared indexer is fully made, so that a reader never waits on its making.
std::atomic<StyleIndexer*> readyIndexer{nullptr};
} // namespace

StyleIndexer& StyleIndexer::shared()
{
    // Never destroyed: background style work may use it until the process ends.
    static StyleIndexer* indexer = [] {
        auto* made = new StyleIndexer(VoicePreferencesStore::shared());
        // The release store pairs with the acquire load in sharedIfReady(): a thread that sees the
        // pointer also sees the fully constructed object behind it.
        readyIndexer.store(made, std::memory_order_release);
        return made;
    }();
    return *indexer;
}

StyleIndexer* StyleIndexer::sharedIfReady()
{
    return readyIndexer.load(std::memory_order_acquire);
}

StyleIndexer* StyleIndexer::sharedUnlessMaking()
{
    if (StyleIndexer* ready = sharedIfReady())
        return ready;
    // A worker thread may block, so it makes the indexer itself or waits in the static's
    // initialization until another thread has made it.
    if (!onMainThread())
        return &shared();
    startMakingShared();
    return nullptr;
}

void StyleIndexer::startMakingShared()
{
    static std::once_flag started;
    // The main thread may ask many times before the indexer is ready; call_once queues a single
    // pool task for all of them.
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] { shared(); }); });
}

QString StyleIndexer::sharedDataDirectory()
{
    return Paths::dataDirectory();
}

void StyleIndexer::installSeams()
{
    // The lambdas installed here capture nothing and look the indexer up at each call, so an empty
    // answer given too early turns into a real one later without installing anything again.
    SignatureDetector::installLearnedSignatureSource([]() -> std::optional<QString> {
        const StyleIndexer* indexer = sharedUnlessMaking();
        return indexer ? indexer->learnedSignature() : std::nullopt;
    });
    SentSampleAccounts::installAccountLookup(
        [](const std::optional<QString>& sender) -> std::optional<SentSampleAccounts::AccountIdentity> {
            const StyleIndexer* indexer = sharedUnlessMaking();
            return indexer ? indexer->store().accountIdentity(sender) : std::nullopt;
        });
    CorrespondentDirectory::install([](int limit) {
        const StyleIndexer* indexer = sharedUnlessMaking();
        return indexer ? indexer->topCorrespondentAddresses(limit) : QStringList();
    });
}

// --- State ---

StyleIndexer::ReadState StyleIndexer::readState() const
{
    // One lock covers all five values, so they belong together. Separate getter calls lock
    // separately, and the state may be replaced between them.
    std::lock_guard lock(m_profileStateLock);
    return {m_lastIndexedAt, m_accountScopeVersion, m_accountProfilesLoaded, m_voiceContextReadsBlocked,
            m_accountContextReadsBlocked};
}

StyleProfile StyleIndexer::globalProfile() const
{
    std::lock_guard lock(m_profileStateLock);
    // The copy is made before the guard releases the lock, so the caller's profile is unaffected
    // by later changes.
    return m_globalProfile;
}

StyleProfileMap StyleIndexer::perRecipient() const
{
    std::lock_guard lock(m_profileStateLock);
    return m_perRecipient;
}

StyleProfileMap StyleIndexer::perSubjectTopic() const
{
    std::lock_guard lock(m_profileStateLock);
    return m_perSubjectTopic;
}

StyleProfileMap StyleIndexer::perAccountProfile() const
{
    std::lock_guard lock(m_profileStateLock);
    return m_perAccountProfile;
}

std::optional<QString> StyleIndexer::learnedSignature() const
{
    std::lock_guard lock(m_profileStateLock);
    return m_learnedSignature;
}

// --- Loading ---

void StyleIndexer::clearStateForBlockedReads()
{
    // Takes no lock itself: harmless during construction, but once the indexer is shared the
    // caller must hold m_profileStateLock. The lock is not recursive, so taking it here as well
    // would deadlock such a caller.
    m_globalProfile = StyleProfile();
    m_perRecipient.clear();
    m_perSubjectTopic.clear();
    m_perAccountProfile.clear();
    m_lastIndexedAt.reset();
    m_learnedSignature.reset();
    m_accountScopeVersion = 0;
    m_accountProfilesLoaded = false;
    m_voiceContextReadsBlocked = true;
    m_accountContextReadsBlocked = true;
}

bool StyleIndexer::loadEmbeddedGenerationIfPresent(std::unique_ptr<GenerationRead> started)
{
    const QString folder = child(m_store->root(), QLatin1String(generationFolderName));
    if (!m_fs.exists(folder))
        return false;
    StyleGenerationSnapshot snapshot;
    try {
        // No read was started when the store was handed in, when the folder did not exist at the
        // time of the callback, or when starting it threw.
        if (!started)
            started = startGenerationRead(folder, true);
        finishGenerationRead(*started, &snapshot);
    } catch (const std::exception&) {
        // The snapshot is local, so a failure at any file or in the meta leaves no half-loaded
        // state; everything is emptied and blocked instead.
        clearStateForBlockedReads();
        return true;
    }
    m_globalProfile = std::move(snapshot.global);
    m_perRecipient = std::move(snapshot.recipients);
    m_perSubjectTopic = std::move(snapshot.topics);
    m_perAccountProfile = std::move(snapshot.accounts);
    m_lastIndexedAt = snapshot.indexedAt;
    m_learnedSignature = std::move(snapshot.learnedSignature);
    m_accountScopeVersion = snapshot.accountScopeVersion;
    m_accountProfilesLoaded = true;
    m_voiceContextReadsBlocked = false;
    m_accountContextReadsBlocked = false;
    // Only the account profiles depend on this version. With a stored 1 against the trusted 2, the
    // global, recipient and topic profiles and the signature stay usable, while account context is
    // blocked.
    if (m_accountScopeVersion != trustedAccountScopeVersion) {
        m_perAccountProfile.clear();
        m_accountProfilesLoaded = false;
        m_accountContextReadsBlocked = true;
    }
    return true;
}

void StyleIndexer::loadProfiles()
{
    // Each mirror on its own: an undecodable one keeps its empty value.
    const auto attempt = [&](const QString& name, auto apply) {
        // The decoded value is assigned to the member only after decoding has succeeded, so an
        // exception leaves that member untouched and the other files are still tried.
        try {
            apply(readStartFile(m_fs, child(m_profilesDir, name), StoreCaps::styleStore));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    attempt(globalFile, [&](const QByteArray& bytes) { m_globalProfile = decodeStyleProfile(bytes); });
    attempt(recipientsFile, [&](const QByteArray& bytes) { m_perRecipient = decodeStyleProfileMap(bytes); });
    attempt(topicsFile, [&](const QByteArray& bytes) { m_perSubjectTopic = decodeStyleProfileMap(bytes); });
    // The flag tells an account map that was loaded but is empty from one that could not be
    // loaded.
    if (attempt(accountsFile, [&](const QByteArray& bytes) { m_perAccountProfile = decodeStyleProfileMap(bytes); }))
        m_accountProfilesLoaded = true;
}

void StyleIndexer::loadMeta()
{
    m_accountScopeVersion = 0;
    m_voiceContextReadsBlocked = false;
    m_accountContextReadsBlocked = false;
    // Must be asked before the read: readStartFile() may move an unusable file aside, after which
    // it would look like a first start and block nothing.
    const bool metaWasPresent = m_fs.exists(m_metaPath);
    std::optional<nlohmann::json> meta;
    try {
        meta = parseJson(readStartFile(m_fs, m_metaPath, StoreCaps::smallStore));
    } catch (const std::exception&) {
    }
    if (!meta || !meta->is_object()) {
        // A meta that was there but cannot be used blocks both kinds of context, since nothing
        // then vouches for the mirrors. A missing one blocks nothing here.
        if (metaWasPresent) {
            m_voiceContextReadsBlocked = true;
            m_accountContextReadsBlocked = true;
        }
    } else {
        // A date of the wrong type or out of range is simply left unset; the other fields are
        // still taken.
        if (const auto it = meta->find("lastIndexedAt"); it != meta->end() && it->is_number()) {
            try {
                m_lastIndexedAt = dateFromUnixSeconds(it->get<double>());
            } catch (const JsonDecodeError&) {
            }
        }
        if (const auto it = meta->find("learnedSignature"); it != meta->end() && it->is_string())
            m_learnedSignature = QString::fromStdString(it->get<std::string>());
        if (const auto it = meta->find("accountScopeVersion"); it != meta->end()) {
            try {
                m_accountScopeVersion = decodeValue<qint64>(*it);
            } catch (const JsonDecodeError&) {
                // Zero differs from the trusted version, so an unreadable version ends like a
                // missing one: the check below discards the account profiles.
                m_accountScopeVersion = 0;
            }
        }
    }
    enforceExactAccountScopeVersion(metaWasPresent);
}

void StyleIndexer::enforceExactAccountScopeVersion(bool metaWasPresent)
{
    // Compares for equality, not for a minimum: a stored 3 is turned down just like a 1.
    if (m_accountScopeVersion == trustedAccountScopeVersion)
        return;
    m_perAccountProfile.clear();
    m_accountProfilesLoaded = false;
    // A first start has no meta at all and blocks nothing.
    if (metaWasPresent)
        m_accountContextReadsBlocked = true;
}

StyleGenerationSnapshot StyleIndexer::readStyleGeneration(const QString& folder) const
{
    StyleGenerationSnapshot snapshot;
    readGeneration(folder, &snapshot);
    return snapshot;
}

void StyleIndexer::readGeneration(const QString& folder, StyleGenerationSnapshot* into) const
{
    // The temporary read lives until the end of this statement, so its decoder threads have ended
    // before the function returns, by exception or otherwise.
    finishGenerationRead(*startGenerationRead(folder, into != nullptr), into);
}

struct StyleIndexer::GenerationRead {
    // Global, recipients, topics, accounts.
    QString paths[4];
    QByteArray bytes[4];
    // One slot per file. Each decoder touches only the slots and the snapshot member of its own
    // index, which is why they need no lock between them.
    std::exception_ptr errors[4];
    bool keep = false;
    // Says that decoding has been handed to threads or done, not that it has finished; the results
    // may be read only after the decoders are joined.
    bool decoded = false;
    StyleGenerationSnapshot snapshot;
    QString folder;
    // Last, so that the decoders stop before anything they use goes.
    std::vector<std::jthread> decoders;

    // Lets no exception out, because one that left a thread's function would end the process.
    // Errors are parked in the file's slot and rethrown by finishGenerationRead(). A file whose
    // read already failed keeps that first error.
    void decode(int i)
    {
        if (errors[i])
            return;
        try {
            try {
                // Index 0 is a single profile, not a map, hence the null entry. The order must
                // match the names array in startGenerationRead().
                StyleProfileMap* const maps[] = {nullptr, &snapshot.recipients, &snapshot.topics, &snapshot.accounts};
                if (i == 0 && keep)
                    snapshot.global = decodeStyleProfile(bytes[i]);
                else if (i == 0)
                    checkStyleProfile(bytes[i]);
                else if (keep)
                    *maps[i] = decodeStyleProfileMap(bytes[i]);
                else
                    checkStyleProfileMap(bytes[i]);
            } catch (const JsonDecodeError& e) {
                throw e.under(paths[i].toStdString());
            }
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
};

std::unique_ptr<StyleIndexer::GenerationRead> StyleIndexer::startGenerationRead(const QString& folder, bool keep) const
{
    // Lives on the heap because the decoder threads keep its address; handing the unique_ptr from
    // owner to owner does not move the object.
    auto read = std::make_unique<GenerationRead>();
    read->folder = folder;
    read->keep = keep;
    const QString profiles = child(folder, QStringLiteral("profiles"));
    const QString names[] = {globalFile, recipientsFile, topicsFile, accountsFile};
    // The files are read here, one after the other (only the decoding leaves this thread).
    // The first file in this order that fails ends the read with its error, as if they were
    // read and decoded one by one.
    qsizetype total = 0;
    for (int i = 0; i < 4; ++i) {
        read->paths[i] = child(profiles, names[i]);
        try {
            read->bytes[i] = readFile(m_fs, read->paths[i]);
            total += read->bytes[i].size();
        } catch (...) {
            read->errors[i] = std::current_exception();
        }
    }
    // A learned style of a few thousand messages is tens of megabytes of phrase counts.
    constexpr qsizetype worthThreads = 4 << 20;
    // The threshold is 4 MiB over all four files together: at 3 MiB finishGenerationRead() decodes
    // on its caller's thread, at 5 MiB each file gets a thread of its own.
    if (total >= worthThreads) {
        GenerationRead* const r = read.get();
        try {
            for (int i = 0; i < 4; ++i)
                read->decoders.emplace_back([r, i] { r->decode(i); });
            // Set only after the fourth thread has started. If the third cannot be started, the
            // flag stays false and finishGenerationRead() decodes.
            read->decoded = true;
        } catch (const std::system_error&) {
            // No thread to be had: whatever was started ends, and the rest is decoded here.
            read->decoders.clear();
        }
    }
    return read;
}

void StyleIndexer::finishGenerationRead(GenerationRead& read, StyleGenerationSnapshot* into) const
{
    // Destroying a jthread joins it. This has to come before the error slots and the snapshot are
    // looked at, as the decoders write to both.
    read.decoders.clear();
    if (!read.decoded) {
        // Runs all four indices, even those a thread had decoded before a later thread failed to
        // start. That is harmless: the same bytes give the same result, and a slot holding an
        // error is skipped.
        for (int i = 0; i < 4; ++i)
            read.decode(i);
        read.decoded = true;
    }
    // Goes by file order, not by which failed first in time: an undecodable recipients file at
    // index 1 is reported ahead of a missing topics file at index 2.
    for (const std::exception_ptr& error : read.errors)
        if (error)
            std::rethrow_exception(error);
    const QString folder = read.folder;
    StyleGenerationSnapshot meta;
    const QString metaPath = child(folder, metaFile);
    qint64 generationVersion = 0;
    // The callback fills local variables, so the int it returns is only there to satisfy the
    // template. Absent required fields throw, while the signature may be absent. The account scope
    // version is read but not judged here; loadEmbeddedGenerationIfPresent() does that.
    decodeFile<int>(m_fs, metaPath, [&](const nlohmann::json& j) {
        generationVersion = requireField<qint64>(j, "generationVersion");
        meta.indexedAt = dateFromUnixSeconds(requireField<double>(j, "lastIndexedAt"));
        meta.learnedSignature = optionalField<QString>(j, "learnedSignature");
        meta.accountScopeVersion = requireField<qint64>(j, "accountScopeVersion");
        return 0;
    });
    // This number describes the folder's format and is separate from the account scope version.
    // Any value but 1 makes the whole generation unreadable.
    if (generationVersion != 1)
        throw FileError(metaPath, 0, QStringLiteral("unsupported style generation"));
    // The caller's snapshot is first touched here, after every check has passed, so an exception
    // leaves it as it was. Without a snapshot the same checks have run and nothing is handed out.
    if (into) {
        into->global = std::move(read.snapshot.global);
        into->recipients = std::move(read.snapshot.recipients);
        into->topics = std::move(read.snapshot.topics);
        into->accounts = std::move(read.snapshot.accounts);
        into->indexedAt = meta.indexedAt;
        into->learnedSignature = std::move(meta.learnedSignature);
        into->accountScopeVersion = meta.accountScopeVersion;
    }
}

// --- Writing ---

void StyleIndexer::writeProfiles(const StyleGenerationSnapshot& snapshot, const QString& folder) const
{
    // Each file is replaced whole, but the four are not replaced as one: a write that throws
    // leaves the earlier files new and the later ones as they were.
    m_writeFile(child(folder, globalFile), encodeStyleProfile(snapshot.global));
    m_writeFile(child(folder, recipientsFile), encodeStyleProfileMap(snapshot.recipients));
    m_writeFile(child(folder, topicsFile), encodeStyleProfileMap(snapshot.topics));
    m_writeFile(child(folder, accountsFile), encodeStyleProfileMap(snapshot.accounts));
}

void StyleIndexer::writeEmbeddedGeneration(const StyleGenerationSnapshot& snapshot, const QString& root) const
{
    const QString final = child(root, QLatin1String(generationFolderName));
    // Sits beside the final folder so that the move stays within one parent folder. The fresh UUID
    // keeps it from colliding with a staging folder left by an interrupted run.
    const QString staging = child(root, QLatin1String(stagingPrefix)
                                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // The staging folder goes on every exit; failing to remove it changes no outcome.
    struct StagingCleanup {
        FileSystem& fs;
        const QString& path;
        ~StagingCleanup()
        {
            // After a successful move the staging path no longer exists, so this removes something
            // only when an earlier step threw.
            if (fs.exists(path))
                fs.remove(path);
        }
    } cleanup{m_fs, staging};

    const QString profiles = child(staging, QStringLiteral("profiles"));
    if (!m_fs.createDirectories(profiles))
        throw FileError(profiles, errno, QStringLiteral("cannot create"));
    writeProfiles(snapshot, profiles);
    nlohmann::json meta{{"generationVersion", 1},
                        {"lastIndexedAt", unixSeconds(snapshot.indexedAt)},
                        {"accountScopeVersion", snapshot.accountScopeVersion}};
    // The key is left out when there is no signature; it is not written as null.
    if (snapshot.learnedSignature)
        meta["learnedSignature"] = *snapshot.learnedSignature;
    m_writeFile(child(staging, metaFile), encodeJson(meta));

    // The read-backs decode every file as a start would, keeping nothing.
    readGeneration(staging, nullptr);
    // The existing folder is removed only after the staged one has been read back in full, so a
    // failed write or an undecodable file leaves it in place.
    if (m_fs.exists(final) && !m_fs.remove(final))
        throw FileError(final, errno, QStringLiteral("cannot remove"));
    if (!m_fs.move(staging, final))
        throw FileError(final, errno, QStringLiteral("cannot move into place"));
    readGeneration(final, nullptr);
}

void StyleIndexer::writeLegacyMirrors(const StyleGenerationSnapshot& snapshot) const
{
    // Tried again although the constructor did so, because a failure there was ignored; here it
    // must stop the write.
    if (!m_fs.createDirectories(m_profilesDir))
        throw FileError(m_profilesDir, errno, QStringLiteral("cannot create"));
    writeProfiles(snapshot, m_profilesDir);
    // Comes last, so the meta receives the new date and scope version only after all four profile
    // files have been written.
    writeLegacyMeta(snapshot);
}

void StyleIndexer::writeLegacyMirrors(const StyleGenerationSnapshot& snapshot, const QString& generationFolder) const
{
    if (!m_fs.createDirectories(m_profilesDir))
        throw FileError(m_profilesDir, errno, QStringLiteral("cannot create"));
    // Encoding a large learned style costs far more than reading it back from the page cache.
    const QString profiles = child(generationFolder, QStringLiteral("profiles"));
    // The generation folder must already hold this snapshot, since only the meta is built from the
    // snapshot itself. Both places use the same four file names.
    for (const QString& name : {globalFile, recipientsFile, topicsFile, accountsFile}) {
        m_writeFile(child(m_profilesDir, name), readFile(m_fs, child(profiles, name)));
    }
    writeLegacyMeta(snapshot);
}

void StyleIndexer::writeLegacyMeta(const StyleGenerationSnapshot& snapshot) const
{
    // Carries no generationVersion, and loadMeta() does not look for one.
    nlohmann::json meta{{"lastIndexedAt", unixSeconds(snapshot.indexedAt)},
                        {"accountScopeVersion", snapshot.accountScopeVersion}};
    if (snapshot.learnedSignature)
        meta["learnedSignature"] = *snapshot.learnedSignature;
    m_writeFile(m_metaPath, encodeJson(meta));
}

void StyleIndexer::post(const QString& status, const QString& color)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(statusNotification), nullptr,
                                             {{QStringLiteral("status"), status}, {QStringLiteral("color"), color}});
}

// --- Recipient and correspondent queries ---

QStringList StyleIndexer::topCorrespondentAddresses(int limit) const
{
    // Works on a copy, so the lock is not held while filtering and sorting.
    const StyleProfileMap recipients = perRecipient();
    QList<std::pair<QString, qint64>> entries;
    for (auto it = recipients.cbegin(); it != recipients.cend(); ++it) {
        if (it.value().sampleCount >= 2)
            entries.append({it.key(), it.value().sampleCount});
    }
    // Stable, so recipients with equal counts keep the map's order. Counts of 3, 7, 1 and 7 become
    // 7, 7 and 3, the 1 having been filtered out; a limit of 2 then returns the two with 7.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList keys;
    // A negative limit counts as 0 and gives an empty list.
    for (qsizetype i = 0; i < entries.size() && i < qsizetype(std::max(limit, 0)); ++i)
        keys.append(entries[i].first);
    return keys;
}

std::optional<QString> StyleIndexer::recipientStyleSummary(const QString& address) const
{
    if (address.isEmpty())
        return std::nullopt;
    const QString key = address.toLower();
    std::optional<StyleProfile> profile;
    {
        // Copies the one profile and lets go of the lock before any text is looked up or
        // formatted.
        std::lock_guard lock(m_profileStateLock);
        const auto it = m_perRecipient.constFind(key);
        if (it != m_perRecipient.cend())
            profile = it.value();
    }
    if (!profile || profile->sampleCount < 2)
        return std::nullopt;
    const double words = profile->avgWordsPerEmail;
    // Each upper bound is exclusive: 39.9 words is concise, 40 is medium and 120 is detailed. A
    // negative or NaN average fails both tests and also ends as detailed.
    const char* length = words >= 0 && words < 40 ? "style.summary.concise"
                         : words >= 40 && words < 120 ? "style.summary.medium"
                                                      : "style.summary.detailed";
    const double formality = profile->formalityScore;
    // Lower bounds are inclusive: 0.6 is formal, 0.3 neutral and 0.29 casual. NaN fails both
    // comparisons and gives casual.
    const char* tone = formality >= 0.6   ? "style.summary.formal"
                       : formality >= 0.3 ? "style.summary.neutral"
                                          : "style.summary.casual";
    // The localized text receives its values in this order: count, tone, length. A translation has
    // to place them accordingly.
    return trFormat("style.summary.recipient", profile->sampleCount, quorvane::tr(tone), quorvane::tr(length));
}

QList<StyleIndexer::RecipientSample> StyleIndexer::recipientSamples(const QString& address) const
{
    QList<RecipientSample> pairs;
    // Asks the sample store rather than the profile maps, so m_profileStateLock is not needed. The
    // address is passed on as given, without the lower-casing done for the summary.
    for (const auto& entry : m_store->samplesForRecipient(address, std::nullopt, 5))
        pairs.append({entry.body, entry.sample.dateSent});
    return pairs;
}

} // namespace quorvane
