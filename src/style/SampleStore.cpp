/*
 * Keeps writing samples as a list of records in memory plus one compressed body file per record.
 * Adding a sample compresses the body, writes its file and then updates the list; persist() is the
 * separate step that puts the index on disk. The filtered queries pick records by hashed keys,
 * sort them newest first, cut to the limit and only then read the bodies, dropping a record whose
 * body cannot be read. One mutex guards the list and the two blocking flags. The file helpers
 * report trouble by throwing, which body() turns into an empty answer while the writing methods
 * let it through.
 */
#include "style/SampleStore.h"

#include "foundation/Json.h"
#include "platform/compression/Compression.h"
#include "platform/text/TextAnalysis.h"
#include "style/SampleStoreFiles.h"
#include "style/SentDate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quorvane {

// --- File helpers ---

namespace sample_files {

namespace {

// Owns one descriptor and closes it on destruction, so the throwing paths through fail() leak
// nothing. Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes early and reports the result, which the destructor cannot do. The member is cleared
    // first, so the destructor leaves the number alone afterwards, even when close() fails. Needs
    // a valid descriptor.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

// Throws in every case, and callers rely on that: they carry on without a return after it. An
// error code of 0 becomes EIO, so the exception does not carry a code that means success.
void fail(const QString& path, const char* what, int errorCode)
{
    throw FileError(path, errorCode != 0 ? errorCode : EIO, QString::fromLatin1(what));
}

Kind kindOf(const QString& path, bool missingIsError)
{
    struct stat st;
    // lstat() looks at the name itself, so a symbolic link is reported as Kind::other and not as
    // the kind of its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        // Only ENOENT counts as missing. A folder that may not be searched, for instance, still
        // throws, so it is not mistaken for an absent file.
        if (err == ENOENT && !missingIsError)
            return Kind::missing;
        fail(path, "cannot look up", err);
    }
    if (S_ISREG(st.st_mode))
        return Kind::regularFile;
    if (S_ISDIR(st.st_mode))
        return Kind::directory;
    return Kind::other;
}

// True for a dangling symbolic link as well, since the link itself is looked up. Unlike kindOf(),
// it answers false on a failed lookup of whatever cause.
bool present(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

namespace {

// Reads an open file to its end; its size is only a first guess (it may change meanwhile).
QByteArray readOpenFile(int fd, const QString& path, qsizetype sizeHint, qint64 maxBytes = std::numeric_limits<qint64>::max())
{
    // The extra byte leaves room for the read that finds the end: a hint of 100 gives a buffer of
    // 101, 100 bytes are filled, and the next read returns 0 without growing it. It also keeps the
    // size above zero, without which doubling would have no effect.
    QByteArray bytes(sizeHint + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used > maxBytes)
            fail(path, "too large", EFBIG); // grew past the cap while being read
        // A read of length zero returns 0 and would look like the end of the file, so a full
        // buffer is doubled before reading on.
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, static_cast<std::size_t>(bytes.size() - used));
        if (n < 0) {
            // A signal interrupted the call before it read a byte, so repeating it loses nothing.
            if (errno == EINTR)
                continue;
            fail(path, "cannot read", errno);
        }
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    return bytes;
}

// O_NONBLOCK: opening a pipe planted under a stored name must not wait for a writer.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

} // namespace

// Refusals here are errors, unlike in OpenFolder::readRegularFile(): a symbolic link fails to open
// with ELOOP, and a folder or pipe is turned down after fstat().
QByteArray readRegularFile(const QString& path, qint64 maxBytes)
{
    Fd fd(::open(QFile::encodeName(path).constData(), readFlags));
    if (!fd.valid())
        fail(path, "cannot open", errno);
    // Type and size are asked of the open descriptor and not of the path, so they describe the
    // very file that is read below, even if the name is replaced meanwhile.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        fail(path, "cannot look up", errno);
    if (!S_ISREG(st.st_mode))
        fail(path, "not a regular file", EINVAL);
    // Refused before a byte is read: a huge file in the index's place costs nothing at start.
    if (st.st_size > maxBytes)
        fail(path, "too large", EFBIG);
    return readOpenFile(fd.get(), path, static_cast<qsizetype>(st.st_size), maxBytes);
}

// Opens the folder once and holds the descriptor, so later reads by name stay in this folder even
// if its path is renamed or replaced. A link as the last component of the path is refused.
OpenFolder::OpenFolder(const QString& path)
    : m_path(path)
    , m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW))
{
    if (m_fd < 0)
        fail(path, "cannot open folder", errno);
}

