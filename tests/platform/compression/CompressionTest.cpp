// The body codec. No other LZFSE reader or writer is packaged for this platform, so
// compatibility with the format rests on the hand-assembled streams below: each is built
// from the container's block headers and LZVN opcodes as the format describes them.
#include "platform/compression/Compression.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <initializer_list>

using namespace quorvane;
using Status = Compression::DecodeStatus;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray le32(quint32 v)
{
    return bytes({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24 & 0xff)});
}

const QByteArray endBlock = QByteArrayLiteral("bvx$");
const QByteArray lzvnEnd = bytes({0x06, 0, 0, 0, 0, 0, 0, 0});

QByteArray storedBlock(const QByteArray& raw)
{
    return "bvx-" + le32(quint32(raw.size())) + raw;
}

QByteArray lzvnBlock(quint32 rawSize, const QByteArray& payload)
{
    return "bvxn" + le32(rawSize) + le32(quint32(payload.size())) + payload;
}

QByteArray lzvnStream(const QByteArray& expected, const QByteArray& opcodes)
{
    return lzvnBlock(quint32(expected.size()), opcodes + lzvnEnd) + endBlock;
}

Compression::Decoded decodeAll(const QByteArray& stream)
{
    return Compression::decode(stream, 64 * 1024 * 1024);
}

struct Golden {
    const char* name;
    QByteArray stream;
    QByteArray text;
};

TEST(CompressionTest, handAssembledStreamsDecodeToTheirText)
{
    const std::vector<Golden> cases = {
        {"stored block", storedBlock("hello") + endBlock, "hello"},
        {"end block alone", endBlock, ""},
        // Three literals on a small-distance opcode (L=3, M=4, D=3), then a short match at the
        // same distance.
        {"literals and a match", lzvnStream("abcabcabcabc", bytes({0xc8, 0x03, 'a', 'b', 'c', 0xf5})),
         "abcabcabcabc"},
        {"short literal run", lzvnStream("hello", bytes({0xe5, 'h', 'e', 'l', 'l', 'o'})), "hello"},
        {"long literal run", lzvnStream(QByteArray(20, 'q'), bytes({0xe0, 0x04}) + QByteArray(20, 'q')),
         QByteArray(20, 'q')},
        // Medium distance: L=2, M=10, D=2.
        {"medium distance", lzvnStream("xyxyxyxyxyxy", bytes({0xb1, 0x0b, 0x00, 'x', 'y'})), "xyxyxyxyxyxy"},
        // Large distance: L=1, M=3, D=1, then a long match (16 + 4) at that distance.
        {"large distance and long match", lzvnStream(QByteArray(24, 'z'), bytes({0x47, 0x01, 0x00, 'z', 0xf0, 0x04})),
         QByteArray(24, 'z')},
        // Previous distance with a literal, after a no-operation.
        {"previous distance", lzvnStream("ababacaca", bytes({0xe2, 'a', 'b', 0x00, 0x02, 0x0e, 0x46, 'c'})),
         "ababacaca"},
        {"two blocks, the second reaching into the first",
         storedBlock("tick ") + lzvnBlock(5, bytes({0x10, 0x05}) + lzvnEnd) + endBlock, "tick tick "},
    };
    for (const Golden& c : cases) {
        const Compression::Decoded d = decodeAll(c.stream);
        EXPECT_EQ(d.status, Status::complete) << c.name;
        EXPECT_EQ(d.data, c.text) << c.name;
    }
}

TEST(CompressionTest, malformedStreamsFailCleanly)
{
    const QByteArray good = lzvnStream("abcabcabcabc", bytes({0xc8, 0x03, 'a', 'b', 'c', 0xf5}));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"no end block", storedBlock("hello")},
        {"truncated magic", "bvx"},
        {"truncated header", QByteArray("bvxn\x05\x00\x00", 7)},
        {"stored payload past the end", "bvx-" + le32(10) + "short" + endBlock},
        {"lzvn payload past the end", "bvxn" + le32(5) + le32(100) + bytes({0xe5}) + "hello" + endBlock},
        {"entropy-coded block", "bvx2" + QByteArray(64, '\0') + endBlock},
        {"first-version block", "bvx1" + QByteArray(64, '\0') + endBlock},
        {"unknown block", "abcd" + endBlock},
        {"undefined opcode 0x70", lzvnStream("a", bytes({0xe1, 'a', 0x70}))},
        {"undefined opcode 0xd0", lzvnStream("a", bytes({0xe1, 'a', 0xd0}))},
        {"undefined opcode 0x1e", lzvnStream("a", bytes({0xe1, 'a', 0x1e}))},
        {"distance past the start", lzvnStream("aaaa", bytes({0x40, 0x05, 'a'}))},
        {"distance zero", lzvnStream("aaaa", bytes({0x40, 0x00, 'a'}))},
        {"previous distance before any", lzvnStream("aaaa", bytes({0xe1, 'a', 0xf3}))},
        {"more output than declared", lzvnStream("abc", bytes({0xc8, 0x03, 'a', 'b', 'c'}))},
        {"less output than declared", lzvnStream("abcdef", bytes({0xe3, 'a', 'b', 'c'}))},
        {"literals past the payload", lzvnBlock(5, bytes({0xe5, 'h', 'i'})) + endBlock},
        {"no end opcode", lzvnBlock(5, bytes({0xe5}) + "hello") + endBlock},
        {"medium opcode cut short", lzvnBlock(5, bytes({0xe5}) + "hello" + bytes({0xa0, 0x04})) + endBlock},
    };
    for (const auto& [name, stream] : cases) {
        const Compression::Decoded d = decodeAll(stream);
        EXPECT_EQ(d.status, Status::corrupt) << name;
        EXPECT_TRUE(d.data.isEmpty()) << name;
    }
    ASSERT_EQ(decodeAll(good).status, Status::complete);
}

