/*
 * Feeds bytes and lines to the line splitter, the line classifier and the event reader, and checks
 * what comes out. The splitter turns reads of any size into lines, the classifier sorts one line
 * into payload, done or ignored, and the reader takes raw reads and hands over payloads. Splitter
 * and reader keep state between calls, so reads must go in stream order and the splitter needs
 * finish at the end.
 */
#include "providers/ServerSentEvents.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace quorvane;

namespace {

QStringList splitLines(const std::vector<QByteArray>& reads)
{
    SSELineSplitter splitter;
    QStringList lines;
    // The view becomes an owned QString at once, so the list does not depend on how long the
    // splitter's bytes live. Returning true asks for the next line.
    const auto collect = [&](QByteArrayView line) {
        lines << QString::fromUtf8(line);
        return true;
    };
    for (const QByteArray& read : reads)
        splitter.feed(read, collect);
    // Without this a last line with no line end, such as "last" in "a\nlast", would be missing.
    splitter.finish(collect);
    return lines;
}

} // namespace

TEST(SSELineSplitter, LineEndsInAnyFormAndAcrossReads)
{
    const QByteArray e = QByteArray("\xC3\xA9"); // é in UTF-8
    // After "a\r", a read that opens with "\n" completes the same line end and must not add an
    // empty line, even when an empty read lies between the two.
    const struct {
        const char* name;
        std::vector<QByteArray> reads;
        QStringList lines;
    } cases[] = {
        {"LF", {"a\nb\n"}, {"a", "b"}},
        {"CR", {"a\rb\r"}, {"a", "b"}},
        {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"CR LF split across reads", {"a\r", "\nb\r", "\n", "c\n"}, {"a", "b", "c"}},
        {"CR at the end of the stream", {"a\r"}, {"a"}},
        {"two CRs are two line ends", {"a\r\rb\n"}, {"a", "", "b"}},
        {"LF then CR are two line ends", {"a\n\rb\n"}, {"a", "", "b"}},
        {"line across several reads", {"da", "ta: x", "yz\n"}, {"data: xyz"}},
        {"unterminated last line counts", {"a\nlast"}, {"a", "last"}},
        {"UTF-8 character split across reads", {"data: caf" + e.left(1), e.mid(1) + "\n"}, {QStringLiteral("data: caf\u00e9")}},
        {"empty reads change nothing", {"", "a\r", "", "\nb", ""}, {"a", "b"}},
        {"blank lines", {"\n\n"}, {"", ""}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitLines(c.reads), c.lines);
    }
}

TEST(SSELineSplitter, StopsWhereTheCallbackSays)
{
    SSELineSplitter splitter;
    QStringList seen;
    // The callback refuses to go on at "b", so "c" is not handed over although it came in the same
    // read, and feed passes the refusal on as false.
    const bool more = splitter.feed("a\nb\nc\n", [&](QByteArrayView line) {
        seen << QString::fromUtf8(line);
        return line != "b";
    });
    EXPECT_FALSE(more);
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
}

TEST(SSELines, OnlyDataLinesWithTheBlankCarryPayloads)
{
    // The prefix is "data: " in lower case with one blank. A second blank belongs to the payload,
    // and "[DONE]" must be the whole rest of the line: with a trailing blank it is an ordinary
    // payload.
    const struct {
        const char* line;
        SSELineKind kind;
        const char* payload;
    } cases[] = {
        {"data: {\"a\":1}", SSELineKind::payload, "{\"a\":1}"},
        {"data:  spaced ", SSELineKind::payload, " spaced "},
        {"data: ", SSELineKind::payload, ""},
        {"data: [DONE]", SSELineKind::done, ""},
        {"data: [DONE] ", SSELineKind::payload, "[DONE] "},
        {"data:{\"a\":1}", SSELineKind::ignored, ""},
        {"Data: x", SSELineKind::ignored, ""},
        {"event: message", SSELineKind::ignored, ""},
        {"id: 7", SSELineKind::ignored, ""},
        {": keep-alive comment", SSELineKind::ignored, ""},
        {"", SSELineKind::ignored, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SSELine line = classifySSELine(QByteArrayView(c.line));
        EXPECT_EQ(line.kind, c.kind);
        // For the other kinds the table's empty payload is a filler and is not compared.
        if (c.kind == SSELineKind::payload) {
            EXPECT_EQ(line.payload, QByteArrayView(c.payload));
        }
    }
}

TEST(SSEEventReader, DeliversEachDataLineAndStopsAtDone)
{
    QStringList events;
    SSEEventReader reader([&](QByteArrayView payload) { events << QString::fromUtf8(payload); });
    // The read breaks off inside "data: thr", which stays held back until the next read brings
    // "ee" and a CR.
    EXPECT_TRUE(reader.read("event: delta\r\ndata: one\r\n\r\n: comment\ndata: two\ndata: thr"));
    EXPECT_EQ(events, (QStringList{"one", "two"}));
    // Consecutive data lines are separate events, never joined.
    EXPECT_FALSE(reader.read("ee\rdata: [DONE]\rdata: after\n"));
    // Done is lasting: later reads and finish return false and deliver nothing.
    EXPECT_TRUE(reader.isDone());
    EXPECT_FALSE(reader.read("data: later\n"));
    EXPECT_FALSE(reader.finish());
    EXPECT_EQ(events, (QStringList{"one", "two", "three"}));
}

TEST(SSEEventReader, HandsOverEachPayloadsBytesAsTheyCame)
{
    // Decoding is the event reader's, once: bytes that are not UTF-8 arrive unchanged too.
    std::vector<QByteArray> payloads;
    SSEEventReader reader([&](QByteArrayView payload) { payloads.push_back(payload.toByteArray()); });
    // The two bytes of one character fall into different reads and must be joined as bytes, before
    // any decoding.
    EXPECT_TRUE(reader.read("data: caf\xC3"));
    EXPECT_TRUE(reader.read("\xA9\ndata: \xFF\xFE{}\r\ndata: \n"));
    EXPECT_EQ(payloads, (std::vector<QByteArray>{"caf\xC3\xA9", "\xFF\xFE{}", ""}));
}

TEST(SSEEventReader, CancellationStopsBeforeTheNextLine)
{
    CancellationSource source;
    QStringList events;
    SSEEventReader reader(
        [&](QByteArrayView payload) {
            events << QString::fromUtf8(payload);
            // The token is cancelled while the first payload is being handled, so the second line
            // of the same read must not be delivered.
            source.cancel();
        },
        source.token());
    EXPECT_THROW(reader.read("data: first\ndata: second\n"), CancelledError);
    EXPECT_EQ(events, QStringList{"first"});

    // A token cancelled before the first read stops the reader before it delivers anything.
    CancellationSource already;
    already.cancel();
    SSEEventReader idle([&](QByteArrayView payload) { events << QString::fromUtf8(payload); }, already.token());
    EXPECT_THROW(idle.read("data: never\n"), CancelledError);
    EXPECT_EQ(events, QStringList{"first"});
}
