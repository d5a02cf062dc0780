/*
 * Finds date and time phrases in a line and turns each into an instant in one time zone. The line
 * is cut into tokens, a reader tries its small grammars from a given token index, and the scan in
 * matches() joins a date with a neighbouring time, fills in missing parts and jumps past what it
 * took. Names and field order come from tables built out of ICU symbols, cached for the process
 * behind one mutex and not changed after they are built. Words of the line and names in the tables
 * go through the same folding, so a lookup is a plain hash search. Wall times become instants in
 * zonedDateTime() alone, while "in N hours" is added to the reference instant itself.
 */
#include "platform/text/DatePhraseRecognizer.h"

#include "platform/text/TextAnalysis.h"

#include <QHash>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quorvane {

std::optional<QDateTime> zonedDateTime(QDate date, QTime time, const QTimeZone& zone)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The wall time read as UTC; the zone's offsets a day either side bound the ones that can
    // apply to it.
    const QDateTime wall(date, time, Qt::UTC);
    // Berlin, 29 March 2026, 02:30: the offsets are 3600 before and 7200 after. 01:30 UTC already
    // has 7200 and 00:30 UTC still has 3600, so neither candidate fits and the time lies in the
    // gap. On 25 October 2026 both fit, as 00:30 and 01:30 UTC, and the earlier one is kept.
    const int before = zone.offsetFromUtc(wall.addDays(-1));
    const int after = zone.offsetFromUtc(wall.addDays(1));
    std::optional<QDateTime> earliest;
    for (const int offset : {before, after}) {
        const QDateTime candidate = wall.addSecs(-offset);
        // A candidate counts only if the zone really uses that offset at that instant; this test
        // is what tells a skipped time from a real one.
        if (zone.offsetFromUtc(candidate) != offset)
            continue;
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    }
    if (earliest)
        return earliest->toTimeZone(zone);
    // In a gap: the change itself is the first valid time after it.
    const QTimeZone::OffsetData change = zone.nextTransition(wall.addSecs(-std::max(before, after)));
    // Without a known later change there is nothing to move the skipped time to, so the caller
    // gets no instant.
    if (!change.atUtc.isValid())
        return std::nullopt;
    return change.atUtc.toTimeZone(zone);
}

// Values start at 1 because nameIn() takes 0, the hash's default value, as "not found". Tables
// built for a further language keep the defaults of `order` and `twelveHourClock`; the reader
// takes only names from them.
struct DatePhraseRecognizer::Tables {
    enum class Order { dmy, mdy, ymd };

    QHash<QString, int> months;        // folded name → 1…12
    QHash<QString, int> weekdays;      // folded long name → 1 (Monday) … 7
    QHash<QString, int> weekdayShorts; // folded short name → 1 … 7
    Order order = Order::mdy;
    bool twelveHourClock = false;
};

