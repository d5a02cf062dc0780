/*
 * Keeps the user's explicit writing preferences per sending account, turns them into prompt text
 * and stores them in one JSON file. Records pass through normalize() on loading and on each
 * update, and are found by a folded form of the account name. The store loads once in its
 * constructor, moving an unreadable file aside, and afterwards answers from memory under m_mutex.
 * An update writes the whole file first and changes memory only if that succeeded. Change
 * notifications go out after the lock is released.
 */
#include "style/VoicePreferences.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/StoreCaps.h"
#include "foundation/StoreNotices.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace quorvane {

namespace {

// Backslashes are doubled first; the other way round, the ones added before quotes would be
// doubled as well. For example, a"b becomes "a\"b" with its outer quotes.
QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// Expects a value other than 0, which would fall through to muchDown; promptInstructions() skips
// zero sliders. So 1 gives someUp, -1 someDown and -2 muchDown.
QString sliderWord(qint64 value, const char* muchUp, const char* someUp, const char* someDown, const char* muchDown)
{
    if (value >= 2)
        return QString::fromUtf8(muchUp);
    if (value == 1)
        return QString::fromUtf8(someUp);
    if (value == -1)
        return QString::fromUtf8(someDown);
    return QString::fromUtf8(muchDown);
}

// Stands in for a missing updatedAt, so that such a record counts as older than one with a real
// date.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

// --- The record ---

QString VoiceAccountPreferences::comparisonForm(const QString& text)
{
    // Splitting letters from their accents lets the loop drop the accents: "José" becomes "Jose"
    // and finally "jose", the same form as for "JOSE".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    // Composed again because the first step also takes apart characters without accents, such as
    // Hangul syllables.
    return folded.normalized(QString::NormalizationForm_C).toLower();
}

// The map key for an account. Loading, reading and updating must all go through it, or names that
// differ only in case, accents or outer spaces would get separate records.
QString VoiceAccountPreferences::accountKey(const QString& account)
{
    return comparisonForm(account.trimmed());
}

// Line breaks become spaces and runs of white space shrink to one, so "Hi\r\nAnna" becomes "Hi
// Anna". Shortening comes after that, so collapsed spaces don't use up the limit.
QString VoiceAccountPreferences::singleLine(const QString& text, qsizetype maximumLength)
{
    QString line = text;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    // Trimmed again after the cut, so that a cut at a space leaves no trailing space and a
    // record normalizes to itself when it is read back.
    return graphemePrefix(line.simplified(), maximumLength).trimmed();
}

// Keeps the first spelling of each entry, in list order. Blank entries and repeats don't count
// towards the maximum: " Best ", "best", "", "Cheers" with a maximum of 2 gives "Best", "Cheers".
QStringList VoiceAccountPreferences::uniqueStrings(const QStringList& list, qsizetype maximumCount)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& entry : list) {
        if (kept.size() >= maximumCount)
            break;
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString form = comparisonForm(trimmed);
        if (seen.contains(form))
            continue;
        seen.insert(form);
        kept.append(trimmed);
    }
    return kept;
}

// Brings a record within its limits, whether it comes from the file or from a caller's mutation.
// The account is only trimmed and keeps its spelling, since folding is left to accountKey().
void VoiceAccountPreferences::normalize()
{
    account = account.trimmed();
    preferredGreeting = singleLine(preferredGreeting, maxGreetingLength);
    // Out-of-range sliders are pulled to the nearest end, so 5 becomes 2 and -7 becomes -2.
    brevity = std::clamp<qint64>(brevity, -2, 2);
    directness = std::clamp<qint64>(directness, -2, 2);
    warmth = std::clamp<qint64>(warmth, -2, 2);
    // Phrases are shortened before repeats are removed, so two long ones that become equal by the
    // cut are kept once.
    QStringList phrases;
    phrases.reserve(neverUsePhrases.size());
    for (const QString& phrase : neverUsePhrases)
        phrases.append(singleLine(phrase, maxPhraseLength));
    neverUsePhrases = uniqueStrings(phrases, maxPhrases);
    exemplarSampleIDs = uniqueStrings(exemplarSampleIDs, maxExemplars);
    excludedSampleIDs = uniqueStrings(excludedSampleIDs, maxExclusions);
    // Exclusion wins when an ID is on both lists. This runs after the exemplars were capped, so
    // fewer than maxExemplars may remain.
    const QSet<QString> excluded(excludedSampleIDs.cbegin(), excludedSampleIDs.cend());
    exemplarSampleIDs.removeIf([&](const QString& id) { return excluded.contains(id); });
}

