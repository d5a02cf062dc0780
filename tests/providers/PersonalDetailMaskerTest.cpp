/*
 * Shows how personal details are taken out of a prompt and put back into the answer: mask() swaps
 * addresses, phone numbers and names for numbered placeholders, and restore() or a StreamRestorer
 * turns them back into the values. The masker holds the table between the two steps, so a test has
 * to mask first and restore with the same object. Restoring the whole answer at once is the
 * yardstick for the streamed way, which must give the same text wherever the answer is cut. The
 * name tagger is also tried alone, without a masker.
 */
#include "providers/PersonalDetailMasker.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorvane;

namespace {

using Masker = PersonalDetailMasker;

AIConversation userSays(const QString& text)
{
    return {AIMessage{AIMessage::Role::user, text}};
}

// Masks `text` as the one user message under an empty system text; the masked message.
QString maskedMessage(Masker& masker, const QString& text)
{
    // mask() returns the system text and the conversation as a pair. first() relies on the one
    // message that userSays() put in. The masker keeps its table afterwards, so a caller can
    // restore the result with the same object.
    return masker.mask(QString(), userSays(text)).second.first().text;
}

// The expected system text once something has been masked: the caller's text, a blank line, then
// the note. It doesn't fit an empty system text, where the note stands alone.
QString withNote(const QString& system)
{
    return system + QStringLiteral("\n\n") + Masker::privacyNote();
}

// Feeds `pieces`, then drains `pending` as the tracked stream does; the text handed on.
QString streamed(const std::shared_ptr<Masker>& masker, const QStringList& pieces)
{
    Masker::StreamRestorer restorer(masker);
    QString out;
    // A piece may add nothing here, since feed() holds back the end of what it has seen.
    for (const QString& piece : pieces)
        out += restorer.feed(piece);
    // The held-back tail has not been restored yet, so it goes through restore() once nothing more
    // can follow. "Bye [PERSON_1]" has 14 code units and is held back whole; without this step it
    // would be lost.
    const QString rest = std::exchange(restorer.pending, QString());
    return out + masker->restore(rest);
}

} // namespace

// With nothing to mask, the system text gets no note and the table stays empty. The "21" in the
// answer is too short to count as a phone number.
TEST(PersonalDetailMasker, TextWithoutDetailsComesBackUnchanged)
{
    Masker masker;
    const AIConversation messages{{AIMessage::Role::user, QStringLiteral("the weather is nice today")},
                                  {AIMessage::Role::assistant, QStringLiteral("Indeed, 21 degrees.")}};
    const auto [system, conversation] = masker.mask(QStringLiteral("Be brief."), messages);
    EXPECT_EQ(system, QStringLiteral("Be brief."));
    ASSERT_EQ(conversation.size(), 2);
    EXPECT_EQ(conversation[0].text, messages[0].text);
    EXPECT_EQ(conversation[1].role, AIMessage::Role::assistant);
    EXPECT_EQ(conversation[1].text, messages[1].text);
    EXPECT_TRUE(masker.valueForToken().isEmpty());
}

// The name in the user's greeting gets one placeholder, used in the system text and the
// assistant's turn as well. A name left readable in either of them would undo the masking of the
// message.
TEST(PersonalDetailMasker, GreetingNameIsMaskedInEveryTextAndTheNoteIsAppended)
{
    Masker masker;
    const AIConversation messages{{AIMessage::Role::user, QStringLiteral("Hi Kit,\nsee you soon.")},
                                  {AIMessage::Role::assistant, QStringLiteral("Kit will come.")}};
    const auto [system, conversation] = masker.mask(QStringLiteral("Answer Kit politely."), messages);
    EXPECT_EQ(system, withNote(QStringLiteral("Answer [PERSON_1] politely.")));
    EXPECT_EQ(conversation[0].text, QStringLiteral("Hi [PERSON_1],\nsee you soon."));
    EXPECT_EQ(conversation[1].text, QStringLiteral("[PERSON_1] will come."));
    EXPECT_EQ(conversation[1].role, AIMessage::Role::assistant);

    // A second masker starts with its own table. With no system text to follow, the note comes
    // without the blank line in front.
    Masker empty;
    EXPECT_EQ(empty.mask(QString(), userSays(QStringLiteral("Hi Kit,"))).first, Masker::privacyNote());
}

