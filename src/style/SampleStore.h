#pragma once

// The on-disk store of the user's sent messages (signatures removed) that style learning
// learns from and quotes as examples: one LZFSE body file per message in "bodies" and one
// JSON index of records ("index.json"), all under one root folder.
//
// The store fails closed through two flags. With writes blocked nothing is written; with
// reads blocked every read answers nothing. Opening never fails: an index it cannot trust is
// set aside as "index.corrupt-<UUID>.json", leftovers of an interrupted whole-store
// replacement are resolved or left untouched with the store blocked, and a pending privacy
// wipe keeps the store closed until the wipe is proven complete.
//
// What is stored is not secret from someone who can read the folder: the lookup keys are
// unsalted SHA-256 prefixes, the source fields are kept in clear and the bodies are
// compressed, not encrypted. Files are owner-only (0600 in 0700 folders).
//
// Every instance operation holds the store's recursive lock for its whole duration, file
// work included; static operations take no lock. No operation holds two stores' locks.

#include "foundation/FileSystem.h"
#include "mail/ComposeServices.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvane {

// One indexed sent message. The hashes are SampleStore::hash() values.
struct StoredSample {
    QString id;               // hash of the RFC Message-ID; unique in a valid index
    QString recipientHash;    // hash of the recipient the sample was saved for
    QString subjectTopicHash; // hash of the subject topic
    QString dateSent;         // the date text exactly as the harvest delivered it
    qint64 wordCount = 0;     // runs of non-white-space characters in the stored body
    QString bodyPath;         // file name in the bodies folder: id + ".lzfse"
    std::optional<QString> accountHash;
    std::optional<QString> sourceMessageID;
    std::optional<QString> sourceSubject;
    std::optional<QString> sourceRecipient;
    std::optional<QString> sourceAccount;
    std::optional<QString> sourceAccountID;
    std::optional<QString> sourceSenderAddress;
    std::optional<QString> sourceMailboxName;
    std::optional<qint64> sourceLibraryID;
    // The instant of dateSent (seconds since 2001 UTC), read once when the sample is stored so
    // that queries order by time, not by the text's weekday; none when the text is no date.
    // Indexes written before it existed get it when they are opened.
    std::optional<double> sentAt;

    bool operator==(const StoredSample&) const = default;
};

// The index file's form: a compact JSON array of objects keyed by the field names, in field
// order, absent optionals left out. Decoding accepts null or absent optionals and ignores
// unknown keys; a missing required key or a wrong type throws JsonDecodeError.
QByteArray encodeSampleIndex(const QList<StoredSample>& samples);
QList<StoredSample> decodeSampleIndex(const QByteArray& bytes);

// The store's own failures. File-system failures are FileError (path and errno) and an
// undecodable index is JsonDecodeError; both are passed on unchanged.
class SampleStoreError : public std::runtime_error {
public:
    enum class Code {
        compressionFailed,
        decompressionFailed,
        corruptIndexPreservationFailed,
        invalidReplacement,
        replacementRollbackFailed,
        privacyWipeIncomplete,
    };
    explicit SampleStoreError(Code code);
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

// What a reader of the stored samples needs, for the readers that live above style learning:
// the records in store order and one record's body. Both answer nothing while reads are
// blocked; a body is read only from a safe path.
class SampleReader {
public:
    virtual ~SampleReader() = default;
    virtual QList<StoredSample> allSamples() const = 0;
    virtual std::optional<QString> body(const StoredSample& sample) const = 0;
};

class SampleStore : public SampleReader {
public:
    using AccountIdentity = SentSampleAccounts::AccountIdentity;

    struct SampleWithBody {
        StoredSample sample;
        QString body;
        bool operator==(const SampleWithBody&) const = default;
    };
    using Samples = QList<SampleWithBody>;

    // The body codec's encoder, exchangeable so that an encoder yielding nothing can be tested.
    using Encoder = std::function<QByteArray(QByteArrayView)>;

    static constexpr qsizetype maxStoredBodySize = 8 * 1024 * 1024;

    // Opens the store in `root` (never throws; every failure ends in the flags). The file
    // system performs every listing, move, copy, removal and folder creation of this store,
    // opening and recovery included; the application passes the real one, tests one that
    // fails on purpose. It must outlive the store. `afterRecovery`, when given, runs once the
    // folder has recovered from an interrupted replacement and before the samples are checked
    // (not at all under a pending privacy wipe): from then on this opening moves no folder.
    explicit SampleStore(const QString& root, FileSystem& fileSystem = FileSystem::real(),
                         const std::function<void()>& afterRecovery = {});
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    const QString& root() const { return m_root; }
    const QString& bodiesDirectory() const { return m_bodiesDir; }
    const QString& indexPath() const { return m_indexPath; }
    bool writesBlocked() const;
    bool readsBlocked() const;

    // --- Keys, addresses and the body codec (pure, any thread) ---