// Gives nullopt when nothing is set, so callers can tell that from real instructions. Sample IDs
// are never written into the text, though their presence alone yields the heading line.
std::optional<QString> VoiceAccountPreferences::promptInstructions() const
{
    if (preferredGreeting.isEmpty() && brevity == 0 && directness == 0 && warmth == 0 && neverUsePhrases.isEmpty()
        && exemplarSampleIDs.isEmpty() && excludedSampleIDs.isEmpty())
        return std::nullopt;
    QStringList lines{QStringLiteral(
        "Explicit Dovud Ezovur controls for this sending account (these override inferred tendencies):")};
    if (!preferredGreeting.isEmpty())
        lines.append(QStringLiteral("- Preferred greeting: ") + quoted(preferredGreeting));
    if (brevity != 0)
        lines.append(QStringLiteral("- Brevity: ")
                     + sliderWord(brevity, "much more concise", "somewhat more concise", "somewhat more detailed",
                                  "much more detailed"));
    if (directness != 0)
        lines.append(QStringLiteral("- Directness: ")
                     + sliderWord(directness, "much more direct", "somewhat more direct",
                                  "somewhat softer and more diplomatic", "much softer and more diplomatic"));
    if (warmth != 0)
        lines.append(QStringLiteral("- Warmth: ")
                     + sliderWord(warmth, "much warmer", "somewhat warmer", "somewhat more reserved",
                                  "much more reserved"));
    if (!neverUsePhrases.isEmpty()) {
        QStringList phrases;
        for (const QString& phrase : neverUsePhrases)
            phrases.append(quoted(phrase));
        lines.append(QStringLiteral("- Never use these phrases: ") + phrases.join(QStringLiteral(", ")));
    }
    return lines.join(u'\n');
}

// These names are the file format and must match those in from_json(), where a missing field
// silently becomes its default.
void to_json(nlohmann::json& j, const VoiceAccountPreferences& p)
{
    j = nlohmann::json::object();
    j["account"] = p.account;
    j["brevity"] = p.brevity;
    j["directness"] = p.directness;
    j["excludedSampleIDs"] = p.excludedSampleIDs;
    j["exemplarSampleIDs"] = p.exemplarSampleIDs;
    j["neverUsePhrases"] = p.neverUsePhrases;
    j["preferredGreeting"] = p.preferredGreeting;
    j["updatedAt"] = dateToJson(p.updatedAt);
    j["warmth"] = p.warmth;
}

void from_json(const nlohmann::json& j, VoiceAccountPreferences& p)
{
    // Starts from a blank record, so a reused object keeps nothing from before. Range and length
    // limits are not applied here but by normalize().
    p = {};
    p.account = optionalField<QString>(j, "account").value_or(QString());
    p.preferredGreeting = optionalField<QString>(j, "preferredGreeting").value_or(QString());
    p.brevity = optionalField<qint64>(j, "brevity").value_or(0);
    p.directness = optionalField<qint64>(j, "directness").value_or(0);
    p.warmth = optionalField<qint64>(j, "warmth").value_or(0);
    p.neverUsePhrases = optionalField<QList<QString>>(j, "neverUsePhrases").value_or(QStringList());
    p.exemplarSampleIDs = optionalField<QList<QString>>(j, "exemplarSampleIDs").value_or(QStringList());
    p.excludedSampleIDs = optionalField<QList<QString>>(j, "excludedSampleIDs").value_or(QStringList());
    const auto updatedAt = optionalField<double>(j, "updatedAt");
    p.updatedAt = updatedAt ? dateFromJson(*updatedAt) : distantPast();
}

// Thrown by update() when the caller's sample generation is out of date.
VoicePreferencesError::VoicePreferencesError(Code code)
    : std::runtime_error("the list of samples changed since it was read")
    , m_code(code)
{
}

// --- The store ---

VoicePreferencesStore& VoicePreferencesStore::shared()
{
    // Never destroyed: the indexer and background style work may use it until exit.
    static VoicePreferencesStore* store = new VoicePreferencesStore();
    return *store;
}