namespace {

using Tables = DatePhraseRecognizer::Tables;

QString fromIcu(const icu::UnicodeString& text)
{
    // Both sides are UTF-16, so no conversion is needed. The QString copies the characters and may
    // outlive the ICU string.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Lower case without accents; ASCII words (most of them) skip ICU.
QString foldWord(QStringView word)
{
    bool ascii = true;
    for (const QChar c : word)
        ascii = ascii && c.unicode() < 0x80;
    // Table names and line words must both pass through here: they are compared for equality, so a
    // change to the folding has to reach both.
    if (!ascii)
        return TextAnalysis::folded(word);
    QString out(word.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word.at(i).unicode();
        // Capital and small ASCII letters lie 32 apart: "M" is 77 and "m" is 109.
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

// A name as the table keeps it: folded, without an abbreviation's full stop; none when it
// is not one word of letters.
std::optional<QString> tableName(const icu::UnicodeString& name, qsizetype minimumLength)
{
    QString text = fromIcu(name).trimmed();
    while (text.endsWith(u'.'))
        text.chop(1);
    if (text.size() < minimumLength)
        return std::nullopt;
    // The tokenizer builds a word from letters and marks only, so a name with a digit, a space or
    // a hyphen could not equal one token.
    for (const QChar c : text)
        if (!c.isLetter() && !c.isMark())
            return std::nullopt;
    return foldWord(text);
}

// Adds one locale's names to `tables`. An insert replaces an equal key, so what is added later
// wins. When ICU reports a failure the tables stay as they were.
void addSymbols(Tables& tables, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return;
    // Some languages inflate a month's name beside a day number and use another form when it
    // stands alone; both forms are entered.
    for (const auto context : {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE}) {
        for (const auto width : {icu::DateFormatSymbols::WIDE, icu::DateFormatSymbols::ABBREVIATED}) {
            int32_t count = 0;
            const icu::UnicodeString* months = symbols.getMonths(count, context, width);
            // An abbreviated month needs three letters, a full name two, which keeps very short
            // abbreviations out of the table. The limit of 12 leaves out any further month a
            // calendar may have.
            for (int32_t m = 0; m < count && m < 12; ++m)
                if (const std::optional<QString> name = tableName(months[m], width == icu::DateFormatSymbols::WIDE ? 2 : 3))
                    tables.months.insert(*name, m + 1);
            const icu::UnicodeString* days = symbols.getWeekdays(count, context, width);
            // ICU counts from Sunday at index 1; Qt from Monday as 1.
            for (int32_t d = 1; d < count && d <= 7; ++d) {
                // Sunday, index 1, becomes 7; Monday, index 2, becomes 1; Saturday, index 7,
                // becomes 6.
                const int day = d == 1 ? 7 : d - 1;
                // Long and short names go into separate tables so that weekday() can refuse the
                // short ones where they would be mistaken for ordinary words.
                if (width == icu::DateFormatSymbols::WIDE) {
                    if (const std::optional<QString> name = tableName(days[d], 2))
                        tables.weekdays.insert(*name, day);
                } else if (const std::optional<QString> name = tableName(days[d], 2)) {
                    tables.weekdayShorts.insert(*name, day);
                }
            }
        }
    }
}

// The pattern's letters outside quoted text.
QString patternLetters(const icu::Locale& locale, bool date)
{
    // The ICU factory hands over ownership of the format, hence the unique_ptr.
    std::unique_ptr<icu::DateFormat> format(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)
                                                 : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    // With no pattern to read the result is empty, and buildTables() then keeps its default order
    // and a 24-hour clock.
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    const QString text = fromIcu(pattern);
    QString letters;
    bool quoted = false;
    for (const QChar c : text) {
        // Each quote switches the state, so "d 'de' MMMM" gives "dMMMM"; the "d" of the quoted
        // word would otherwise pass for a day field. A doubled quote switches twice and changes
        // nothing.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c.isLetter())
            letters.append(c);
    }
    return letters;
}

// Only the month and weekday names of one language, given by a BCP 47 tag.
std::shared_ptr<const Tables> buildNameTables(const QString& tag)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return nullptr;
    auto tables = std::make_shared<Tables>();
    addSymbols(*tables, locale);
    // A table without months is reported as null, and matches() then goes on without that
    // language.
    if (tables->months.isEmpty())
        return nullptr;
    return tables;
}

std::shared_ptr<const Tables> buildTables(const QLocale& qlocale)
{
    auto tables = std::make_shared<Tables>();
    const icu::Locale locale(qlocale.name().toLatin1().constData());
    // English goes in first and the locale second, so where both have the same word the locale's
    // meaning stays.
    addSymbols(*tables, icu::Locale::getUS());
    addSymbols(*tables, locale);
    // "Sept" is common in English beside ICU's "Sep".
    tables->months.insert(QStringLiteral("sept"), 9);
    if (tables->months.isEmpty())
        return nullptr;
    const QString dateLetters = patternLetters(locale, true);
    const qsizetype y = dateLetters.indexOf(u'y');
    // ICU patterns write the month as "M", or as "L" for the form that stands alone.
    qsizetype m = dateLetters.indexOf(u'M');
    if (m < 0)
        m = dateLetters.indexOf(u'L');
    const qsizetype d = dateLetters.indexOf(u'd');
    // "dd.MM.yy" gives "ddMMyy" with d at 0, M at 2 and y at 4, so dmy; "M/d/yy" gives "Mdyy" with
    // M at 0 and d at 1, so mdy. A pattern lacking one of the fields leaves the default mdy.
    if (y >= 0 && m >= 0 && d >= 0)
        tables->order = y < m ? Tables::Order::ymd : d < m ? Tables::Order::dmy : Tables::Order::mdy;
    const QString timeLetters = patternLetters(locale, false);
    // "h" and "K" are the 12-hour letters of an ICU pattern; "H" and "k" are the 24-hour ones.
    tables->twelveHourClock = timeLetters.contains(u'h') || timeLetters.contains(u'K');
    return tables;
}

// A piece of the line, with `start` and `end` as a half-open UTF-16 range, from which matches()
// computes the position it reports. `text` is filled for words, `value` and `digits` for numbers,
// `symbol` for marks; a mark's default of 0 equals no separator.
struct Token {
    enum Kind { word, number, mark };
    Kind kind = mark;
    qsizetype start = 0;
    qsizetype end = 0;
    QString text; // folded word
    int value = -1; // number value; -1 when too long
    int digits = 0;
    char16_t symbol = 0;
    // Set when white space, or the start of the line, comes before the token. Many rules depend on
    // it, such as "15:30" and "4th", whose parts must touch.
    bool gapBefore = false;
    // The word was written with an accent ("à" rather than "a").
    bool accented = false;
};

// Letters and digits never share a token: "3pm" gives the number 3 and the word "pm", and "15h30"
// gives three tokens. Every branch moves `i` on by at least one, so the loop ends.
QList<Token> tokenize(QStringView line)
{
    QList<Token> tokens;
    tokens.reserve(line.size() / 4 + 4);
    bool gap = true;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c.isSpace()) {
            gap = true;
            ++i;
            continue;
        }
        Token token;
        token.start = i;
        token.gapBefore = gap;
        gap = false;
        if (c.isDigit()) {
            token.kind = Token::number;
            int value = 0;
            while (i < line.size() && line.at(i).isDigit()) {
                // Nine digits, at most 999,999,999, fit an int. A longer run is still consumed
                // whole and counted, but gets the value -1, which numberAt() refuses.
                if (token.digits < 9)
                    value = value * 10 + line.at(i).digitValue();
                ++token.digits;
                ++i;
            }
            token.value = token.digits <= 9 ? value : -1;
        } else if (c.isLetter()) {
            token.kind = Token::word;
            while (i < line.size() && (line.at(i).isLetter() || line.at(i).isMark()))
                ++i;
            const QStringView written = line.sliced(token.start, i - token.start);
            token.text = foldWord(written);
            // Case alone does not count: "March" and "march" compare equal, while "März" differs
            // from its folded "marz". Folding removes the accent, so it has to be noted here for
            // time() to tell "à" from "a".
            token.accented = token.text.size() != written.size() || token.text.compare(written, Qt::CaseInsensitive) != 0;
        } else {
            token.kind = Token::mark;
            token.symbol = c.unicode();
            ++i;
            // A surrogate pair or a mark stays one token.
            while (i < line.size() && (line.at(i).isLowSurrogate() || line.at(i).isMark()))
                ++i;
        }
        token.end = i;
        tokens.append(std::move(token));
    }
    return tokens;
}

struct DatePart {
    int end = 0; // one past the last token
    QDate date;
    // Makes 20:00 the default time instead of 09:00, and moves a written hour below 12 to the
    // evening.
    bool tonight = false;
};

struct TimePart {
    int end = 0;
    int hour = 0;
    int minute = 0;
    // Days to add to the date the time goes with: 1 for "midnight", which is 00:00 of the
    // following day, otherwise 0.
    int dayOffset = 0;
    // The hour is already final, through am/pm or a word such as "noon", so hourOf() must not move
    // it to the afternoon.
    bool meridiem = false;
    bool oneDigitHour = false;
};

// The grammars over one line's tokens. Each takes a token index and returns what it read together
// with the index after it, or nothing. Reading changes no state, so a caller can try one form
// after another from the same index, and an index past the end simply fails to match.
class Reader {
public:
    // `names`: further languages' month and weekday names, read besides the tables' own.
    Reader(const Tables& tables, QList<const Tables*> names, const QList<Token>& tokens, QDate today)
        : m_tables(tables)
        , m_names(std::move(names))
        , m_tokens(tokens)
        , m_today(today)
    {
    }