    // First 16 lower-case hex characters of SHA-256 over the root-locale lower-cased UTF-8.
    static QString hash(const QString& text);
    // The bare lower-cased address of a sender text ("Ann <Ann@X.org>" → "ann@x.org"), or none.
    static std::optional<QString> normalizedEmailAddress(const std::optional<QString>& text);
    // The queries' order: a dated record is newer than an undated one; two dated ones compare
    // by instant, two undated ones by their date text in scalar order.
    static bool isNewer(const StoredSample& a, const StoredSample& b);
    // Whether the record's body may be opened: bodyPath is exactly id + ".lzfse", a bare name.
    static bool hasSafeBodyPath(const StoredSample& sample);
    // An empty body is empty data; throws compressionFailed when the encoder yields nothing.
    static QByteArray compress(const QString& body, const Encoder& encoder = {});
    // Decodes a stored body. Throws decompressionFailed for stored data over 8 MiB, a stream
    // that does not decode whole within the largest buffer (above 32 MiB, at most 64 MiB),
    // a non-empty stream decoding to nothing, or bytes that are not UTF-8.
    static QString decompressData(const QByteArray& data);

    // --- Reads (empty while reads are blocked) ---

    QList<StoredSample> allSamples() const override;
    // Read and decoded under the store's lock; none for an unsafe path or any failure.
    std::optional<QString> body(const StoredSample& sample) const override;
    // The filtered queries: matching records newest first (see isNewer; stable), cut to
    // `limit` before bodies are read; records whose body cannot be read are
    // left out, so fewer than `limit` may come back. A negative limit counts as 0.
    Samples samplesForRecipient(const QString& recipient, const std::optional<QString>& accountID, qsizetype limit) const;
    Samples samplesForSubjectTopic(const QString& subjectTopic, const std::optional<QString>& accountID,
                                   qsizetype limit) const;
    Samples samplesForAccount(const QString& accountID, qsizetype limit) const;
    Samples recentSamples(qsizetype limit) const;
    // In the order asked, repeats included; the first record of a duplicated id; no limit.
    Samples samples(const QStringList& ids, const std::optional<QString>& accountID) const;
    // The one account the sender address was recorded with; none for none or several.
    std::optional<AccountIdentity> accountIdentity(const std::optional<QString>& senderAddress) const;

    // --- Writes (corruptIndexPreservationFailed while either flag is set) ---

    // Writes the body file at once and adds the record in memory (replacing one with the same
    // id, which moves to the end); persist() makes the index durable.
    void save(const QString& messageId, const QString& recipient, const QString& subjectTopic, const QString& body,
              const QString& dateSent, const std::optional<QString>& account = {},
              const std::optional<QString>& subject = {}, const std::optional<QString>& accountID = {},
              const std::optional<QString>& senderAddress = {}, const std::optional<QString>& mailboxName = {},
              const std::optional<qint64>& libraryID = {});
    // Adds a record with its own field values (bodyPath forced to id + ".lzfse").
    void importPreservingMetadata(const StoredSample& sample, const QString& body);
    // Writes "index.json" atomically.
    void persist();

    // --- Replacement and privacy wipe ---

    // An empty store in a fresh sibling folder, to be filled and then swapped in.
    std::unique_ptr<SampleStore> makeReplacementStore();
    // Swaps the staging store's folder into this store's place, keeping a backup until the
    // swap is done and rolling back on failure. The staging store must not be used afterwards.
    void replaceContents(SampleStore& staging);
    // The three steps of a privacy wipe; the store stays closed from the first step until the
    // third proves the folder empty and removes the marker.
    void beginPrivacyWipe();
    void clearContentsKeepingPrivacyBarrier();
    void completePrivacyWipe();
    bool hasPendingPrivacyWipe() const;
    static QString privacyWipeMarkerPath(const QString& root);
    static constexpr QByteArrayView privacyWipeMarkerContent = "Quorvane privacy wipe pending v1\n";

    // Full validation of a store folder: the index decodes, every record has a safe, unique
    // body path, and every body is a regular file that decodes. Returns the records; throws
    // invalidReplacement, FileError, JsonDecodeError or decompressionFailed.
    static QList<StoredSample> validatedSamples(const QString& folder, bool allowMissingIndex);

private:
    struct RecoveryState {
        bool writesBlocked = false;
        bool readsBlocked = false;
    };
    static RecoveryState recoverInterruptedReplacement(const QString& root, FileSystem& fs);
    // decompressData() without the conversion to text: the checked UTF-8 bytes.
    static QByteArray decodedBodyBytes(const QByteArray& data);

    using Filter = std::function<bool(const StoredSample&)>;
    Samples query(const Filter& filter, qsizetype limit) const;
    std::optional<QString> readBody(const StoredSample& sample) const;
    void requireWritable() const;
    void addRecord(StoredSample record, const QString& body);
    static void fillSentTimes(QList<StoredSample>& samples);
    [[noreturn]] void rollbackFailed();

    const QString m_root;
    const QString m_bodiesDir;
    const QString m_indexPath;
    FileSystem& m_fs;
    QList<StoredSample> m_samples;
    bool m_writesBlocked = false;
    bool m_readsBlocked = false;
    mutable QRecursiveMutex m_lock;
};

} // namespace quorvane
