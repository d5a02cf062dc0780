/*
 * Checks that text is counted and cut by grapheme cluster rather than by UTF-16 code unit or code
 * point. One table pairs strings with their expected cluster count; the other pairs a string and a
 * requested count with the prefix that must come back. Both share sample strings whose clusters
 * span several code units, so a cut at a raw index shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "foundation/Graphemes.h"

using namespace quorvane;

namespace {

struct Case {
    const char* label;
    QString text;
    qsizetype count;
};

// Four surrogate pairs and three joiners make 11 UTF-16 units, yet this counts as one cluster.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"); // DE FR
const QString thumbsMedium = QStringLiteral("\U0001F44D\U0001F3FD");
const QString eAcute = QStringLiteral("e\u0301");

} // namespace

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    const Case cases[] = {
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("abc"), 3},
        {"combining acute", eAcute, 1},
        {"stacked marks", QStringLiteral("a\u0301\u0323\u0308"), 1},
        {"zwj family", family, 1},
        {"two flags", flags, 2},
        {"skin tone", thumbsMedium, 1},
        {"crlf", QStringLiteral("\r\n"), 1},
        {"crlf inside", QStringLiteral("a\r\nb"), 3},
        {"lf cr is two", QStringLiteral("\n\r"), 2},
        {"hangul jamo", QStringLiteral("\u1100\u1161\u11A8"), 1},
        {"astral letter", QStringLiteral("\U0001D400x"), 2},
        {"mixed", QStringLiteral("Hi ") + family + eAcute + QStringLiteral("!"), 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.label;
}

// A flag is two regional indicators of two UTF-16 units each, so the first flag is flags.left(4).
// Counts at or below zero give an empty prefix, and a count past the end gives the whole text.
TEST(Graphemes, PrefixesNeverSplitACluster)
{
    const struct {
        const char* label;
        QString text;
        qsizetype count;
        QString prefix;
    } cases[] = {
        {"ascii", QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {"longer than text", QStringLiteral("abc"), 10, QStringLiteral("abc")},
        {"zero", QStringLiteral("abc"), 0, QString()},
        {"negative", QStringLiteral("abc"), -2, QString()},
        {"first flag", flags, 1, flags.left(4)},
        {"family then text", family + QStringLiteral("ok"), 2, family + QStringLiteral("o")},
        {"mark stays", eAcute + QStringLiteral("x"), 1, eAcute},
        {"crlf whole", QStringLiteral("a\r\nb"), 2, QStringLiteral("a\r\n")},
        {"skin tone whole", thumbsMedium + QStringLiteral("!"), 1, thumbsMedium},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemePrefix(c.text, c.count), c.prefix) << c.label;
}