    // A day of the month right after "on" (or its like in the languages read) followed by a
    // word that is no month this reader knows: a date written in a language it cannot read.
    bool hasUnreadDate() const
    {
        for (int i = 0; i + 2 < m_tokens.size(); ++i) {
            if (!isAny(i, {u"on", u"by", u"until", u"due", u"am", u"bis", u"le", u"el", u"il", u"op"}))
                continue;
            // "on the 4th" has one word more before the number, so the day is looked for one token
            // later.
            const std::optional<std::pair<int, int>> day = dayOfMonth(is(i + 1, u"the") ? i + 2 : i + 1, true);
            if (!day)
                continue;
            int k = day->second;
            if (isAny(k, {u"of", u"de"}))
                ++k;
            int end = 0;
            // In "on 4. Jänner" the day is 4 and the next word has six letters; if no table holds
            // it, the line has an unread date. The minimum of three letters keeps "by 4 pm" from
            // counting "pm" as an unknown month.
            if (const Token* w = wordAt(k); w && w->text.size() >= 3 && month(k, &end) == 0)
                return true;
        }
        return false;
    }

    std::optional<DatePart> date(int i) const
    {
        // "the" is part of the phrase here, so that the reported range covers it; tried only from
        // "day", the match would start one word late.
        if (is(i, u"the") && is(i + 1, u"day") && is(i + 2, u"after") && is(i + 3, u"tomorrow"))
            return DatePart{i + 4, m_today.addDays(2)};
        if (is(i, u"day") && is(i + 1, u"after") && is(i + 2, u"tomorrow"))
            return DatePart{i + 3, m_today.addDays(2)};
        if (is(i, u"today"))
            return DatePart{i + 1, m_today};
        if (is(i, u"tonight"))
            return DatePart{i + 1, m_today, true};
        if (is(i, u"tomorrow"))
            return DatePart{i + 1, m_today.addDays(1)};
        // "next" and "this" need a weekday behind them, while "on" may also lead to a written
        // date, as in "on March 6". Short weekday names are allowed after these three words.
        if (is(i, u"next") || is(i, u"this") || is(i, u"on")) {
            if (const std::optional<std::pair<int, int>> day = weekday(i + 1, true)) {
                if (is(i, u"on"))
                    return explicitAfterWeekday(day->second, onOrAfter(day->first));
                return DatePart{day->second, is(i, u"next") ? strictlyAfter(day->first) : onOrAfter(day->first)};
            }
            if (is(i, u"on"))
                return explicitDate(i + 1);
            return std::nullopt;
        }
        // With no leading word only long weekday names count, hence the `false`.
        if (const std::optional<std::pair<int, int>> day = weekday(i, false))
            return explicitAfterWeekday(day->second, onOrAfter(day->first));
        if (is(i, u"in")) {
            if (const std::optional<std::pair<int, int>> count = amount(i + 1)) {
                const int unit = count->second;
                // `unit` is the index of the word after the count, not the unit itself, so the
                // phrase ends at `unit + 1`.
                if (isAny(unit, {u"day", u"days"}))
                    return DatePart{unit + 1, m_today.addDays(count->first)};
                if (isAny(unit, {u"week", u"weeks"}))
                    return DatePart{unit + 1, m_today.addDays(7 * qint64(count->first))};
            }
            return std::nullopt;
        }
        return explicitDate(i);
    }