TEST(PersonalDetailMasker, DetailsAreMasked)
{
    // Numbers for addresses are given from the last match backwards: in "a.b, c, a.b" the last a.b
    // takes 1, c takes 2, and the first a.b finds its value already numbered 1. A full name is
    // numbered before its parts, so Jane Doe is 1, Jane 2 and Doe 3.
    const struct {
        const char* name;
        // The digit count alone doesn't make a phone number. Seven digits and sixteen stay, while
        // "030 123 45" with eight is masked; yet dates, the amount 12.345.678 and the range 09.00
        // - 17.30 also have eight digits and must stay because of their shape.
        QString input;
        QString masked;
    } cases[] = {
        {"same address same number, numbering per kind",
         QStringLiteral("a.b@x.com, c@y.org, a.b@x.com, call +1 415 555 2671"),
         QStringLiteral("[EMAIL_1], [EMAIL_2], [EMAIL_1], call [PHONE_1]")},
        {"addresses differing in case are different values (numbered from the last match)",
         QStringLiteral("Ann@x.com ann@x.com"), QStringLiteral("[EMAIL_2] [EMAIL_1]")},
        {"full name first, then its parts alone",
         QStringLiteral("Dear Jane Doe,\nDoe said Jane would come."),
         QStringLiteral("Dear [PERSON_1],\n[PERSON_3] said [PERSON_2] would come.")},
        {"title skipped",
         QStringLiteral("Dear Dr. Kit Rowe,\nthanks."), QStringLiteral("Dear Dr. [PERSON_1],\nthanks.")},
        {"closing name on the next line",
         QStringLiteral("See you.\nKind regards,\nKit"), QStringLiteral("See you.\nKind regards,\n[PERSON_1]")},
        {"closing name on the same line",
         QStringLiteral("Mit freundlichen Grüßen, Jörg"), QStringLiteral("Mit freundlichen Grüßen, [PERSON_1]")},
        {"whole word, case-sensitive",
         QStringLiteral("Hi Kit,\nKitty, kit and Kit_2 stay; Kit goes."),
         QStringLiteral("Hi [PERSON_1],\nKitty, kit and Kit_2 stay; [PERSON_1] goes.")},
        {"tagged names in running text",
         QStringLiteral("Yesterday Anna Schmidt met Mr. Okafor and Paul's sister."),
         QStringLiteral("Yesterday [PERSON_1] met Mr. [PERSON_2] and [PERSON_3]'s sister.")},
        {"one-character and lower-case salutations", QStringLiteral("Hi J,\nhi jane,\nDear ed,"),
         QStringLiteral("Hi J,\nhi jane,\nDear ed,")},
        {"year-first date", QStringLiteral("on 2024-01-15 at"), QStringLiteral("on 2024-01-15 at")},
        {"day-first date", QStringLiteral("on 15.01.2024 at"), QStringLiteral("on 15.01.2024 at")},
        {"amount", QStringLiteral("pay 12.345.678 now"), QStringLiteral("pay 12.345.678 now")},
        {"time range", QStringLiteral("open 09.00 - 17.30 daily"), QStringLiteral("open 09.00 - 17.30 daily")},
        {"seven digits", QStringLiteral("code 123 45 67"), QStringLiteral("code 123 45 67")},
        {"sixteen digits", QStringLiteral("card 1234 5678 9012 3456"), QStringLiteral("card 1234 5678 9012 3456")},
        {"eight digits", QStringLiteral("ring 030 123 45"), QStringLiteral("ring [PHONE_1]")},
        {"bracketed area code", QStringLiteral("ring (030) 1234-5678."), QStringLiteral("ring [PHONE_1].")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbering continues within a masker, so each case needs a new one to start again from 1.
        Masker masker;
        const QString masked = maskedMessage(masker, c.input);
        EXPECT_EQ(masked, c.masked);
        EXPECT_EQ(masker.restore(masked), c.input);
    }
}

// Numbers already used in the prompt are skipped, whatever their case and with or without
// brackets. [PERSON_1] in the system text and person_2 in the message are taken, so Kit becomes
// [PERSON_3]. Had Kit been given 1, restoring would put the name where the prompt's own
// placeholder stood.
TEST(PersonalDetailMasker, PlaceholdersAlreadyInTheInputAreReservedAndKept)
{
    Masker masker;
    const auto [system, conversation] = masker.mask(
        QStringLiteral("Known: [PERSON_1]."), userSays(QStringLiteral("person_2 wrote.\nHi Kit,\nPHONE_1 x")));
    EXPECT_EQ(system, withNote(QStringLiteral("Known: [PERSON_1].")));
    EXPECT_EQ(conversation[0].text, QStringLiteral("person_2 wrote.\nHi [PERSON_3],\nPHONE_1 x"));
    EXPECT_EQ(masker.restore(QStringLiteral("[PERSON_1], person_2 and [PERSON_3]; PHONE_1")),
              QStringLiteral("[PERSON_1], person_2 and Kit; PHONE_1"));
}

TEST(PersonalDetailMasker, RefusesAPromptWhoseSearchesRanOutOfTime)
{
    // A long letter run costs the address search far more than one unit of engine steps:
    // with that budget the masker cannot vouch for the text and the request must not leave.
    const QString prompt = u"Hi Anna, write to anna@example.com. "_qs + QString(60000, u'x');
    Masker tight(1);
    // A plain try block rather than a throw assertion, because the kind and the description of the
    // error are checked too.
    try {
        tight.mask(QString(), userSays(prompt));
        // Reached only if mask() returns; without it the test would pass when nothing is thrown.
        ADD_FAILURE() << "the prompt was masked although a search did not finish";
    } catch (const AIError& error) {
        EXPECT_EQ(error.kind(), AIError::Kind::providerUnavailable);
        EXPECT_FALSE(error.errorDescription().isEmpty());
    }
    // The ordinary budget covers the same prompt.
    Masker ordinary;
    const QString masked = maskedMessage(ordinary, prompt);
    EXPECT_FALSE(masked.contains(u"anna@example.com"_qs));
    EXPECT_FALSE(masked.contains(u"Anna"_qs));
}

// A placeholder is recognised in any case, with either bracket missing and with leading zeros, so
// [PHONE_01] means number 1. It must still stand as a word of its own: xPHONE_1 and PHONE_1x are
// left as they are, and so is a number that is not in the table.
TEST(PersonalDetailMasker, RestoreAcceptsLooseSpellingsAndKeepsUnknownPlaceholders)
{
    Masker masker;
    // The answers below all depend on this value having number 1, so the test stops here if it
    // doesn't.
    ASSERT_EQ(maskedMessage(masker, QStringLiteral("call +44 20 7946 0958")), QStringLiteral("call [PHONE_1]"));
    const struct {
        QString answer;
        QString restored;
    } cases[] = {
        {QStringLiteral("[PHONE_1]"), QStringLiteral("+44 20 7946 0958")},
        {QStringLiteral("at PHONE_1."), QStringLiteral("at +44 20 7946 0958.")},
        {QStringLiteral("[phone_1]"), QStringLiteral("+44 20 7946 0958")},
        {QStringLiteral("[PHONE_1 ok"), QStringLiteral("+44 20 7946 0958 ok")},
        {QStringLiteral("[PHONE_01]"), QStringLiteral("+44 20 7946 0958")},
        {QStringLiteral("[PHONE_7] and [PERSON_1]"), QStringLiteral("[PHONE_7] and [PERSON_1]")},
        {QStringLiteral("xPHONE_1 PHONE_1x PHONE_12345"), QStringLiteral("xPHONE_1 PHONE_1x PHONE_12345")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masker.restore(c.answer), c.restored) << c.answer.toStdString();
}

TEST(PersonalDetailMaskerStream, HoldsBackTheTailAndNeverSplitsAPlaceholder)
{
    auto masker = std::make_shared<Masker>();
    // Fills the table with Kit as PERSON_1, which the cases further down restore from.
    ASSERT_EQ(maskedMessage(*masker, QStringLiteral("Hi Kit,")), QStringLiteral("Hi [PERSON_1],"));

    Masker::StreamRestorer restorer(masker);
    EXPECT_EQ(restorer.feed(QStringLiteral("0123456789")), QString());
    EXPECT_EQ(restorer.feed(QStringLiteral("abcdef")), QString()); // 16 code units: all held back
    // One code unit in pushes one out: of the 17 seen so far, the last 16 stay held back.
    EXPECT_EQ(restorer.feed(QStringLiteral("g")), QStringLiteral("0"));

    // In the first case the opening piece has 25 code units, so its last 16, with "[PER" among
    // them, wait until "SON_1]" arrives. A placeholder that never gets finished is handed on as
    // plain text.
    const struct {
        const char* name;
        QStringList pieces;
        QString handedOn;
    } cases[] = {
        {"placeholder split across pieces",
         {QStringLiteral("Thanks for the note, [PER"), QStringLiteral("SON_1] will be there on time.")},
         QStringLiteral("Thanks for the note, Kit will be there on time.")},
        {"short answer drained at the end", {QStringLiteral("Bye "), QStringLiteral("[PERSON_1]")},
         QStringLiteral("Bye Kit")},
        {"stream ends inside a placeholder",
         {QStringLiteral("Please forward this to "), QStringLiteral("[PERS")},
         QStringLiteral("Please forward this to [PERS")},
        // A cut between "x" and "PERSON_1" must not make a placeholder of what the whole
        // answer holds as one word.
        {"word running into a placeholder",
         {QStringLiteral("abcdefghijklmnopqrstuvwxPERSON_1] ok yes"), QStringLiteral(".")},
         QStringLiteral("abcdefghijklmnopqrstuvwxPERSON_1] ok yes.")},
        {"placeholder running into a word",
         {QStringLiteral("abcdefghijklmnopqrstuvwx [PERSON_1xyzabcdefghijklm")},
         QStringLiteral("abcdefghijklmnopqrstuvwx [PERSON_1xyzabcdefghijklm")},
    };
    // The cases can share the masker because streamed() makes a new restorer for each, so no
    // held-back tail carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(streamed(masker, c.pieces), c.handedOn);
    }
}

TEST(PersonalDetailMaskerStream, AnyChunkingRestoresLikeTheWholeAnswer)
{
    auto masker = std::make_shared<Masker>();
    // Called for what it leaves in the table; the masked text itself is not needed.
    maskedMessage(*masker, QStringLiteral("Hi Kit,\nmail a@x.com or k@y.org, phone +1 415 555 2671"));
    // Kit, two addresses and one phone number. With fewer values, some fragments below would be
    // unknown placeholders and test less than intended.
    ASSERT_EQ(masker->valueForToken().size(), 4);

    // Fragments chosen to sit next to each other in every way that matters to the token
    // expression: brackets, word characters on either side, case, digits running on, and
    // characters that span more than one code unit.
    const QStringList fragments = {
        QStringLiteral("[PERSON_1]"), QStringLiteral("PERSON_1"), QStringLiteral("[email_2]"),
        QStringLiteral("EMAIL_1"),    QStringLiteral("[PHONE_1"), QStringLiteral("PHONE_1]"),
        QStringLiteral("[PERSON_9]"), QStringLiteral("PERSON_"),  QStringLiteral("_"),
        QStringLiteral("1"),          QStringLiteral("x"),        QStringLiteral("["),
        QStringLiteral("]"),          QStringLiteral(" "),        QStringLiteral("\n"),
        QStringLiteral("Hello there, "), QStringLiteral("\U0001F600"), QStringLiteral("e\u0301"),
        QStringLiteral("PERS"),       QStringLiteral("ON_1"),     QStringLiteral("Ü"),
    };
    // A fixed seed makes a failing round come up again on the next run with the same standard
    // library.
    std::mt19937 random(20240615);
    for (int round = 0; round < 400; ++round) {
        QString answer;
        const int parts = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < parts; ++i)
            answer += fragments[std::uniform_int_distribution<qsizetype>(0, fragments.size() - 1)(random)];
        QStringList pieces;
        for (qsizetype at = 0; at < answer.size();) {
            // Sizes count code units, so a cut can fall inside the emoji's surrogate pair. A size
            // of 0 gives an empty piece and leaves the position where it was, which feed() has to
            // bear too; mid() stops at the end of the answer.
            const qsizetype size = std::uniform_int_distribution<qsizetype>(0, 12)(random);
            pieces.append(answer.mid(at, size));
            at += size;
        }
        ASSERT_EQ(streamed(masker, pieces), masker->restore(answer)) << "round " << round << ": "
                                                                     << answer.toStdString();
    }
}