OpenFolder::~OpenFolder()
{
    ::close(m_fd);
}

// Gives nothing for an entry that is a link, a folder or a pipe, so a caller can pass over it; a
// missing name or a failed read throws.
std::optional<QByteArray> OpenFolder::readRegularFile(const QString& name) const
{
    // The joined path serves the error messages only; the file is opened relative to m_fd.
    const QString path = join(m_path, name);
    Fd fd(::openat(m_fd, QFile::encodeName(name).constData(), readFlags));
    if (!fd.valid()) {
        if (errno == ELOOP)
            return std::nullopt; // a symbolic link
        fail(path, "cannot open", errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        fail(path, "cannot look up", errno);
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return readOpenFile(fd.get(), path, static_cast<qsizetype>(st.st_size));
}

// Writes in place, emptying an existing file first, without the atomic replacement persist() uses
// for the index. A normal return means that the whole content was written and the descriptor
// closed without error.
void writeOwnerOnly(const QString& path, const QByteArray& bytes)
{
    // O_NOFOLLOW: a link planted under a body's name is never written through.
    Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        fail(path, "cannot create", errno);
    // The mode passed to open() applies only to a newly created file; an existing one keeps its
    // old permissions. Setting them here, before the first byte is written, covers both cases.
    if (::fchmod(fd.get(), 0600) != 0)
        fail(path, "cannot set permissions", errno);
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    // write() may take fewer bytes than offered, so both variables advance by what it took: if the
    // first call takes 4096 of 10000 bytes, the next one offers 5904.
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, "cannot write", errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing, so the result of close() counts as
    // part of the write.
    if (!fd.close())
        fail(path, "cannot close", errno);
}

// A folder that already ends in a slash gets no second one: "/a" and "/a/" joined with "b" both
// give "/a/b".
QString join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace sample_files

// --- Index form ---

namespace {

// An ordered_json keeps its keys in the order they are set, so this sequence fixes the layout of
// the index. The key names must match those in takeSample().
void putSample(nlohmann::ordered_json& j, const StoredSample& s)
{
    j = nlohmann::ordered_json::object();
    j["id"] = s.id;
    j["recipientHash"] = s.recipientHash;
    j["subjectTopicHash"] = s.subjectTopicHash;
    j["dateSent"] = s.dateSent;
    j["wordCount"] = s.wordCount;
    j["bodyPath"] = s.bodyPath;
    putOptional(j, "accountHash", s.accountHash);
    putOptional(j, "sourceMessageID", s.sourceMessageID);
    putOptional(j, "sourceSubject", s.sourceSubject);
    putOptional(j, "sourceRecipient", s.sourceRecipient);
    putOptional(j, "sourceAccount", s.sourceAccount);
    putOptional(j, "sourceAccountID", s.sourceAccountID);
    putOptional(j, "sourceSenderAddress", s.sourceSenderAddress);
    putOptional(j, "sourceMailboxName", s.sourceMailboxName);
    putOptional(j, "sourceLibraryID", s.sourceLibraryID);
    putOptional(j, "sentAt", s.sentAt);
}

// The fields up to bodyPath are required and the later ones optional. A record that comes without
// sentAt can have it derived from dateSent by fillSentTimes().
StoredSample takeSample(const nlohmann::json& j)
{
    StoredSample s;
    s.id = requireField<QString>(j, "id");
    s.recipientHash = requireField<QString>(j, "recipientHash");
    s.subjectTopicHash = requireField<QString>(j, "subjectTopicHash");
    s.dateSent = requireField<QString>(j, "dateSent");
    s.wordCount = requireField<qint64>(j, "wordCount");
    s.bodyPath = requireField<QString>(j, "bodyPath");
    s.accountHash = optionalField<QString>(j, "accountHash");
    s.sourceMessageID = optionalField<QString>(j, "sourceMessageID");
    s.sourceSubject = optionalField<QString>(j, "sourceSubject");
    s.sourceRecipient = optionalField<QString>(j, "sourceRecipient");
    s.sourceAccount = optionalField<QString>(j, "sourceAccount");
    s.sourceAccountID = optionalField<QString>(j, "sourceAccountID");
    s.sourceSenderAddress = optionalField<QString>(j, "sourceSenderAddress");
    s.sourceMailboxName = optionalField<QString>(j, "sourceMailboxName");
    s.sourceLibraryID = optionalField<qint64>(j, "sourceLibraryID");
    s.sentAt = optionalField<double>(j, "sentAt");
    return s;
}

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Counts the steps from white space into a word, so a run of spaces counts once and punctuation
// standing alone is a word: "Hi,  Bob - ok" gives 4.
qint64 wordCountOf(const QString& text)
{
    qint64 count = 0;
    bool inWord = false;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const bool space = isWhiteSpace(c);
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

// Unicode scalar order, which differs from UTF-16 unit order where a surrogate meets a unit
// at or above U+E000.
int compareScalarOrder(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Moves surrogates above the units from U+E000 on. U+1F600 starts with D83D, which becomes
        // F83D, while FF01 becomes F701; so U+1F600 sorts after U+FF01, although its first unit is
        // the smaller one.
        auto fixUp = [](char16_t c) -> int { return c >= 0xD800 ? (c >= 0xE000 ? c - 0x800 : c + 0x2000) : c; };
        return fixUp(x) < fixUp(y) ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter one comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The ten characters that, with white space, split a sender text into pieces.
bool isAddressPunctuation(char32_t c)
{
    switch (c) {
    case U'[': case U']': case U'(': case U')': case U'{': case U'}':
    case U'"': case U'\'': case U',': case U';':
        return true;
    default:
        return false;
    }
}

bool isAddressSeparator(char32_t c)
{
    return isAddressPunctuation(c) || isWhiteSpace(c);
}

// Angle brackets are trimmed from a piece but do not split the text, so "<a@b" without a closing
// bracket stays one piece and yields "a@b".
bool isAddressTrim(char32_t c)
{
    return c == U'<' || c == U'>' || isAddressPunctuation(c);
}

} // namespace

QByteArray encodeSampleIndex(const QList<StoredSample>& samples)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const StoredSample& s : samples) {
        nlohmann::ordered_json j;
        putSample(j, s);
        array.push_back(std::move(j));
    }
    return encodeJson(array);
}

QList<StoredSample> decodeSampleIndex(const QByteArray& bytes)
{
    const nlohmann::json j = parseJson(bytes);
    if (!j.is_array())
        throw JsonDecodeError(json_detail::typeMismatch("an array", j.type_name()));
    QList<StoredSample> samples;
    samples.reserve(static_cast<qsizetype>(j.size()));
    std::size_t index = 0;
    for (const auto& element : j) {
        // One bad record rejects the whole index. The error is given the record's position counted
        // from zero, so a fault in the third record is placed under index 2.
        try {
            samples.push_back(takeSample(element));
        } catch (const JsonDecodeError& e) {
            throw e.underIndex(index);
        }
        ++index;
    }
    return samples;
}

// --- Errors ---

namespace {

const char* describe(SampleStoreError::Code code)
{
    switch (code) {
    case SampleStoreError::Code::compressionFailed: return "sample store: compression failed";
    case SampleStoreError::Code::decompressionFailed: return "sample store: decompression failed";
    case SampleStoreError::Code::corruptIndexPreservationFailed: return "sample store: writes are blocked";
    case SampleStoreError::Code::invalidReplacement: return "sample store: invalid replacement";
    case SampleStoreError::Code::replacementRollbackFailed: return "sample store: replacement rollback failed";
    case SampleStoreError::Code::privacyWipeIncomplete: return "sample store: privacy wipe incomplete";
    }
    return "sample store error";
}

} // namespace

SampleStoreError::SampleStoreError(Code code) : std::runtime_error(describe(code)), m_code(code) {}

// --- Keys and the codec ---

QString SampleStore::hash(const QString& text)
{
    // Lower-casing first makes the keys ignore case; surrounding space still counts. Of the 32
    // digest bytes the first 8 are kept, as 16 hexadecimal digits. save() also derives record ids
    // and body file names from this, so after a change here lookups would no longer match what is
    // already stored.
    const QByteArray digest =
        QCryptographicHash::hash(TextAnalysis::lowerCased(text).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex()).toLower();
}

std::optional<QString> SampleStore::normalizedEmailAddress(const std::optional<QString>& input)
{
    if (!input)
        return std::nullopt;
    const QString text = TextAnalysis::trimmed(TextAnalysis::nfc(*input));
    if (text.isEmpty())
        return std::nullopt;

    const qsizetype open = text.lastIndexOf(u'<');
    if (open >= 0) {
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close >= 0) {
            // The length leaves out both brackets: in "Ann <a@b>" they stand at 4 and 8, so 8 - 4
            // - 1 = 3 units are taken from position 5.
            const QString inner =
                TextAnalysis::lowerCased(TextAnalysis::trimmed(QStringView(text).sliced(open + 1, close - open - 1)));
            if (inner.contains(u'@'))
                return inner;
            return std::nullopt;
        }
    }

    const QList<uint> scalars = QStringView(text).toUcs4();
    QList<char32_t> piece;
    auto examine = [&]() -> std::optional<QString> {
        const bool hasAt = std::find(piece.begin(), piece.end(), U'@') != piece.end();
        if (!hasAt)
            return std::nullopt;
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && isAddressTrim(piece[from]))
            ++from;
        while (to > from && isAddressTrim(piece[to - 1]))
            --to;
        return TextAnalysis::lowerCased(QString::fromUcs4(piece.constData() + from, to - from));
    };
    // Runs one step past the last character, so that a final piece with no separator after it is
    // examined too.
    for (qsizetype i = 0; i <= scalars.size(); ++i) {
        if (i < scalars.size() && !isAddressSeparator(scalars[i])) {
            piece.push_back(scalars[i]);
            continue;
        }
        if (auto found = examine()) {
            if (found->isEmpty())
                return std::nullopt;
            return found;
        }
        piece.clear();
    }
    return std::nullopt;
}