TEST(CompressionTest, everyTruncationOfAnEncodedStreamFails)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "Meeting notes, item " + QByteArray::number(i % 17) + ": budget and schedule.\n";
    text += QByteArray(70 * 1024, 'x'); // a second block
    const QByteArray stream = Compression::encode(text);
    ASSERT_EQ(decodeAll(stream).data, text);
    for (qsizetype cut = 1; cut < stream.size(); cut += cut < 64 ? 1 : 97)
        EXPECT_EQ(decodeAll(stream.first(cut)).status, Status::corrupt) << cut;
}

TEST(CompressionTest, flippedBytesNeverDecodeToMoreThanTheCapacity)
{
    const QByteArray text = QByteArray("Re: the budget meeting moved to Thursday. ").repeated(40);
    const QByteArray stream = Compression::encode(text);
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bad = stream;
        bad[rng.bounded(int(bad.size()))] = char(rng.bounded(256));
        const Compression::Decoded d = Compression::decode(bad, 4096);
        EXPECT_LE(d.data.size(), 4096);
        if (d.status == Status::corrupt) {
            EXPECT_TRUE(d.data.isEmpty());
        }
    }
}

TEST(CompressionTest, outputReachingTheCapacityIsFilled)
{
    const QByteArray stored = storedBlock("hello world") + endBlock;
    const QByteArray matched = lzvnStream("abcabcabcabc", bytes({0xc8, 0x03, 'a', 'b', 'c', 0xf5}));
    const struct {
        QByteArray stream;
        qsizetype capacity;
        Status status;
        QByteArray data;
    } cases[] = {
        {stored, 12, Status::complete, "hello world"},
        {stored, 11, Status::filled, "hello world"}, // exactly full cannot be told from cut off
        {stored, 5, Status::filled, "hello"},
        {stored, 0, Status::filled, ""},
        {matched, 13, Status::complete, "abcabcabcabc"},
        {matched, 12, Status::filled, "abcabcabcabc"},
        {matched, 2, Status::filled, "ab"},   // inside the literals
        {matched, 5, Status::filled, "abcab"}, // inside the first match
        {matched, 9, Status::filled, "abcabcabc"}, // inside the continuation
        // Reached at a block boundary: the corrupt block after it is never read.
        {storedBlock("hello") + "junk", 5, Status::filled, "hello"},
        {endBlock, 0, Status::complete, ""},
    };
    for (const auto& c : cases) {
        const Compression::Decoded d = Compression::decode(c.stream, c.capacity);
        EXPECT_EQ(d.status, c.status) << c.capacity << " " << c.data.constData();
        EXPECT_EQ(d.data, c.data) << c.capacity;
    }
}

TEST(CompressionTest, aLyingRawSizeAllocatesNoMoreThanTheCapacity)
{
    // Four gigabytes declared, five bytes present: the capacity bounds the buffer.
    for (const QByteArray& stream : {"bvx-" + le32(0xffffffffu) + "hello" + endBlock,
                                     lzvnBlock(0xffffffffu, bytes({0xe5}) + "hello" + lzvnEnd) + endBlock}) {
        const Compression::Decoded d = Compression::decode(stream, 1024);
        EXPECT_EQ(d.status, Status::corrupt);
    }
}