    // "in N minutes/hours": seconds from the reference instant.
    std::optional<std::pair<int, qint64>> relativeSeconds(int i) const
    {
        if (!is(i, u"in"))
            return std::nullopt;
        const std::optional<std::pair<int, int>> count = amount(i + 1);
        if (!count)
            return std::nullopt;
        // "in 2 hours" gives 7200 seconds. The caller adds them to the instant and not to the
        // clock time, so a daylight-saving change in between does not alter the length of the
        // wait.
        const int unit = count->second;
        if (isAny(unit, {u"minute", u"minutes", u"min", u"mins"}))
            return std::pair{unit + 1, qint64(count->first) * 60};
        if (isAny(unit, {u"hour", u"hours"}))
            return std::pair{unit + 1, qint64(count->first) * 3600};
        return std::nullopt;
    }

    // Reads an optional connector, then either a named time or an hour with optional minutes and
    // an ending. A bare number is a time only if something marks it as one: a connector, minutes,
    // am/pm, or "h" or "Uhr".
    std::optional<TimePart> time(int i) const
    {
        int k = i;
        bool connector = false;
        // "à" is French for "at"; a plain "a" is the English article, unless "las" or "la"
        // follows (Spanish "a las 10"); "às" is Portuguese, "alle" Italian.
        if (isAny(k, {u"at", u"um", u"alle", u"om"}) || (isAny(k, {u"a", u"as"}) && m_tokens.at(k).accented)
            || symbolAt(k, u'@')) {
            connector = true;
            ++k;
        } else if (is(k, u"a") && isAny(k + 1, {u"las", u"la"})) {
            connector = true;
            k += 2;
        }
        if (isAny(k, {u"noon", u"midday"}))
            return TimePart{k + 1, 12, 0, 0, true};
        // Hour 0 with a day offset of 1: "Friday midnight" is 00:00 on Saturday.
        if (is(k, u"midnight"))
            return TimePart{k + 1, 0, 0, 1, true};
        if (is(k, u"eod"))
            return TimePart{k + 1, 17, 0, 0, true};
        if (is(k, u"end") && is(k + 1, u"of")) {
            if (is(k + 2, u"day"))
                return TimePart{k + 3, 17, 0, 0, true};
            if (is(k + 2, u"the") && is(k + 3, u"day"))
                return TimePart{k + 4, 17, 0, 0, true};
        }
        const Token* hour = numberAt(k);
        if (!hour || hour->digits > 2)
            return std::nullopt;
        TimePart part;
        part.hour = hour->value;
        part.oneDigitHour = hour->digits == 1;
        int j = k + 1;
        bool minutes = false;
        bool suffix = false;
        // The colon and both digits must touch the hour, so "3: 30" is not read as half past
        // three.
        if (symbolAt(j, u':', true) && adjacentNumber(j + 1, 2)) {
            part.minute = m_tokens.at(j + 1).value;
            minutes = true;
            j += 2;
        } else if (isAdjacent(j, u"h")) {
            // "15h30": hour 15, an "h" that touches it, then two touching digits as minutes. "15h"
            // alone is enough too, since `suffix` marks it as a time.
            suffix = true;
            ++j;
            if (adjacentNumber(j, 2)) {
                part.minute = m_tokens.at(j).value;
                ++j;
            }
        }
        if (isAny(j, {u"am", u"pm"})) {
            part.meridiem = true;
            // 3 pm becomes 15 and 12 pm stays 12; 12 am becomes 0 and other morning hours stay as
            // written.
            if (m_tokens.at(j).text == u"pm")
                part.hour += part.hour == 12 ? 0 : 12;
            else if (part.hour == 12)
                part.hour = 0;
            ++j;
        } else if (isAny(j, {u"a", u"p"}) && symbolAt(j + 1, u'.', true) && isAdjacent(j + 2, u"m")) {
            part.meridiem = true;
            const bool pm = m_tokens.at(j).text == u"p";
            if (pm)
                part.hour += part.hour == 12 ? 0 : 12;
            else if (part.hour == 12)
                part.hour = 0;
            j += 3;
            // The last full stop of "p.m." may be missing; if it is there it belongs to the
            // phrase.
            if (symbolAt(j, u'.', true))
                ++j;
        } else if (is(j, u"uhr")) {
            suffix = true;
            ++j;
        }
        if (!minutes && !part.meridiem && !suffix && !connector)
            return std::nullopt;
        // This tests the number as written, because `part.hour` is already converted: "13 am"
        // leaves 13, which the range test below would let through.
        if (part.meridiem && (hour->value < 1 || hour->value > 12))
            return std::nullopt;
        // QTime has no hour 24, so "24:00" is no time here.
        if (part.hour > 23 || part.minute > 59)
            return std::nullopt;
        part.end = j;
        return part;
    }