// Must hold before bodyPath is joined to the bodies folder, as a record may come from an index or
// a caller. An id of "a/b" with the path "a/b.lzfse" passes the first test but is refused by the
// second, since its last component is just "b.lzfse".
bool SampleStore::hasSafeBodyPath(const StoredSample& sample)
{
    if (sample.id.isEmpty() || sample.bodyPath != sample.id + u".lzfse"_s)
        return false;
    // The last component of the path must be the whole name: no folder part, no "..".
    QString last = sample.bodyPath;
    while (last.size() > 1 && last.endsWith(u'/'))
        last.chop(1);
    last = last.section(u'/', -1);
    return last == sample.bodyPath && last != u"."_s && last != u".."_s;
}

// An empty body becomes empty data without reaching the encoder, so an empty result from the
// encoder can only mean failure. decodedBodyBytes() turns empty data back into an empty body. An
// empty encoder function selects Compression::encode().
QByteArray SampleStore::compress(const QString& body, const Encoder& encoder)
{
    const QByteArray bytes = body.toUtf8();
    if (bytes.isEmpty())
        return {};
    QByteArray encoded = encoder ? encoder(bytes) : Compression::encode(bytes);
    if (encoded.isEmpty())
        throw SampleStoreError(SampleStoreError::Code::compressionFailed);
    return encoded;
}

