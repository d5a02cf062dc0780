// The text rules applied to every drafted answer: language line, sign-off cut, Markdown
// markers.
#include "drafting/ReplyTextRules.h"

#include "DraftingTestSupport.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Feeds tables of input and expected text to the rules that clean up a drafted answer, and prints
// a row's name when it fails. The rules are called on plain strings and the rows do not depend on
// each other, so new ones can go anywhere. Many rows hold text that must stay as it is, because a
// rule that cuts too much would lose part of the answer.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

TEST(ReplyTextRules, LanguageLineNamesTheRecognisedLanguage)
{
    // The line used when no language can be told, as with an empty text or digits alone.
    const QString generic = u"LANGUAGE: Reply in the same language as the email above. Match it exactly."_s;
    // The German and French rows are full sentences, since a few words could easily be taken for
    // another language.
    const QList<TextCase> cases = {
        {"empty", u""_s, generic},
        {"digits", u"2024 42"_s, generic},
        {"German",
         u"Sehr geehrte Frau Weber, vielen Dank für Ihre schnelle Antwort. Ich habe die Unterlagen geprüft und "
         u"melde mich morgen wegen des Termins bei Ihnen."_s,
         u"LANGUAGE: Reply in German. Match the email's language exactly — do not translate."_s},
        {"French",
         u"Bonjour Marie, merci beaucoup pour votre message. Je vous envoie les documents demandés dès demain "
         u"matin, comme convenu lors de notre réunion."_s,
         u"LANGUAGE: Reply in French. Match the email's language exactly — do not translate."_s},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Actions::languageInstruction(c.input), c.expected) << c.name;
}

TEST(ReplyTextRules, SignOffTableIsTheFixedList)
{
    const QStringList& phrases = Actions::signOffPhrases();
    // The count includes cordialmente twice, as the next line checks; dropping the repeated entry
    // would give 86.
    EXPECT_EQ(phrases.size(), 87);
    EXPECT_EQ(phrases.count(u"cordialmente"_s), 2);
    EXPECT_TRUE(phrases.contains(u"best,"_s));
    EXPECT_TRUE(phrases.contains(u"с уважением,"_s));
    EXPECT_EQ(phrases.first(), u"best regards"_s);
    EXPECT_EQ(phrases.last(), u"आपका"_s);
    // Entries are kept in lower case, and the cases of the next test match capitalised closings
    // such as "Best regards" to them. Scripts without capitals pass unchanged.
    for (const QString& phrase : phrases)
        EXPECT_EQ(phrase, phrase.toLower()) << phrase.toStdString();
}

