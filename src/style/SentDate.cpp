/*
 * Turns the date text of a sent message into an instant in UTC, or into nothing when no known form
 * fits. The trimmed text is tried as ISO 8601 if it starts like one, then as an RFC 2822 date, and
 * last against a fixed list of ICU patterns; the first success wins. The ICU formatters are the
 * only lasting state and belong to one thread each, so calls need no lock. The seconds form is the
 * same parse with its result converted to a number.
 */
#include "style/SentDate.h"

#include "foundation/Json.h"

#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace quorvane {

namespace {

// Longest first where one form is a prefix of another, so the strict whole-text rule picks
// the full one.
constexpr std::array<const char16_t*, 12> patterns = {
    u"EEEE, d MMMM yyyy 'at' HH:mm:ss",
    u"EEEE, d MMMM yyyy 'at' HH:mm",
    u"EEEE, MMMM d, yyyy 'at' h:mm:ss a zzzz",
    u"EEEE, MMMM d, yyyy 'at' h:mm:ss a zzz",
    u"EEEE, MMMM d, yyyy 'at' h:mm:ss a",
    u"EEEE, MMMM d, yyyy 'at' h:mm a",
    u"EEE, d MMM yyyy HH:mm:ss Z",
    u"EEE, d MMM yyyy HH:mm:ss zzz",
    u"d MMM yyyy HH:mm:ss Z",
    u"d MMM yyyy HH:mm:ss zzz",
    u"EEE MMM d HH:mm:ss yyyy",
    u"yyyy-MM-dd HH:mm:ss Z",
};

// ICU's formatters are costly to build and not safe to share across threads: one set per
// thread, built on first use.
struct Formatters {
    std::array<std::unique_ptr<icu::SimpleDateFormat>, patterns.size()> formats;
    Formatters()
    {
        // Month and day names are read in English whatever the user's own locale is.
        const icu::Locale posix("en_US_POSIX");
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(patterns[i]), posix, status);
            if (U_FAILURE(status))
                continue;
            // Strict parsing rejects an impossible day such as 32 January, where lenient parsing
            // would roll it over to 1 February.
            format->setLenient(false);
            formats[i] = std::move(format);
        }
    }
};

std::optional<QDateTime> parsedByIcu(QStringView text)
{
    thread_local Formatters formatters;
    const icu::UnicodeString input(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    for (const auto& format : formatters.formats) {
        if (!format)
            continue;
        icu::ParsePosition position(0);
        // Patterns without a zone are read in ICU's default time zone.
        const UDate date = format->parse(input, position);
        // The whole text must be used up: the pattern ending in HH:mm stops at the second colon of
        // "10:30:15" and is passed over.
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
            continue;
        return QDateTime::fromMSecsSinceEpoch(qint64(date), QTimeZone::utc());
    }
    return std::nullopt;
}

bool looksIso(QStringView t)
{
    return t.size() >= 10 && t[0].isDigit() && t[1].isDigit() && t[2].isDigit() && t[3].isDigit() && t[4] == u'-';
}

// A trailing zone comment, "(CET)", adds nothing to the numeric offset before it.
QStringView withoutZoneComment(QStringView t)
{
    // "6 Jan 2025 10:00:00 +0100 (CET)" loses its last part and then ends in a digit, as the RFC
    // 2822 attempt requires. A text that is nothing but a comment stays as it is.
    if (t.endsWith(u')')) {
        const qsizetype open = t.lastIndexOf(u'(');
        if (open > 0)
            return t.first(open).trimmed();
    }
    return t;
}

} // namespace

std::optional<QDateTime> parseSentDate(QStringView raw)
{
    const QStringView text = raw.trimmed();
    if (text.isEmpty() || text.size() > 200)
        return std::nullopt;
    if (looksIso(text)) {
        const QDateTime iso = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
        if (iso.isValid())
            return iso.toUTC();
    }
    const QStringView bare = withoutZoneComment(text);
    // A text ending in a zone name, such as "GMT", skips this attempt and is left to the ICU
    // patterns with zzz.
    if (bare.size() >= 10 && bare.back().isDigit()) {
        const QDateTime rfc = QDateTime::fromString(bare.toString(), Qt::RFC2822Date);
        if (rfc.isValid())
            return rfc.toUTC();
    }
    return parsedByIcu(bare);
}

std::optional<double> sentDateSeconds(QStringView text)
{
    if (const std::optional<QDateTime> date = parseSentDate(text))
        return dateToJson(*date);
    return std::nullopt;
}

} // namespace quorvane