    // The bounds check here, and the like ones in symbolAt() and numberAt(), let the grammars look
    // several tokens ahead without testing the length of the line.
    const Token* wordAt(int i) const
    {
        return i >= 0 && i < m_tokens.size() && m_tokens.at(i).kind == Token::word ? &m_tokens.at(i) : nullptr;
    }
    bool is(int i, QStringView word) const
    {
        const Token* t = wordAt(i);
        return t && t->text == word;
    }
    bool isAny(int i, std::initializer_list<QStringView> words) const
    {
        const Token* t = wordAt(i);
        return t && std::any_of(words.begin(), words.end(), [&](QStringView w) { return t->text == w; });
    }
    // With `adjacent` the mark must follow the token before it without white space.
    bool symbolAt(int i, char16_t symbol, bool adjacent = false) const
    {
        return i >= 0 && i < m_tokens.size() && m_tokens.at(i).kind == Token::mark && m_tokens.at(i).symbol == symbol
            && (!adjacent || !m_tokens.at(i).gapBefore);
    }
    const QList<Token>& tokens() const { return m_tokens; }

private:
    const Token* numberAt(int i) const
    {
        return i >= 0 && i < m_tokens.size() && m_tokens.at(i).kind == Token::number && m_tokens.at(i).value >= 0
            ? &m_tokens.at(i)
            : nullptr;
    }
    // The order matters: is() proves that the index exists before at() uses it.
    bool isAdjacent(int i, QStringView word) const { return is(i, word) && !m_tokens.at(i).gapBefore; }
    bool adjacentNumber(int i, int digits) const
    {
        const Token* t = numberAt(i);
        return t && !t->gapBefore && t->digits == digits;
    }

    // A count ("3", "a", "an", "one") and the index of the word after it.
    std::optional<std::pair<int, int>> amount(int i) const
    {
        // Four digits at most keep the sums small: 9999 weeks are 69,993 days.
        if (const Token* n = numberAt(i); n && n->digits <= 4)
            return std::pair{n->value, i + 1};
        if (isAny(i, {u"a", u"an", u"one"}))
            return std::pair{1, i + 1};
        return std::nullopt;
    }

    // A weekday (1 = Monday) and the index after it; short names only when `shortNames`.
    std::optional<std::pair<int, int>> weekday(int i, bool shortNames) const
    {
        const Token* t = wordAt(i);
        if (!t)
            return std::nullopt;
        int day = nameIn(&Tables::weekdays, t->text);
        int end = i + 1;
        // Short names are tried only after the long ones failed, and only on request. Their full
        // stop is skipped so that a date can follow, as in "on Fri. March 6".
        if (day == 0 && shortNames) {
            day = nameIn(&Tables::weekdayShorts, t->text);
            if (day && symbolAt(end, u'.', true))
                ++end;
        }
        if (day == 0)
            return std::nullopt;
        return std::pair{day, end};
    }

    // Adding 7 before the remainder keeps it from going negative: on a Wednesday (3), Monday (1)
    // is (1 - 3 + 7) % 7 = 5 days ahead, and Wednesday itself is 0.
    QDate onOrAfter(int weekday) const { return m_today.addDays((weekday - m_today.dayOfWeek() + 7) % 7); }
    QDate strictlyAfter(int weekday) const
    {
        const int ahead = (weekday - m_today.dayOfWeek() + 7) % 7;
        return m_today.addDays(ahead == 0 ? 7 : ahead);
    }

    // "Friday, March 6": the written date names the day; otherwise the weekday does.
    std::optional<DatePart> explicitAfterWeekday(int end, QDate weekdayDate) const
    {
        // The comma is skipped only to look for a date. If none follows, `end` stays before the
        // comma, which keeps it out of the reported range.
        const int next = symbolAt(end, u',') ? end + 1 : end;
        if (const std::optional<DatePart> written = explicitDate(next))
            return written;
        return DatePart{end, weekdayDate};
    }

    // Returns 1 to 12, or 0 when the word is no month; `*end` is written only on success and then
    // lies after an abbreviation's full stop.
    int month(int i, int* end) const
    {
        const Token* t = wordAt(i);
        if (!t)
            return 0;
        const int month = nameIn(&Tables::months, t->text);
        if (month == 0)
            return 0;
        *end = symbolAt(i + 1, u'.', true) ? i + 2 : i + 1;
        return month;
    }