// Neighbouring name words are joined into one span, but a title such as Frau, a possessive ending
// and a word after the end of a sentence stay outside it. Words in capitals or in lower case are
// not taken as names, nor are Berlin and May.
TEST(TextAnalysis, NameTaggerJoinsNamesAndLeavesOtherWordsOut)
{
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {QStringLiteral("Anna Maria Schmidt called."), {QStringLiteral("Anna Maria Schmidt")}},
        {QStringLiteral("Ask Frau Okonkwo-Berg, then Thomas."),
         {QStringLiteral("Okonkwo-Berg"), QStringLiteral("Thomas")}},
        {QStringLiteral("Sophie\u2019s car"), {QStringLiteral("Sophie")}},
        {QStringLiteral("The Berlin Office opens in May."), {}},
        {QStringLiteral("JANE DOE and jane"), {}},
        {QStringLiteral("Lisa.\nDoe"), {QStringLiteral("Lisa")}},
    };
    for (const auto& c : cases) {
        QStringList found;
        // A span is a start and a length in code units of the same string, so mid() cuts the name
        // out directly.
        for (const auto& span : TextAnalysis::personalNameSpans(c.text).spans)
            found.append(c.text.mid(span.start, span.length));
        EXPECT_EQ(found, c.names) << c.text.toStdString();
    }
}