QByteArray SampleStore::decodedBodyBytes(const QByteArray& data)
{
    using Code = SampleStoreError::Code;
    if (data.isEmpty())
        return {};
    // Checked before the first buffer is sized, because that size grows with the data.
    if (data.size() > maxStoredBodySize)
        throw SampleStoreError(Code::decompressionFailed);
    // Compared with the capacity just tried, so a full buffer of exactly 32 MiB is still doubled.
    // Starting from 64 KiB, ten doublings lead to 64 MiB, and filling that one fails.
    constexpr qsizetype largestDoubledCapacity = 32 * 1024 * 1024;
    // The two rules meet at 8192 bytes, where eight times the size is 65536. Data of 10000 bytes
    // starts with a buffer of 80000, then tries 160000 and so on.
    qsizetype capacity = data.size() < 8192 ? 65536 : 8 * data.size();
    for (;;) {
        Compression::Decoded decoded = Compression::decode(data, capacity);
        if (decoded.status == Compression::DecodeStatus::complete && !decoded.data.isEmpty()) {
            // decompressData() decodes without looking for errors and would put replacement
            // characters in place of bad bytes, so invalid text has to be caught here.
            if (!QByteArrayView(decoded.data).isValidUtf8())
                throw SampleStoreError(Code::decompressionFailed);
            return std::move(decoded.data);
        }
        // A malformed stream, or one that decodes to nothing, fails at any capacity; only a
        // filled buffer is worth a larger one.
        if (decoded.status != Compression::DecodeStatus::filled || capacity > largestDoubledCapacity)
            throw SampleStoreError(Code::decompressionFailed);
        capacity *= 2;
    }
}

