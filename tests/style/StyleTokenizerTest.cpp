/*
 * Feeds short message bodies to the style tokenizer and pins the exact counts, rates and text that
 * come back. The extraction tests build a one-message profile from each body, so an average in it
 * is simply that message's own figure. Separate tests take the steps on their own: cutting quoted
 * history, finding recurring phrases and finding the opening words. The lexicon tests cover the
 * word lists per language, the choice of a language code, marker matching and the choice between
 * two lexicons. The tests share no state, so they can run in any order.
 */
#include "style/StyleTokenizer.h"

#include "foundation/Graphemes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace quorvane;
namespace ST = quorvane::StyleTokenizer;

namespace {

// One row per documented edge: the body, and what its one-message profile must show.
struct ExtractCase {
    const char* name;
    QString body;
    std::function<void(const StyleProfile&)> check;
};

// Checks the size as well as the value, so an extra entry fails even when the wanted key is right.
// A missing key reads as 0 and fails the second check, which prints the key.
void expectOnly(const StyleProfile::Counts& counts, const QString& key)
{
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.value(key), 1) << key.toStdString();
}

TEST(StyleTokenizerExtract, EdgeTable)
{
    // The length is 10 + 380 + 11 = 401 characters. The line looks like an attribution with an
    // opener, yet at this length it must stay in the body. Its row then counts 2 words before it,
    // 5 in it ("On", "Monday", the run of x, "Ann", "wrote") and 1 after it, which makes 8.
    const QString longHeader = u"On Monday "_s + QString(380, u'x') + u" Ann wrote:"_s;
    // Guards the premise of the long-header row: a header shortened below 400 by a later edit
    // stops the test here instead of changing what the row covers.
    ASSERT_GE(longHeader.size(), 400);
    const ExtractCase cases[] = {
        {"empty body", QString(),
         [](const StyleProfile& p) {
             // Compares the whole profile with a default one, so a field added later must also
             // keep its default value for an empty body, or be set here.
             StyleProfile expected;
             expected.sampleCount = 1;
             expected.formalityScore = 0.5;
             EXPECT_EQ(p, expected);
         }},
        {"all quoted history", u"> earlier\n> text"_s,
         [](const StyleProfile& p) {
             // Both lines start with ">", so nothing of the sender's own is left. The message
             // gives no words, and the formality score stays at the same 0.5 as for an empty body.
             EXPECT_EQ(p.avgWordsPerEmail, 0);
             EXPECT_EQ(p.formalityScore, 0.5);
         }},
        {"blank first line hides the greeting", u"   \nHi Ann,\nSee you soon."_s,
         [](const StyleProfile& p) { EXPECT_TRUE(p.greetings.isEmpty()); }},
        {"hiya is no greeting", u"Hiya folks\nLunch at noon works."_s,
         [](const StyleProfile& p) { EXPECT_TRUE(p.greetings.isEmpty()); }},
        {"longest greeting wins, as written", u"Good morning, team\nThe build is green."_s,
         [](const StyleProfile& p) { expectOnly(p.greetings, u"Good morning"_s); }},
        {"earliest closing line wins, name flag", u"The report is attached.\n\nThanks!\nBest regards,\nAnn"_s,
         [](const StyleProfile& p) {
             // "Thanks" and "Best regards" both stand on closing lines, and the upper one is
             // counted. The name flag comes from the last line, "Ann", even though that line
             // follows the other closing.
             expectOnly(p.signoffs, u"Thanks"_s);
             EXPECT_TRUE(p.firstNameOnSignoff);
         }},
        {"lower-case name", u"The report is attached.\n\nThanks!\nBest regards,\nann"_s,
         [](const StyleProfile& p) { EXPECT_FALSE(p.firstNameOnSignoff); }},
        {"five-word last line", u"The report is attached.\n\nThanks!\nAnn Marie Lee From Sales"_s,
         [](const StyleProfile& p) { EXPECT_FALSE(p.firstNameOnSignoff); }},
        {"quoted line mid-body dropped", u"First line here.\n> quoted words\nLast line here."_s,
         [](const StyleProfile& p) {
             // Three words before and three after the dropped line make 6. The phrase checked next
             // would join the quoted line to the one below it, so its absence shows that the line
             // is gone before phrases are built.
             EXPECT_EQ(p.avgWordsPerEmail, 6);
             EXPECT_FALSE(p.phraseTokens.contains(u"quoted words last"_s));
         }},
        {"attribution with opener cuts", u"Sounds good to me.\nOn Tue, Ann wrote:\nOld text goes here."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgWordsPerEmail, 4); }},
        {"attribution without digit or opener stays", u"Sounds good to me.\nAnn wrote:\nMore of my text."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgWordsPerEmail, 10); }},
        {"400-character attribution stays", u"Sounds good.\n"_s + longHeader + u"\nMine."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgWordsPerEmail, 8); }},
        {"forwarded message mid-sentence cuts", u"Sounds good.\nI saw the forwarded message yesterday.\nMore text."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgWordsPerEmail, 2); }},
        {"thumbs-up counts, copyright does not", u"Great work \U0001F44D \u00A9 2024"_s,
         [](const StyleProfile& p) { EXPECT_DOUBLE_EQ(p.emojiRate, 1.0 / 3.0); }},
        {"emoji without words", u"\U0001F44D\U0001F44D"_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.emojiRate, 0); }},
        {"CR LF CR LF splits paragraphs", u"One para here.\r\n\r\nTwo para here."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgParagraphCount, 2); }},
        {"single break is one paragraph", u"One para here.\nStill the same."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgParagraphCount, 1); }},
        {"three breaks are two paragraphs", u"One para here.\n\n\nTwo para here."_s,
         [](const StyleProfile& p) { EXPECT_EQ(p.avgParagraphCount, 2); }},
        {"stop words make no phrase", u"it is the"_s,
         [](const StyleProfile& p) { EXPECT_TRUE(p.phraseTokens.isEmpty()); }},
        {"one stop word makes a phrase", u"Thanks for the"_s,
         [](const StyleProfile& p) { expectOnly(p.phraseTokens, u"thanks for the"_s); }},
        {"punctuation rates per sentence", u"Hello, Ann! Are you in, today? Great!"_s,
         [](const StyleProfile& p) {
             // The body has three sentences, seven words, two "!", one "?" and two commas. Each
             // rate divides by the three sentences, not by the words or the message: 2/3, 1/3, 2/3
             // and 7/3.
             EXPECT_DOUBLE_EQ(p.exclamationRate, 2.0 / 3.0);
             EXPECT_DOUBLE_EQ(p.questionRate, 1.0 / 3.0);
             EXPECT_DOUBLE_EQ(p.commaPerSentence, 2.0 / 3.0);
             EXPECT_DOUBLE_EQ(p.avgSentenceLength, 7.0 / 3.0);
         }},
        {"formal and casual hits", u"Dear Sir,\nPlease find attached the file. Btw, thx.\nSincerely"_s,
         [](const StyleProfile& p) { EXPECT_DOUBLE_EQ(p.formalityScore, 3.0 / 5.0); }},
    };
    for (const ExtractCase& c : cases) {
        // Checks run inside lambdas, and several rows share expectOnly, so a failing line alone
        // may not tell which row broke. The trace adds the row's name.
        SCOPED_TRACE(c.name);
        const StyleProfile p = ST::extract(c.body);
        // Holds for each row, including those with no text of their own: a message counts as a
        // sample even when nothing in it can be measured.
        EXPECT_EQ(p.sampleCount, 1);
        c.check(p);
    }
}