    // A day of the month with its ordinal ending ("4th", "1er", and "4." before a month) and
    // the index after it.
    std::optional<std::pair<int, int>> dayOfMonth(int i, bool dotted) const
    {
        const Token* n = numberAt(i);
        if (!n || n->digits > 2 || n->value < 1 || n->value > 31)
            return std::nullopt;
        int end = i + 1;
        // A word that touches the number must be an ordinal ending. "4th" passes, while "4pm" and
        // "4h" are refused, so that "March 4pm" does not take the hour as a day.
        if (const Token* w = wordAt(end); w && !w->gapBefore) {
            if (!isAny(end, {u"st", u"nd", u"rd", u"th", u"er", u"e"}))
                return std::nullopt;
            // With `dotted` false, as after a month name, the full stop in "March 4." stays
            // outside the phrase.
            ++end;
        } else if (dotted && symbolAt(end, u'.', true)) {
            ++end;
        }
        return std::pair{n->value, end};
    }

    // A four-digit year after a written date, and the index after it.
    std::optional<std::pair<int, int>> year(int i) const
    {
        int k = symbolAt(i, u',') ? i + 1 : i;
        const Token* n = numberAt(k);
        // Exactly four digits are asked for, so in "March 4, 10:30" the 10 is left for the time.
        if (!n || n->digits != 4 || symbolAt(k + 1, u':', true))
            return std::nullopt;
        return std::pair{n->value, k + 1};
    }

    std::optional<DatePart> explicitDate(int i) const
    {
        // The forms are tried from the strictest to the loosest. ISO comes before the locale's
        // order because its year-first layout would be refused under dmy or mdy.
        const Token* first = numberAt(i);
        if (first) {
            // ISO 8601: 2026-03-04.
            if (first->digits == 4 && symbolAt(i + 1, u'-', true) && numberAt(i + 2) && !m_tokens.at(i + 2).gapBefore
                && symbolAt(i + 3, u'-', true) && numberAt(i + 4) && !m_tokens.at(i + 4).gapBefore
                && m_tokens.at(i + 2).digits <= 2 && m_tokens.at(i + 4).digits <= 2) {
                const QDate date(first->value, m_tokens.at(i + 2).value, m_tokens.at(i + 4).value);
                if (date.isValid())
                    return DatePart{i + 5, date};
                // The shape was ISO but the day does not exist, as in 2026-02-30. Giving up here
                // stops the later forms from reading parts of it differently.
                return std::nullopt;
            }
            // The locale's numeric order, with its year.
            if (first->digits <= 4 && i + 4 < m_tokens.size()) {
                const char16_t separator = m_tokens.at(i + 1).symbol;
                // Both separators must be the same mark and all five tokens must touch, so
                // "3/4-2026" and "3 / 4 / 2026" are not dates.
                if ((separator == u'/' || separator == u'.' || separator == u'-') && symbolAt(i + 1, separator, true)
                    && numberAt(i + 2) && !m_tokens.at(i + 2).gapBefore && symbolAt(i + 3, separator, true)
                    && numberAt(i + 4) && !m_tokens.at(i + 4).gapBefore) {
                    if (const std::optional<QDate> date = numericDate(*first, m_tokens.at(i + 2), m_tokens.at(i + 4)))
                        return DatePart{i + 5, *date};
                    return std::nullopt;
                }
            }
            // "4 March", "4th of March", "4. März", "4 de marzo".
            if (const std::optional<std::pair<int, int>> day = dayOfMonth(i, true)) {
                // "4 de marzo": the day is 4, "de" is skipped and "marzo" gives 3. Without a month
                // after it, the number is no date.
                int k = day->second;
                if (isAny(k, {u"of", u"de"}))
                    ++k;
                int end = 0;
                if (const int m = month(k, &end))
                    return withYear(day->first, m, end);
            }
            return std::nullopt;
        }
        // "March 4", "Mar. 4th, 2026".
        int end = 0;
        if (const int m = month(i, &end)) {
            // The colon test leaves "March 4:30" alone, where 4 is an hour and not a day.
            if (const std::optional<std::pair<int, int>> day = dayOfMonth(end, false); day && !symbolAt(day->second, u':', true))
                return withYear(day->first, m, day->second);
        }
        return std::nullopt;
    }

    std::optional<DatePart> withYear(int day, int month, int end) const
    {
        if (const std::optional<std::pair<int, int>> y = year(end)) {
            const QDate date(y->first, month, day);
            // A written year is final: 29 February 2026 gives nothing and is not moved to a leap
            // year.
            if (date.isValid())
                return DatePart{y->second, date};
            return std::nullopt;
        }
        // The next occurrence on or after today (a 29 February may be years away).
        for (int ahead = 0; ahead <= 8; ++ahead) {
            // With today at 10 June 2026, "4 March" fails for 2026 and gives 4 March 2027. Eight
            // years are enough for 29 February: after 2096 the next one is in 2104, since 2100 is
            // no leap year.
            const QDate date(m_today.year() + ahead, month, day);
            if (date.isValid() && date >= m_today)
                return DatePart{end, date};
        }
        return std::nullopt;
    }

