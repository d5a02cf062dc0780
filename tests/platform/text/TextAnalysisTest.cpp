/*
 * Checks the text helpers against tables of input and expected output: lines, words and sentences,
 * trimming, case folding, character properties and language names. The functions take text and
 * return new values, so the cases do not depend on their order. Word tokens carry their start and
 * end in the source text. One case lets four threads divide the same text at once.
 */
#include "platform/text/TextAnalysis.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvane;
using namespace quorvane::TextAnalysis;

namespace {

QStringList words(const QString& text)
{
    QStringList result;
    // The qualified name is needed: a plain words here would find this helper first and call
    // itself.
    for (const WordToken& token : TextAnalysis::words(text))
        result.append(token.text);
    return result;
}

} // namespace

TEST(TextLines, SplitAtEveryNewlineKeepingEmptyLines)
{
    // CR LF counts as one break, so "a\n\r\nb" has two breaks and three lines. n breaks give n + 1
    // lines, which is why empty text is one empty line and "end\n" has an empty line after it.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u""_qs, {u""_qs}},
        {u"one"_qs, {u"one"_qs}},
        {u"a\r\nb"_qs, {u"a"_qs, u"b"_qs}},
        {u"a\n\r\nb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"a\r\rb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"a\u0085b\u2028c\u2029d"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {u"a\u000bb\u000cc"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}},
        {u"a\n\n\nb"_qs, {u"a"_qs, u""_qs, u""_qs, u"b"_qs}},
        {u"end\n"_qs, {u"end"_qs, u""_qs}},
        {u"tab\tand\u00a0space"_qs, {u"tab\tand\u00a0space"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextTrimming, TheTwoTrimSets)
{
    const QString text = u"\u2028\u00a0 \t x y \t\n\u3000"_qs;
    EXPECT_EQ(trimmed(text), u"x y"_qs);
    EXPECT_EQ(trimmedSpacesAndTabs(u" \t x\n \t"_qs), u"x\n"_qs);
    EXPECT_EQ(trimmedSpacesAndTabs(u"\u00a0x"_qs), u"\u00a0x"_qs);
    EXPECT_EQ(trimmed(u" \n\t "_qs), QString());
}

TEST(TextCase, RootLowerCasingAndFolding)
{
    const struct {
        QString text;
        QString lower;
        QString folded;
    } cases[] = {
        // The root rules keep the dot of the dotted capital I; the Turkish rules would give
        // a plain "i", and for a plain "I" the dotless "ı".
        {u"İI"_qs, u"i\u0307i"_qs, u"ii"_qs},
        {u"Ångström"_qs, u"ångström"_qs, u"angstrom"_qs},
        {u"Café"_qs, u"café"_qs, u"cafe"_qs},
        {u"Cafe\u0301"_qs, u"cafe\u0301"_qs, u"cafe"_qs},
        {u"ÉCOLE"_qs, u"école"_qs, u"ecole"_qs},
        {u"STRASSE Σ"_qs, u"strasse σ"_qs, u"strasse σ"_qs},
        {u"日本語"_qs, u"日本語"_qs, u"日本語"_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowerCased(c.text), c.lower) << c.text.toStdString();
        EXPECT_EQ(folded(c.text), c.folded) << c.text.toStdString();
    }
    EXPECT_EQ(folded(u"Ångström"_qs), folded(u"angstrom"_qs));
    EXPECT_EQ(nfc(u"Cafe\u0301"_qs), u"Café"_qs);
}

TEST(TextScalars, EmojiRuleCountsScalarsOneByOne)
{
    // A joiner counts 0 and the parts it joins count 1 each, so woman, joiner, laptop gives 2
    // although it shows as one picture. Digits, # and * have the Emoji property too, but lie below
    // the line.
    const struct {
        QString text;
        qsizetype emoji;
    } cases[] = {
        {u"\U0001F44D"_qs, 1},        // thumbs up
        {u"\u00a9 \u00ae"_qs, 0},     // Emoji, but below the line
        {u"#*0123456789"_qs, 0},
        {u"\U0001F1F3\U0001F1F4"_qs, 2}, // a flag: two regional indicators
        {u"\U0001F44D\U0001F3FD"_qs, 2}, // a skin-tone modifier counts by itself
        {u"\u200d"_qs, 0},
        {u"\U0001F469\u200d\U0001F4BB"_qs, 2},
        {u"\u2764"_qs, 1},           // heavy heart: Emoji above U+238C
        {u"hello"_qs, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emojiScalarCount(c.text), c.emoji) << c.text.toStdString();
}

TEST(TextScalars, PropertiesAndCategories)
{
    EXPECT_TRUE(isAlphabetic(U'ß'));
    EXPECT_FALSE(isAlphabetic(U'3'));
    EXPECT_TRUE(isCased(U'a'));
    EXPECT_FALSE(isCased(U'東'));
    EXPECT_EQ(numericType(U'7'), NumericType::decimal);
    // The superscript two is a digit without being usable in decimal notation, and ½ has a value
    // but is no digit, so each gets its own type.
    EXPECT_EQ(numericType(U'²'), NumericType::digit);
    EXPECT_EQ(numericType(U'½'), NumericType::numeric);
    EXPECT_EQ(numericType(U'x'), NumericType::none);
    EXPECT_TRUE(isLetter(U'ж'));
    EXPECT_TRUE(isMark(0x0301));
    EXPECT_TRUE(isNumber(U'Ⅻ'));
    EXPECT_FALSE(isDecimalDigit(U'Ⅻ'));
    EXPECT_TRUE(isDecimalDigit(U'٣'));
    EXPECT_TRUE(isPunctuation(U'¿'));
    EXPECT_FALSE(isPunctuation(U'+'));
    EXPECT_TRUE(isNewline(0x2029));
    EXPECT_FALSE(isNewline(U'\t'));

    EXPECT_TRUE(startsUpperOrUncased(u"Hello"_qs));
    EXPECT_TRUE(startsUpperOrUncased(u"123"_qs));
    EXPECT_TRUE(startsUpperOrUncased(u"東京"_qs));
    // This letter takes two UTF-16 units, so the function has to read the whole code point, not
    // the first unit.
    EXPECT_TRUE(startsUpperOrUncased(u"\U0001D400bc"_qs)); // mathematical bold capital A
    EXPECT_FALSE(startsUpperOrUncased(u"hello"_qs));
    EXPECT_FALSE(startsUpperOrUncased(QString()));
}

TEST(TextWords, WordTokensInTextOrder)
{
    // An apostrophe or decimal point inside a word does not divide it, a colon does: 10:30 gives
    // 10 and 30, but 3.5 stays whole.
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {u""_qs, {}},
        {u"  ,.!  "_qs, {}},
        {u"Hi Anna, it's done — see you at 10:30!"_qs,
         {u"Hi"_qs, u"Anna"_qs, u"it's"_qs, u"done"_qs, u"see"_qs, u"you"_qs, u"at"_qs, u"10"_qs, u"30"_qs}},
        {u"Größe\tüber\nalles..."_qs, {u"Größe"_qs, u"über"_qs, u"alles"_qs}},
        {u"3.5 million"_qs, {u"3.5"_qs, u"million"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.text), c.words) << c.text.toStdString();
}

TEST(TextWords, ChineseAndJapaneseAreDividedIntoSeveralWords)
{
    for (const QString& text : {u"私は東京の大学で日本語を勉強しています。"_qs, u"我们明天下午在会议室开会。"_qs}) {
        const QStringList found = words(text);
        // Neither text has spaces to cut at. A minimum of 4 lets the exact cuts differ but fails a
        // text left in one piece.
        EXPECT_GE(found.size(), 4) << found.join(u'|').toStdString();
        // The division covers the text without the full stop, in order.
        EXPECT_EQ(found.join(QString()), text.chopped(1));
    }
}

TEST(TextWords, RangesAreUtf16PositionsOfTheToken)
{
    const QString text = u"\U0001F44D ok, Zoë\u0301!"_qs;
    const QList<WordToken> tokens = TextAnalysis::words(text);
    ASSERT_EQ(tokens.size(), 2);
    for (const WordToken& token : tokens)
        EXPECT_EQ(text.mid(token.start, token.end - token.start), token.text);
    EXPECT_EQ(tokens[0], (WordToken{u"ok"_qs, 3, 5}));
    EXPECT_EQ(tokens[1].text, u"Zoë\u0301"_qs);
}

TEST(TextSentences, TrimmedAndEmptyOnesDropped)
{
    const struct {
        QString text;
        QStringList sentences;
    } cases[] = {
        {u""_qs, {}},
        {u"   \n  "_qs, {}},
        {u"Thanks for the notes. Can we meet on Friday?  Great!\n"_qs,
         {u"Thanks for the notes."_qs, u"Can we meet on Friday?"_qs, u"Great!"_qs}},
        {u"No full stop at the end"_qs, {u"No full stop at the end"_qs}},
        {u"Line one\n\nLine two"_qs, {u"Line one"_qs, u"Line two"_qs}},
        {u"会議は明日です。よろしくお願いします。"_qs, {u"会議は明日です。"_qs, u"よろしくお願いします。"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentences(c.text), c.sentences) << c.text.toStdString();
}

TEST(TextWords, SeveralThreadsDivideAtOnce)
{
    // Each thread has its own iterators: parallel division gives the single-thread answer.
    const QString text = u"Thanks for the notes. 私は東京の大学で勉強しています。 Can we meet on Friday?"_qs;
    const QStringList expectedWords = words(text);
    const QStringList expectedSentences = sentences(text);
    // The workers only count their mismatches, in an atomic because all four may write to it; the
    // one check comes after they have ended.
    std::atomic<int> mismatches = 0;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&] {
            for (int i = 0; i < 200; ++i)
                if (words(text) != expectedWords || sentences(text) != expectedSentences)
                    ++mismatches;
        }));
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // Deleting a QThread that still runs aborts the program, and the lambdas refer to locals
        // of this test, so wait comes first.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(TextLanguageNames, EnglishNamesOfTags)
{
    // Script and region are left out of the name, so zh-Hans is just Chinese. A well-formed tag
    // without a known language gives an empty optional, as malformed and empty ones do.
    const struct {
        QString tag;
        std::optional<QString> name;
    } cases[] = {
        {u"de"_qs, u"German"_qs},
        {u"fr"_qs, u"French"_qs},
        {u"nb"_qs, u"Norwegian Bokmål"_qs},
        {u"zh-Hans"_qs, u"Chinese"_qs},
        {u"pt-PT"_qs, u"Portuguese"_qs},
        {u"qx"_qs, std::nullopt},
        {u"not a tag"_qs, std::nullopt},
        {u""_qs, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(englishLanguageName(c.tag), c.name) << c.tag.toStdString();
}