TEST(StyleTokenizerExtract, NoSentenceGivesZeroRates)
{
    // Emoji alone: no word, no sentence from the divider; nothing may divide by zero.
    for (const QString& body : {QString(), u"\U0001F44D!!,,??"_s}) {
        const StyleProfile p = ST::extract(body);
        // Asks the sentence divider about the stripped text first. If it does find a sentence in
        // the emoji and punctuation, the zero checks below no longer apply and the body is
        // skipped.
        if (!ST::sentenceSplit(ST::stripQuotedReplies(body)).isEmpty())
            continue;
        EXPECT_EQ(p.avgSentenceLength, 0);
        EXPECT_EQ(p.commaPerSentence, 0);
        EXPECT_EQ(p.exclamationRate, 0);
        EXPECT_EQ(p.questionRate, 0);
    }
}

TEST(StyleTokenizerPhrases, JapaneseRunsTogether)
{
    const QStringList phrases =
        ST::extractRecurringPhrases(u"明日の会議の資料を送ります。東京の本社で新しい製品の説明会を開催します。"_s);
    // Without this, an empty result would pass the loop below with nothing checked.
    ASSERT_FALSE(phrases.isEmpty());
    for (const QString& phrase : phrases)
        EXPECT_FALSE(phrase.contains(u' ')) << phrase.toStdString();
}