    std::optional<QDate> numericDate(const Token& a, const Token& b, const Token& c) const
    {
        int y = 0;
        int m = 0;
        int d = 0;
        const Token* yearToken = nullptr;
        // "3/4/2026" is 4 March under mdy and 3 April under dmy.
        switch (m_tables.order) {
        case Tables::Order::ymd:
            yearToken = &a, m = b.value, d = c.value;
            break;
        case Tables::Order::dmy:
            d = a.value, m = b.value, yearToken = &c;
            break;
        case Tables::Order::mdy:
            m = a.value, d = b.value, yearToken = &c;
            break;
        }
        // A first field of three or four digits can only be a year, so it is refused where the
        // locale starts with the day or the month.
        if (a.digits > 2 && yearToken != &a)
            return std::nullopt;
        // Two digits mean the years 2000 to 2099: "26" is 2026.
        if (yearToken->digits == 2)
            y = 2000 + yearToken->value;
        else if (yearToken->digits == 4)
            y = yearToken->value;
        else
            return std::nullopt;
        const QDate date(y, m, d);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }

    int nameIn(const QHash<QString, int> Tables::*table, const QString& name) const
    {
        // The recogniser's own tables come first, so English and the locale win over a further
        // language that uses the same word; after that the order of `m_names` decides.
        if (const int found = (m_tables.*table).value(name))
            return found;
        for (const Tables* names : m_names)
            if (const int found = (names->*table).value(name))
                return found;
        return 0;
    }

    // Borrowed, like the tables in `m_names` and the tokens: matches() owns or holds them all for
    // as long as the reader lives.
    const Tables& m_tables;
    QList<const Tables*> m_names;
    const QList<Token>& m_tokens;
    QDate m_today;
};

// Guards the caches of both functions below. It is not recursive, so the builders, which run while
// it is held, must not call either function.
std::mutex cacheMutex;

std::shared_ptr<const Tables> tablesFor(const QLocale& locale)
{
    // The key is the whole locale name, territory included, since two territories with one
    // language can differ in field order and clock. A null result is stored too, so a failed build
    // is not repeated.
    static QHash<QString, std::shared_ptr<const Tables>> cache;
    const QString key = locale.name();
    const std::lock_guard lock(cacheMutex);
    auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;
    std::shared_ptr<const Tables> tables = buildTables(locale);
    cache.insert(key, tables);
    return tables;
}

// Built once per language and process; none for a tag ICU has no names for.
std::shared_ptr<const Tables> nameTablesFor(const QString& tag)
{
    // Kept apart from the cache above because these tables carry names only and would give a wrong
    // field order if used as a locale's own.
    static QHash<QString, std::shared_ptr<const Tables>> cache;
    const std::lock_guard lock(cacheMutex);
    auto found = cache.constFind(tag);
    if (found != cache.cend())
        return *found;
    std::shared_ptr<const Tables> tables = buildNameTables(tag);
    cache.insert(tag, tables);
    return tables;
}

} // namespace

// Private, so that create() can check the tables and the zone first; matches() uses `m_tables`
// without a null test.
DatePhraseRecognizer::DatePhraseRecognizer(std::shared_ptr<const Tables> tables, QString language, QTimeZone zone)
    : m_tables(std::move(tables))
    , m_language(std::move(language))
    , m_zone(std::move(zone))
{
}

std::optional<DatePhraseRecognizer> DatePhraseRecognizer::create(const QLocale& locale, const QTimeZone& zone)
{
    std::shared_ptr<const Tables> tables = tablesFor(locale);
    if (!tables || !zone.isValid())
        return std::nullopt;
    return DatePhraseRecognizer(std::move(tables), QLocale::languageToCode(locale.language()), zone);
}

