// The last gate before an expansion is written: sign-offs, invented facts and runaway length.
#include "mail/KeywordExpansionValidator.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::KeywordExpansionValidator;

namespace {

// `count` words, separated by assorted white space.
QString words(int count)
{
    // The gaps differ so that a count based on single plain spaces would come out wrong: a line
    // break, a tab, a no-break space and a run of four characters each have to count as one gap.
    static const QString separators[] = {" ", "\n", "\t", "\u00A0", " \r\n "};
    QString out;
    // The first word gets no separator, so a count of 40 gives 40 words and 39 gaps, the first of
    // them a line break because i is 1 there. A count of zero gives an empty text.
    for (int i = 0; i < count; ++i)
        out += (i ? separators[i % 5] : QString()) + "fine";
    return out;
}

} // namespace

TEST(KeywordExpansionValidator, Verdicts)
{
    const Verdict ok = Verdict::accepted();
    const Verdict empty = Verdict::rejected(Reason::empty);
    const Verdict signOff = Verdict::rejected(Reason::signOff);
    const Verdict invented = Verdict::rejected(Reason::inventedAnchor);
    const Verdict tooLong = Verdict::rejected(Reason::excessiveLength);
    const QStringList none;
    const QString tenKeywords = "a b c d e f g h i j";
    // Rows near a limit come in pairs. With no keywords 40 words pass and 41 fail; with ten, 190
    // pass and 191 fail. For closings, blank lines do not count: "Kind Regards" above a blank
    // line, "the team" and "see you" is third from the end and rejected, and one more line of text
    // makes it acceptable. Facts may be shorter than a known one but not longer: "3" passes
    // because of "13:30", while a link that extends the known link is invented.
    const struct {
        const char* name;
        QString keywords;
        QString expansion;
        QStringList anchors;
        Verdict verdict;
    } cases[] = {
        {"blank", "yes", " \n\t\u3000", none, empty},
        {"plain", "yes thu", "Hi Ana,\nThursday works for me.", none, ok},
        {"closing third from the end", "yes", "Hi,\nKind Regards\n\nthe team\nsee you", none, signOff},
        {"closing fourth from the end", "yes", "Hi,\nKind Regards\nthe team\nwill\nsee you", none, ok},
        {"closing inside a sentence", "yes", "Hi,\nregards to everyone at the office.", none, signOff},
        {"closing indented", "yes", "Hi,\n\t  CHEERS!", none, signOff},
        {"closing after an ideographic space", "yes", "Hi,\n\u3000Regards", none, signOff},
        {"best needs its comma", "yes", "Best wishes for the launch.", none, ok},
        {"best with its comma", "yes", "Will do.\nBest, Ana", none, signOff},
        {"placeholder", "yes", "Thanks, [Your Name] will call.", none, invented},
        {"placeholder the user typed", "sign as [Your Name]", "Thanks, [Your Name] will call.", none, ok},
        {"placeholder in other case", "sign as [your name]", "Thanks, [Your Name] will call.", none, invented},
        {"one bracketed character", "yes", "Option [a] works.", none, ok},
        {"brace placeholder", "yes", "See you on {{date}}.", none, invented},
        {"invented hour", "meet thu", "Let's meet Thursday at 15:00.", none, invented},
        {"hour from the message", "meet thu", "Let's meet Thursday at 15:00.", {"15:00."}, ok},
        {"hour from the keywords", "meet thu 15:00", "Let's meet Thursday at 15:00.", none, ok},
        {"digit inside a longer number", "meet", "See you at 3.", {"13:30"}, ok},
        {"shorter link", "ok", "Details: https://x.org/docs.", {"https://x.org/docs/plan"}, ok},
        {"longer link", "ok", "Details: https://x.org/docs/plan/v2", {"https://x.org/docs/plan"}, invented},
        {"address in capitals", "ok", "Write to ANA@EXAMPLE.ORG.", {"Ana@Example.org"}, ok},
        {"Arabic-Indic digit", "ok", "See you at ٣ then.", none, invented},
        {"fullwidth digit", "ok", "See you at ３ then.", none, invented},
        {"Arabic-Indic digit from the message", "ok", "See you at ٣ then.", {"٣"}, ok},
        {"zero keywords allow 40 words", "", words(40), none, ok},
        {"zero keywords, 41 words", " ", words(41), none, tooLong},
        {"ten keywords allow 190 words", tenKeywords, words(190), none, ok},
        {"ten keywords, 191 words", tenKeywords, words(191), none, tooLong},
        {"sign-off wins over length", "", words(60) + "\nRegards", none, signOff},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one assertion. A failed row
        // does not stop the ones after it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c.keywords, c.expansion, c.anchors), c.verdict);
    }
}

// Facts come back in a normal form, which the expected lists spell out: addresses in lower case,
// and links without the quote, bracket and full stop that follow them in the sentence.
TEST(KeywordExpansionValidator, Anchors)
{
    // Pattern order first (links, addresses, numbers), then text order; duplicates kept.
    EXPECT_EQ(anchors("Call 555, mail Bob@X.org; see \"https://a.b/c\"). Call 555 or ٤٢."),
              (QStringList{"https://a.b/c", "bob@x.org", "555", "555", "٤٢"}));
    // A dot, comma or colon between digits belongs to the number, but one after the last digit
    // does not: "10:30:" loses its final colon and "1.5," its comma.
    EXPECT_EQ(anchors("1.5, 2,000 and 10:30:"), (QStringList{"1.5", "2,000", "10:30"}));
    EXPECT_EQ(anchors("no facts here"), QStringList());
    // Letters outside ASCII are kept on both sides of the @, so the address is not cut at the
    // first umlaut.
    EXPECT_EQ(anchors("mail jürgen.öz@büro.de"), (QStringList{"jürgen.öz@büro.de"}));
}

TEST(KeywordExpansionValidator, Placeholders)
{
    EXPECT_TRUE(hasInventedPlaceholder("Dear [Recipient]", ""));
    // Only the bracketed part has to occur in the keywords: "dear" and "Dear" differ here, and the
    // placeholder still counts as typed by the user.
    EXPECT_FALSE(hasInventedPlaceholder("Dear [Recipient]", "dear [Recipient]"));
    // One character in square brackets is ordinary text, such as a ticked box, and empty braces
    // name nothing.
    EXPECT_FALSE(hasInventedPlaceholder("list [x] and {{}}", ""));
    // Double braces have no such minimum of two: a single letter between them is enough.
    EXPECT_TRUE(hasInventedPlaceholder("due {{d}}", ""));
    // Long bracketed text is taken as prose. This row shows that 41 characters are too many, not
    // where the limit lies.
    EXPECT_FALSE(hasInventedPlaceholder("[" + QString(41, u'a') + "]", ""));
    EXPECT_FALSE(hasInventedPlaceholder("[line\nbreak]", ""));
}
