/*
 * Condenses the samples stored for one address into a SenderProfile. profile() turns the address
 * into a key, fetches the samples through the given source and passes over them once, reading
 * dates with parseDate() and lengths with wordCount(), before topicsFromBodies() looks at all
 * bodies together. No state is kept between calls, so each profile reflects what the source
 * returns at that moment.
 */
#include "drafting/SenderIntelligence.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"
#include "style/StyleIndexer.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace quorvane::SenderIntelligence {

namespace {

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
        || c == u'\u2029';
}

// Testing a single UTF-16 unit is enough, because all Unicode white space lies outside the
// surrogate range.
bool isSpaceNotLineEnd(char16_t c) { return u_isUWhiteSpace(c) && !isLineEnd(c); }

// The scalar at `i` and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> scalarAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

icu::UnicodeString icuText(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

} // namespace

SampleSource styleLearnerSamples()
{
    return [](const QString& key) {
        QList<Sample> samples;
        if (const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking())
            for (const StyleIndexer::RecipientSample& stored : indexer->recipientSamples(key))
                samples.append({stored.body, stored.date});
        return samples;
    };
}

QString sampleKey(const QString& address)
{
    const QString lower = TextAnalysis::lowerCased(address);
    qsizetype start = 0;
    qsizetype end = lower.size();
    while (start < end && isSpaceNotLineEnd(lower.at(start).unicode()))
        ++start;
    while (end > start && isSpaceNotLineEnd(lower.at(end - 1).unicode()))
        --end;
    return lower.mid(start, end - start);
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // The mail program's forms first; then what the mail host writes for sent mail.
    static const char16_t* const patterns[] = {
        u"EEEE, MMMM d, yyyy 'at' h:mm:ss a zzz",
        u"EEE MMM d HH:mm:ss yyyy",
        u"yyyy-MM-dd HH:mm:ss Z",
        u"EEEE, d MMMM yyyy 'at' HH:mm:ss",
    };
    const icu::UnicodeString input = icuText(text);
    const icu::Locale posix("en_US_POSIX");
    for (const char16_t* pattern : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        // A new formatter per call: ICU's formatters are not safe to share across threads.
        icu::SimpleDateFormat format(icu::UnicodeString(pattern), posix, status);
        if (U_FAILURE(status))
            continue;
        format.setLenient(false);
        icu::ParsePosition position(0);
        const UDate date = format.parse(input, position);
        // The whole text must be the date, as a date formatter of the mail program requires.
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
            continue;
        return QDateTime::fromMSecsSinceEpoch(qint64(date), QTimeZone::utc());
    }
    return std::nullopt;
}

QStringList topicsFromBodies(const QStringList& bodies)
{
    QHash<QString, int> counts;
    for (const QString& body : bodies) {
        const QString lower = TextAnalysis::lowerCased(body);
        qsizetype i = 0;
        const qsizetype n = lower.size();
        while (i < n) {
            qsizetype start = i;
            while (i < n) {
                const auto [c, units] = scalarAt(lower, i);
                if (!TextAnalysis::isLetter(c))
                    break;
                i += units;
            }
            if (i > start) {
                const QString word = lower.mid(start, i - start);
                if (graphemeCount(word) >= 5)
                    ++counts[word];
                continue;
            }
            i += scalarAt(lower, i).second;
        }
    }
    QList<std::pair<QString, int>> kept;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= 2)
            kept.append({it.key(), it.value()});
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList topics;
    for (qsizetype i = 0; i < kept.size() && i < 5; ++i)
        topics.append(kept[i].first);
    return topics;
}

int wordCount(const QString& body)
{
    int count = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < body.size();) {
        const auto [c, units] = scalarAt(body, i);
        i += units;
        const bool space = u_isUWhiteSpace(UChar32(c));
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

std::optional<SenderProfile> profile(const QString& address, const SampleSource& samples)
{
    SenderProfile result;
    result.address = address;
    const QList<Sample> found = samples ? samples(sampleKey(address)) : QList<Sample>();
    if (found.isEmpty())
        return result;
    QStringList bodies;
    qint64 words = 0;
    for (const Sample& sample : found) {
        if (const std::optional<QDateTime> date = parseDate(sample.date)) {
            if (!result.firstSeen || *date < *result.firstSeen)
                result.firstSeen = date;
            if (!result.lastSeen || *date > *result.lastSeen)
                result.lastSeen = date;
        }
        bodies.append(sample.body);
        words += wordCount(sample.body);
    }
    result.topics = topicsFromBodies(bodies);
    result.totalSent = int(found.size());
    result.avgUserReplyLength = double(words) / double(found.size());
    return result;
}

} // namespace quorvane::SenderIntelligence
