#include "mailhost/core/IndexSnapshot.h"

#include "mailhost/core/MailStore.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::mailhost {

using nlohmann::json;

// The older snapshot file (version 2, read and replaced):
//   "QVLIBIDX", version (u32)        then blocks, each: size (u32), checksum (u64), bytes
//   head block:   next id, records, folders
//   per folder:   a folder block: account, mailbox, times of cur/ and new/, the number
//                 of text blocks and of record blocks;
//                 text blocks: the folder's distinct texts, numbered from 1 in order;
//                 record blocks: up to kRecordsPerBlock records, whose text fields
//                 name texts by number (0: none); the unique name is written out.
// Numbers are varints (signed ones zigzagged), texts UTF-8 after their length.
//
// The mapped snapshot (version 3), little-endian, offsets from the start of the file:
//   head (48 bytes): "QVLIBIDX", version u32, folders u32, next id i64, rows u64,
//                    checksum u64 of every other byte, file size u64
//   folders (72 bytes each): account and mailbox (offset u64, size u32 each), times of
//                    cur/ and new/ (i64 each), text ends (offset u64), texts (u64),
//                    text bytes (offset u64, size u64)
//   rows (32 bytes each, ids strictly rising): id i64, flag letters u64, record
//                    (offset u64, size u32), folder u32
//   then the names, each folder's text ends (u32, one more than its texts: text n runs
//   from end n-1 to end n) and text bytes, and the records: the unique name, then as
//   in version 2 from the bits on (texts by number in the folder's table, 0: none).

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'L', 'I', 'B', 'I', 'D', 'X'};
constexpr quint32 kVersion = 2;
constexpr quint32 kMappedVersion = 3;
constexpr qsizetype kHeadSize = 48;
constexpr qsizetype kFolderSize = 72;
constexpr qsizetype kRowSize = 32;
constexpr qsizetype kRecordsPerBlock = 1024;
constexpr qsizetype kTextsPerBlock = 8192;
constexpr quint64 kMaxReferences = 100000;

enum Bits : quint8 { InNew = 1, IdSynthesized = 2, HasDate = 4, Malformed = 8 };

// Flags are sorted letters: one bit each, upper case first, as normalizeFlags orders them.
quint64 flagMask(const QString& flags)
{
    quint64 mask = 0;
    for (QChar c : flags) {
        if (c >= u'A' && c <= u'Z')
            mask |= quint64(1) << (c.unicode() - u'A');
        else if (c >= u'a' && c <= u'z')
            mask |= quint64(1) << (26 + c.unicode() - u'a');
    }
    return mask;
}

QString flagText(quint64 mask)
{
    QString out;
    for (int bit = 0; bit < 52; ++bit)
        if (mask & (quint64(1) << bit))
            out += QChar(bit < 26 ? u'A' + bit : u'a' + (bit - 26));
    return out;
}

quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }

// A stable 64-bit checksum over a block, eight bytes a step (corruption shows; it
// is no defence against anyone who can write the file anyway).
quint64 checksum(const char* p, qsizetype n)
{
    quint64 h = 0x9e3779b97f4a7c15ULL ^ quint64(n);
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ qFromLittleEndian<quint64>(p)) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    quint64 tail = 0;
    for (qsizetype i = 0; i < n; ++i)
        tail |= quint64(quint8(p[i])) << (8 * i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
}

