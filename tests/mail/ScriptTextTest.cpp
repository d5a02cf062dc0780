// How programs are wrapped in their timeout block, how values become AppleScript literals
// and how framed answers are read.
#include "mail/MailBridge.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Passes fixed strings to the bridge's text functions and compares whole results, so no script
// runs. Wrapping and splitting cover programs on their way out, literals cover values spliced into
// them, and record splitting covers answers on their way back. The tests share no state and can
// run in any order. Expected programs are joined from one string per line with no line feed at the
// end, which matters because the comparisons are exact.
QString lines(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* p : texts)
        list << QString::fromUtf8(p);
    return list.join(u'\n');
}

} // namespace

TEST(ScriptText, WrapsTheBodyInATimeoutBlockAndMovesHandlersAfterIt)
{
    // The seconds are the budget rounded up: 2.5 gives 3, so the block does not end before the
    // budget does. AppleScript takes no handler definition inside another statement, so a handler
    // is moved behind "end timeout" after one blank line. A handler runs until the end line that
    // repeats its name.
    const struct {
        const char* name;
        QString source;
        double budget;
        QString expected;
    } cases[] = {
        {"one line, whole budget", QStringLiteral("tell application \"Mail\" to get name"), 5,
         lines({"with timeout of 5 seconds", "tell application \"Mail\" to get name", "end timeout"})},
        {"fractional budget rounds up", QStringLiteral("return 1"), 2.5,
         lines({"with timeout of 3 seconds", "return 1", "end timeout"})},
        {"trailing handler with inner blocks",
         lines({"tell application \"Mail\"", "  set x to my fetchIt(1)", "end tell", "", "on fetchIt(n)", "  try",
                "    if n > 0 then", "      repeat 2 times", "        tell application \"Mail\"",
                "          with timeout of 3 seconds", "            get n", "          end timeout", "        end tell",
                "      end repeat", "    end if", "  end try", "end fetchIt"}),
         8,
         lines({"with timeout of 8 seconds", "tell application \"Mail\"", "  set x to my fetchIt(1)", "end tell",
                "end timeout", "", "on fetchIt(n)", "  try", "    if n > 0 then", "      repeat 2 times",
                "        tell application \"Mail\"", "          with timeout of 3 seconds", "            get n",
                "          end timeout", "        end tell", "      end repeat", "    end if", "  end try",
                "end fetchIt"})},
        {"'on error' with a parenthesis and 'on run' stay in the body",
         lines({"on run", "try", "  get 1", "on error (msg)", "  return msg", "end try", "end run"}), 4,
         lines({"with timeout of 4 seconds", "on run", "try", "  get 1", "on error (msg)", "  return msg", "end try",
                "end run", "end timeout"})},
        {"a handler in the middle moves out; a bare end does not close it",
         lines({"set a to 1", "\t on helper(x)  ", "  end", "end helper", "set b to 2"}), 3,
         lines({"with timeout of 3 seconds", "set a to 1", "set b to 2", "end timeout", "", "\t on helper(x)  ",
                "  end", "end helper"})},
        {"line breaks around the body are trimmed", QStringLiteral("\n\nget 1\n\n"), 2,
         lines({"with timeout of 2 seconds", "get 1", "end timeout"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailBridge::timedScriptSource(c.source, c.budget), c.expected) << c.name;
}

TEST(ScriptText, SplitsHandlersFromTheBody)
{
    // The two handlers stand on either side of the body. They keep their order and are joined by a
    // single line feed, and the body is left without the breaks that surrounded it.
    const auto split = MailBridge::splitTrailingHandlers(lines({"on a(x)", "end a", "get 1", "on b()", "end b"}));
    EXPECT_EQ(split.body, QStringLiteral("get 1"));
    EXPECT_EQ(split.handlers, lines({"on a(x)", "end a", "on b()", "end b"}));
    EXPECT_EQ(MailBridge::splitTrailingHandlers(QStringLiteral("get 1")),
              (MailBridge::SplitSource{QStringLiteral("get 1"), QString()}));
}

TEST(ScriptText, BuildsAppleScriptLiterals)
{
    // Doubling backslashes first matters: a\"b becomes a\\"b and then a\\\"b, while the other
    // order would also double the backslash just added for the quote. A line feed at the end still
    // opens a new piece, so an empty literal follows the last linefeed.
    const struct {
        QString text;
        QString expression;
    } expressions[] = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
        {QStringLiteral("say \"hi\"\nC:\\temp"), QStringLiteral("\"say \\\"hi\\\"\" & linefeed & \"C:\\\\temp\"")},
        {QStringLiteral("a\n"), QStringLiteral("\"a\" & linefeed & \"\"")},
        // Only line feeds split; a backslash is doubled before quotes are escaped.
        {QStringLiteral("a\r\\\"b"), QStringLiteral("\"a\r\\\\\\\"b\"")},
    };
    for (const auto& c : expressions)
        EXPECT_EQ(MailBridge::applescriptStringExpression(c.text), c.expression) << c.text.toStdString();

    // Items are escaped like strings, but a line feed stays raw inside the quotes instead of
    // becoming & linefeed &.
    const struct {
        QStringList items;
        QString list;
    } lists[] = {
        {{}, QStringLiteral("{}")},
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("{\"a\", \"b\"}")},
        {{QStringLiteral("x\"y"), QStringLiteral("line\nbreak")}, QStringLiteral("{\"x\\\"y\", \"line\nbreak\"}")},
    };
    for (const auto& c : lists)
        EXPECT_EQ(MailBridge::applescriptStringList(c.items), c.list) << c.items.join(u'|').toStdString();
}

TEST(ScriptText, ReadsFramedAnswersAndSkipsRecordsOfTheWrongShape)
{
    const QString f = MailBridge::separator;
    const QString r = MailBridge::recordSep;
    EXPECT_EQ(f.size(), 13);
    EXPECT_EQ(r.size(), 14);
    const QString answer = u'a' + f + u'b' + f + u'c' + r    // three fields: kept
                           + u'd' + f + u'e' + r             // two: skipped
                           + f + f + r                       // three empty fields: kept
                           + u'g' + f + u'h' + f + u'i' + r; // the text after the last marker is empty
    // Cut at the record marker, the answer has five parts. The one with two fields and the empty
    // one at the end do not have three fields, which leaves three records.
    EXPECT_EQ(MailBridge::splitRecords(answer, 3),
              (QList<QStringList>{{"a", "b", "c"}, {"", "", ""}, {"g", "h", "i"}}));
    EXPECT_TRUE(MailBridge::splitRecords(QString(), 3).isEmpty());
}
