/*
 * Reduces addresses, Message-IDs, header blocks and subjects to plain strings that can be compared
 * directly, keeping no state beyond a compiled pattern and a prefix set built on first use. The
 * list functions normalize each entry first and then send the whole list through one routine that
 * drops empties and duplicates and sorts, so the order and repetition of the input do not matter.
 * Thread references take a longer path: the header block is unfolded, the two reply fields are
 * picked out, ids are cut from their values, and those ids go through the same list routine. Two
 * readers here unfold headers, and they have to agree on what a continuation line is.
 */
#include "mail/FollowUpIdentity.h"

#include "platform/text/TextAnalysis.h"

#include <QSet>

#include <algorithm>

#include <unicode/uchar.h>

namespace quorvane::FollowUpIdentity {

namespace {

bool isAddressEdge(QChar c)
{
    return c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c == u' ';
}

bool isAngle(QChar c)
{
    return c == u'<' || c == u'>';
}

// The result is a view into the caller's text, so that text must outlive it. Text made up only of
// strip characters gives an empty view.
template <typename Strip>
QStringView stripped(QStringView text, Strip strip)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// ASCII text is already in NFC, so it skips the normalization. The key serves comparison only;
// sortedUnique hands back the value as it was given.
QString sortKey(const QString& text)
{
    return isAscii(text) ? text : TextAnalysis::nfc(text);
}

// UTF-16 order differs from scalar order only where a surrogate meets U+E000...U+FFFF.
int compareScalars(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        // In well-formed text a surrogate belongs to a scalar of U+10000 or above, so it must rank
        // after every other unit. U+1F600 starts with the unit 0xD83D and U+FF01 is 0xFF01: plain
        // unit order would put U+1F600 first, this branch puts it last.
        if (xs != ys)
            return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Drops empty and repeated entries (canonically equal spellings count as one, the first
// kept) and sorts by scalar value of the NFC forms.
QStringList sortedUnique(const QStringList& values)
{
    struct Entry {
        QString key;
        QString value;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(values.size()));
    QSet<QString> seen;
    for (const QString& value : values) {
        if (value.isEmpty())
            continue;
        QString key = sortKey(value);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        entries.push_back({std::move(key), value});
    }
    // The keys are distinct by now, so no two entries tie and the unstable sort still gives one
    // fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return compareScalars(a.key, b.key) < 0; });
    QStringList result;
    result.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries)
        result.append(std::move(entry.value));
    return result;
}

bool isSplitCharacter(QChar c)
{
    return c == u',' || u_isUWhiteSpace(c.unicode());
}

void appendLoosePieces(QStringView value, QStringList& out)
{
    qsizetype start = -1;
    // Runs one step past the end so that a piece reaching the end is closed too. For "a, b" the
    // comma at 1 emits "a", the blank at 2 finds no open piece, and the step at 4 emits "b".
    for (qsizetype i = 0; i <= value.size(); ++i) {
        const bool split = i == value.size() || isSplitCharacter(value.at(i));
        if (split) {
            if (start >= 0)
                out.append(value.sliced(start, i - start).toString());
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
}

const IcuRegex& bracketedIDPattern()
{
    // Compiled once for the process; each search makes its own matcher.
    static const IcuRegex pattern(QStringLiteral("<([^<>]+)>"));
    return pattern;
}

void appendIDsOfValue(const QString& value, QStringList& out)
{
    const IcuRegex& pattern = bracketedIDPattern();
    if (pattern.isValid()) {
        const IcuRegex::Matches found = pattern.matches(value);
        if (!found.timedOut && !found.found.isEmpty()) {
            for (const IcuRegex::Match& match : found.found)
                out.append(match.captured(value, 1));
            return;
        }
    }
    appendLoosePieces(value, out);
}

const QSet<QString>& replyPrefixes()
{
    static const QSet<QString> prefixes{QStringLiteral("re"), QStringLiteral("fw"), QStringLiteral("fwd"),
                                        QStringLiteral("aw"), QStringLiteral("sv"), QStringLiteral("vs")};
    return prefixes;
}

} // namespace

bool lessByScalarValue(const QString& a, const QString& b)
{
    return compareScalars(sortKey(a), sortKey(b)) < 0;
}

QString normalizedAddress(const QString& address)
{
    const QString text = TextAnalysis::trimmed(address);
    QStringView inner(text);
    const qsizetype open = text.lastIndexOf(u'<');
    if (open >= 0) {
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close >= 0)
            inner = QStringView(text).sliced(open + 1, close - open - 1);
    }
    return TextAnalysis::lowerCased(stripped(inner, isAddressEdge));
}

QStringList normalizedAddresses(const QStringList& addresses)
{
    QStringList normal;
    normal.reserve(addresses.size());
    for (const QString& address : addresses)
        normal.append(normalizedAddress(address));
    return sortedUnique(normal);
}

QString normalizedMessageID(const QString& messageID)
{
    const QString text = TextAnalysis::trimmed(messageID);
    return TextAnalysis::lowerCased(stripped(text, isAngle));
}

QStringList normalizedMessageIDs(const QStringList& messageIDs)
{
    QStringList normal;
    normal.reserve(messageIDs.size());
    for (const QString& id : messageIDs)
        normal.append(normalizedMessageID(id));
    return sortedUnique(normal);
}

QHash<QString, QStringList> parsedHeaderFields(const QString& headers)
{
    QString text = headers;
    // CR LF has to go first. Replacing CR alone before it would turn each CR LF into two line
    // feeds, and a continuation line would then attach to the empty line between instead of to its
    // field.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    QStringList unfolded;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const bool continuation = !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
        // A blank-led line at the very start has nothing to continue, so it is stored as a line of
        // its own.
        if (continuation && !unfolded.isEmpty()) {
            unfolded.last() += u' ';
            unfolded.last() += TextAnalysis::trimmed(line);
        } else {
            unfolded.append(line.toString());
        }
    }

    QHash<QString, QStringList> fields;
    for (const QString& line : std::as_const(unfolded)) {
        // Only the first colon divides name from value, so a value may itself contain colons.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = TextAnalysis::lowerCased(QStringView(line).first(colon));
        // A field that occurs several times keeps one value per occurrence, in header order.
        fields[name].append(TextAnalysis::trimmed(QStringView(line).sliced(colon + 1)));
    }
    return fields;
}

QStringList messageIDsInThreadValues(const QStringList& values)
{
    QStringList taken;
    for (const QString& value : values)
        appendIDsOfValue(value, taken);
    return normalizedMessageIDs(taken);
}

namespace {

// Whether a field name lower-cases to `wanted` (ASCII, lower case). Only an ASCII name can:
// no other character's full lower-case mapping is a lone ASCII letter or hyphen.
bool isFieldNamed(QStringView name, QLatin1StringView wanted)
{
    if (name.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= 0x80)
            return false;
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (lower != char16_t(wanted.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace

QStringList threadMessageIDs(const QString& headers)
{
    // The same reading as parsedHeaderFields, keeping only the two fields: a header block is
    // mostly Received lines, which need neither names nor values.
    QString text = headers;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList inReplyTo;
    QStringList references;
    QStringList* field = nullptr; // the field the current line belongs to, if one of the two
    QString value;
    // Plays the part of the non-empty check on the unfolded list in parsedHeaderFields: the first
    // line is never a continuation, even when it starts with a blank.
    bool anyLine = false;
    // Stores the field collected so far and resets for the next line. The value is trimmed only
    // here, after its continuation lines have been joined, as in parsedHeaderFields.
    const auto finish = [&] {
        if (field)
            field->append(TextAnalysis::trimmed(value));
        field = nullptr;
        value.clear();
    };
    for (QStringView line : QStringView(text).split(u'\n')) {
        const bool continuation = anyLine && !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
        anyLine = true;
        if (continuation) {
            if (field) {
                value += u' ';
                value += TextAnalysis::trimmed(line);
            }
            continue;
        }
        finish();
        // A line without a colon only gets one by unfolding, after a blank, so its name
        // can never be one of the two.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = line.first(colon);
        if (isFieldNamed(name, QLatin1StringView("in-reply-to")))
            field = &inReplyTo;
        else if (isFieldNamed(name, QLatin1StringView("references")))
            field = &references;
        if (field)
            value = line.sliced(colon + 1).toString();
    }
    // A field is otherwise stored only when the next header line begins, so one that ends the
    // block would be lost without this call.
    finish();
    return messageIDsInThreadValues(inReplyTo + references);
}

QString normalizedSubject(const QString& subject)
{
    QString text = TextAnalysis::trimmed(subject);
    // Each pass removes one known prefix and stops at the first unknown one, so "Re: Fwd: Budget:
    // Q3" loses two prefixes and keeps "Budget: Q3". The loop ends because every pass shortens the
    // text by at least the colon.
    for (;;) {
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0)
            break;
        const QString prefix = TextAnalysis::lowerCased(TextAnalysis::trimmed(QStringView(text).first(colon)));
        if (!replyPrefixes().contains(prefix))
            break;
        text = TextAnalysis::trimmed(QStringView(text).sliced(colon + 1));
    }
    return TextAnalysis::lowerCased(TextAnalysis::folded(text));
}

} // namespace quorvane::FollowUpIdentity