// The closing is looked for in the last six lines and the lowest match is cut, with all that
// follows. In A, Regards, b to f it is the sixth line from the end and goes; one more line, g,
// puts it out of reach. A closing on the first line stays, as cutting it would leave nothing.
TEST(ReplyTextRules, StripSignOffCutsOnlyARealClosing)
{
    // A closing may share its line with a name after a comma, but the rest has to look like a
    // name. John, Ann Smith or the caseless 王伟 is cut, while running text such as "that works for
    // me", a question mark or a fifth word keeps the line.
    const QList<TextCase> cases = {
        {"empty", u""_s, u""_s},
        {"whitespace only", u" \n\t \n"_s, u""_s},
        {"one line closing stays", u"Thanks!"_s, u"Thanks!"_s},
        {"closing and name", u"Sounds good.\n\nBest regards\nAnn"_s, u"Sounds good."_s},
        {"closing with comma and name", u"Sounds good.\nBest regards,\nAnn\n"_s, u"Sounds good."_s},
        {"closing, comma, name on one line", u"See you then.\nThanks, John"_s, u"See you then."_s},
        {"closing, comma, full name", u"See you then.\nBest regards, Ann Smith"_s, u"See you then."_s},
        {"closing, name, exclamation", u"See you then.\nCheers, Ann!"_s, u"See you then."_s},
        {"caseless name", u"好的。\nThanks, 王伟"_s, u"好的。"_s},
        {"content after thanks stays", u"Hi Bo,\nThanks, that works for me."_s, u"Hi Bo,\nThanks, that works for me."_s},
        {"content after best stays", u"Hi Bo,\nBest, I think option B is right."_s,
         u"Hi Bo,\nBest, I think option B is right."_s},
        {"question after closing stays", u"Hi,\nThanks, John?"_s, u"Hi,\nThanks, John?"_s},
        {"five name words stay", u"Hi,\nThanks, Ann Bea Cid Dee Eve"_s, u"Hi,\nThanks, Ann Bea Cid Dee Eve"_s},
        {"line merely begins with closing word", u"Got it.\nThanks for your help!"_s,
         u"Got it.\nThanks for your help!"_s},
        {"closing, name and title", u"Agreed.\nKind regards\nAnn Smith\nHead of Sales"_s, u"Agreed."_s},
        {"closing seven lines up stays", u"A\nRegards\nb\nc\nd\ne\nf\ng"_s, u"A\nRegards\nb\nc\nd\ne\nf\ng"_s},
        {"closing six lines up is cut", u"A\nRegards\nb\nc\nd\ne\nf"_s, u"A"_s},
        {"lowest of two closings", u"Text\nBest,\nAnn\nCheers"_s, u"Text\nBest,\nAnn"_s},
        {"only closing is first line", u"Thanks\nAnn"_s, u"Thanks\nAnn"_s},
        {"punctuation around closing", u"Ok.\n— Regards! —"_s, u"Ok."_s},
        {"German closing", u"Passt.\nMit freundlichen Grüßen\nJonas"_s, u"Passt."_s},
        {"Russian closing with comma", u"Хорошо.\nС уважением,\nИван"_s, u"Хорошо."_s},
        {"Japanese closing", u"了解しました。\nよろしくお願いします"_s, u"了解しました。"_s},
        {"trimmed result", u"\n  Body  \n\nThanks\n"_s, u"Body"_s},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Actions::stripSignOff(c.input), c.expected) << c.name;
}

// Double markers go only in pairs that enclose text without a space at its edges. A pair that
// breaks this ends the work for its own delimiter, so in "** a** then **b**" the second pair stays
// too, while underscores in the same text are still handled.
TEST(ReplyTextRules, StripInlineMarkdownRemovesPairedMarkers)
{
    // A heading loses one to six hashes and the space after them, and keeps its indent of spaces.
    // Seven hashes, a missing space or a tab in front leave the line alone. Unlike the sign-off
    // rule, this one does not trim the result.
    const QList<TextCase> cases = {
        {"bold word", u"a **b** c"_s, u"a b c"_s},
        {"every pair", u"**a** and **b c**"_s, u"a and b c"_s},
        {"underscore bold", u"__a__ x __b__"_s, u"a x b"_s},
        {"both forms", u"**a** __b__"_s, u"a b"_s},
        {"space inside stops that delimiter", u"** a** then **b**"_s, u"** a** then **b**"_s},
        {"space stops only its delimiter", u"**a **x** __b__"_s, u"**a **x** b"_s},
        {"four asterisks stay", u"****"_s, u"****"_s},
        {"unpaired stays", u"**open"_s, u"**open"_s},
        {"single emphasis stays", u"*a* _b_ `c`"_s, u"*a* _b_ `c`"_s},
        {"heading", u"# Title\ntext"_s, u"Title\ntext"_s},
        {"six hashes", u"###### Six"_s, u"Six"_s},
        {"indent kept", u"  ## Sub"_s, u"  Sub"_s},
        {"seven hashes stay", u"####### Seven"_s, u"####### Seven"_s},
        {"hash then word stays", u"#tag"_s, u"#tag"_s},
        {"tab indent stays", u"\t# Tab"_s, u"\t# Tab"_s},
        {"not trimmed", u"  text  \n"_s, u"  text  \n"_s},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Actions::stripInlineMarkdown(c.input), c.expected) << c.name;
}

} // namespace
