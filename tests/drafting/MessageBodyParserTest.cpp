// The newest part of a received body, and the language detector's confidence threshold.
#include "drafting/LanguageDetector.h"
#include "drafting/MessageBodyParser.h"

#include "DraftingTestSupport.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

struct BodyCase {
    const char* name;
    QString body;
    QString expected;
};

// Each row has a line that ends the newest part, or one that nearly does and must not. Blank lines
// left in front of the cut are dropped, but those between paragraphs of the new text stay.
TEST(MessageBodyParser, NewestPartStopsAtTheFirstQuote)
{
    // The two lengths lie on either side of the limit: 19 underscores are ordinary text and 20 are
    // a rule that cuts.
    const QString nineteen(19, u'_');
    const QString twenty(20, u'_');
    const QList<BodyCase> cases = {
        {"attribution first", u"On Mon, Ann <a@x.io> wrote:\nHello\n> old"_s, u""_s},
        {"blank lines before quote dropped", u"Hi Bo,\n\nThanks!\n\n\n\n> quoted"_s, u"Hi Bo,\n\nThanks!"_s},
        {"indented quote marker cuts", u"New text\n   > old text"_s, u"New text"_s},
        {"tab-indented quote marker cuts", u"New\n\t>old"_s, u"New"_s},
        {"On without wrote goes on", u"On Monday we ship.\nOk?\n> q"_s, u"On Monday we ship.\nOk?"_s},
        {"from without @ is no anchor", u"Text\nfrom: Ann Lee\nmore"_s, u"Text\nfrom: Ann Lee\nmore"_s},
        {"from with @ is an anchor", u"Text\nFrom: Ann <ann@x.io>\nmore"_s, u"Text"_s},
        {"from: needs its space", u"Text\nFrom:ann@x.io\nmore"_s, u"Text\nFrom:ann@x.io\nmore"_s},
        {"SENT in capitals", u"Text\nSENT: Monday\nold"_s, u"Text"_s},
        {"five dashes original message", u"Text\n----- Original Message -----\nold"_s, u"Text"_s},
        {"three dashes other words", u"Text\n--- notes ---\nmore"_s, u"Text\n--- notes ---\nmore"_s},
        {"forward header", u"FYI\nBegin forwarded message:\nold"_s, u"FYI"_s},
        {"no anchor: whole body trimmed", u"  \n Hello there \n\n"_s, u"Hello there"_s},
        {"19 underscores", u"Text\n"_s + nineteen + u"\nmore"_s, u"Text\n"_s + nineteen + u"\nmore"_s},
        {"20 underscores", u"Text\n"_s + twenty + u"\nmore"_s, u"Text"_s},
        {"indented underscore rule", u"Text\n  "_s + twenty + u"\nmore"_s, u"Text"_s},
        {"carriage return line is not blank", u"Text\n\r\n> q"_s, u"Text"_s},
        {"only blank lines above quote", u"\n  \n> q"_s, u""_s},
        {"empty body", u""_s, u""_s},
    };
    for (const BodyCase& c : cases)
        EXPECT_EQ(MessageBodyParser::mostRecent(c.body), c.expected) << c.name;
}

// The limit is strict: a confidence of 0.6 names no language and 0.61 does. A code such as zh-Hans
// is passed on as the recognizer gave it.
TEST(LanguageDetector, NamesALanguageOnlyAboveSixTenths)
{
    struct Case {
        std::optional<LanguageRecognizer::Hypothesis> hypothesis;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {LanguageRecognizer::Hypothesis{u"de"_s, 0.6}, std::nullopt},
        {LanguageRecognizer::Hypothesis{u"de"_s, 0.61}, u"de"_s},
        {LanguageRecognizer::Hypothesis{u"zh-Hans"_s, 1.0}, u"zh-Hans"_s},
        {LanguageRecognizer::Hypothesis{u"en"_s, 0.0}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a recognizer that was not called leaves it empty and the
        // check on the text fails.
        QString seen;
        // Stands in for the real recognizer: it notes the text it was given and returns the row's
        // hypothesis, so the limit is tested apart from any language model.
        const auto scripted = [&](QStringView text) {
            seen = text.toString();
            return c.hypothesis;
        };
        EXPECT_EQ(LanguageDetector::detect(u"  whole text \n"_s, scripted), c.expected);
        EXPECT_EQ(seen, u"  whole text \n"_s) << "the recognizer sees the whole, untrimmed text";
    }
}

// With no recognizer passed in, the detector uses its own default one. The German text is long
// enough to be recognised with confidence; empty text and bare digits name no language.
TEST(LanguageDetector, RecognisesRealMail)
{
    const QString german = u"Sehr geehrte Damen und Herren, vielen Dank für Ihre Nachricht. Wir werden Ihre "
                           u"Anfrage so schnell wie möglich bearbeiten und uns bei Ihnen melden."_s;
    EXPECT_EQ(LanguageDetector::detect(german), u"de"_s);
    EXPECT_EQ(LanguageDetector::detect(u""_s), std::nullopt);
    EXPECT_EQ(LanguageDetector::detect(u"12345"_s), std::nullopt);
}

} // namespace