// A line starting with ">", even after spaces, is dropped alone and the text after it is kept. A
// forwarding or attribution line instead cuts itself and the rest. Kept lines are joined with a
// plain "\n", whether they were split by CR LF or U+2028. The two Chinese attribution rows differ
// in the date: the one with digits cuts, the one without a digit stays.
TEST(StyleTokenizerQuotes, StripKeepsOwnLinesAndCuts)
{
    struct Case {
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {u"a\r\nb\u2028c"_s, u"a\nb\nc"_s},
        {u"mine\n  > theirs\nmine again"_s, u"mine\nmine again"_s},
        {u"mine\n-----Original Message-----\nold"_s, u"mine"_s},
        {u"mine\nMessage d\u2019origine\nold"_s, u"mine"_s},
        {u"mine\nBegin forwarded message:\nold"_s, u"mine"_s},
        {u"mine\nAm 3. März schrieb Ann:\nold"_s, u"mine"_s},
        {u"好的\n2024年3月1日 王伟 写道\uFF1A\n旧"_s, u"好的"_s},
        {u"好的\n王伟 写道:\n旧"_s, u"好的\n王伟 写道:\n旧"_s},
        {u"моё\n-------- Пересылаемое сообщение --------\nстарое"_s, u"моё"_s},
        {u"내 글\n----- 원본 메시지 -----\n옛 글"_s, u"내 글"_s},
        {u"mine\nw dniu 3 marca Ann napisała:\nold"_s, u"mine"_s},
        {u"> all quoted"_s, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ST::stripQuotedReplies(c.text), c.kept) << c.text.toStdString();
}

// "Hi Ann." is passed over as a greeting, and the opener is the first four words of the next
// sentence in lower case. When the greeting is the whole message there is no opener, which is
// nullopt and not an empty string.
TEST(StyleTokenizerOpener, SkipsGreetingSentences)
{
    EXPECT_EQ(ST::detectOpener(u"Hi Ann. Quick question about the Budget Review today."_s),
              std::optional(u"quick question about the"_s));
    EXPECT_EQ(ST::detectOpener(u"Hello!"_s), std::nullopt);
}

// --- Lexicons ---

TEST(StyleLexicons, EntryCounts)
{
    // Holds the expected number of entries in each word list of one language. Adding or removing a
    // lexicon entry means changing the matching number below.
    struct Counts {
        const char16_t* code;
        int greetings, signoffs, formal, casual, stop;
    };
    const Counts expected[] = {
        {u"en", 9, 11, 8, 10, 17}, {u"nb", 6, 7, 6, 6, 16},     {u"de", 8, 7, 6, 6, 17},
        {u"fr", 5, 7, 6, 6, 17},   {u"es", 8, 7, 6, 6, 17},     {u"ja", 5, 5, 5, 5, 8},
        {u"zh-Hans", 5, 6, 6, 5, 13}, {u"ru", 7, 6, 6, 5, 15},  {u"pt-BR", 9, 8, 6, 6, 17},
        {u"ar", 7, 6, 6, 5, 15},   {u"it", 8, 7, 6, 5, 18},     {u"nl", 7, 7, 5, 5, 16},
        {u"ko", 4, 5, 5, 5, 15},   {u"pl", 6, 7, 6, 5, 17},     {u"hi", 6, 5, 5, 4, 16},
    };
    const auto& table = ST::lexicons();
    // With equal sizes and each expected code found below, the table can hold no further language.
    // A new lexicon therefore needs a row here too.
    ASSERT_EQ(table.size(), std::size(expected));
    // These collect entries across languages. A greeting used by two languages is in the set once,
    // while the per-language counts include it twice.
    QSet<QString> greetings;
    QSet<QString> signoffs;
    for (const Counts& c : expected) {
        const QString code = QString::fromUtf16(c.code);
        ASSERT_TRUE(table.contains(code)) << code.toStdString();
        const auto& l = table.at(code);
        EXPECT_EQ(l.greetings.size(), c.greetings) << code.toStdString();
        EXPECT_EQ(l.signoffs.size(), c.signoffs) << code.toStdString();
        EXPECT_EQ(l.formalMarkers.size(), c.formal) << code.toStdString();
        EXPECT_EQ(l.casualMarkers.size(), c.casual) << code.toStdString();
        EXPECT_EQ(l.stopWords.size(), c.stop) << code.toStdString();
        greetings.unite(QSet<QString>(l.greetings.cbegin(), l.greetings.cend()));
        signoffs.unite(QSet<QString>(l.signoffs.cbegin(), l.signoffs.cend()));
    }
    // The ordered marker lists: each distinct text once, never a shorter one before a longer one.
    for (const auto& [markers, distinct] : {std::pair{&ST::greetingMarkers(), greetings}, std::pair{&ST::signoffMarkers(), signoffs}}) {
        // Length is compared in graphemes, so a combining accent does not make a marker longer.
        // With longer markers first, a search that stops at its first hit finds the longest one.
        EXPECT_EQ(markers->size(), distinct.size());
        for (qsizetype i = 1; i < markers->size(); ++i)
            EXPECT_GE(graphemeCount(markers->at(i - 1)), graphemeCount(markers->at(i)));
    }
    EXPECT_EQ(ST::originalMessageMarkers().size(), 18);
    EXPECT_EQ(ST::forwardedMessageMarkers().size(), 25);
    EXPECT_EQ(ST::attributionVerbs().size(), 18);
    EXPECT_EQ(ST::attributionOpeners().size(), 17);
}

// The expected codes are all ones that have a lexicon. The Swedish and Danish texts, which have
// none, come out as "en", as does text without letters. European Portuguese goes to "pt-BR" and
// traditional Chinese to "zh-Hans".
TEST(StyleLexicons, LanguageCodes)
{
    struct Case {
        QString text;
        const char16_t* code;
    };
    const Case cases[] = {
        {u"Hej! Jag hoppas att du har haft en trevlig helg. Vi ses på mötet i morgon eftermiddag, "
         u"och glöm inte att ta med rapporten som vi pratade om förra veckan."_s, u"en"},
        {u"Hej! Jeg håber, at du har haft en dejlig weekend. Vi ses til mødet i morgen eftermiddag, "
         u"og husk at tage rapporten med, som vi talte om i sidste uge."_s, u"en"},
        {u"12345 67890 ... 2024-03-01 !!!"_s, u"en"},
        {u"Olá! Espero que tenhas passado um bom fim-de-semana. Vemo-nos na reunião de amanhã à tarde, "
         u"e não te esqueças de trazer o relatório de que falámos na semana passada, está bem?"_s, u"pt-BR"},
        {u"您好！希望您週末過得愉快。我們明天下午在會議上見面，請別忘了帶上我們上週討論過的報告，謝謝您的幫忙。"_s, u"zh-Hans"},
        {u"Hallo zusammen, ich hoffe, ihr hattet ein schönes Wochenende. Wir sehen uns morgen in der Besprechung."_s, u"de"},
        {u"Hei! Jeg håper du har hatt en fin helg. Vi ses på møtet i morgen ettermiddag, og husk å ta med "
         u"rapporten som vi snakket om forrige uke."_s, u"nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ST::languageCode(c.text), QString::fromUtf16(c.code)) << c.text.toStdString();
}

// A marker must stand apart from neighbouring letters and digits, so "thx2" is no hit, and neither
// is "hi" after an accented letter, precomposed or combined. Chinese has no spaces, so there the
// marker counts in mid-run. In the first row "hey" occurs first inside "they", and the later
// separate "hey" is expected not to count.
TEST(StyleLexicons, ContainsMarker)
{
    struct Case {
        const char16_t* marker;
        QString text;
        bool contained;
    };
    const Case cases[] = {
        {u"hey", u"they said hey to me"_s, false},
        {u"hey", u"hey, they said"_s, true},
        {u"btw", u"btw, the meeting moved"_s, true},
        {u"thx", u"thx2 for that"_s, false},
        {u"thx", u"ok thx"_s, true},
        {u"您好", u"王老师您好，请查收"_s, true},
        {u"hi", u"\u00E9hi there"_s, false},
        {u"hi", u"e\u0301hi there"_s, false},
        {u"lol", u"no marker here"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ST::containsMarker(QString::fromUtf16(c.marker), c.text), c.contained) << c.text.toStdString();
}

TEST(StyleLexicons, DetectedLanguageKeepsItsLexiconOnATie)
{
    const QString german =
        u"Hallo Team, ich hoffe, ihr hattet ein schönes Wochenende. Die neuen Zahlen sind da und sehen "
        u"gut aus. Bitte schaut sie euch bis morgen an, dann besprechen wir alles in der Runde. "
        u"Hey, cheers, lol, btw.\nLiebe Grüße"_s;
    // The tie rule is about the detected language, so the text must still be detected as German
    // despite its English slang.
    ASSERT_EQ(ST::languageCode(german), u"de"_s);
    // German hits: "hallo", "liebe", "liebe grüße" twice, "hey" = 5. English: "hey" twice,
    // "cheers" twice, "lol", "btw" = 6, strictly more: English wins.
    EXPECT_EQ(&ST::lexiconForText(german), &ST::lexicons().at(u"en"_s));
    // One English hit fewer makes a tie, and the detected language keeps its lexicon.
    QString tied = german;
    // Removes only ", btw", leaving "Hey, cheers, lol." English drops from 6 hits to 5, level with
    // German. The addresses compared show that the result refers to the table's own entry and is
    // not a copy.
    tied.replace(u", btw."_s, u"."_s);
    EXPECT_EQ(&ST::lexiconForText(tied), &ST::lexicons().at(u"de"_s));
}

} // namespace
