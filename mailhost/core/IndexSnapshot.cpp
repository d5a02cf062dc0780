#include "mailhost/core/IndexSnapshot.h"

#include "mailhost/core/MailStore.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace quorvane::mailhost {

using nlohmann::json;

// The snapshot file:
//   "QVLIBIDX", version (u32)        then blocks, each: size (u32), checksum (u64), bytes
//   head block:   next id, records, folders
//   per folder:   a folder block: account, mailbox, times of cur/ and new/, the number
//                 of text blocks and of record blocks;
//                 text blocks: the folder's distinct texts, numbered from 1 in order;
//                 record blocks: up to kRecordsPerBlock records, whose text fields
//                 name texts by number (0: none); the unique name is written out.
// Numbers are varints (signed ones zigzagged), texts UTF-8 after their length.

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'L', 'I', 'B', 'I', 'D', 'X'};
constexpr quint32 kVersion = 2;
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

// One block being built.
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
    // Hands the finished block over (size, checksum, bytes) and starts the next.
    QByteArray take()
    {
        QByteArray block(12, Qt::Uninitialized);
        qToLittleEndian<quint32>(quint32(m_bytes.size()), block.data());
        qToLittleEndian<quint64>(checksum(m_bytes.constData(), m_bytes.size()), block.data() + 4);
        block += m_bytes;
        m_bytes.resize(0);
        return block;
    }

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

void writeRecord(BlockWriter& w, TextTable& texts, const MessageRecord& r)
{
    w.varint(quint64(r.id));
    w.text(r.unique);
    w.varint(flagMask(r.flags));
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

bool writeIndexSnapshot(QIODevice* device, qint64 nextId, const QHash<qint64, MessageRecord>& records,
                        const QHash<FolderId, FolderStamp>& folders)
{
    QHash<FolderId, QList<qint64>> byFolder;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        byFolder[it.key()];
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        byFolder[FolderId{it->accountId, it->mailbox}] << it.key();
    char magic[sizeof kMagic + 4];
    std::memcpy(magic, kMagic, sizeof kMagic);
    qToLittleEndian<quint32>(kVersion, magic + sizeof kMagic);
    bool ok = device->write(magic, sizeof magic) == qint64(sizeof magic);
    BlockWriter w;
    w.varint(quint64(nextId));
    w.varint(quint64(records.size()));
    w.varint(quint64(byFolder.size()));
    auto put = [device](const QByteArray& block) { return device->write(block) == block.size(); };
    ok = ok && put(w.take());
    for (auto it = byFolder.begin(); ok && it != byFolder.end(); ++it) {
        // The records first (they number the texts), then the folder as it is laid out.
        QList<qint64>& ids = it.value();
        std::sort(ids.begin(), ids.end());
        TextTable texts;
        QByteArrayList recordBlocks;
        for (qsizetype from = 0; from < ids.size(); from += kRecordsPerBlock) {
            const qsizetype n = std::min<qsizetype>(kRecordsPerBlock, ids.size() - from);
            w.varint(quint64(n));
            for (qsizetype k = from; k < from + n; ++k)
                writeRecord(w, texts, records.value(ids[k]));
            recordBlocks << w.take();
        }
        QByteArrayList textBlocks;
        for (qsizetype from = 0; from < texts.texts().size(); from += kTextsPerBlock) {
            const qsizetype n = std::min<qsizetype>(kTextsPerBlock, texts.texts().size() - from);
            w.varint(quint64(n));
            for (qsizetype k = from; k < from + n; ++k)
                w.text(texts.texts()[k]);
            textBlocks << w.take();
        }
        const FolderStamp stamp = folders.value(it.key()); // unknown for a folder made since
        w.text(it.key().account);
        w.text(it.key().mailbox);
        w.signedVarint(stamp.curNs);
        w.signedVarint(stamp.newNs);
        w.varint(quint64(textBlocks.size()));
        w.varint(quint64(recordBlocks.size()));
        ok = put(w.take());
        for (const QByteArray& b : std::as_const(textBlocks))
            ok = ok && put(b);
        for (const QByteArray& b : std::as_const(recordBlocks))
            ok = ok && put(b);
    }
    return ok;
}

QByteArray indexLine(const MessageRecord& record) { return QByteArray::fromStdString(toJson(record).dump()) + '\n'; }

} // namespace quorvane::mailhost
