// What the panel learns about a correspondent from the user's own sent mail.

#include "drafting/SenderIntelligence.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace quorvane::test {
namespace {

using SenderIntelligence::Sample;

// Samples by key, recording the keys asked for.
struct SampleTable {
    QHash<QString, QList<Sample>> byKey;
    QStringList asked;
    // The returned function keeps a pointer to this table, so the table has to outlive each use of
    // it.
    SenderIntelligence::SampleSource source()
    {
        return [this](const QString& key) {
            asked.append(key);
            // An unknown key gives an empty list, which the profile takes as no mail sent.
            return byKey.value(key);
        };
    }
};

TEST(SenderIntelligenceTest, CapitalsAndSpacesFindTheSameSamplesWhileTheProfileKeepsTheArgument)
{
    SampleTable table;
    // Three words and four words average (3 + 4) / 2 = 3.5. The second body reaches four only if a
    // line break, a double space and a no-break space each separate two words.
    table.byKey.insert(QStringLiteral("ann@x.org"), {{QStringLiteral("one two three"), QString()},
                                                     {QStringLiteral("four\nfive  six\u00a0seven"), QString()}});
    for (const QString& address : {QStringLiteral("ann@x.org"), QStringLiteral("Ann@X.org "),
                                   QStringLiteral("\tANN@x.ORG\u2003")}) {
        const std::optional<SenderProfile> profile = SenderIntelligence::profile(address, table.source());
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->address, address);
        EXPECT_EQ(profile->totalSent, 2);
        EXPECT_FALSE(profile->displayName);
        EXPECT_DOUBLE_EQ(profile->avgUserReplyLength, 3.5);
    }
    // Line ends are not trimmed: the key keeps them and finds nothing.
    EXPECT_EQ(SenderIntelligence::sampleKey(QStringLiteral("ann@x.org\n")), QStringLiteral("ann@x.org\n"));
    // Even a key without samples gives a profile, so the result can be dereferenced; its count is
    // 0.
    EXPECT_EQ(SenderIntelligence::profile(QStringLiteral("ann@x.org\n"), table.source())->totalSent, 0);
}

TEST(SenderIntelligenceTest, KnownDateFormsParseAndOthersAreSkipped)
{
    // Forms that name no zone are read in the system's zone, so their expected values are built
    // with it and the test holds on a machine in any zone.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // A stated zone is applied: 09:07:30 +0100 is 08:07:30 in UTC. The whole text has to fit a
    // known form, so a date without a time, the form with T and Z, and a valid date with a word
    // after it all give nothing.
    const Case cases[] = {
        {"Tuesday, March 5, 2024 at 9:07:30 AM GMT", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30), QTimeZone::utc())},
        {"Tue Mar 5 09:07:30 2024", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30), zone)},
        {"2024-03-05 09:07:30 +0100", QDateTime(QDate(2024, 3, 5), QTime(8, 7, 30), QTimeZone::utc())},
        {"Tuesday, 5 March 2024 at 09:07:30", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30), zone)},
        {"5 March 2024", std::nullopt},
        {"2024-03-05T09:07:30Z", std::nullopt},
        {"2024-03-05 09:07:30 +0100 trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> parsed = SenderIntelligence::parseDate(QString::fromUtf8(c.text));
        // Asserted, because the comparison below dereferences both values.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text;
        }
    }

    SampleTable table;
    // The unreadable date in the middle is left out of the first and last dates, but its mail
    // still counts, which makes three sent.
    table.byKey.insert(QStringLiteral("bo@x.org"),
                       {{QString(), QStringLiteral("2024-03-05 09:07:30 +0000")},
                        {QString(), QStringLiteral("not a date")},
                        {QString(), QStringLiteral("Monday, January 1, 2024 at 8:00:00 AM GMT")}});
    const SenderProfile profile = *SenderIntelligence::profile(QStringLiteral("bo@x.org"), table.source());
    EXPECT_EQ(profile.totalSent, 3);
    EXPECT_EQ(profile.firstSeen, QDateTime(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(profile.lastSeen, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30), QTimeZone::utc()));
    // All three bodies are empty, so there are no words to average and the result is 0.
    EXPECT_DOUBLE_EQ(profile.avgUserReplyLength, 0);
}

TEST(SenderIntelligenceTest, TopicsAreRepeatedLongWordsByCountThenAlphabet)
{
    struct Case {
        const char* name;
        QStringList bodies;
        QStringList expected;
    };
    // Words are counted without regard to capitals and over all bodies: budget comes 3 times,
    // roadmap twice, and words found once are dropped. Short words do not count however frequent
    // they are: plan with four letters is out, zebra with five is in. Of the six words with equal
    // counts, zebra is last in the alphabet and falls to the limit of five.
    const Case cases[] = {
        {"counts order the words",
         {QStringLiteral("The budget and the roadmap, the budget! Unique words: alpha."),
          QStringLiteral("BUDGET roadmap the the the lonely")},
         {QStringLiteral("budget"), QStringLiteral("roadmap")}},
        {"an apostrophe, a digit and a hyphen split words into short parts",
         {QStringLiteral("don't don't co-op co-op plan2026 plan2026")}, {}},
        {"a long part of a split word counts on its own",
         {QStringLiteral("shouldn't shouldn't")}, {QStringLiteral("shouldn")}},
        {"one sample can give topics", {QStringLiteral("Review the review, please")}, {QStringLiteral("review")}},
        {"equal counts go alphabetically, five at most",
         {QStringLiteral("zebra zebra yacht yacht xenon xenon whale whale viola viola umbra umbra")},
         {QStringLiteral("umbra"), QStringLiteral("viola"), QStringLiteral("whale"), QStringLiteral("xenon"),
          QStringLiteral("yacht")}},
        {"letters beyond ASCII, counted as perceived characters",
         {QStringLiteral("Ärger ärger caf\u00e9s caf\u00e9s")}, {QStringLiteral("cafés"), QStringLiteral("ärger")}},
        {"no bodies", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SenderIntelligence::topicsFromBodies(c.bodies), c.expected) << c.name;
}

TEST(SenderIntelligenceTest, NoSamplesGiveTheZeroProfile)
{
    SampleTable table;
    const std::optional<SenderProfile> profile =
        SenderIntelligence::profile(QStringLiteral("nobody@x.org"), table.source());
    ASSERT_TRUE(profile);
    // The braces fill the fields in their declared order, so reordering SenderProfile means
    // changing this line. The parentheses around them keep the macro from splitting its argument
    // at the commas.
    EXPECT_EQ(*profile, (SenderProfile{QStringLiteral("nobody@x.org"), std::nullopt, std::nullopt, std::nullopt, 0,
                                       {}, 0}));
}

} // namespace
} // namespace quorvane::test
