/*
 * Exercises how a mail body is split from its signature and how a signature is learned from sent
 * mail. Table tests pass the configured and learned signatures straight to the splitter and
 * compare the exact cut, then repeat the rules with other line ends and test the checks on single
 * lines. The learning tests build mail with a shared tail and look at when it is reported. The
 * last test goes through the installed detector and learned-signature source, which stay in place
 * between calls.
 */
#include "style/SignatureDetector.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace SD = quorvane::SignatureDetector;

namespace {

struct SplitCase {
    const char* name;
    QString text;
    QString configured;
    std::optional<QString> learned;
    // Where the signature starts, in UTF-16 units; none when the text stays whole.
    std::optional<qsizetype> cut;
};

TEST(SignatureSplit, EdgeTable)
{
    // The configured name stands twice here, once in the reply and once inside the quote. The cut
    // is expected at the start of the second one's line, so the `> ` before the name falls to the
    // signature.
    const QString quotedCopy = u"Hi Bob,\nNew text.\n\nAnn Lee\n\n> On Mon Bob wrote:\n> old\n> Ann Lee\n> older"_s;
    // Two of these lines under a blank line average exactly 60 characters, which is already too
    // long for a signature block.
    const QString sixty = QString(60, u'a');
    const QString longLine = QString(95, u'w');
    // In the case with two delimiters the later `-- ` line wins over the earlier `--`, and the cut
    // at 11 is the line break before it. The emoji takes two UTF-16 units, which puts its cut at 6
    // + 2 + 2 = 10. A footer takes its whole line along, so `See you.` goes to the signature from
    // 12 on.
    const SplitCase cases[] = {
        {"configured found at its last occurrence", quotedCopy, u"  Ann Lee\n"_s, {}, quotedCopy.indexOf(u"> Ann Lee"_s)},
        {"configured in another case", u"Body.\n\nann LEE"_s, u"Ann Lee"_s, {}, 7},
        {"configured first line after later lines were edited", u"Body.\n\nAnn Lee\nACME Inc"_s,
         u"Ann Lee\nACME Corp"_s, {}, 7},
        {"cut after CR LF", u"Body\r\nmore\r\nAnn Lee"_s, u"Ann Lee"_s, {}, 12},
        {"delimiters in table order", u"Body\n--\nmid\n-- \nSig"_s, {}, {}, 11},
        {"CR LF delimiter", u"Body\r\n-- \r\nSig"_s, {}, {}, 4},
        {"footer at the start of its line", u"Body text.\n\nSee you. Sent from my iPhone"_s, {}, {}, 12},
        {"lower-case footer not recognised", u"Body text.\n\nsent from my iphone"_s, {}, {}, {}},
        {"learned signature", u"Body text.\n\nAnn\nACME"_s, {}, u"ann\nacme"_s, 12},
        {"closing and name below a blank line", u"Hi Bob,\n\nThe numbers look fine.\n\nBest regards,\nAnn"_s, {}, {}, 33},
        {"cut after an emoji", u"Great \U0001F44D\n\nBest regards,\nAnn"_s, {}, {}, 10},
        {"blank line bridged under a closer", u"Hi Bob,\n\nThe numbers look fine.\n\nCheers,\n\nAnn"_s, {}, {}, 33},
        {"block under the first line", u"Quick note\nBest regards,\nAnn"_s, {}, {}, {}},
        {"block without a blank line above", u"Intro\n\n"_s + longLine + u"\nBest regards,\nAnn"_s, {}, {}, {}},
        {"block of one line", u"Hi,\n\nText here.\n\nAnn"_s, {}, {}, {}},
        {"lines averaging sixty characters", u"Hi,\n\nText.\n\n"_s + sixty + u"\n"_s + sixty, {}, {}, {}},
        {"exclamation mark ends no closing line", u"Hi,\n\nText here.\n\nthanks!\nann"_s, {}, {}, {}},
        {"underscore rule bounds the search",
         u"Reply text.\n\nBest regards,\nAnn\n____________________\nFrom: bob@x.com\nold\n\nCheers,\nBob"_s, {}, {}, 13},
        {"quoted line bounds the search", u"Reply text.\n\nBest regards,\nAnn\n> old\n\nCheers,\nBob"_s, {}, {}, 13},
        {"attribution in capitals bounds the search",
         u"Reply text.\n\nBest regards,\nAnn\nON MON, BOB WROTE:\nold\n\nCheers,\nBob"_s, {}, {}, 13},
        {"quote on the first line", u"> old\nmore\n\nCheers,\nBob"_s, {}, {}, {}},
        {"single Japanese line", u"よろしく。\n\n山田太郎"_s, {}, {}, {}},
        {"Japanese name and department", u"よろしく。\n\n山田太郎\n営業部"_s, {}, {}, 7},
        {"Japanese closing line and name", u"よろしく。\n\nよろしくお願いします\n山田太郎"_s, {}, {}, 7},
        {"contact block", u"Text here.\n\nAnn Lee\nann@example.com"_s, {}, {}, 12},
        {"name with a lower-case word", u"Text here.\n\nAnn lee\nAcme"_s, {}, {}, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SD::Split split = SD::splitWith(c.text, c.configured, c.learned);
        if (!c.cut) {
            EXPECT_EQ(split.body, c.text);
            EXPECT_TRUE(split.signature.isEmpty()) << split.signature.toStdString();
            continue;
        }
        // The signature keeps its text exactly from the cut on, while the body loses the white
        // space around it. A text that stays whole, as above, comes back untrimmed.
        EXPECT_EQ(split.signature, c.text.mid(*c.cut));
        EXPECT_EQ(split.body, c.text.left(*c.cut).trimmed());
    }
}

// Mail arrives with CR LF line ends, and some old clients end lines with a lone CR: every
// rule must find the same signature as in the LF form.
TEST(SignatureSplit, CrLfAndCrBodiesSplitLikeLf)
{
    struct Case {
        const char* name;
        QString text;
        QString configured;
        std::optional<QString> learned;
        QString signature; // in the LF form; empty when the text stays whole
    };
    const Case cases[] = {
        {"closing and name", u"Hi Bob,\n\nThe numbers look fine.\n\nBest regards,\nAnn"_s, {}, {},
         u"Best regards,\nAnn"_s},
        {"contact block", u"Text here.\n\nAnn Lee\nann@example.com"_s, {}, {}, u"Ann Lee\nann@example.com"_s},
        {"blank line bridged under a closer", u"Hi Bob,\n\nThe numbers look fine.\n\nCheers,\n\nAnn"_s, {}, {},
         u"Cheers,\n\nAnn"_s},
        {"quoted line bounds the search", u"Reply text.\n\nBest regards,\nAnn\n> old\n\nCheers,\nBob"_s, {}, {},
         u"Best regards,\nAnn\n> old\n\nCheers,\nBob"_s},
        {"delimiter line", u"Body\n-- \nSig"_s, {}, {}, u"\n-- \nSig"_s},
        {"configured signature typed with LF", u"Body.\n\nAnn Lee\nACME Inc"_s, u"Ann Lee\nACME Inc"_s, {},
         u"Ann Lee\nACME Inc"_s},
        {"learned signature kept with LF", u"Body text.\n\nAnn\nACME"_s, {}, u"ann\nacme"_s, u"Ann\nACME"_s},
        {"block of one line", u"Hi,\n\nText here.\n\nAnn"_s, {}, {}, {}},
    };
    for (const QString& eol : {u"\r\n"_s, u"\r"_s}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (eol.size() == 2 ? " (CR LF)" : " (CR)"));
            const QString text = QString(c.text).replace(u'\n', eol);
            const QString signature = QString(c.signature).replace(u'\n', eol);
            const SD::Split split = SD::splitWith(text, c.configured, c.learned);
            EXPECT_EQ(split.signature, signature);
            // The expected signature is the tail of the text, so its start is the difference of
            // the two lengths. For the closing and name with CR LF that is 55 - 18 = 37, against
            // 50 - 17 = 33 with LF.
            EXPECT_EQ(split.body, signature.isEmpty() ? text : text.left(text.size() - signature.size()).trimmed());
            // The call below takes the text alone, so cases that rest on a configured or learned
            // signature cannot be checked with it. A leading line break in the expected signature
            // marks the delimiter case, which is passed over too.
            if (!c.configured.isEmpty() || c.learned || c.signature.startsWith(u'\n'))
                continue;
            const std::optional<qsizetype> start = SD::heuristicSignatureStart(text);
            EXPECT_EQ(start, signature.isEmpty() ? std::nullopt : std::optional<qsizetype>(text.size() - signature.size()));
        }
    }
}

