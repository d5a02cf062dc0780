#include "style/StyleProfile.h"

#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using quorvane::StyleProfile;

namespace {

StyleProfile profile(qint64 samples, double sentenceLength)
{
    StyleProfile p;
    p.sampleCount = samples;
    p.avgSentenceLength = sentenceLength;
    return p;
}

TEST(StyleProfileMerge, WeighsMeansByCountsAndAddsMaps)
{
    StyleProfile a = profile(3, 10);
    a.greetings = {{u"Hi"_s, 2}};
    StyleProfile o = profile(1, 2);
    o.greetings = {{u"Hi"_s, 1}, {u"Hello"_s, 1}};
    o.firstNameOnSignoff = true;
    a.merge(o);
    EXPECT_EQ(a.sampleCount, 4);
    EXPECT_DOUBLE_EQ(a.avgSentenceLength, 8);
    EXPECT_EQ(a.greetings.value(u"Hi"_s), 3);
    EXPECT_EQ(a.greetings.value(u"Hello"_s), 1);
    EXPECT_TRUE(a.firstNameOnSignoff);

    // The flag stays once set, whatever is merged later.
    a.merge(profile(2, 8));
    EXPECT_TRUE(a.firstNameOnSignoff);
    EXPECT_EQ(a.sampleCount, 6);
}

TEST(StyleProfileMerge, CountsAddingUpToZeroChangeNothing)
{
    StyleProfile a;
    a.avgWordsPerEmail = 7;
    StyleProfile o;
    o.phraseTokens = {{u"thanks for the"_s, 4}};
    o.firstNameOnSignoff = true;
    o.avgWordsPerEmail = 100;
    const StyleProfile before = a;
    a.merge(o);
    EXPECT_EQ(a, before);

    StyleProfile negative = profile(-3, 1);
    negative.greetings = {{u"Hi"_s, 1}};
    a.merge(negative);
    EXPECT_EQ(a, before);
}

TEST(StyleProfilePrompt, EmptyProfileGolden)
{
    EXPECT_EQ(StyleProfile().promptDescription(u"global"_s),
              u"Style profile (global, n=0):\n"
              u"- Tone: casual\n"
              u"- Avg sentence length: 0.0 words\n"
              u"- Avg email length: 0 words across ~0.0 paragraphs\n"
              u"- Commas per sentence: 0.00; exclamation rate: 0.00; question rate: 0.00; emoji rate: 0.00\n"
              u"- Common greetings: (none)\n"
              u"- Common sign-offs (register context only \u2014 never write one; Mail appends the real signature): (none)\n"
              u"- Recurring phrases: (none)"_s);
}

TEST(StyleProfilePrompt, FilledProfileGolden)
{
    StyleProfile p;
    p.sampleCount = 12;
    p.avgSentenceLength = 14.25;
    p.avgParagraphCount = 3.06;
    p.commaPerSentence = 1.234;
    p.exclamationRate = 0.125;
    p.questionRate = 0.3;
    p.emojiRate = 0.015;
    p.formalityScore = 0.61;
    p.avgWordsPerEmail = 12.9;
    p.greetings = {{u"Hi"_s, 5}, {u"Hello"_s, 4}, {u"Dear"_s, 3}, {u"Hey"_s, 2}, {u"Yo"_s, 1}};
    p.signoffs = {{u"Thanks"_s, 2}, {u"Best"_s, 2}, {u"Cheers"_s, 1}, {u"Regards"_s, 1}};
    p.phraseTokens = {{u"a b c"_s, 1}, {u"say \"hi\" now"_s, 9}};
    const QString text = p.promptDescription(u"recipient ann@example.com"_s);

    EXPECT_EQ(text,
              u"Style profile (recipient ann@example.com, n=12):\n"
              u"- Tone: formal\n"
              u"- Avg sentence length: 14.2 words\n"
              u"- Avg email length: 12 words across ~3.1 paragraphs\n"
              u"- Commas per sentence: 1.23; exclamation rate: 0.12; question rate: 0.30; emoji rate: 0.01\n"
              u"- Common greetings: \"Hi\", \"Hello\", \"Dear\"\n"
              u"- Common sign-offs (register context only \u2014 never write one; Mail appends the real signature): "
              u"\"Best\", \"Thanks\", \"Cheers\"\n"
              u"- Recurring phrases: \"say \"hi\" now\", \"a b c\""_s);
}

TEST(StyleProfilePrompt, ToneThresholdsAndWordCount)
{
    struct Case {
        double formality;
        double words;
        const char16_t* tone;
        const char16_t* length;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{0.6, 12.9, u"Tone: neutral", u"email length: 12 words"},
                          Case{0.3, 0, u"Tone: casual", u"email length: 0 words"},
                          Case{0.30001, -3.7, u"Tone: neutral", u"email length: -3 words"},
                          Case{1, std::nan(""), u"Tone: formal", u"email length: 0 words"},
                          Case{0, inf, u"Tone: casual", u"email length: 0 words"},
                          Case{0, 1e300, u"Tone: casual", u"email length: 9223372036854775807 words"}}) {
        StyleProfile p;
        p.formalityScore = c.formality;
        p.avgWordsPerEmail = c.words;
        const QString text = p.promptDescription(u"x"_s);
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.tone))) << c.formality;
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.length))) << c.words;
    }
}

TEST(StyleProfileJson, RoundTripWritesAllKeys)
{
    StyleProfile p = profile(3, 9.5);
    p.signoffs = {{u"Liebe Grüße"_s, 2}};
    p.phraseTokens = {{u"thanks for the"_s, 7}};
    p.firstNameOnSignoff = true;
    const QByteArray bytes = quorvane::encodeJson(p);
    const auto j = quorvane::parseJson(bytes);
    EXPECT_EQ(j.size(), 14u);
    EXPECT_TRUE(j.at("greetings").is_object());
    EXPECT_EQ(quorvane::decodeJson<StyleProfile>(bytes), p);
}

TEST(StyleProfileJson, DecodeIsStrict)
{
    const nlohmann::json valid = StyleProfile();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"unchanged", [](nlohmann::json&) {}, true},
        {"missing key", [](nlohmann::json& j) { j.erase("emojiRate"); }, false},
        {"fractional count", [](nlohmann::json& j) { j["sampleCount"] = 1.5; }, false},
        {"text map value", [](nlohmann::json& j) { j["greetings"] = {{"Hi", "2"}}; }, false},
        {"number as flag", [](nlohmann::json& j) { j["firstNameOnSignoff"] = 1; }, false},
        {"text as double", [](nlohmann::json& j) { j["formalityScore"] = "0.5"; }, false},
        {"extra key", [](nlohmann::json& j) { j["future"] = {1, 2}; }, true},
    };
    for (const Case& c : cases) {
        nlohmann::json j = valid;
        c.change(j);
        const QByteArray bytes = QByteArray::fromStdString(j.dump());
        if (c.decodes)
            EXPECT_NO_THROW(quorvane::decodeJson<StyleProfile>(bytes)) << c.name;
        else
            EXPECT_THROW(quorvane::decodeJson<StyleProfile>(bytes), quorvane::JsonDecodeError) << c.name;
    }
}

} // namespace