// Text drawn from a few scripts as words, so that it repeats like mail does; `scatter` mixes
// in random code points that do not repeat.
QByteArray randomUtf8(QRandomGenerator& rng, qsizetype bytes, bool scatter)
{
    static const QList<QByteArray> words = [] {
        QList<QByteArray> w;
        for (const char* word : {"budget ", "meeting ", "Grüße ", "møte ", "会議 ", "予算 ", "встреча ", "👍 ",
                                 "مرحبا ", "the ", "\n", ", "})
            w.append(QByteArray(word));
        return w;
    }();
    QByteArray utf8;
    utf8.reserve(bytes + 16);
    while (utf8.size() < bytes) {
        if (scatter && rng.bounded(2) == 0) {
            char32_t c;
            do {
                c = char32_t(rng.bounded(0x20u, 0x30000u));
            } while (c >= 0xd800 && c < 0xe000);
            utf8 += QString::fromUcs4(&c, 1).toUtf8();
        } else {
            utf8 += words[rng.bounded(int(words.size()))];
        }
    }
    // Cut at a character boundary no later than `bytes`.
    qsizetype cut = std::min(bytes, utf8.size());
    while (cut > 0 && cut < utf8.size() && (uchar(utf8[cut]) & 0xc0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

TEST(CompressionTest, randomTextRoundTrips)
{
    QRandomGenerator rng(20251216);
    const qsizetype sizes[] = {0, 1, 2, 3, 4, 5, 17, 255, 4096, 65535, 65536, 65537, 131073, 5 * 1000 * 1000};
    for (qsizetype size : sizes) {
        for (bool scatter : {false, true}) {
            const QByteArray text = randomUtf8(rng, size, scatter);
            const QByteArray stream = Compression::encode(text);
            const Compression::Decoded back = Compression::decode(stream, text.size() + 1);
            ASSERT_EQ(back.status, Status::complete) << size << scatter;
            ASSERT_EQ(back.data, text) << size << scatter;
            if (text.isEmpty()) {
                EXPECT_TRUE(stream.isEmpty());
            }
            if (size >= 4096 && !scatter) {
                EXPECT_LT(stream.size(), text.size() / 2) << "repeating text compresses: " << size;
            }
            // Never much larger than the input: stored blocks cost eight bytes each.
            EXPECT_LE(stream.size(), text.size() + 4 + 8 * (text.size() / Compression::blockSize + 1));
        }
    }
    // Long runs and bytes that are not text take the same road.
    for (const QByteArray& data : {QByteArray(300000, '\0'), QByteArray("\xff\xfe\x00\x01", 4).repeated(5000)}) {
        const QByteArray stream = Compression::encode(data);
        EXPECT_EQ(Compression::decode(stream, data.size() + 1).data, data);
    }
}

TEST(CompressionTest, encoderBytesArePinned)
{
    // A change here changes every body written from now on; the decoder of every earlier
    // release must still read it, so only change it deliberately.
    const struct {
        QByteArray text;
        QByteArray hex;
    } cases[] = {
        {"Budget meeting notes. Budget meeting notes moved to Monday.",
         "6276786e" "3b000000" "36000000"                    // bvxn, 59 bytes raw, 54 of payload
         "e004" + QByteArray("Budget meeting notes").toHex() // 20 literals
             + "b45900" + QByteArray(". ").toHex()           // 2 literals, 20 bytes from 22 back
             + "e001" + QByteArray(" moved to Monday.").toHex() // 17 literals
             + "0600000000000000"                            // end of the block
             + "62767824"},                                  // bvx$
        {QByteArray(100, 'a'),
         "6276786e" "64000000" "0e000000"
         "af070061" // 1 literal, 34 bytes from 1 back
         "f031"     // 65 more from the same distance
         "0600000000000000"
         "62767824"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compression::encode(c.text).toHex(), c.hex) << c.text.left(20).constData();
}

TEST(CompressionTest, incompressibleInputIsStored)
{
    QRandomGenerator rng(3);
    QByteArray noise(1000, '\0');
    for (char& c : noise)
        c = char(rng.bounded(256));
    const QByteArray stream = Compression::encode(noise);
    EXPECT_EQ(stream, storedBlock(noise) + endBlock);
}

TEST(CompressionTest, aCompressorFaultFallsBackToStoredBlocks)
{
    const QByteArray text = QByteArray("Budget meeting notes. ").repeated(100) + QByteArray(80 * 1024, 'y');
    const Compression::BlockCompressor faults[] = {
        // Drops the block's last byte.
        [](QByteArrayView block) { return Compression::compressLzvn(block.chopped(1)); },
        // Emits a payload the decoder rejects.
        [](QByteArrayView) { return bytes({0x70}) + lzvnEnd; },
        // Writes a different text of the right length.
        [](QByteArrayView block) {
            return Compression::compressLzvn(QByteArray(block.size(), 'n'));
        },
    };
    for (const auto& fault : faults) {
        const QByteArray stream = Compression::encodeWith(text, fault);
        EXPECT_TRUE(stream.startsWith("bvx-"));
        const Compression::Decoded back = Compression::decode(stream, text.size() + 1);
        EXPECT_EQ(back.status, Status::complete);
        EXPECT_EQ(back.data, text);
    }
}

} // namespace