TEST(SignatureLines, ClosingLinesNamesAndContacts)
{
    struct Case {
        QString line;
        bool closing, name, contact;
    };
    // Small differences decide here. A dash directly before the word still leaves a closing, a
    // dash and a space do not. `123 456` has six digits and is no contact, `555 123-4567` has ten
    // and is; eight digits behind `Desk` do not count, though ten behind `Mobile:` do.
    const Case cases[] = {
        {u"Best regards,"_s, true, false, false},
        {u"\t\u2014Thanks. "_s, true, true, false},
        {u"\u2014 Thanks"_s, false, true, false},
        {u"Mit freundlichen Grüßen"_s, true, false, false},
        {u"Thanks!"_s, false, true, false},
        {u"Ann Lee"_s, false, true, false},
        {u"Ann lee"_s, false, false, false},
        {u"Lee, Ann"_s, false, false, false},
        {u"山田太郎"_s, false, true, false},
        {u"Ann Lee - CEO"_s, false, false, false},
        {u"555 123-4567"_s, false, false, true},
        {u"123 456"_s, false, false, false},
        {u"Call 123456"_s, false, false, false},
        {u"Mobile: +47 123 45 678"_s, false, false, true},
        {u"Desk 123 45 678"_s, false, false, false},
        {u"ann@example.com"_s, false, false, true},
        {u"www.acme.com"_s, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SD::isClosingLine(c.line), c.closing);
        EXPECT_EQ(SD::looksLikePersonalName(c.line), c.name);
        EXPECT_EQ(SD::hasContactDetail(c.line), c.contact);
    }
}