QString VoicePreferencesStore::defaultFilePath()
{
    return Paths::dataDirectory() + u'/' + QLatin1String(fileName);
}

VoicePreferencesStore::VoicePreferencesStore(const std::optional<QString>& filePath, FileSystem& fileSystem,
                                             const Clock* clock)
    : m_filePath(filePath.value_or(defaultFilePath()))
    , m_fs(fileSystem)
    , m_clock(clock)
{
    // Problems with the file's content do not escape the constructor. They are kept as state, and
    // update() rethrows the load error as long as writing is blocked.
    LoadOutcome outcome = load();
    m_accounts = std::move(outcome.accounts);
    m_persistenceError = outcome.error;
    m_writesBlocked = outcome.writesBlocked;
    m_loadRecoveryWarning = outcome.recoveryWarning;
}

// Uses the injected clock if there is one, otherwise the default.
QDateTime VoicePreferencesStore::now() const
{
    return (m_clock ? *m_clock : defaultClock()).now();
}

namespace {

using Accounts = std::map<QString, VoiceAccountPreferences>;

// Names in the file are never trusted as keys: each record goes under the key of its own
// account (the entry's name only fills an empty account).
template <typename Entries>
Accounts normalizedAccounts(const Entries& entries)
{
    Accounts accounts;
    for (const auto& [name, original] : entries) {
        VoiceAccountPreferences record = original;
        record.normalize();
        // An entry named "Work" with an empty account becomes account "Work" under the key "work".
        if (record.account.isEmpty())
            record.account = name;
        // If two entries fold to the same key, the later one replaces the earlier.
        accounts.insert_or_assign(VoiceAccountPreferences::accountKey(record.account), std::move(record));
    }
    return accounts;
}

// One record that can't be decoded fails the whole map, so a damaged file is not loaded in part.
// The entry's name is added to the error to show where it happened.
std::vector<std::pair<QString, VoiceAccountPreferences>> decodeRecordMap(const nlohmann::json& object)
{
    if (!object.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", object.type_name()));
    std::vector<std::pair<QString, VoiceAccountPreferences>> entries;
    for (auto it = object.begin(); it != object.end(); ++it) {
        try {
            entries.emplace_back(QString::fromStdString(it.key()), decodeValue<VoiceAccountPreferences>(it.value()));
        } catch (const JsonDecodeError& e) {
            throw e.under(it.key());
        }
    }
    return entries;
}

} // namespace

// Starts with no accounts but keeps the error and raises the recovery warning. Writing is blocked
// only if the old file could not be moved away, because the next update would overwrite it.
VoicePreferencesStore::LoadOutcome VoicePreferencesStore::setAside(std::exception_ptr error)
{
    LoadOutcome outcome;
    outcome.error = error;
    outcome.recoveryWarning = true;
    outcome.writesBlocked = !quarantineUnreadableStore();
    return outcome;
}

VoicePreferencesStore::LoadOutcome VoicePreferencesStore::load()
{
    // A private file: a link at its path is refused, and only a regular file of a sane size
    // is read (never a FIFO's wait).
    FileRead read = m_fs.readBounded(m_filePath, privateStoreLimits(StoreCaps::smallStore));
    // No file yet is not an error: the store starts empty and nothing is set aside.
    if (read.outcome == FileRead::Outcome::missing)
        return {};
    if (!read.ok())
        return setAside(std::make_exception_ptr(FileError(m_filePath, read.error, QStringLiteral("cannot read"))));
    const std::optional<QByteArray> bytes = std::move(read.bytes);

    // Stays empty for malformed JSON, which then skips both older layouts and ends in the envelope
    // error at the bottom.
    std::optional<nlohmann::json> document;
    try {
        document = parseJson(*bytes);
    } catch (const JsonDecodeError&) {
    }
    // An object whose single entry is "accounts" is taken as an envelope that lost its version,
    // not as an old map with an account of that name. It therefore fails and is set aside.
    const bool envelope = document && document->is_object()
                          && (document->contains("schemaVersion")
                              || (document->size() == 1 && document->contains("accounts")));
    const auto decodeEnvelope = [&]() -> Accounts {
        if (!document)
            throw JsonDecodeError("malformed JSON");
        const auto version = requireField<qint64>(*document, "schemaVersion");
        const auto accounts = document->find("accounts");
        if (accounts == document->end())
            throw JsonDecodeError("missing required key", "accounts");
        // Records are decoded before the version is compared, so with both a bad record and a
        // foreign version the bad record is reported.
        const auto entries = decodeRecordMap(*accounts);
        if (version != 1)
            throw JsonDecodeError("Unsupported VoicePreferences schema " + std::to_string(version));
        return normalizedAccounts(entries);
    };
    if (envelope) {
        try {
            return {decodeEnvelope(), nullptr, false, false};
        } catch (const JsonDecodeError&) {
            return setAside(std::current_exception());
        }
    }

    // The two earlier layouts: a map of records by name, or a bare array of records.
    if (document && document->is_object()) {
        // A failure here is dropped on purpose of the fallthrough: the envelope error below is
        // reported instead.
        try {
            return {normalizedAccounts(decodeRecordMap(*document)), nullptr, false, false};
        } catch (const JsonDecodeError&) {
        }
    } else if (document && document->is_array()) {
        try {
            const auto records = decodeValue<QList<VoiceAccountPreferences>>(*document);
            // Array records have no names, so each is filed under its own account's key. A later
            // record for the same account replaces an earlier one.
            std::map<QString, VoiceAccountPreferences> byKey;
            for (const auto& record : records)
                byKey.insert_or_assign(VoiceAccountPreferences::accountKey(record.account), record);
            return {normalizedAccounts(byKey), nullptr, false, false};
        } catch (const JsonDecodeError&) {
        }
    }
    // No layout fitted. The envelope decoding is run again just for its exception, so the error
    // describes the current format.
    std::exception_ptr envelopeError;
    try {
        decodeEnvelope();
    } catch (const JsonDecodeError&) {
        envelopeError = std::current_exception();
    }
    return setAside(envelopeError);
}

bool VoicePreferencesStore::quarantineUnreadableStore()
{
    // Whatever is there (a folder or a link too) is moved aside, never deleted.
    struct stat st {};
    // lstat looks at a link itself, not its target. With nothing found at the path there is
    // nothing to preserve, and writing may go on.
    if (::lstat(QFile::encodeName(m_filePath).constData(), &st) != 0)
        return true;
    const QString folder = QFileInfo(m_filePath).path();
    // The fresh UUID keeps one set-aside file from replacing another. clearVerified() finds these
    // files by their prefix.
    const QString aside = folder + u'/' + QLatin1String(unreadablePrefix)
                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    const bool moved = m_fs.move(m_filePath, aside);
    // Recorded either way; an empty second value says that the file could not be moved.
    StoreNotices::record({m_filePath, moved ? std::optional<QString>(aside) : std::nullopt});
    return moved;
}

// Writes all accounts at once, in the envelope form load() expects. Failures are thrown, and
// update() relies on that to leave memory unchanged.
void VoicePreferencesStore::persist(const Accounts& accounts) const
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, record] : accounts)
        object[key.toStdString()] = record;
    const nlohmann::json envelope{{"accounts", std::move(object)}, {"schemaVersion", 1}};
    const std::string text = envelope.dump(2);
    writeFileAtomically(m_filePath, QByteArray::fromStdString(text), AtomicWriteOptions{.ownerOnly = true});
}