// Scans from left to right. At each index it tries a relative span, then a date with an optional
// time, then a time with an optional date, and goes on after whatever matched, which is why
// matches do not overlap.
QList<DatePhraseRecognizer::Match> DatePhraseRecognizer::matches(QStringView line, const QDateTime& reference,
                                                                 const QStringList& languages) const
{
    QList<Match> found;
    if (!reference.isValid())
        return found;
    const QList<Token> tokens = tokenize(line);
    if (tokens.isEmpty())
        return found;
    // The day is taken in the recogniser's zone, not in the reference's: 23:30 UTC on 4 March is
    // already 5 March in Berlin.
    const QDate today = reference.toTimeZone(m_zone).date();
    // The names of the line's own language and of the languages given, beside English and
    // the locale's (whose tables are the recogniser's own). Only a line with a word in it
    // can name a month or a weekday.
    QList<const Tables*> names;
    // The reader gets bare pointers; this vector keeps a share in each table while they are in
    // use.
    std::vector<std::shared_ptr<const Tables>> held;
    if (std::any_of(tokens.cbegin(), tokens.cend(), [](const Token& t) { return t.kind == Token::word; })) {
        QStringList tags = languages;
        // The line's own language goes first, so its names are looked up before those of the
        // caller's languages.
        if (const std::optional<QString> own = LanguageRecognizer::dominant(line))
            tags.prepend(*own);
        for (const QString& tag : std::as_const(tags)) {
            // Only the primary part is compared: "de-AT" is skipped when the locale's language is
            // "de".
            const QString language = tag.section(u'-', 0, 0);
            if (tag.isEmpty() || language == u"en" || language == m_language)
                continue;
            // The cache gives the same pointer for a repeated tag, so comparing pointers is enough
            // to drop duplicates.
            if (std::shared_ptr<const Tables> tables = nameTablesFor(tag); tables && !names.contains(tables.get())) {
                names.append(tables.get());
                held.push_back(std::move(tables));
            }
        }
    }
    const Reader reader(*m_tables, std::move(names), tokens, today);
    // A date the line writes in a language not read: its time alone must not stand for the
    // reference day.
    std::optional<bool> unreadDate;
    // The order of the tests decides. "tonight at 8" is 20 on any clock; on a 12-hour clock "at 3"
    // is 15, while "at 9" stays 9 and "03:00" stays 3 because its hour has two digits. Adding 12
    // only below 12 keeps the result within QTime's range.
    const auto hourOf = [&](const TimePart& time, bool tonight) {
        if (time.meridiem)
            return time.hour;
        if (tonight && time.hour < 12)
            return time.hour + 12;
        if (m_tables->twelveHourClock && time.oneDigitHour && time.hour >= 1 && time.hour <= 7)
            return time.hour + 12;
        return time.hour;
    };
    // `from` and `to` are token indexes with `to` excluded, turned here into a UTF-16 start and
    // length. A phrase with no instant is not reported, but the caller still moves past it.
    const auto add = [&](int from, int to, std::optional<QDateTime> instant) {
        if (!instant)
            return;
        const qsizetype start = tokens.at(from).start;
        found.append(Match{start, tokens.at(to - 1).end - start, std::move(*instant)});
    };
    for (int i = 0; i < tokens.size();) {
        if (const auto relative = reader.relativeSeconds(i)) {
            add(i, relative->first, reference.addSecs(relative->second).toTimeZone(m_zone));
            i = relative->first;
            continue;
        }
        if (const std::optional<DatePart> date = reader.date(i)) {
            // A comma may stand between the date and the time. It becomes part of the match only
            // if a time follows, because the other branch ends at `date->end`.
            int next = reader.symbolAt(date->end, u',') ? date->end + 1 : date->end;
            // ISO 8601's "T" between the date and the time ("2026-03-04T15:30").
            if (next == date->end && reader.is(next, u"t") && !tokens.at(next).gapBefore && next + 1 < tokens.size()
                && !tokens.at(next + 1).gapBefore)
                ++next;
            if (const std::optional<TimePart> time = reader.time(next)) {
                // The day offset is added to the calendar date before the zone is applied, so
                // "tomorrow at midnight" is the end of tomorrow also when the clocks change that
                // day.
                add(i, time->end,
                    zonedDateTime(date->date.addDays(time->dayOffset), QTime(hourOf(*time, date->tonight), time->minute),
                                  m_zone));
                i = time->end;
            } else {
                add(i, date->end, zonedDateTime(date->date, date->tonight ? QTime(20, 0) : QTime(9, 0), m_zone));
                i = date->end;
            }
            continue;
        }
        if (const std::optional<TimePart> time = reader.time(i)) {
            // The other order, as in "3pm, tomorrow" or "at 3pm on Friday"; date() itself accepts
            // the "on".
            const int next = reader.symbolAt(time->end, u',') ? time->end + 1 : time->end;
            if (const std::optional<DatePart> date = reader.date(next)) {
                add(i, date->end,
                    zonedDateTime(date->date.addDays(time->dayOffset), QTime(hourOf(*time, date->tonight), time->minute),
                                  m_zone));
                i = date->end;
            } else {
                // A time alone names the reference day, unless that time has passed or the
                // line's date could not be read: then the line names no date at all.
                std::optional<QDateTime> instant =
                    zonedDateTime(today.addDays(time->dayOffset), QTime(hourOf(*time, false), time->minute), m_zone);
                // The whole line is searched for an unread date, so this is done only when a time
                // stands alone, and once per line.
                if (!unreadDate)
                    unreadDate = reader.hasUnreadDate();
                if (instant && *instant >= reference && !*unreadDate)
                    add(i, time->end, std::move(instant));
                // A dropped time is skipped as a whole too, so that its minutes are not tried as
                // the start of another phrase.
                i = time->end;
            }
            continue;
        }
        ++i;
    }
    return found;
}

} // namespace quorvane
