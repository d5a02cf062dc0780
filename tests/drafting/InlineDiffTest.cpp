// The word comparison: its tokens (user-perceived characters, the separator set), the runs it
// gives for the cases a reader meets, the token cap, identities, and the formatted document
// that shows it without reading markup.

#include "drafting/InlineDiff.h"
#include "drafting/InlineDiffView.h"

#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Kind = DiffSegment::Kind;
using Piece = std::pair<Kind, QString>;

// Drops the segment ids, which differ from one comparison to the next, so that expected runs can
// be written as plain kind and text pairs.
QList<Piece> runs(const QList<DiffSegment>& segments)
{
    QList<Piece> list;
    for (const DiffSegment& segment : segments)
        list.append({segment.kind, segment.text});
    return list;
}

// Fixes where the text is cut, since a token is the smallest piece the comparison can keep, remove
// or add. Separators are tokens of their own and not thrown away, so a change of spacing or
// punctuation shows up as well.
TEST(InlineDiffTest, TokensAreWordsAndSingleSeparators)
{
    // A combining mark stays with the character before it, and the pair acts as that character
    // does: e with an accent remains inside its word, while a space with an accent is still a
    // separator. The characters \r\n likewise form a single separator token.
    const struct {
        const char* name;
        QString text;
        QStringList tokens;
    } cases[] = {
        {"empty", QString(), {}},
        {"two spaces are two tokens", QStringLiteral("a  b"), {"a", " ", " ", "b"}},
        {"straight apostrophe splits", QStringLiteral("don't"), {"don", "'", "t"}},
        {"typographic apostrophe stays", QStringLiteral("don\u2019t"), {"don\u2019t"}},
        {"slash, at and underscore stay", QStringLiteral("a@b.org/x_y"), {"a@b", ".", "org/x_y"}},
        {"em dash and hyphen split, en dash stays", QStringLiteral("a\u2014b-c\u2013d"),
         {"a", "\u2014", "b", "-", "c\u2013d"}},
        {"every bracket and quote", QStringLiteral("(a)[b]{c}\"d\"!?;:,"),
         {"(", "a", ")", "[", "b", "]", "{", "c", "}", "\"", "d", "\"", "!", "?", ";", ":", ","}},
        {"unicode white space", QStringLiteral("a\u00A0b\u3000c\td"), {"a", "\u00A0", "b", "\u3000", "c", "\t", "d"}},
        {"CR LF is one character", QStringLiteral("a\r\nb"), {"a", "\r\n", "b"}},
        {"combining mark stays in its word", QStringLiteral("cafe\u0301."), {"cafe\u0301", "."}},
        {"emoji modifier stays in its word", QStringLiteral("ok\U0001F44D\U0001F3FD!"), {"ok\U0001F44D\U0001F3FD", "!"}},
        {"a mark after a space belongs to the space", QStringLiteral("a \u0301b"), {"a", " \u0301", "b"}},
        {"markup is just characters", QStringLiteral("<b>hi</b>"), {"<b>hi</b>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InlineDiff::tokenize(c.text), c.tokens) << c.name;
        // Joining the tokens has to give back the input exactly. A lost or altered character would
        // otherwise vanish from the diff unnoticed.
        EXPECT_EQ(InlineDiff::tokenize(c.text).join(QString()), c.text) << c.name;
    }
}

// Covers the order and the grouping of runs: where a word is replaced, the removed run comes
// before the added one, and neighbouring tokens of one kind are joined into a single run.
TEST(InlineDiffTest, RunsForEachKindOfChange)
{
    // Tokens match without regard to case, and a matched token is shown as the revised text has
    // it. Double space traced: the original gives a, space, space, b and the revision a, space, b,
    // so the first space matches and the second becomes a removed run. A combining mark or an
    // emoji modifier is part of its word's token, so changing it replaces the whole word.
    const struct {
        const char* name;
        QString original;
        QString revised;
        QList<Piece> expected;
    } cases[] = {
        {"both empty", QString(), QString(), {}},
        {"added only", QString(), QStringLiteral("Hello there."), {{Kind::added, "Hello there."}}},
        {"removed only", QStringLiteral("Hello there."), QString(), {{Kind::removed, "Hello there."}}},
        {"identical", QStringLiteral("See you soon, Ann."), QStringLiteral("See you soon, Ann."),
         {{Kind::unchanged, "See you soon, Ann."}}},
        {"case only keeps the revised case", QStringLiteral("see YOU soon, été"), QStringLiteral("See you SOON, ÉTÉ"),
         {{Kind::unchanged, "See you SOON, ÉTÉ"}}},
        {"one changed word", QStringLiteral("Meet on Monday at noon"), QStringLiteral("Meet on Tuesday at noon"),
         {{Kind::unchanged, "Meet on "}, {Kind::removed, "Monday"}, {Kind::added, "Tuesday"},
          {Kind::unchanged, " at noon"}}},
        {"double space becomes one", QStringLiteral("a  b"), QStringLiteral("a b"),
         {{Kind::unchanged, "a "}, {Kind::removed, " "}, {Kind::unchanged, "b"}}},
        {"a word after a combining mark is one change", QStringLiteral("the cafe\u0301 opens"),
         QStringLiteral("the cafe opens"),
         {{Kind::unchanged, "the "}, {Kind::removed, "cafe\u0301"}, {Kind::added, "cafe"}, {Kind::unchanged, " opens"}}},
        {"an emoji modifier changes its whole word", QStringLiteral("thanks\U0001F44D\U0001F3FD all"),
         QStringLiteral("thanks\U0001F44D all"),
         {{Kind::removed, "thanks\U0001F44D\U0001F3FD"}, {Kind::added, "thanks\U0001F44D"}, {Kind::unchanged, " all"}}},
        {"markup compares as text", QStringLiteral("say <b>hi</b>"), QStringLiteral("say <i>hi</i>"),
         {{Kind::unchanged, "say "}, {Kind::removed, "<b>hi</b>"}, {Kind::added, "<i>hi</i>"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(InlineDiff::compute(c.original, c.revised)), c.expected) << c.name;
}

TEST(InlineDiffTest, TokensBeyondTheCapAreNeverMatched)
{
    // A thousand words with 999 spaces between them are 1999 tokens, well past the cap of 800.
    QStringList words(1000, QStringLiteral("word"));
    const QString original = words.join(u' ');
    // Only the last word differs. Without the cap the unchanged run would reach nearly to the end,
    // so the split after 800 tokens can come from nothing but the cap.
    words.last() = QStringLiteral("change");
    const QString revised = words.join(u' ');
    // 800 tokens: 400 words, each with the space after it.
    const QString head = QStringLiteral("word ").repeated(400);
    const QList<Piece> got = runs(InlineDiff::compute(original, revised));
    // The runs are read by index below, so a wrong count has to stop the test.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], Piece(Kind::unchanged, head));
    // Everything past the cap is removed and added whole, though most of it is equal. The head is
    // 400 times 5, or 2000 characters, so 2999 of the original's 4999 characters are removed and
    // 3001 of the revision's 5001 are added.
    EXPECT_EQ(got[1], Piece(Kind::removed, original.sliced(head.size())));
    EXPECT_EQ(got[2], Piece(Kind::added, revised.sliced(head.size())));
}

TEST(InlineDiffTest, EverySegmentHasItsOwnIdentityAlsoAfterMerging)
{
    // Two pairs of neighbours share a kind and have to be joined, while the last segment stands
    // alone.
    const QList<DiffSegment> parts = {{QUuid::createUuid(), Kind::unchanged, "a"},
                                      {QUuid::createUuid(), Kind::unchanged, "b"},
                                      {QUuid::createUuid(), Kind::removed, "c"},
                                      {QUuid::createUuid(), Kind::removed, "d"},
                                      {QUuid::createUuid(), Kind::added, "e"}};
    const QList<DiffSegment> merged = InlineDiff::mergeAdjacent(parts);
    EXPECT_EQ(runs(merged), (QList<Piece>{{Kind::unchanged, "ab"}, {Kind::removed, "cd"}, {Kind::added, "e"}}));
    const QList<DiffSegment> computed = InlineDiff::compute("one two three four", "one 2 three 4 five");
    QSet<QUuid> ids;
    for (const DiffSegment& segment : parts + computed)
        ids.insert(segment.id);
    // A set drops duplicates, so its size equals the number of segments only if no id occurs
    // twice, within one list or across both.
    EXPECT_EQ(ids.size(), parts.size() + computed.size());
    // Joined segments are new ones; a segment left alone keeps its id.
    EXPECT_FALSE(ids.contains(merged[0].id) || ids.contains(merged[1].id) || merged[0].id == merged[1].id);
    // The lone added segment, fifth in the input, is third after the two joins.
    EXPECT_EQ(merged[2].id, parts[4].id);
}

TEST(InlineDiffTest, TheDocumentShowsMarkupLiterallyWithEachRunStyled)
{
    QTextDocument document;
    // The texts hold tags, an ampersand and a line break, which would be lost or changed if the
    // view handed them over as HTML.
    InlineDiffView::write(document, InlineDiff::compute(QStringLiteral("<b>bold</b> & keep\nme"),
                                                        QStringLiteral("<i>bold</i> & keep\nme too")));
    // The replaced word stands as removed text directly followed by added text, so the plain text
    // contains both versions and equals neither input.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<b>bold</b><i>bold</i> & keep\nme too"));
    // Writing the diff must leave no undo step, or undo could take the shown text away.
    EXPECT_FALSE(document.isUndoAvailable());
    // One stretch of text in a single format, copied out so that the checks below do not depend on
    // the document's iterators.
    struct Seen {
        QString text;
        bool struck;
        bool underlined;
    };
    QList<Seen> seen;
    // A fragment lies within one block and has one format, so a line break can divide the
    // unchanged run into several. For that reason the count is only checked from below, and the
    // final run is reached through last().
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            seen.append({it.fragment().text(), it.fragment().charFormat().fontStrikeOut(),
                         it.fragment().charFormat().fontUnderline()});
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen[0].text, QStringLiteral("<b>bold</b>"));
    EXPECT_TRUE(seen[0].struck);
    EXPECT_EQ(seen[1].text, QStringLiteral("<i>bold</i>"));
    EXPECT_TRUE(seen[1].underlined);
    EXPECT_FALSE(seen[2].struck || seen[2].underlined);
    EXPECT_EQ(seen.last().text, QStringLiteral(" too"));
    EXPECT_TRUE(seen.last().underlined);
}

} // namespace
} // namespace quorvane
