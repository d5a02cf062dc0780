/*
 * Pins down how style profiles merge, turn into prompt text and pass through JSON. Merging is
 * checked with small hand-worked numbers, the prompt text against whole golden strings. For stored
 * maps two readers are held against each other: documentDecode parses the full document first and
 * then decodes each member, directDecode calls the direct map reader, and both turn a
 * JsonDecodeError into nullopt. The last test feeds the same bytes to both, so a change that makes
 * one reader accept, refuse or read something differently shows up without a hand-written
 * expectation.
 */
#include "style/StyleProfile.h"

#include "foundation/Json.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using quorvane::StyleProfile;

namespace {

// Sets only the two fields the weighted mean needs; the other fields keep their defaults, so a
// test sees just what it fills in itself.
StyleProfile profile(qint64 samples, double sentenceLength)
{
    StyleProfile p;
    p.sampleCount = samples;
    p.avgSentenceLength = sentenceLength;
    return p;
}

// Means are weighted by sampleCount, while the count maps are added key by key, and a key found on
// one side only is kept with its own count.
TEST(StyleProfileMerge, WeighsMeansByCountsAndAddsMaps)
{
    StyleProfile a = profile(3, 10);
    a.greetings = {{u"Hi"_s, 2}};
    StyleProfile o = profile(1, 2);
    o.greetings = {{u"Hi"_s, 1}, {u"Hello"_s, 1}};
    o.firstNameOnSignoff = true;
    a.merge(o);
    EXPECT_EQ(a.sampleCount, 4);
    // (3 * 10 + 1 * 2) / 4 = 8. An unweighted mean would give 6, so this value tells the two
    // apart.
    EXPECT_DOUBLE_EQ(a.avgSentenceLength, 8);
    EXPECT_EQ(a.greetings.value(u"Hi"_s), 3);
    EXPECT_EQ(a.greetings.value(u"Hello"_s), 1);
    EXPECT_TRUE(a.firstNameOnSignoff);

    // The flag stays once set, whatever is merged later.
    a.merge(profile(2, 8));
    // The merged-in profile has the flag unset, which must not clear it: merging behaves as a
    // logical or.
    EXPECT_TRUE(a.firstNameOnSignoff);
    EXPECT_EQ(a.sampleCount, 6);
}

// With no samples on either side there is no weight to divide by, so merge must return before it
// touches anything, the maps and the flag included.
TEST(StyleProfileMerge, CountsAddingUpToZeroChangeNothing)
{
    StyleProfile a;
    // A mean that is not zero although the count is 0 makes an overwritten or recomputed value
    // visible.
    a.avgWordsPerEmail = 7;
    StyleProfile o;
    o.phraseTokens = {{u"thanks for the"_s, 4}};
    o.firstNameOnSignoff = true;
    o.avgWordsPerEmail = 100;
    const StyleProfile before = a;
    a.merge(o);
    EXPECT_EQ(a, before);

    // The counts now add up to 0 + -3 = -3. A total below zero is refused like a total of zero, so
    // the greeting does not arrive either.
    StyleProfile negative = profile(-3, 1);
    negative.greetings = {{u"Hi"_s, 1}};
    a.merge(negative);
    EXPECT_EQ(a, before);
}

// The whole text is compared, so wording, line order, decimals and the missing newline at the end
// are all fixed. Empty maps print as (none) and the lines stay in place.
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
    // 14.25 is exact in binary and lies halfway between two one-decimal values; the expected text
    // has 14.2. The rate 0.125 is the same kind of tie and prints as 0.12.
    p.avgSentenceLength = 14.25;
    p.avgParagraphCount = 3.06;
    p.commaPerSentence = 1.234;
    p.exclamationRate = 0.125;
    p.questionRate = 0.3;
    // The nearest double to 0.015 lies slightly below it, so two decimals give 0.01 and not 0.02.
    p.emojiRate = 0.015;
    p.formalityScore = 0.61;
    // The word count is cut to a whole number, not rounded: 12.9 prints as 12.
    p.avgWordsPerEmail = 12.9;
    // Only the three greetings with the highest counts are printed, so "Hey" with 2 and "Yo" with
    // 1 drop out.
    p.greetings = {{u"Hi"_s, 5}, {u"Hello"_s, 4}, {u"Dear"_s, 3}, {u"Hey"_s, 2}, {u"Yo"_s, 1}};
    // Equal counts are ordered by text: "Best" comes before "Thanks" at 2 each, and "Cheers" takes
    // the third place ahead of "Regards" at 1 each.
    p.signoffs = {{u"Thanks"_s, 2}, {u"Best"_s, 2}, {u"Cheers"_s, 1}, {u"Regards"_s, 1}};
    // Higher counts come first, so the phrase with 9 precedes the one with 1. Quotes inside a
    // phrase are printed as they are, without escaping.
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

// Both limits are exclusive: 0.6 is still neutral and 0.3 still casual, while 0.30001 is neutral
// already. The filled profile above covers the upper side, where 0.61 is formal.
TEST(StyleProfilePrompt, ToneThresholdsAndWordCount)
{
    struct Case {
        double formality;
        double words;
        const char16_t* tone;
        const char16_t* length;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The word counts cover the conversion to a whole number: -3.7 is cut towards zero to -3, NaN
    // and infinity become 0, and 1e300 is held at the largest 64-bit value. A plain cast of the
    // last three would be undefined in C++.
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
    // The size counts every top-level key, so a field added to the written form has to be
    // reflected here as well.
    EXPECT_EQ(j.size(), 14u);
    // No greetings were set, yet the key must hold an empty object. The strict decode refuses a
    // missing key, so leaving out empty maps would make a profile unreadable.
    EXPECT_TRUE(j.at("greetings").is_object());
    EXPECT_EQ(quorvane::decodeJson<StyleProfile>(bytes), p);
}

// Values are not converted between JSON types, and a missing key is an error rather than a
// default. Unknown keys are the one tolerance: a document with additional fields still decodes.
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
        // Each case changes its own copy, so one case's damage cannot carry over to the next.
        nlohmann::json j = valid;
        c.change(j);
        const QByteArray bytes = QByteArray::fromStdString(j.dump());
        if (c.decodes)
            EXPECT_NO_THROW(quorvane::decodeJson<StyleProfile>(bytes)) << c.name;
        else
            EXPECT_THROW(quorvane::decodeJson<StyleProfile>(bytes), quorvane::JsonDecodeError) << c.name;
    }
}