// One record (or text) being encoded.
class BlockWriter {
public:
    void u8(quint8 v) { m_bytes.append(char(v)); }
    void varint(quint64 v)
    {
        do {
            m_bytes.append(char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
            v >>= 7;
        } while (v);
    }
    void signedVarint(qint64 v) { varint(zigzag(v)); }
    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        varint(quint64(utf8.size()));
        m_bytes.append(utf8);
    }
    bool empty() const { return m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    void clear() { m_bytes.resize(0); }
private:
    QByteArray m_bytes;
};

// A folder's distinct texts, numbered from 1 as they first occur.
class TextTable {
public:
    quint64 number(const QString& s)
    {
        if (s.isEmpty())
            return 0;
        auto it = m_numbers.constFind(s);
        if (it == m_numbers.constEnd()) {
            m_texts << s;
            it = m_numbers.insert(s, quint64(m_texts.size()));
        }
        return *it;
    }
    const QStringList& texts() const { return m_texts; }

private:
    QHash<QString, quint64> m_numbers;
    QStringList m_texts;
};

// Reads one block's bytes; a read past the end, an implausible length or a text number
// outside the table turns it bad, and every later read yields zeros.
class Cursor {
public:
    Cursor() = default;
    explicit Cursor(QByteArrayView bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    bool ok() const { return m_ok; }
    quint8 u8()
    {
        if (m_p == m_end) {
            m_ok = false;
            return 0;
        }
        return quint8(*m_p++);
    }
    quint64 varint()
    {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = u8();
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        m_ok = false;
        return 0;
    }
    qint64 signedVarint() { return unzigzag(varint()); }
    void skipText()
    {
        const quint64 size = varint();
        if (size > quint64(m_end - m_p)) {
            m_ok = false;
            m_p = m_end;
            return;
        }
        m_p += size;
    }
    QString text()
    {
        const quint64 size = varint();
        if (size > quint64(m_end - m_p)) {
            m_ok = false;
            m_p = m_end;
            return {};
        }
        const QString s = QString::fromUtf8(m_p, qsizetype(size));
        m_p += size;
        return s;
    }
    // A text of the folder's table; a number in a damaged part of it fails the read.
    QString text(const QStringList& table, const QList<bool>& missing)
    {
        const quint64 n = varint();
        if (n == 0)
            return {};
        if (n > quint64(table.size()) || missing[qsizetype(n - 1)]) {
            m_ok = false;
            return {};
        }
        return table[qsizetype(n - 1)];
    }

private:
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    bool m_ok = true;
};

// The file as a run of blocks, read one at a time into one reused buffer.
class BlockFile {
public:
    enum class Next { Block, Damaged, End };
    explicit BlockFile(QIODevice* device) : m_device(device) {}
    // Damaged: the block's bytes do not match its checksum (the next block still
    // follows); End: no further block can be read.
    Next next(Cursor* cursor)
    {
        char head[12];
        if (m_device->read(head, 12) != 12)
            return Next::End;
        const quint32 size = qFromLittleEndian<quint32>(head);
        if (size > kMaxBlock)
            return Next::End;
        m_buffer.resize(size);
        if (m_device->read(m_buffer.data(), size) != qint64(size))
            return Next::End;
        if (checksum(m_buffer.constData(), size) != qFromLittleEndian<quint64>(head + 4))
            return Next::Damaged;
        *cursor = Cursor(m_buffer);
        return Next::Block;
    }

private:
    static constexpr quint32 kMaxBlock = 64 * 1024 * 1024;
    QIODevice* m_device;
    QByteArray m_buffer;
};

std::string s(const QString& q) { return q.toStdString(); }
QString q(const json& j, const char* k)
{
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

json toJson(const MessageRecord& r)
{
    json refs = json::array();
    for (const QString& x : r.references)
        refs.push_back(s(x));
    return {{"i", r.id},           {"a", s(r.accountId)}, {"u", s(r.unique)},       {"m", s(r.mailbox)},
            {"sz", r.size},        {"t", r.mtimeMs},      {"mid", s(r.messageId)},  {"mids", r.messageIdSynthesized},
            {"sub", s(r.subject)}, {"f", s(r.from)},      {"fa", s(r.fromAddress)}, {"to", s(r.to)},
            {"cc", s(r.cc)},       {"hd", r.hasDate},     {"d", r.dateSecs},        {"o", r.dateOffset},
            {"irt", s(r.inReplyTo)}, {"ref", refs},       {"lu", s(r.listUnsubscribe)}, {"bad", r.malformed}};
}

std::optional<MessageRecord> fromJson(const json& j)
{
    if (!j.is_object() || !j.contains("i") || !j["i"].is_number_integer())
        return std::nullopt;
    MessageRecord r;
    r.id = j["i"].get<qint64>();
    r.accountId = q(j, "a");
    r.unique = q(j, "u");
    r.mailbox = q(j, "m");
    r.size = j.value("sz", qint64(-1));
    r.mtimeMs = j.value("t", qint64(-1));
    r.messageId = q(j, "mid");
    r.messageIdSynthesized = j.value("mids", false);
    r.subject = q(j, "sub");
    r.from = q(j, "f");
    r.fromAddress = q(j, "fa");
    r.to = q(j, "to");
    r.cc = q(j, "cc");
    r.hasDate = j.value("hd", false);
    r.dateSecs = j.value("d", qint64(0));
    r.dateOffset = j.value("o", 0);
    r.inReplyTo = q(j, "irt");
    if (auto it = j.find("ref"); it != j.end() && it->is_array())
        for (const json& x : *it)
            if (x.is_string())
                r.references << QString::fromStdString(x.get<std::string>());
    r.listUnsubscribe = q(j, "lu");
    r.malformed = j.value("bad", false);
    if (r.id <= 0 || r.accountId.isEmpty() || r.unique.isEmpty())
        return std::nullopt;
    return r;
}

struct FolderTexts {
    QStringList table;
    QList<bool> missing; // texts in a damaged block
};

bool readRecord(Cursor& in, const FolderTexts& t, MessageRecord& r, QHash<quint64, QString>& flagTexts)
{
    r.id = qint64(in.varint());
    r.unique = in.text();
    const quint64 mask = in.varint();
    auto flags = flagTexts.constFind(mask);
    if (flags == flagTexts.constEnd())
        flags = flagTexts.insert(mask, flagText(mask));
    r.flags = *flags; // a handful of distinct values, shared
    const quint8 bits = in.u8();
    r.inNew = bits & InNew;
    r.messageIdSynthesized = bits & IdSynthesized;
    r.hasDate = bits & HasDate;
    r.malformed = bits & Malformed;
    r.size = in.signedVarint();
    r.mtimeMs = in.signedVarint();
    for (QString* field : {&r.messageId, &r.subject, &r.from, &r.fromAddress, &r.to, &r.cc})
        *field = in.text(t.table, t.missing);
    r.dateSecs = in.signedVarint();
    r.dateOffset = int(in.signedVarint());
    r.inReplyTo = in.text(t.table, t.missing);
    const quint64 refs = in.varint();
    if (refs > kMaxReferences)
        return false;
    r.references.reserve(qsizetype(refs));
    for (quint64 i = 0; i < refs && in.ok(); ++i)
        r.references << in.text(t.table, t.missing);
    r.listUnsubscribe = in.text(t.table, t.missing);
    return in.ok() && r.id > 0 && !r.unique.isEmpty();
}

} // namespace

void shareReplyReference(MessageRecord& r)
{
    // The parent usually closes the References list too: keep one copy of the text.
    if (!r.references.isEmpty() && r.references.constLast() == r.inReplyTo)
        r.references.last() = r.inReplyTo;
}

std::optional<FolderStamp> readFolderStamp(const QString& folderPath)
{
    auto mtime = [](const QString& path) -> std::optional<qint64> {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    };
    const auto cur = mtime(folderPath + QStringLiteral("/cur"));
    if (!cur)
        return std::nullopt;
    return FolderStamp{*cur, mtime(folderPath + QStringLiteral("/new")).value_or(0)};
}

bool readIndexSnapshot(const QString& path, LoadedIndex* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    char magic[sizeof kMagic + 4];
    if (f.read(magic, sizeof magic) != qint64(sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0
        || qFromLittleEndian<quint32>(magic + sizeof kMagic) != kVersion)
        return false;
    BlockFile blocks(&f);
    Cursor in;
    if (blocks.next(&in) != BlockFile::Next::Block)
        return false;
    out->nextId = std::max(out->nextId, qint64(in.varint()));
    const quint64 total = in.varint();
    const quint64 folders = in.varint();
    if (!in.ok() || total > quint64(std::numeric_limits<qint32>::max()))
        return false;
    out->records.reserve(out->records.size() + qsizetype(total));
    QHash<quint64, QString> flagTexts;
    for (quint64 i = 0; i < folders; ++i) {
        if (blocks.next(&in) != BlockFile::Next::Block)
            return true; // the folders read so far stand; the rest is read from disk
        FolderId folder;
        folder.account = in.text();
        folder.mailbox = in.text();
        FolderStamp stamp;
        stamp.curNs = in.signedVarint();
        stamp.newNs = in.signedVarint();
        const quint64 textBlocks = in.varint();
        const quint64 recordBlocks = in.varint();
        if (!in.ok() || folder.account.isEmpty() || folder.mailbox.isEmpty())
            return true;
        bool complete = true;
        FolderTexts texts;
        for (quint64 b = 0; b < textBlocks; ++b) {
            const auto next = blocks.next(&in);
            if (next == BlockFile::Next::End)
                return true;
            // A damaged block's texts stay unknown; so do the records that use them.
            const bool damaged = next == BlockFile::Next::Damaged;
            const quint64 count = damaged ? kTextsPerBlock : in.varint();
            for (quint64 k = 0; k < count && (damaged || in.ok()); ++k) {
                texts.table << (damaged ? QString() : in.text());
                texts.missing << damaged;
            }
            complete = complete && !damaged && in.ok();
        }
        for (quint64 b = 0; b < recordBlocks; ++b) {
            const auto next = blocks.next(&in);
            if (next == BlockFile::Next::End)
                return true;
            if (next == BlockFile::Next::Damaged) {
                complete = false; // its messages are found again on disk, under new ids
                continue;
            }
            const quint64 count = in.varint();
            for (quint64 k = 0; k < count && in.ok(); ++k) {
                MessageRecord r;
                if (!readRecord(in, texts, r, flagTexts)) {
                    complete = false;
                    break;
                }
                r.accountId = folder.account; // shared by the folder's records
                r.mailbox = folder.mailbox;
                out->nextId = std::max(out->nextId, r.id + 1);
                out->records.insert(r.id, std::move(r));
            }
        }
        // Only a folder read whole is trusted; the records of the others are hints.
        if (complete)
            out->folders.insert(folder, stamp);
    }
    return true;
}

bool readIndexLines(const QString& path, LoadedIndex* out, QList<qint64>* idsRead)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool first = true;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed().isEmpty())
            continue;
        const json j = json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (first && j.is_object() && j.contains("nextId")) { // the older snapshot's head line
            if (j["nextId"].is_number_integer())
                out->nextId = std::max(out->nextId, j["nextId"].get<qint64>());
            first = false;
            continue;
        }
        first = false;
        if (j.is_discarded())
            continue; // a damaged line costs one message its cached summary
        auto r = fromJson(j);
        if (!r)
            continue;
        shareReplyReference(*r);
        out->nextId = std::max(out->nextId, r->id + 1);
        if (idsRead)
            idsRead->append(r->id);
        out->records.insert(r->id, std::move(*r));
    }
    return true;
}