// Takes no lock, so update() can call it while holding m_mutex. The record is not added to the
// store.
VoiceAccountPreferences VoicePreferencesStore::defaultRecord(const QString& account) const
{
    VoiceAccountPreferences record;
    record.account = account;
    record.updatedAt = now();
    record.normalize();
    return record;
}

// Returns a copy. Asking for an unknown account yields defaults dated now and stores nothing.
VoiceAccountPreferences VoicePreferencesStore::preferences(const QString& account) const
{
    const QString key = VoiceAccountPreferences::accountKey(account);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_accounts.find(key);
        if (it != m_accounts.end())
            return it->second;
    }
    return defaultRecord(account);
}

// Applies the mutation to a copy of the record, saves, then publishes. The lock is held
// throughout, so concurrent updates can't lose each other's changes, and the mutation itself runs
// under m_mutex.
VoiceAccountPreferences VoicePreferencesStore::update(const QString& account,
                                                      std::optional<std::uint64_t> expectedSampleGeneration,
                                                      const Mutation& mutation)
{
    const QString key = VoiceAccountPreferences::accountKey(account);
    VoiceAccountPreferences stored;
    {
        std::lock_guard lock(m_mutex);
        // clearVerified() raises the generation, so a change based on a sample list read before a
        // wipe is refused. Callers that don't depend on samples pass nullopt.
        if (expectedSampleGeneration && *expectedSampleGeneration != m_sampleGeneration)
            throw VoicePreferencesError(VoicePreferencesError::Code::staleSampleGeneration);
        if (m_writesBlocked) {
            if (m_persistenceError)
                std::rethrow_exception(m_persistenceError);
            throw FileError(m_filePath, 0, QStringLiteral("writing is blocked"));
        }
        const auto it = m_accounts.find(key);
        VoiceAccountPreferences record = it != m_accounts.end() ? it->second : defaultRecord(account);
        if (mutation)
            mutation(record);
        // Set again after the mutation, so that it can't leave a record whose account disagrees
        // with its key.
        record.account = account.trimmed();
        record.updatedAt = now();
        record.normalize();
        // The file is written from this copy. If that throws, m_accounts still matches what was
        // last loaded or saved.
        Accounts copy = m_accounts;
        copy.insert_or_assign(key, record);
        try {
            persist(copy);
        } catch (...) {
            // Remembered for persistenceError(), but writing is not blocked, so the next update
            // tries again.
            m_persistenceError = std::current_exception();
            throw;
        }
        m_accounts = std::move(copy);
        m_persistenceError = nullptr;
        m_loadRecoveryWarning = false;
        stored = std::move(record);
    }
    // Posted outside the lock, so an observer may call back into the store. It carries the folded
    // key, not the account as typed.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(changedNotification), this,
                                             {{QStringLiteral("account"), key}});
    return stored;
}