// The stored profile files are written and read directly; every outcome must be the one of
// the strict document decode (values equal, or both refuse).
std::optional<quorvane::StyleProfileMap> documentDecode(const QByteArray& bytes)
{
    // A refusal becomes nullopt, which lets the tests compare outcomes directly: two refusals are
    // equal, and a refusal never equals an empty map.
    try {
        const auto j = quorvane::parseJson(bytes);
        // A top-level array or scalar counts as a refusal too, because a map of profiles must be
        // an object.
        if (!j.is_object())
            return std::nullopt;
        quorvane::StyleProfileMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(QString::fromStdString(it.key()), quorvane::decodeValue<StyleProfile>(it.value()));
        return map;
    } catch (const quorvane::JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<quorvane::StyleProfileMap> directDecode(const QByteArray& bytes)
{
    try {
        return quorvane::decodeStyleProfileMap(bytes);
    } catch (const quorvane::JsonDecodeError&) {
        return std::nullopt;
    }
}

// The values are picked at the edges of the number and text formats, where a writer is most likely
// to lose digits or write an escape that a reader takes differently.
TEST(StyleProfileStoredForm, WritesWhatBothReadersReadBackEqual)
{
    StyleProfile p = profile(5, 12.25);
    p.avgParagraphCount = 3;
    p.commaPerSentence = 0.1;
    // The doubles must come back bit for bit: a signed zero, a very large value, the smallest
    // subnormal 5e-324 and 2/3, which has no short decimal form.
    p.exclamationRate = -0.0;
    p.questionRate = 1e300;
    p.emojiRate = 5e-324;
    p.formalityScore = 2.0 / 3.0;
    // The keys need escaping or several bytes: quotes, a backslash, control characters, a
    // character beyond the 16-bit range and a NUL.
    p.greetings = {{u"Hi \"Sam\" \\ \u0001\t\n\u007f"_s, 2}, {u"Grüß Gott"_s, 1}};
    p.signoffs = {{u"\U0001F600 cheers"_s, std::numeric_limits<qint64>::max()}, {QString(QChar(0)), -4}};
    p.openings = {{QString(), 1}};
    // The counts run from -250 to 249, so zero and negative counts must be written too and not
    // dropped.
    for (int i = 0; i < 500; ++i)
        p.phraseTokens.insert(u"phrase number %1"_s.arg(i), i - 250);
    p.firstNameOnSignoff = true;
    const quorvane::StyleProfileMap map{{u"dana@example.org"_s, p}, {u"ünïcode@example.org"_s, StyleProfile()}};

    const QByteArray one = quorvane::encodeStyleProfile(p);
    EXPECT_EQ(quorvane::decodeStyleProfile(one), p);
    EXPECT_EQ(quorvane::decodeJson<StyleProfile>(one), p);
    const QByteArray many = quorvane::encodeStyleProfileMap(map);
    EXPECT_EQ(directDecode(many), map);
    EXPECT_EQ(documentDecode(many), map);
    // -0.0 == 0.0 holds, so the equality checks above would not notice a lost sign.
    EXPECT_TRUE(std::signbit(quorvane::decodeStyleProfile(one).exclamationRate));
    EXPECT_NO_THROW(quorvane::checkStyleProfileMap(many));

    // A lone surrogate is written as QString's own UTF-8 conversion writes it.
    StyleProfile lone;
    const QString broken = u"a"_s + QChar(0xD800) + u"é"_s;
    lone.greetings = {{broken, 1}};
    // An unpaired surrogate has no valid UTF-8 form, so the original string cannot come back. The
    // expected key has made the same trip through toUtf8.
    EXPECT_EQ(quorvane::decodeStyleProfile(quorvane::encodeStyleProfile(lone)).greetings,
              (StyleProfile::Counts{{QString::fromUtf8(broken.toUtf8()), 1}}));
}

// No case states whether it should decode. The document decode decides, and the direct readers and
// the check must agree with it.
TEST(StyleProfileStoredForm, ReadsEveryDocumentAsTheDocumentDecodeDoes)
{
    // {P} is a valid profile whose sample count and phrase map the cases replace.
    const QByteArray profileText =
        R"({"sampleCount":{N},"avgSentenceLength":1.5,"avgParagraphCount":1,"commaPerSentence":0,"exclamationRate":0,)"
        R"("questionRate":0,"greetings":{},"signoffs":{},"openings":{},"phraseTokens":{{M}},"formalityScore":{F},)"
        R"("avgWordsPerEmail":10,"emojiRate":0,"firstNameOnSignoff":false})";
    // The defaults make a decodable profile, so a case names only the part it varies. The phrases
    // text goes between the braces that remain around {M}.
    struct Case {
        const char* name;
        const char* document; // {P} stands for the profile
        const char* count = "2";
        const char* phrases = R"("thanks for the":3)";
        const char* formality = "0.5";
    };
    const Case cases[] = {
        {"plain", R"({"a@x":{P}})"},
        {"empty map", "{}"},
        {"spacing", " \n{ \"a@x\" :\t{P} }\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF{\"a@x\":{P}}"},
        {"escaped key", R"({"\u0041\n\"\/\\":{P}})"},
        {"surrogate pair", R"({"\ud83d\ude00":{P}})"},
        {"lone surrogate", R"({"\ud800":{P}})"},
        {"low surrogate first", R"({"\udc00\ud800":{P}})"},
        {"unknown escape", R"({"\x41":{P}})"},
        {"raw control character", "{\"a\x01\":{P}}"},
        {"invalid UTF-8", "{\"a\xFF\":{P}}"},
        {"overlong UTF-8", "{\"a\xC0\xAF\":{P}}"},
        {"encoded surrogate", "{\"a\xED\xA0\x80\":{P}}"},
        {"truncated UTF-8", "{\"a\xE2\x82\":{P}}"},
        {"four-byte UTF-8", "{\"\xF0\x9F\x98\x80\":{P}}"},
        {"repeated recipient", R"({"a@x":{P},"a@x":{P}})"},
        {"repeated recipient, last kept",
         R"({"a@x":{"sampleCount":7,"avgSentenceLength":1.5,"avgParagraphCount":1,"commaPerSentence":0,)"
         R"("exclamationRate":0,"questionRate":0,"greetings":{},"signoffs":{},"openings":{},"phraseTokens":{},)"
         R"("formalityScore":0,"avgWordsPerEmail":10,"emojiRate":0,"firstNameOnSignoff":true},"b@x":{P},"a@x":{P}})"},
        {"repeated phrase", R"({"a@x":{P}})", "2", R"("x y z":1,"x y z":4)"},
        {"repeated phrase, first bad", R"({"a@x":{P}})", "2", R"("x y z":"1","x y z":4)"},
        {"count as 3.0", R"({"a@x":{P}})", "3.0"},
        {"count as 1e2", R"({"a@x":{P}})", "1e2"},
        {"count beyond 64 bits", R"({"a@x":{P}})", "9223372036854775808"},
        {"lowest count", R"({"a@x":{P}})", "-9223372036854775808"},
        {"count below 64 bits", R"({"a@x":{P}})", "-9223372036854775809"},
        {"fractional count", R"({"a@x":{P}})", "1.5"},
        {"leading zero", R"({"a@x":{P}})", "02"},
        {"plus sign", R"({"a@x":{P}})", "+2"},
        {"text count", R"({"a@x":{P}})", "\"2\""},
        {"whole double", R"({"a@x":{P}})", "2", "", "1"},
        {"huge whole double", R"({"a@x":{P}})", "2", "", "123456789012345678901234567890"},
        {"double overflow", R"({"a@x":{P}})", "2", "", "1e400"},
        {"double underflow", R"({"a@x":{P}})", "2", "", "1e-400"},
        {"negative zero", R"({"a@x":{P}})", "2", "", "-0.0"},
        {"exponent", R"({"a@x":{P}})", "2", "", "2.5E-3"},
        {"null double", R"({"a@x":{P}})", "2", "", "null"},
        {"bare dot", R"({"a@x":{P}})", "2", "", "1."},
        {"extra key", R"({"a@x":{"future":[1,{"x":null}],"sampleCount":2,"avgSentenceLength":1.5,"avgParagraphCount":1,)"
                      R"("commaPerSentence":0,"exclamationRate":0,"questionRate":0,"greetings":{},"signoffs":{},)"
                      R"("openings":{},"phraseTokens":{},"formalityScore":0,"avgWordsPerEmail":10,"emojiRate":0,)"
                      R"("firstNameOnSignoff":true}})"},
        {"missing key", R"({"a@x":{"sampleCount":2}})"},
        {"repeated field", R"({"a@x":{"sampleCount":"x",)" R"("sampleCount":2,"avgSentenceLength":1.5,"avgParagraphCount":1,)"
                           R"("commaPerSentence":0,"exclamationRate":0,"questionRate":0,"greetings":{},"signoffs":{},)"
                           R"("openings":{},"phraseTokens":{},"formalityScore":0,"avgWordsPerEmail":10,"emojiRate":0,)"
                           R"("firstNameOnSignoff":false}})"},
        {"trailing comma", R"({"a@x":{P},})"},
        {"trailing text", R"({"a@x":{P}} x)"},
        {"two documents", R"({"a@x":{P}}{})"},
        {"array", R"([{P}])"},
        {"profile not an object", R"({"a@x":[]})"},
        {"comment", R"({/* c */"a@x":{P}})"},
        {"cut short", R"({"a@x":{P})"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        QByteArray profileBytes = profileText;
        profileBytes.replace("{N}", c.count).replace("{M}", c.phrases).replace("{F}", c.formality);
        QByteArray bytes = c.document;
        // Filled in last, and at every place it occurs, so a document may hold the same profile
        // several times.
        bytes.replace("{P}", profileBytes);
        const auto expected = documentDecode(bytes);
        EXPECT_EQ(directDecode(bytes), expected) << c.name;
        // A large map is read in pieces: the same outcome, with the case's member last.
        static const QSet<QByteArray> alsoLarge = {"plain", "escaped key", "repeated recipient, last kept", "missing key",
                                                   "unknown escape", "trailing comma", "cut short"};
        if (alsoLarge.contains(c.name)) {
            QByteArray large = "{";
            QByteArray padding = profileText;
            padding.replace("{N}", "1").replace("{M}", "").replace("{F}", "0");
            // Each member adds a key of 64 KiB plus a number that keeps it unique, so about 32
            // members pass the limit of 2 MiB.
            for (int i = 0; large.size() < (2 << 20); ++i)
                large += '"' + QByteArray(64 << 10, 'k') + QByteArray::number(i) + "\":" + padding + ',';
            // Dropping the first byte removes the case's own opening brace, so its members
            // continue the padded object. This needs every name listed in alsoLarge to have a
            // document that starts with a brace.
            large += bytes.mid(1);
            EXPECT_EQ(directDecode(large), documentDecode(large)) << c.name << " (large map)";
        }
        bool checked = true;
        try {
            quorvane::checkStyleProfileMap(bytes);
        } catch (const quorvane::JsonDecodeError&) {
            checked = false;
        }
        // The check returns no map, only whether it throws, and must accept exactly what the
        // decode accepts.
        EXPECT_EQ(checked, expected.has_value()) << c.name;
        const bool single = bytes.startsWith("{\"a@x\":") && bytes.endsWith("}}");
        if (single) {
            // The prefix {"a@x": is 7 bytes and the outer closing brace 1, hence size - 8. The
            // repeated recipient also passes the test above; its inner text is then two members
            // joined by a comma, which both readers have to treat alike.
            const QByteArray inner = bytes.mid(7, bytes.size() - 8);
            std::optional<StyleProfile> direct;
            std::optional<StyleProfile> reference;
            try {
                direct = quorvane::decodeStyleProfile(inner);
            } catch (const quorvane::JsonDecodeError&) {
            }
            try {
                reference = quorvane::decodeJson<StyleProfile>(inner);
            } catch (const quorvane::JsonDecodeError&) {
            }
            EXPECT_EQ(direct, reference) << c.name << " (one profile)";
        }
    }
}

} // namespace