// ---- The mapped snapshot ------------------------------------------------------------

namespace {

// Eight bytes a step in four lanes, so checking a file of many megabytes stays a matter
// of a millisecond or two. It shows damage; it is no defence against anyone who can
// write the file anyway.
quint64 fastChecksum(const char* p, qsizetype n)
{
    constexpr quint64 k1 = 0x9e3779b185ebca87ULL, k2 = 0xc2b2ae3d27d4eb4fULL;
    auto round = [](quint64 acc, quint64 v) {
        acc += v * k2;
        acc = (acc << 31) | (acc >> 33);
        return acc * k1;
    };
    quint64 lanes[4] = {k1 + k2, k2, 0, 0 - k1};
    const qsizetype total = n;
    for (; n >= 32; p += 32, n -= 32)
        for (int k = 0; k < 4; ++k)
            lanes[k] = round(lanes[k], qFromLittleEndian<quint64>(p + 8 * k));
    quint64 h = quint64(total);
    for (quint64 lane : lanes)
        h = (h ^ round(0, lane)) * k1 + k2;
    for (; n >= 8; p += 8, n -= 8)
        h = ((h ^ round(0, qFromLittleEndian<quint64>(p))) << 27 | (h >> 37)) * k1 + k2;
    for (; n > 0; ++p, --n)
        h = ((h ^ (quint64(quint8(*p)) * k2)) << 11 | (h >> 53)) * k1;
    h ^= h >> 33;
    h *= k2;
    h ^= h >> 29;
    return h;
}

// Over the whole file but the checksum's own eight bytes.
quint64 fileChecksum(const char* p, qsizetype n)
{
    return fastChecksum(p, 32) * 0x9e3779b185ebca87ULL + fastChecksum(p + 40, n - 40);
}

template <typename T> T readAt(const char* base, quint64 at) { return qFromLittleEndian<T>(base + at); }

// `offset + length` lies within `size`, without overflow.
bool within(quint64 offset, quint64 length, quint64 size) { return offset <= size && length <= size - offset; }

} // namespace

