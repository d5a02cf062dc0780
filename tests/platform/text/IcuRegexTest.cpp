/*
 * Runs IcuRegex on two mail patterns and a few small ones, holding it to a time limit, UTF-16
 * positions and quiet answers for an invalid pattern. matches returns the hits with a timedOut
 * flag, while search only says found, notFound or timedOut. captured reads a group out of the
 * string that was searched, so the caller passes that same string again.
 */
#include "platform/text/TextAnalysis.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Patterns that run on received mail and backtrack badly on some inputs.
const QString attributionPattern = uR"(^(\s*>\s*)*[Oo]n .+?, (.+?) (?:<([^>]+)>)?\s*wrote:\s*$)"_qs;
const QString addressPattern = uR"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"_qs;

// A tab followed by pairs of "> ": exponential for the attribution pattern.
QString quotedMarkers(int pairs)
{
    // Each space between two markers can end one group round or start the next, so 30 pairs leave
    // 29 free choices, about 2^29 ways to split 61 characters before the match can fail.
    return u'\t' + u"> "_qs.repeated(pairs);
}

} // namespace

TEST(IcuRegex, HostileMailEndsWithATimeOut)
{
    // A run of 40000 letters without an @ is scanned to its end from each start position, about
    // 800 million steps, so the address pattern is slow even without nested repeats.
    const struct {
        const char* name;
        QString pattern;
        QString text;
        int timeLimit;
    } cases[] = {
        {"attribution, quote markers", attributionPattern, quotedMarkers(30), IcuRegex::defaultTimeLimit},
        {"address, long letter run", addressPattern, QString(40000, u'a'), IcuRegex::defaultTimeLimit},
        // ICU reads 0 as "unlimited"; here it is the smallest budget instead.
        {"no budget asked for", addressPattern, QString(40000, u'a'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IcuRegex regex(c.pattern);
        ASSERT_TRUE(regex.isValid());
        const IcuRegex::Matches found = regex.matches(c.text, c.timeLimit);
        EXPECT_TRUE(found.timedOut);
        EXPECT_TRUE(found.found.isEmpty());
        EXPECT_EQ(regex.search(c.text, c.timeLimit), IcuRegex::Search::timedOut);
    }
}

TEST(IcuRegex, MatchesFoundBeforeATimeOutAreKept)
{
    const IcuRegex regex(addressPattern);
    const QString text = u"write to jane@example.com or "_qs + QString(40000, u'b');
    const IcuRegex::Matches found = regex.matches(text);
    EXPECT_TRUE(found.timedOut);
    ASSERT_EQ(found.found.size(), 1);
    EXPECT_EQ(text.mid(found.found[0].start, found.found[0].end - found.found[0].start), u"jane@example.com"_qs);
}

TEST(IcuRegex, AttributionLinesMatchWithTheirGroups)
{
    const IcuRegex regex(attributionPattern);
    const struct {
        QString line;
        QString quote;
        QString name;
        QString address;
    } cases[] = {
        {u"On Monday, Jane Doe <jane@example.com> wrote:"_qs, {}, u"Jane Doe"_qs, u"jane@example.com"_qs},
        {u"> > on Tue, Ola Nordmann wrote:  "_qs, u"> "_qs, u"Ola Nordmann"_qs, {}},
    };
    for (const auto& c : cases) {
        const IcuRegex::Matches found = regex.matches(c.line);
        EXPECT_FALSE(found.timedOut);
        ASSERT_EQ(found.found.size(), 1) << c.line.toStdString();
        const IcuRegex::Match& match = found.found.first();
        // A repeated group keeps its last round: in "> > on Tue" the first round takes one marker
        // and the second the other, which leaves "> ".
        EXPECT_EQ(match.captured(c.line, 1), c.quote);
        EXPECT_EQ(match.captured(c.line, 2), c.name);
        EXPECT_EQ(match.hasGroup(3), !c.address.isEmpty());
        EXPECT_EQ(match.captured(c.line, 3), c.address);
    }
    EXPECT_EQ(regex.search(u"We met on Monday, and it went well."_qs), IcuRegex::Search::notFound);
}

TEST(IcuRegex, PositionsAreUtf16AfterAnEmoji)
{
    const IcuRegex regex(addressPattern);
    const QString text = u"\U0001F44D mail jane@example.com"_qs;
    const auto found = regex.matches(text).found;
    ASSERT_EQ(found.size(), 1);
    // The emoji fills units 0 and 1, a space 2, "mail" 3 to 6 and a space 7, so the address starts
    // at 8, not at 7 as a count of code points would say.
    EXPECT_EQ(found[0].start, 8);
    EXPECT_EQ(found[0].end, text.size());
}

TEST(IcuRegex, CaseFlagInvalidPatternAndEscaping)
{
    EXPECT_EQ(IcuRegex(u"wrote"_qs, true).search(u"HE WROTE"_qs), IcuRegex::Search::found);
    EXPECT_EQ(IcuRegex(u"wrote"_qs).search(u"HE WROTE"_qs), IcuRegex::Search::notFound);

    const IcuRegex invalid(u"(unclosed"_qs);
    EXPECT_FALSE(invalid.isValid());
    const IcuRegex::Matches none = invalid.matches(u"(unclosed"_qs);
    EXPECT_TRUE(none.found.isEmpty());
    EXPECT_FALSE(none.timedOut);
    EXPECT_EQ(invalid.search(u"(unclosed"_qs), IcuRegex::Search::notFound);

    // The \E in the middle would end a \Q...\E quotation early, so the escaping has to cope with
    // it.
    const QString literal = u"a.b\\E(c)*"_qs;
    EXPECT_EQ(IcuRegex(IcuRegex::escaped(literal)).search(u"x a.b\\E(c)* y"_qs), IcuRegex::Search::found);
    EXPECT_EQ(IcuRegex(IcuRegex::escaped(literal)).search(u"axb\\E(c)"_qs), IcuRegex::Search::notFound);
}
