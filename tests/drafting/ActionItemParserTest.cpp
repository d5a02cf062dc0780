/*
 * Feeds short texts to the action item parser and compares the lines and dates it returns with a
 * table. A fixed reference time, time zone and locale make relative phrases give the same dates on
 * any day and machine. The same recogniser serves all the cases, and one case passes none to show
 * that lines are still cleaned but get no date.
 */
#include "drafting/ActionItemParser.h"

#include "platform/text/DatePhraseRecognizer.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

struct Line {
    QString text;
    // Local wall time, "" for none.
    QString date;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument lookup and prints the text and date of a mismatch instead of
// raw bytes.
void PrintTo(const Line& line, std::ostream* out)
{
    *out << '"' << line.text.toStdString() << "\" @ " << line.date.toStdString();
}

} // namespace

TEST(ActionItemParser, CleansLinesAndKeepsTheLastDateOfEach)
{
    // Monday 2 March 2026, 10:00 in Berlin; English names and order.
    const QTimeZone zone("Europe/Berlin");
    // Relative phrases count from this Monday: "tomorrow at 3pm" becomes 3 March 15:00, and
    // "Friday at noon" becomes 6 March 12:00.
    const QDateTime reference(QDate(2026, 3, 2), QTime(10, 0), zone);
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    ASSERT_TRUE(recognizer);

    const struct {
        const char* name;
        QString text;
        QList<Line> lines;
        bool withRecognizer = true;
    } cases[] = {
        {"empty", u""_s, {}},
        {"blank lines", u"  \n\t\n\u00a0\n"_s, {}},
        {"dated bullet", u"- Call the bank tomorrow at 3pm"_s, {{u"Call the bank tomorrow at 3pm"_s, u"2026-03-03 15:00"_s}}},
        {"each prefix",
         u"1. Send the report\n12) Book the room\n\u2022 Review the draft\n\u00b7 Review the draft\n* Review it"_s,
         {{u"Send the report"_s, {}}, {u"Book the room"_s, {}}, {u"Review the draft"_s, {}}, {u"Review the draft"_s, {}},
          {u"Review it"_s, {}}}},
        {"lone markers", u"-\n3.\nkept"_s, {{u"kept"_s, {}}}},
        {"marker without space", u"-5 degrees outside\n**x\n1.5 hours of work"_s,
         {{u"-5 degrees outside"_s, {}}, {u"**x"_s, {}}, {u"1.5 hours of work"_s, {}}}},
        {"one prefix only", u"- 1. Call the bank"_s, {{u"1. Call the bank"_s, {}}}},
        {"indented by spaces and a tab", u"    - Indented item\n\t- Indented item"_s,
         {{u"Indented item"_s, {}}, {u"Indented item"_s, {}}}},
        {"heading", u"Action items:\n- Pay"_s, {{u"Action items:"_s, {}}, {u"Pay"_s, {}}}},
        {"CR LF", u"- One\r\n- Two\r\n"_s, {{u"One"_s, {}}, {u"Two"_s, {}}}},
        {"every line end", u"a\u000bb\u000cc\rd\u0085e\u2028f\u2029g"_s,
         {{u"a"_s, {}}, {u"b"_s, {}}, {u"c"_s, {}}, {u"d"_s, {}}, {u"e"_s, {}}, {u"f"_s, {}}, {u"g"_s, {}}}},
        {"two phrases", u"- Draft it today, send it Friday at noon"_s,
         {{u"Draft it today, send it Friday at noon"_s, u"2026-03-06 12:00"_s}}},
        {"no phrase", u"- Pay the invoice"_s, {{u"Pay the invoice"_s, {}}}},
        {"no recogniser", u"- Call the bank tomorrow at 3pm"_s, {{u"Call the bank tomorrow at 3pm"_s, {}}}, false},
    };
    // Dates are turned into Berlin time before they are formatted, so the table can hold wall
    // times. Whole lists are compared, so a line that is dropped, added or moved fails too.
    for (const auto& c : cases) {
        QList<Line> got;
        for (const ActionItemParser::ParsedLine& line :
             ActionItemParser::parse(c.text, reference, c.withRecognizer ? &*recognizer : nullptr))
            got.append({line.text, line.date ? line.date->toTimeZone(zone).toString(u"yyyy-MM-dd HH:mm"_s) : QString()});
        EXPECT_EQ(got, c.lines) << c.name;
    }
}