std::shared_ptr<const IndexMap> IndexMap::open(const QString& path)
{
    // Opened without blocking and refused unless a regular file: a FIFO or a device put
    // in its place must not hang the indexing or be read as an index.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kHeadSize
        || quint64(st.st_size) > quint64(std::numeric_limits<qsizetype>::max() / 2)) {
        ::close(fd);
        return nullptr;
    }
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    std::shared_ptr<IndexMap> map(new IndexMap);
    map->m_mapped = mapped;
    map->m_data = static_cast<const char*>(mapped);
    map->m_size = qsizetype(st.st_size);
    if (!map->load())
        return nullptr;
    return map;
}

std::shared_ptr<const IndexMap> IndexMap::fromBytes(QByteArray bytes)
{
    std::shared_ptr<IndexMap> map(new IndexMap);
    map->m_bytes = std::move(bytes);
    map->m_data = map->m_bytes.constData();
    map->m_size = map->m_bytes.size();
    if (!map->load())
        return nullptr;
    return map;
}

IndexMap::~IndexMap()
{
    if (m_mapped)
        ::munmap(m_mapped, size_t(m_size));
}

bool IndexMap::load()
{
    const quint64 size = quint64(m_size);
    if (size < quint64(kHeadSize) || std::memcmp(m_data, kMagic, sizeof kMagic) != 0
        || readAt<quint32>(m_data, 8) != kMappedVersion)
        return false;
    const quint64 folders = readAt<quint32>(m_data, 12);
    const qint64 nextId = readAt<qint64>(m_data, 16);
    const quint64 rows = readAt<quint64>(m_data, 24);
    const quint64 sum = readAt<quint64>(m_data, 32);
    // A file cut short or grown is damaged; its layout may still be read as hints.
    const bool sized = readAt<quint64>(m_data, 40) == size;
    if (folders > (size - kHeadSize) / kFolderSize)
        return false;
    m_rowsAt = quint64(kHeadSize) + folders * kFolderSize;
    if (rows > (size - m_rowsAt) / kRowSize)
        return false;
    m_rows = qsizetype(rows);
    m_folders.reserve(qsizetype(folders));
    for (quint64 i = 0; i < folders; ++i) {
        const char* f = m_data + kHeadSize + i * kFolderSize;
        auto name = [&](int at, int sizeAt, QString* out) {
            const quint64 offset = readAt<quint64>(f, at), length = readAt<quint32>(f, sizeAt);
            if (!within(offset, length, size))
                return false;
            *out = QString::fromUtf8(m_data + offset, qsizetype(length));
            return !out->isEmpty();
        };
        Folder folder;
        if (!name(0, 8, &folder.id.account) || !name(12, 20, &folder.id.mailbox))
            return false;
        folder.stamp.curNs = readAt<qint64>(f, 24);
        folder.stamp.newNs = readAt<qint64>(f, 32);
        const quint64 ends = readAt<quint64>(f, 40);
        folder.textCount = readAt<quint64>(f, 48);
        folder.textData = readAt<quint64>(f, 56);
        folder.textBytes = readAt<quint64>(f, 64);
        if (folder.textCount >= size / 4 || !within(ends, (folder.textCount + 1) * 4, size)
            || !within(folder.textData, folder.textBytes, size))
            return false;
        folder.textIndex = ends;
        m_folders << std::move(folder);
    }
    qint64 last = 0;
    for (quint64 row = 0; row < rows; ++row) {
        const char* r = m_data + m_rowsAt + row * kRowSize;
        const qint64 id = readAt<qint64>(r, 0);
        const quint32 folder = readAt<quint32>(r, 28);
        // Rising ids make the lookup a binary search; a row that names no folder or
        // points outside the file refuses the whole map.
        if (id <= last || folder >= folders || !within(readAt<quint64>(r, 16), readAt<quint32>(r, 24), size))
            return false;
        m_folders[folder].flagUnion |= readAt<quint64>(r, 8);
        last = id;
    }
    m_nextId = std::max(nextId, last + 1);
    m_intact = sized && fileChecksum(m_data, m_size) == sum;
    return true;
}