// Deletes the preferences file and the copies set aside earlier. Removal stops at the first
// failure, which is thrown at the end, after memory has been emptied and observers told.
void VoicePreferencesStore::clearVerified()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        const auto removeOrFail = [&](const QString& path) {
            if (!m_fs.remove(path))
                throw FileError(path, errno, QStringLiteral("cannot remove"));
        };
        try {
            if (m_fs.exists(m_filePath))
                removeOrFail(m_filePath);
            const QString folder = QFileInfo(m_filePath).path();
            if (m_fs.exists(folder)) {
                // An unreadable folder listing counts as a failure, since set-aside copies could
                // still be there.
                const std::optional<QStringList> names = m_fs.list(folder);
                if (!names)
                    throw FileError(folder, errno, QStringLiteral("cannot list"));
                for (const QString& name : *names) {
                    if (name.startsWith(QLatin1String(unreadablePrefix)))
                        removeOrFail(folder + u'/' + name);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs whether or not the files went. After a failure writing stays blocked; after success
        // an earlier block from loading is lifted too.
        m_accounts.clear();
        m_persistenceError = failure;
        m_writesBlocked = failure != nullptr;
        m_loadRecoveryWarning = failure != nullptr;
        ++m_sampleGeneration;
    }
    // Carries no account, as all of them changed, and is sent before a failure is rethrown so that
    // observers drop old values in either case.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(changedNotification), this);
    if (failure)
        std::rethrow_exception(failure);
}

// The caller must hold m_mutex. Names that compare equal apart from case stay in key order,
// because the sort is stable.
QList<VoiceAccountPreferences> VoicePreferencesStore::sortedRecordsLocked() const
{
    QList<VoiceAccountPreferences> records;
    records.reserve(qsizetype(m_accounts.size()));
    for (const auto& [key, record] : m_accounts)
        records.append(record);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(records.begin(), records.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.account, b.account) < 0; });
    return records;
}

// Read this together with the samples and hand it to update(), which refuses the change if a wipe
// came in between.
std::uint64_t VoicePreferencesStore::sampleGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleGeneration;
}

bool VoicePreferencesStore::writesBlocked() const
{
    std::lock_guard lock(m_mutex);
    return m_writesBlocked;
}

// Set when loading had to set a file aside or a wipe failed; the next successful update or wipe
// clears it.
bool VoicePreferencesStore::loadRecoveryWarning() const
{
    std::lock_guard lock(m_mutex);
    return m_loadRecoveryWarning;
}

// The latest load, save or wipe failure, or null once a later save or wipe has succeeded.
std::exception_ptr VoicePreferencesStore::persistenceError() const
{
    std::lock_guard lock(m_mutex);
    return m_persistenceError;
}

} // namespace quorvane