// Signs the first `signedCount` messages with the same tail below a blank line and ends the others
// with a line of their own, so the tail is the only ending that repeats.
QStringList sentMail(int count, int signedCount, const QString& tail)
{
    QStringList mail;
    for (int i = 0; i < count; ++i) {
        // Every line but the tail differs from message to message.
        QString body = u"Message %1 about topic %2.\nWith detail %3."_s.arg(i).arg(i * 7).arg(i * 13);
        body += i < signedCount ? u"\n\n"_s + tail : u"\nUnsigned %1"_s.arg(i);
        mail.append(body);
    }
    return mail;
}

TEST(SignatureLearning, ThresholdsByMessageCount)
{
    const QString tail = u"Best regards,\nAnn Lee"_s;
    struct Case {
        int messages, signedCount;
        bool learned;
    };
    // Both larger sizes turn at a quarter of the messages: 3 of 12 and 10 of 40 are learned, 2 of
    // 12 and 9 of 40 are not. With only 4 messages nothing is learned, though all of them are
    // signed.
    for (const Case& c : {Case{4, 4, false}, Case{12, 3, true}, Case{12, 2, false}, Case{40, 10, true},
                          Case{40, 9, false}}) {
        SCOPED_TRACE(testing::Message() << c.messages << " messages, " << c.signedCount << " signed");
        const auto learned = SD::learnSignature(sentMail(c.messages, c.signedCount, tail));
        EXPECT_EQ(learned, c.learned ? std::optional(tail) : std::nullopt);
    }
}

TEST(SignatureLearning, LongerTailWins)
{
    // Each tail ends six of the twelve messages, so the count cannot decide between them.
    QStringList mail = sentMail(6, 6, u"Best regards,\nAnn Lee"_s);
    mail += sentMail(6, 6, u"Best regards,\nAnn Lee\nACME Corp"_s);
    QList<quorvane::MailMessageRef> refs;
    for (const QString& content : mail)
        refs.append(quorvane::MailMessageRef{.content = content});
    EXPECT_EQ(SD::learnSignature(refs), std::optional(u"Best regards,\nAnn Lee\nACME Corp"_s));
}

class SignatureSeam : public quorvane::test::TempDirTest {
protected:
    void TearDown() override
    {
        // The source installed by the test captures one of its locals by reference, so it has to
        // be gone before anything else asks for a learned signature.
        SD::install(nullptr);
        SD::installLearnedSignatureSource(nullptr);
        TempDirTest::TearDown();
    }
};

TEST_F(SignatureSeam, FullDetectorReplacesTheDelimiterSplit)
{
    const QString text = u"Hi Bob,\n\nThe numbers look fine.\n\nBest regards,\nAnn"_s;
    // With no detector installed, a closing and a name alone do not make a signature; the same
    // text is split once the full detector is in.
    SD::install(nullptr);
    EXPECT_TRUE(SD::split(text).signature.isEmpty());

    SD::installFullDetector();
    EXPECT_EQ(SD::split(text), (SD::Split{u"Hi Bob,\n\nThe numbers look fine."_s, u"Best regards,\nAnn"_s}));

    // The learned signature is asked for only when nothing before it matched.
    int asked = 0;
    SD::installLearnedSignatureSource([&] {
        ++asked;
        return std::optional(u"ACME Corp"_s);
    });
    EXPECT_EQ(SD::split(u"Body\n-- \nAnn"_s).signature, u"\n-- \nAnn"_s);
    EXPECT_EQ(asked, 0);
    // A block of one line is not taken as a signature by its layout, so only the learned text can
    // find this one.
    EXPECT_EQ(SD::split(u"Body text.\n\nACME Corp"_s).signature, u"ACME Corp"_s);
    EXPECT_EQ(asked, 1);
}

} // namespace