QString SampleStore::decompressData(const QByteArray& data)
{
    // The bytes are checked already; the decoder keeps a leading U+FEFF, as the body had it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(decodedBodyBytes(data));
}

// --- Reads ---

bool SampleStore::writesBlocked() const
{
    QMutexLocker locker(&m_lock);
    return m_writesBlocked;
}

bool SampleStore::readsBlocked() const
{
    QMutexLocker locker(&m_lock);
    return m_readsBlocked;
}

QList<StoredSample> SampleStore::allSamples() const
{
    QMutexLocker locker(&m_lock);
    // The returned list is a separate value, so later saves do not alter it in the caller's hands.
    // Blocked reads look the same as an empty store; readsBlocked() tells them apart.
    return m_readsBlocked ? QList<StoredSample>() : m_samples;
}

// The lock is held while the file is read, so a save on another thread cannot be rewriting the
// same body meanwhile. A missing file, a damaged stream and invalid text all give nothing, so one
// bad body costs a query only that sample.
std::optional<QString> SampleStore::body(const StoredSample& sample) const
{
    QMutexLocker locker(&m_lock);
    if (m_readsBlocked || !hasSafeBodyPath(sample))
        return std::nullopt;
    try {
        return decompressData(sample_files::readRegularFile(sample_files::join(m_bodiesDir, sample.bodyPath)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A record with a sent time precedes one without, whatever their dates say. Two without are
// compared by the text of dateSent, where "2024-02-01" is newer than "2024-01-31". Equal records
// give false both ways, as sorting requires.
bool SampleStore::isNewer(const StoredSample& a, const StoredSample& b)
{
    if (a.sentAt.has_value() != b.sentAt.has_value())
        return a.sentAt.has_value();
    if (a.sentAt)
        return *a.sentAt > *b.sentAt;
    return compareScalarOrder(a.dateSent, b.dateSent) > 0;
}

// Leaves a time that is already set alone, so running it again does not change such records.
void SampleStore::fillSentTimes(QList<StoredSample>& samples)
{
    for (StoredSample& s : samples) {
        if (!s.sentAt)
            s.sentAt = sentDateSeconds(s.dateSent);
    }
}

// Works on pointers into m_samples, which stay valid because the lock is held to the end. body()
// takes the same lock again on this thread, so m_lock has to be a recursive mutex.
SampleStore::Samples SampleStore::query(const Filter& filter, qsizetype limit) const
{
    QMutexLocker locker(&m_lock);
    if (m_readsBlocked)
        return {};
    QList<const StoredSample*> kept;
    for (const StoredSample& s : m_samples) {
        if (filter(s))
            kept.push_back(&s);
    }
    // A stable sort keeps records of equal age in list order, where addRecord() puts the latest
    // addition last.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const StoredSample* a, const StoredSample* b) { return isNewer(*a, *b); });
    // Cutting first means that no more than limit files are opened; a negative limit counts as 0.
    // An unreadable body is not made up for by the next record: with a limit of 5 and one bad file
    // among the newest five, four samples come back.
    kept.resize(std::min(kept.size(), std::max<qsizetype>(limit, 0)));
    Samples result;
    result.reserve(kept.size());
    for (const StoredSample* s : kept) {
        if (auto text = body(*s))
            result.push_back({*s, std::move(*text)});
    }
    return result;
}

namespace {

// The account rule of the filtered queries: with an identifier, the record's account key
// must be present and equal.
bool accountMatches(const StoredSample& s, const std::optional<QString>& accountKey)
{
    return !accountKey || (s.accountHash && *s.accountHash == *accountKey);
}

// An absent text stays absent instead of becoming the hash of an empty one, so accountMatches()
// can tell that no account was asked for.
std::optional<QString> hashed(const std::optional<QString>& text)
{
    return text ? std::optional<QString>(SampleStore::hash(*text)) : std::nullopt;
}

} // namespace

SampleStore::Samples SampleStore::samplesForRecipient(const QString& recipient,
                                                      const std::optional<QString>& accountID, qsizetype limit) const
{
    // Matches only the text that save() was given as recipient, apart from letter case; no address
    // is extracted from it here.
    const QString key = hash(recipient);
    const auto accountKey = hashed(accountID);
    return query([&](const StoredSample& s) { return s.recipientHash == key && accountMatches(s, accountKey); },
                 limit);
}

SampleStore::Samples SampleStore::samplesForSubjectTopic(const QString& subjectTopic,
                                                         const std::optional<QString>& accountID,
                                                         qsizetype limit) const
{
    const QString key = hash(subjectTopic);
    const auto accountKey = hashed(accountID);
    return query([&](const StoredSample& s) { return s.subjectTopicHash == key && accountMatches(s, accountKey); },
                 limit);
}

SampleStore::Samples SampleStore::samplesForAccount(const QString& accountID, qsizetype limit) const
{
    // Has a value in every call, so records stored without an account are left out, even for an
    // empty accountID.
    const std::optional<QString> accountKey = hash(accountID);
    return query([&](const StoredSample& s) { return accountMatches(s, accountKey); }, limit);
}

SampleStore::Samples SampleStore::recentSamples(qsizetype limit) const
{
    return query([](const StoredSample&) { return true; }, limit);
}

// The result follows the order of ids and not the dates. An id listed twice gives its sample
// twice, while an unknown one, or one of another account, is skipped.
SampleStore::Samples SampleStore::samples(const QStringList& ids, const std::optional<QString>& accountID) const
{
    QMutexLocker locker(&m_lock);
    if (m_readsBlocked)
        return {};
    const auto accountKey = hashed(accountID);
    QHash<QString, const StoredSample*> byId;
    byId.reserve(m_samples.size());
    for (const StoredSample& s : m_samples) {
        // If the list holds an id twice, the first record stands for it.
        if (!byId.contains(s.id))
            byId.insert(s.id, &s);
    }
    Samples result;
    for (const QString& id : ids) {
        const auto it = byId.constFind(id);
        if (it == byId.cend() || !accountMatches(**it, accountKey))
            continue;
        if (auto text = body(**it))
            result.push_back({**it, std::move(*text)});
    }
    return result;
}

// Answers only if the matching records agree on one account. Identifiers "Work " and "work" reduce
// to the same key and agree; "work" and "home" give nothing. Records without a sender or with a
// blank or absent account identifier have no say.
std::optional<SampleStore::AccountIdentity>
SampleStore::accountIdentity(const std::optional<QString>& senderAddress) const
{
    const auto wanted = normalizedEmailAddress(senderAddress);
    if (!wanted)
        return std::nullopt;
    QMutexLocker locker(&m_lock);
    if (m_readsBlocked)
        return std::nullopt;
    std::optional<AccountIdentity> found;
    // A user sends from a handful of addresses and accounts: normalize each distinct text once.
    QHash<QString, bool> senderMatches;
    QHash<QString, QString> accountKeys; // raw identifier → trimmed, lower-cased key ("" for blank)
    for (const StoredSample& s : m_samples) {
        if (!s.sourceAccountID || !s.sourceSenderAddress)
            continue;
        auto match = senderMatches.constFind(*s.sourceSenderAddress);
        if (match == senderMatches.cend())
            match = senderMatches.insert(*s.sourceSenderAddress,
                                         normalizedEmailAddress(s.sourceSenderAddress) == wanted);
        if (!*match)
            continue;
        auto keyed = accountKeys.constFind(*s.sourceAccountID);
        if (keyed == accountKeys.cend())
            keyed = accountKeys.insert(*s.sourceAccountID,
                                       TextAnalysis::lowerCased(TextAnalysis::trimmed(*s.sourceAccountID)));
        const QString& key = *keyed;
        if (key.isEmpty())
            continue;
        if (!found) {
            // The name is taken from the first matching record alone; if it is absent or blank
            // there, it stays empty whatever later records hold.
            std::optional<QString> name;
            if (s.sourceAccount) {
                const QString trimmedName = TextAnalysis::trimmed(*s.sourceAccount);
                if (!trimmedName.isEmpty())
                    name = trimmedName;
            }
            found = AccountIdentity{key, name};
        } else if (found->id != key) {
            return std::nullopt; // the address was used from more than one account
        }
    }
    return found;
}

// --- Writes ---

void SampleStore::requireWritable() const
{
    if (m_writesBlocked || m_readsBlocked)
        throw SampleStoreError(SampleStoreError::Code::corruptIndexPreservationFailed);
}

// Expects the lock to be held and requireWritable() to have passed. The order matters on failure:
// compression throws before a file is touched, and a failed write throws before m_samples changes,
// so the list never gains a record whose body was not written.
void SampleStore::addRecord(StoredSample record, const QString& body)
{
    const QByteArray bytes = compress(body);
    sample_files::writeOwnerOnly(sample_files::join(m_bodiesDir, record.bodyPath), bytes);
    // Storing an id again replaces its record and moves it to the end. This has to come before the
    // move below, as the comparison reads record.id.
    m_samples.removeIf([&](const StoredSample& s) { return s.id == record.id; });
    m_samples.push_back(std::move(record));
}

// The id is the hash of messageId, so saving a message again overwrites its body file and replaces
// its record. The index on disk stays as it was until persist() runs.
void SampleStore::save(const QString& messageId, const QString& recipient, const QString& subjectTopic,
                       const QString& body, const QString& dateSent, const std::optional<QString>& account,
                       const std::optional<QString>& subject, const std::optional<QString>& accountID,
                       const std::optional<QString>& senderAddress, const std::optional<QString>& mailboxName,
                       const std::optional<qint64>& libraryID)
{
    QMutexLocker locker(&m_lock);
    requireWritable();
    StoredSample record;
    record.id = hash(messageId);
    record.recipientHash = hash(recipient);
    record.subjectTopicHash = hash(subjectTopic);
    record.dateSent = dateSent;
    record.sentAt = sentDateSeconds(dateSent);
    record.wordCount = wordCountOf(body);
    // The id is 16 hexadecimal digits, so this name passes hasSafeBodyPath() without a check here.
    record.bodyPath = record.id + u".lzfse"_s;
    record.accountHash = hashed(accountID);
    // The raw texts are kept beside the hashes because a hash cannot be turned back;
    // accountIdentity() works from the raw sender and account identifier.
    record.sourceMessageID = messageId;
    record.sourceSubject = subject;
    record.sourceRecipient = recipient;
    record.sourceAccount = account;
    record.sourceAccountID = accountID;
    record.sourceSenderAddress = senderAddress;
    record.sourceMailboxName = mailboxName;
    record.sourceLibraryID = libraryID;
    addRecord(std::move(record), body);
}

// Keeps the given id, hashes and word count instead of working them out from the arguments as
// save() does. The incoming bodyPath is ignored and rebuilt from the id, and sentAt is derived
// only when absent.
void SampleStore::importPreservingMetadata(const StoredSample& sample, const QString& body)
{
    QMutexLocker locker(&m_lock);
    requireWritable();
    StoredSample record = sample;
    record.bodyPath = record.id + u".lzfse"_s;
    if (!record.sentAt)
        record.sentAt = sentDateSeconds(record.dateSent);
    // An empty id would name the file ".lzfse"; such a record could never be read back.
    if (!hasSafeBodyPath(record))
        throw SampleStoreError(SampleStoreError::Code::invalidReplacement);
    addRecord(std::move(record), body);
}

// Encodes the whole list under the lock, so no record is added halfway through. The check comes
// first so that a blocked store does not overwrite the index file. Bodies are written when samples
// are added, so a new index does not run ahead of them.
void SampleStore::persist()
{
    QMutexLocker locker(&m_lock);
    requireWritable();
    writeFileAtomically(m_indexPath, encodeSampleIndex(m_samples), AtomicWriteOptions{.ownerOnly = true});
}

} // namespace quorvane
