/*
 * Merges style profiles, renders one as prompt text and converts it to and from a JSON document.
 * Merging weights each average by the sample counts, so sampleCount has to match the data behind
 * the averages. Rendering goes through small formatting helpers that keep the text independent of
 * locale and hash order. Counters pass through their own pair of JSON helpers, because their QHash
 * has to become an object with UTF-8 keys and back.
 */
#include "style/StyleProfile.h"

#include "foundation/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace quorvane {

namespace {

// A key missing from the target starts at 0: {Hi: 2} plus {Hi: 1, Hello: 4} gives {Hi: 3, Hello:
// 4}.
void addCounts(StyleProfile::Counts& into, const StyleProfile::Counts& from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into[it.key()] += it.value();
}

// printf's "%.<precision>f" without the C locale's decimal separator.
QString fixed(double value, int precision)
{
    // The largest double has 309 digits before the point, so with a sign, the point and the one or
    // two decimals used here everything fits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return u"0"_s;
    // to_chars writes no terminating zero, so the length has to be passed.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString wholeWords(double value)
{
    // NaN and infinity would slip past or distort the range checks below, so they become "0"
    // first.
    if (!std::isfinite(value))
        return u"0"_s;
    // Cuts towards zero instead of rounding: 87.9 is shown as 87. The bounds are tested before the
    // cast because converting a double outside the qint64 range is undefined behaviour.
    const double truncated = std::trunc(value);
    // Beyond the 64-bit range the nearest bound is shown; merging never gets there.
    if (truncated >= 9.2233720368547758e18)
        return QString::number(std::numeric_limits<qint64>::max());
    if (truncated <= -9.2233720368547758e18)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(static_cast<qint64>(truncated));
}

// The `limit` most frequent keys, quoted and joined; equal counts in key order so that the
// same profile always renders the same prompt. A partial sort: maps of phrases grow without
// bound, and only the first few entries are wanted.
QString topKeys(const StyleProfile::Counts& counts, qsizetype limit)
{
    if (counts.isEmpty())
        return u"(none)"_s;
    // Points at the keys inside the hash to avoid copying every phrase; this holds because counts
    // is not modified while the entries are in use.
    std::vector<std::pair<const QString*, qint64>> entries;
    entries.reserve(static_cast<std::size_t>(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.emplace_back(&it.key(), it.value());
    // Keeps the middle iterator of the partial sort within the vector when there are fewer entries
    // than asked for. The limit must not be negative, since the cast would turn it into a huge
    // number.
    const auto taken = std::min<std::size_t>(entries.size(), static_cast<std::size_t>(limit));
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(taken), entries.end(),
                      [](const auto& a, const auto& b) {
                          // With limit 2, {Hey: 2, Hi: 5, Dear: 2} gives "Hi", "Dear": the higher
                          // count leads, then Dear wins the tie with Hey by key.
                          if (a.second != b.second)
                              return a.second > b.second;
                          return *a.first < *b.first;
                      });
    QString out;
    for (std::size_t i = 0; i < taken; ++i) {
        if (i > 0)
            out += u", "_s;
        out += u'"' + *entries[i].first + u'"';
    }
    return out;
}

StyleProfile::Counts countsFromJson(const nlohmann::json& j, std::string_view key)
{
    // Read through std::map with std::string keys, a type nlohmann converts from an object by
    // itself, then copied into the QHash.
    const auto decoded = requireField<std::map<std::string, qint64>>(j, key);
    StyleProfile::Counts counts;
    counts.reserve(static_cast<qsizetype>(decoded.size()));
    for (const auto& [name, count] : decoded)
        counts.insert(QString::fromStdString(name), count);
    return counts;
}

nlohmann::json countsToJson(const StyleProfile::Counts& counts)
{
    // Starting from an explicit object makes empty counts come out as {}; a default-constructed
    // json would be null.
    nlohmann::json object = nlohmann::json::object();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

} // namespace

// The averages are weighted by samples: 3 samples averaging 10 merged with 1 sample averaging 20
// give (20 * 1 + 10 * 3) / 4 = 12.5. If only the other profile has no samples, the averages keep
// their value, but its counters and name flag are still taken over.
void StyleProfile::merge(const StyleProfile& other)
{
    // Both counts are taken as doubles up front, so the sum cannot overflow as an integer and the
    // weights stay those from before the merge.
    const double a = static_cast<double>(sampleCount);
    const double o = static_cast<double>(other.sampleCount);
    const double t = a + o;
    if (!(t > 0))
        return;
    // A new averaged field has to be added to this list, or merging leaves it at this profile's
    // value.
    for (auto field : {&StyleProfile::avgSentenceLength, &StyleProfile::avgParagraphCount,
                       &StyleProfile::commaPerSentence, &StyleProfile::exclamationRate,
                       &StyleProfile::questionRate, &StyleProfile::formalityScore,
                       &StyleProfile::avgWordsPerEmail, &StyleProfile::emojiRate})
        this->*field = (other.*field * o + this->*field * a) / t;
    addCounts(greetings, other.greetings);
    addCounts(signoffs, other.signoffs);
    addCounts(openings, other.openings);
    addCounts(phraseTokens, other.phraseTokens);
    firstNameOnSignoff = firstNameOnSignoff || other.firstNameOnSignoff;
    sampleCount += other.sampleCount;
}

QString StyleProfile::promptDescription(const QString& label) const
{
    // Both limits are exclusive: a score of exactly 0.6 is neutral and exactly 0.3 is casual.
    const QString tone = formalityScore > 0.6 ? u"formal"_s : formalityScore > 0.3 ? u"neutral"_s : u"casual"_s;
    QString out;
    out += u"Style profile ("_s + label + u", n="_s + QString::number(sampleCount) + u"):\n- Tone: "_s + tone;
    out += u"\n- Avg sentence length: "_s + fixed(avgSentenceLength, 1) + u" words\n- Avg email length: "_s
        + wholeWords(avgWordsPerEmail) + u" words across ~"_s + fixed(avgParagraphCount, 1);
    out += u" paragraphs\n- Commas per sentence: "_s + fixed(commaPerSentence, 2) + u"; exclamation rate: "_s
        + fixed(exclamationRate, 2) + u"; question rate: "_s + fixed(questionRate, 2) + u"; emoji rate: "_s
        + fixed(emojiRate, 2);
    out += u"\n- Common greetings: "_s + topKeys(greetings, 3);
    out += u"\n- Common sign-offs (register context only \u2014 never write one; Mail appends the real signature): "_s
        + topKeys(signoffs, 3);
    // The openings and firstNameOnSignoff are merged and stored, but do not appear in this text.
    out += u"\n- Recurring phrases: "_s + topKeys(phraseTokens, 8);
    return out;
}

// The key names have to match those in from_json, which requires every one of them; renaming a key
// makes documents written earlier unreadable.
void to_json(nlohmann::json& j, const StyleProfile& p)
{
    j = nlohmann::json::object();
    j["sampleCount"] = p.sampleCount;
    j["avgSentenceLength"] = p.avgSentenceLength;
    j["avgParagraphCount"] = p.avgParagraphCount;
    j["commaPerSentence"] = p.commaPerSentence;
    j["exclamationRate"] = p.exclamationRate;
    j["questionRate"] = p.questionRate;
    j["greetings"] = countsToJson(p.greetings);
    j["signoffs"] = countsToJson(p.signoffs);
    j["openings"] = countsToJson(p.openings);
    j["phraseTokens"] = countsToJson(p.phraseTokens);
    j["formalityScore"] = p.formalityScore;
    j["avgWordsPerEmail"] = p.avgWordsPerEmail;
    j["emojiRate"] = p.emojiRate;
    j["firstNameOnSignoff"] = p.firstNameOnSignoff;
}

void from_json(const nlohmann::json& j, StyleProfile& p)
{
    // Filled separately and moved into p at the end, so a missing or mistyped field that throws
    // midway leaves p as it was.
    StyleProfile read;
    read.sampleCount = requireField<qint64>(j, "sampleCount");
    read.avgSentenceLength = requireField<double>(j, "avgSentenceLength");
    read.avgParagraphCount = requireField<double>(j, "avgParagraphCount");
    read.commaPerSentence = requireField<double>(j, "commaPerSentence");
    read.exclamationRate = requireField<double>(j, "exclamationRate");
    read.questionRate = requireField<double>(j, "questionRate");
    read.greetings = countsFromJson(j, "greetings");
    read.signoffs = countsFromJson(j, "signoffs");
    read.openings = countsFromJson(j, "openings");
    read.phraseTokens = countsFromJson(j, "phraseTokens");
    read.formalityScore = requireField<double>(j, "formalityScore");
    read.avgWordsPerEmail = requireField<double>(j, "avgWordsPerEmail");
    read.emojiRate = requireField<double>(j, "emojiRate");
    read.firstNameOnSignoff = requireField<bool>(j, "firstNameOnSignoff");
    p = std::move(read);
}

} // namespace quorvane
