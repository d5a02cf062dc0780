#include "platform/compression/Compression.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quorvane {

namespace {

// Block magics, read as little-endian 32-bit words.
constexpr std::uint32_t magicEnd = 0x24787662;    // "bvx$"
constexpr std::uint32_t magicStored = 0x2d787662; // "bvx-"
constexpr std::uint32_t magicLzvn = 0x6e787662;   // "bvxn"

constexpr qsizetype storedHeaderSize = 8; // magic, raw size
constexpr qsizetype lzvnHeaderSize = 12;  // magic, raw size, payload size

std::uint32_t load32(const uchar* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void append32(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    out.append(bytes, 4);
}

// ---- LZVN opcodes ----
//
// An opcode may carry up to three literals (copied right after the opcode's bytes) and then a
// match: a copy of earlier output at a distance. Distance-carrying opcodes:
//   small    LLMMMDDD DDDDDDDD            L 0-3, M+3, distance < 0x600
//   medium   101LLMMM DDDDDDMM DDDDDDDD   L 0-3, (MMM<<2|MM)+3, distance < 0x4000
//   large    LLMMM111 DDDDDDDD DDDDDDDD   L 0-3, M+3, 16-bit distance
//   previous LLMMM110                     L 1-3, M+3, the last distance again
// and without a distance: 1110LLLL (1-15 literals), 11100000 LLLLLLLL (16-271 literals),
// 1111MMMM (match of 1-15 at the last distance), 11110000 MMMMMMMM (16-271).
// 0x06 ends the stream, 0x0e and 0x16 do nothing, the rest is undefined.
enum class Op : std::uint8_t { smallD, mediumD, largeD, previousD, smallL, largeL, smallM, largeM, end, nop, undefined };

constexpr std::array<Op, 256> opTable = [] {
    std::array<Op, 256> t{};
    for (int op = 0; op < 256; ++op) {
        Op k;
        if (op == 0xe0)
            k = Op::largeL;
        else if (op > 0xe0 && op < 0xf0)
            k = Op::smallL;
        else if (op == 0xf0)
            k = Op::largeM;
        else if (op > 0xf0)
            k = Op::smallM;
        else if (op >= 0xa0 && op < 0xc0)
            k = Op::mediumD;
        else if ((op >= 0x70 && op < 0x80) || (op >= 0xd0 && op < 0xe0))
            k = Op::undefined;
        else if ((op & 7) == 7)
            k = Op::largeD;
        else if ((op & 7) == 6)
            k = op == 0x06 ? Op::end : (op == 0x0e || op == 0x16) ? Op::nop : op < 0x40 ? Op::undefined : Op::previousD;
        else
            k = Op::smallD;
        t[std::size_t(op)] = k;
    }
    return t;
}();

enum class BlockResult { done, full, bad };

// Writes into `out` from `pos` on. Output may not pass `blockEnd` (the block's declared raw
// size: more is corruption) nor `capacity` (the caller's buffer: reaching it is "full").
// Matches may reach back into earlier blocks' output.
class OutputCursor {
public:
    OutputCursor(uchar* out, qsizetype pos, qsizetype blockEnd, qsizetype capacity)
        : m_out(out), m_pos(pos), m_blockEnd(blockEnd), m_capacity(capacity)
    {
    }
    qsizetype pos() const { return m_pos; }

    // How many of `n` bytes may be written: -1 when they pass the block's end.
    qsizetype room(qsizetype n) const
    {
        if (n > m_blockEnd - m_pos)
            return -1;
        return std::min(n, m_capacity - m_pos);
    }
    BlockResult literals(const uchar* src, qsizetype n)
    {
        const qsizetype k = room(n);
        if (k < 0)
            return BlockResult::bad;
        std::memcpy(m_out + m_pos, src, std::size_t(k));
        m_pos += k;
        return k < n ? BlockResult::full : BlockResult::done;
    }
    BlockResult match(qsizetype distance, qsizetype n)
    {
        if (distance <= 0 || distance > m_pos)
            return BlockResult::bad;
        const qsizetype k = room(n);
        if (k < 0)
            return BlockResult::bad;
        uchar* d = m_out + m_pos;
        const uchar* s = d - distance;
        if (distance >= k) {
            std::memcpy(d, s, std::size_t(k));
        } else {
            // Overlapping copy repeats the last `distance` bytes, so it goes byte by byte.
            for (qsizetype i = 0; i < k; ++i)
                d[i] = s[i];
        }
        m_pos += k;
        return k < n ? BlockResult::full : BlockResult::done;
    }

private:
    uchar* m_out;
    qsizetype m_pos;
    qsizetype m_blockEnd;
    qsizetype m_capacity;
};

BlockResult decodeLzvn(const uchar* src, qsizetype size, OutputCursor& out)
{
    const uchar* p = src;
    const uchar* const end = src + size;
    qsizetype lastDistance = 0;
    for (;;) {
        if (p >= end)
            return BlockResult::bad; // no end marker inside the payload
        const uchar op = *p;
        const qsizetype avail = end - p;
        qsizetype literalCount = 0;
        qsizetype matchLength = 0;
        qsizetype distance = lastDistance;
        switch (opTable[op]) {
        case Op::end:
            return BlockResult::done;
        case Op::nop:
            ++p;
            continue;
        case Op::undefined:
            return BlockResult::bad;
        case Op::smallD:
            if (avail < 2)
                return BlockResult::bad;
            literalCount = op >> 6;
            matchLength = ((op >> 3) & 7) + 3;
            distance = (qsizetype(op & 7) << 8) | p[1];
            p += 2;
            break;
        case Op::mediumD:
            if (avail < 3)
                return BlockResult::bad;
            literalCount = (op >> 3) & 3;
            matchLength = ((qsizetype(op & 7) << 2) | (p[1] & 3)) + 3;
            distance = (p[1] >> 2) | (qsizetype(p[2]) << 6);
            p += 3;
            break;
        case Op::largeD:
            if (avail < 3)
                return BlockResult::bad;
            literalCount = op >> 6;
            matchLength = ((op >> 3) & 7) + 3;
            distance = p[1] | (qsizetype(p[2]) << 8);
            p += 3;
            break;
        case Op::previousD:
            literalCount = op >> 6;
            matchLength = ((op >> 3) & 7) + 3;
            p += 1;
            break;
        case Op::smallL:
            literalCount = op & 0x0f;
            p += 1;
            break;
        case Op::largeL:
            if (avail < 2)
                return BlockResult::bad;
            literalCount = qsizetype(p[1]) + 16;
            p += 2;
            break;
        case Op::smallM:
            matchLength = op & 0x0f;
            p += 1;
            break;
        case Op::largeM:
            if (avail < 2)
                return BlockResult::bad;
            matchLength = qsizetype(p[1]) + 16;
            p += 2;
            break;
        }
        if (literalCount > 0) {
            if (end - p < literalCount)
                return BlockResult::bad;
            const BlockResult r = out.literals(p, literalCount);
            if (r != BlockResult::done)
                return r;
            p += literalCount;
        }
        if (matchLength > 0) {
            const BlockResult r = out.match(distance, matchLength);
            if (r != BlockResult::done)
                return r;
            lastDistance = distance;
        }
    }
}

// ---- LZVN compressor ----

class LzvnWriter {
public:
    explicit LzvnWriter(QByteArray& out) : m_out(out) {}

    void literals(const uchar* p, qsizetype n)
    {
        while (n > 0) {
            const qsizetype take = std::min<qsizetype>(n, 271);
            if (take < 16) {
                put(0xe0 | uchar(take));
            } else {
                put(0xe0);
                put(uchar(take - 16));
            }
            m_out.append(reinterpret_cast<const char*>(p), take);
            p += take;
            n -= take;
        }
    }

    // `n` literals, then a match of `length` >= 3 at `distance` (1-65535). An opcode carries
    // up to three literals, so all but the last n % 4 go out on their own first.
    void match(const uchar* lit, qsizetype n, qsizetype distance, qsizetype length)
    {
        if (n > 3) {
            const qsizetype attached = n & 3;
            literals(lit, n - attached);
            lit += n - attached;
            n = attached;
        }
        // Longest match the one-byte field takes beside `n` literals (the rest of the opcode
        // space is taken by other opcodes).
        static constexpr qsizetype shortMax[4] = {10, 8, 6, 4};
        qsizetype first;
        if (distance == m_lastDistance && n == 0) {
            first = 0;
        } else if (distance == m_lastDistance) {
            first = std::min(length, shortMax[n]);
            put(uchar(n << 6 | (first - 3) << 3 | 6));
        } else if (distance < 0x600 && length <= shortMax[n]) {
            first = length;
            put(uchar(n << 6 | (first - 3) << 3 | distance >> 8));
            put(uchar(distance & 0xff));
        } else if (distance < 0x4000) {
            first = std::min<qsizetype>(length, 34);
            const qsizetype m = first - 3;
            put(uchar(0xa0 | n << 3 | m >> 2));
            put(uchar((distance & 0x3f) << 2 | (m & 3)));
            put(uchar(distance >> 6));
        } else {
            first = std::min(length, shortMax[n]);
            put(uchar(n << 6 | (first - 3) << 3 | 7));
            put(uchar(distance & 0xff));
            put(uchar(distance >> 8));
        }
        m_out.append(reinterpret_cast<const char*>(lit), n);
        m_lastDistance = distance;
        for (qsizetype rest = length - first; rest > 0;) {
            const qsizetype take = std::min<qsizetype>(rest, 271);
            if (take < 16) {
                put(0xf0 | uchar(take));
            } else {
                put(0xf0);
                put(uchar(take - 16));
            }
            rest -= take;
        }
    }

    void end()
    {
        // The end opcode and seven bytes of padding.
        static constexpr char marker[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        m_out.append(marker, 8);
    }

private:
    void put(uchar b) { m_out.append(char(b)); }

    QByteArray& m_out;
    qsizetype m_lastDistance = 0;
};

constexpr int hashBits = 14;

std::uint32_t hash4(std::uint32_t v)
{
    return (v * 2654435761u) >> (32 - hashBits);
}

void appendStored(QByteArray& out, QByteArrayView block)
{
    append32(out, magicStored);
    append32(out, std::uint32_t(block.size()));
    out.append(block.data(), block.size());
}

bool reproduces(const QByteArray& stream, QByteArrayView data)
{
    const Compression::Decoded back = Compression::decode(stream, data.size() + 1);
    return back.status == Compression::DecodeStatus::complete && QByteArrayView(back.data) == data;
}

} // namespace

QByteArray Compression::compressLzvn(QByteArrayView block)
{
    const auto* s = reinterpret_cast<const uchar*>(block.data());
    const qsizetype n = block.size();
    QByteArray out;
    out.reserve(n + n / 32 + 16);
    LzvnWriter writer(out);

    std::array<std::int32_t, 1 << hashBits> table;
    table.fill(-1);
    qsizetype anchor = 0; // first byte not yet written
    qsizetype i = 0;
    while (i + 4 <= n) {
        const std::uint32_t word = load32(s + i);
        const std::uint32_t h = hash4(word);
        const qsizetype candidate = table[h];
        table[h] = std::int32_t(i);
        if (candidate < 0 || i - candidate > 0xffff || load32(s + candidate) != word) {
            // Step faster through text that does not repeat.
            i += 1 + ((i - anchor) >> 7);
            continue;
        }
        qsizetype start = i;
        qsizetype from = candidate;
        qsizetype length = 4;
        while (start + length < n && s[from + length] == s[start + length])
            ++length;
        while (start > anchor && from > 0 && s[start - 1] == s[from - 1]) {
            --start;
            --from;
            ++length;
        }
        writer.match(s + anchor, start - anchor, start - from, length);
        i = start + length;
        anchor = i;
        if (i - 2 >= 0 && i + 2 <= n)
            table[hash4(load32(s + i - 2))] = std::int32_t(i - 2);
    }
    writer.literals(s + anchor, n - anchor);
    writer.end();
    return out;
}

QByteArray Compression::encodeWith(QByteArrayView data, const BlockCompressor& compressBlock)
{
    QByteArray out;
    if (data.isEmpty())
        return out;
    out.reserve(data.size() / 2 + 64);
    for (qsizetype at = 0; at < data.size(); at += blockSize) {
        const QByteArrayView block = data.sliced(at, std::min(blockSize, data.size() - at));
        const QByteArray payload = compressBlock(block);
        if (!payload.isEmpty() && lzvnHeaderSize + payload.size() < storedHeaderSize + block.size()) {
            append32(out, magicLzvn);
            append32(out, std::uint32_t(block.size()));
            append32(out, std::uint32_t(payload.size()));
            out.append(payload);
        } else {
            appendStored(out, block);
        }
    }
    append32(out, magicEnd);
    if (reproduces(out, data))
        return out;

    // The compressed form does not read back: store the body plainly rather than lose it.
    out.clear();
    for (qsizetype at = 0; at < data.size(); at += blockSize)
        appendStored(out, data.sliced(at, std::min(blockSize, data.size() - at)));
    append32(out, magicEnd);
    return out;
}

QByteArray Compression::encode(QByteArrayView data)
{
    return encodeWith(data, &Compression::compressLzvn);
}

Compression::Decoded Compression::decode(QByteArrayView stream, qsizetype capacity)
{
    capacity = std::max<qsizetype>(capacity, 0);
    Decoded result;
    if (stream.isEmpty()) {
        result.status = DecodeStatus::complete;
        return result;
    }
    const auto* const begin = reinterpret_cast<const uchar*>(stream.data());
    const auto* p = begin;
    const auto* const end = begin + stream.size();
    QByteArray out;
    qsizetype pos = 0;

    auto fail = [] { return Decoded{DecodeStatus::corrupt, {}}; };
    auto filled = [&] {
        out.truncate(capacity);
        return Decoded{DecodeStatus::filled, out};
    };

    for (;;) {
        if (end - p < 4)
            return fail();
        const std::uint32_t magic = load32(p);
        if (magic == magicEnd)
            break;
        qsizetype headerSize;
        if (magic == magicStored)
            headerSize = storedHeaderSize;
        else if (magic == magicLzvn)
            headerSize = lzvnHeaderSize;
        else
            return fail(); // unknown or entropy-coded block
        if (end - p < headerSize)
            return fail();
        const qsizetype rawSize = load32(p + 4);
        const qsizetype payloadSize = magic == magicStored ? rawSize : qsizetype(load32(p + 8));
        p += headerSize;
        if (end - p < payloadSize)
            return fail();

        // The buffer grows by what blocks declare, never past the capacity, so a lying
        // header cannot make us allocate more than the caller allowed.
        const qsizetype blockEnd = pos + rawSize;
        out.resize(std::min(blockEnd, capacity));
        OutputCursor cursor(reinterpret_cast<uchar*>(out.data()), pos, blockEnd, capacity);
        BlockResult r;
        if (magic == magicStored)
            r = cursor.literals(p, rawSize);
        else
            r = decodeLzvn(p, payloadSize, cursor);
        if (r == BlockResult::bad)
            return fail();
        pos = cursor.pos();
        if (r == BlockResult::full)
            return filled();
        if (pos != blockEnd)
            return fail(); // the payload ended short of its declared size
        if (pos > 0 && pos >= capacity)
            return filled();
        p += payloadSize;
    }
    if (pos > 0 && pos >= capacity)
        return filled();
    out.truncate(pos);
    result.status = DecodeStatus::complete;
    result.data = out;
    return result;
}

} // namespace quorvane