int IndexMap::folderIndex(const FolderId& folder) const
{
    for (int i = 0; i < m_folders.size(); ++i)
        if (m_folders[i].id == folder)
            return i;
    return -1;
}

qint64 IndexMap::idAt(qsizetype row) const { return readAt<qint64>(m_data, m_rowsAt + quint64(row) * kRowSize); }
int IndexMap::folderAt(qsizetype row) const { return int(readAt<quint32>(m_data, m_rowsAt + quint64(row) * kRowSize + 28)); }
quint64 IndexMap::flagMaskAt(qsizetype row) const { return readAt<quint64>(m_data, m_rowsAt + quint64(row) * kRowSize + 8); }

qsizetype IndexMap::find(qint64 id) const
{
    qsizetype lo = 0, hi = m_rows;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const qint64 at = idAt(mid);
        if (at == id)
            return mid;
        if (at < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

QString IndexMap::textOf(const Folder& f, quint64 number, bool* ok) const
{
    if (number == 0)
        return {};
    if (number > f.textCount) {
        *ok = false;
        return {};
    }
    const quint64 from = readAt<quint32>(m_data, f.textIndex + (number - 1) * 4);
    const quint64 to = readAt<quint32>(m_data, f.textIndex + number * 4);
    if (from > to || to > f.textBytes) {
        *ok = false;
        return {};
    }
    return QString::fromUtf8(m_data + f.textData + from, qsizetype(to - from));
}

std::optional<MessageRecord> IndexMap::decode(qsizetype row) const
{
    if (row < 0 || row >= m_rows)
        return std::nullopt;
    const char* r = m_data + m_rowsAt + quint64(row) * kRowSize;
    const Folder& f = m_folders[readAt<quint32>(r, 28)];
    Cursor in(QByteArrayView(m_data + readAt<quint64>(r, 16), qsizetype(readAt<quint32>(r, 24))));
    MessageRecord rec;
    rec.id = readAt<qint64>(r, 0);
    rec.flags = flagText(readAt<quint64>(r, 8));
    rec.accountId = f.id.account;
    rec.mailbox = f.id.mailbox;
    rec.unique = in.text();
    const quint8 bits = in.u8();
    rec.inNew = bits & InNew;
    rec.messageIdSynthesized = bits & IdSynthesized;
    rec.hasDate = bits & HasDate;
    rec.malformed = bits & Malformed;
    rec.size = in.signedVarint();
    rec.mtimeMs = in.signedVarint();
    bool ok = true;
    for (QString* field : {&rec.messageId, &rec.subject, &rec.from, &rec.fromAddress, &rec.to, &rec.cc})
        *field = textOf(f, in.varint(), &ok);
    rec.dateSecs = in.signedVarint();
    rec.dateOffset = int(in.signedVarint());
    rec.inReplyTo = textOf(f, in.varint(), &ok);
    const quint64 refs = in.varint();
    if (refs > kMaxReferences || refs > quint64(readAt<quint32>(r, 24)))
        return std::nullopt;
    rec.references.reserve(qsizetype(refs));
    for (quint64 i = 0; i < refs && in.ok() && ok; ++i)
        rec.references << textOf(f, in.varint(), &ok);
    rec.listUnsubscribe = textOf(f, in.varint(), &ok);
    if (!ok || !in.ok() || rec.unique.isEmpty())
        return std::nullopt;
    shareReplyReference(rec);
    return rec;
}

qint64 IndexMap::dateSecsAt(qsizetype row) const
{
    if (row < 0 || row >= m_rows)
        return 0;
    const char* r = m_data + m_rowsAt + quint64(row) * kRowSize;
    Cursor in(QByteArrayView(m_data + readAt<quint64>(r, 16), qsizetype(readAt<quint32>(r, 24))));
    in.skipText(); // the unique name
    in.u8(); // bits
    in.varint(); // size
    in.varint(); // modification time
    for (int field = 0; field < 6; ++field)
        in.varint(); // text numbers
    const qint64 secs = in.signedVarint();
    return in.ok() ? secs : 0;
}

struct IndexMapWriter::Impl {
    struct Row {
        qint64 id;
        quint64 flags;
        quint64 offset; // into records
        quint32 size;
        quint32 folder;
    };
    struct Folder {
        FolderId id;
        FolderStamp stamp;
        QByteArray ends;
        QByteArray texts;
        quint64 count = 0;
    };
    QList<Folder> folders;
    std::vector<Row> rows;
    QByteArray records;
};

IndexMapWriter::IndexMapWriter() : d(std::make_unique<Impl>()) {}
IndexMapWriter::~IndexMapWriter() = default;

void IndexMapWriter::addFolder(const FolderId& folder, const FolderStamp& stamp, const QList<MessageRecord>& records)
{
    Impl::Folder f{folder, stamp, {}, {}, 0};
    TextTable texts;
    BlockWriter w;
    const quint32 index = quint32(d->folders.size());
    for (const MessageRecord& r : records) {
        w.text(r.unique);
        w.u8(quint8((r.inNew ? InNew : 0) | (r.messageIdSynthesized ? IdSynthesized : 0) | (r.hasDate ? HasDate : 0)
                    | (r.malformed ? Malformed : 0)));
        w.signedVarint(r.size);
        w.signedVarint(r.mtimeMs);
        for (const QString* t : {&r.messageId, &r.subject, &r.from, &r.fromAddress, &r.to, &r.cc})
            w.varint(texts.number(*t));
        w.signedVarint(r.dateSecs);
        w.signedVarint(r.dateOffset);
        w.varint(texts.number(r.inReplyTo));
        w.varint(quint64(r.references.size()));
        for (const QString& x : r.references)
            w.varint(texts.number(x));
        w.varint(texts.number(r.listUnsubscribe));
        const QByteArray bytes = w.bytes();
        d->rows.push_back({r.id, flagMask(r.flags), quint64(d->records.size()), quint32(bytes.size()), index});
        d->records += bytes;
        w.clear();
    }
    char end[4];
    qToLittleEndian<quint32>(0, end);
    f.ends.append(end, 4);
    for (const QString& t : texts.texts()) {
        f.texts += t.toUtf8();
        qToLittleEndian<quint32>(quint32(f.texts.size()), end);
        f.ends.append(end, 4);
    }
    f.count = quint64(texts.texts().size());
    d->folders << std::move(f);
}

QByteArray IndexMapWriter::finish(qint64 nextId)
{
    std::sort(d->rows.begin(), d->rows.end(), [](const Impl::Row& a, const Impl::Row& b) { return a.id < b.id; });
    const quint64 folders = quint64(d->folders.size());
    const quint64 rowsAt = quint64(kHeadSize) + folders * kFolderSize;
    quint64 at = rowsAt + quint64(d->rows.size()) * kRowSize;
    QByteArray tail; // names and texts, then records
    QByteArray out(qsizetype(at), '\0');
    char* p = out.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    qToLittleEndian<quint32>(kMappedVersion, p + 8);
    qToLittleEndian<quint32>(quint32(folders), p + 12);
    qToLittleEndian<qint64>(nextId, p + 16);
    qToLittleEndian<quint64>(quint64(d->rows.size()), p + 24);
    for (quint64 i = 0; i < folders; ++i) {
        const Impl::Folder& f = d->folders[qsizetype(i)];
        char* e = p + kHeadSize + i * kFolderSize;
        const QByteArray account = f.id.account.toUtf8(), mailbox = f.id.mailbox.toUtf8();
        qToLittleEndian<quint64>(at + quint64(tail.size()), e);
        qToLittleEndian<quint32>(quint32(account.size()), e + 8);
        tail += account;
        qToLittleEndian<quint64>(at + quint64(tail.size()), e + 12);
        qToLittleEndian<quint32>(quint32(mailbox.size()), e + 20);
        tail += mailbox;
        qToLittleEndian<qint64>(f.stamp.curNs, e + 24);
        qToLittleEndian<qint64>(f.stamp.newNs, e + 32);
        qToLittleEndian<quint64>(at + quint64(tail.size()), e + 40);
        tail += f.ends;
        qToLittleEndian<quint64>(f.count, e + 48);
        qToLittleEndian<quint64>(at + quint64(tail.size()), e + 56);
        qToLittleEndian<quint64>(quint64(f.texts.size()), e + 64);
        tail += f.texts;
    }
    const quint64 recordsAt = at + quint64(tail.size());
    for (qsizetype i = 0; i < qsizetype(d->rows.size()); ++i) {
        const Impl::Row& r = d->rows[size_t(i)];
        char* e = p + rowsAt + quint64(i) * kRowSize;
        qToLittleEndian<qint64>(r.id, e);
        qToLittleEndian<quint64>(r.flags, e + 8);
        qToLittleEndian<quint64>(recordsAt + r.offset, e + 16);
        qToLittleEndian<quint32>(r.size, e + 24);
        qToLittleEndian<quint32>(r.folder, e + 28);
    }
    out += tail;
    out += d->records;
    qToLittleEndian<quint64>(quint64(out.size()), out.data() + 40);
    qToLittleEndian<quint64>(fileChecksum(out.constData(), out.size()), out.data() + 32);
    d = std::make_unique<Impl>();
    return out;
}

QByteArray indexLine(const MessageRecord& record) { return QByteArray::fromStdString(toJson(record).dump()) + '\n'; }

} // namespace quorvane::mailhost
