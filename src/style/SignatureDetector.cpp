/*
 * Splits a mail text into body and signature, and finds the signature that recurs in a list of
 * messages. splitWith and fullSplit both run splitAt, which tries its sources in turn on a copy
 * with LF line ends and maps the first hit back to the original text. If no source matches,
 * heuristicStartLf gathers the last block above any quote and lets looksLikeSignatureBlock judge
 * it. fullSplit also depends on shared state: the installed source of the learned signature, which
 * is read and replaced under sourceLock.
 */
#include "style/SignatureDetector.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"
#include "settings/AppSettings.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace quorvane::SignatureDetector {

namespace {

// Guards the function object in learnedSource(). It is held only to copy or replace that object,
// not while the source runs.
std::mutex sourceLock;

// Callers must hold sourceLock while they use the returned reference. An empty function means that
// no source is installed.
std::function<std::optional<QString>()>& learnedSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

// Looked up with the result of closerForm, so an entry can match only if it is itself lower case
// and has no comma, full stop or dash at its ends.
const QSet<QString>& closerSet()
{
    static const QSet<QString> set(signOffClosers().cbegin(), signOffClosers().cend());
    return set;
}

// Moves a cut back to the start of its line (past anything but CR and LF).
qsizetype lineStart(const QString& text, qsizetype position)
{
    while (position > 0 && text.at(position - 1) != u'\r' && text.at(position - 1) != u'\n')
        --position;
    return position;
}

// The last occurrence counts, because a signature stands near the end and its words may also occur
// in the body. The cut takes the whole line: in "Hi\n  Ann" the needle "Ann" is found at 5 and the
// result is 3.
std::optional<qsizetype> lastLineOf(const QString& text, const QString& needle, Qt::CaseSensitivity cs)
{
    // An empty needle would be found near the end of a text and cut off its last line, so it
    // counts as no match.
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype at = text.lastIndexOf(needle, -1, cs);
    if (at < 0)
        return std::nullopt;
    return lineStart(text, at);
}

bool isBlank(const QString& line)
{
    return TextAnalysis::trimmedSpacesAndTabs(line).isEmpty();
}

// Tells the heuristic where a signature block cannot continue upwards: at a quoted line, a quote
// or forward header, or a line of more than 90 graphemes. The length includes spaces and tabs at
// the ends.
bool endsWalk(const QString& line)
{
    const QString trimmed = TextAnalysis::trimmedSpacesAndTabs(line);
    return trimmed.startsWith(u'>') || isQuoteOrForwardAnchor(trimmed) || graphemeCount(line) > 90;
}

// Brings a line to the form the closer set is searched with: " Best regards, " becomes "best
// regards". A line of nothing but these marks, such as "--", gives an empty string.
QString closerForm(const QString& line)
{
    static const QString edges = u",.\u2014\u2013-"_s;
    QString t = TextAnalysis::trimmedSpacesAndTabs(line);
    qsizetype begin = 0;
    qsizetype end = t.size();
    while (begin < end && edges.contains(t.at(begin)))
        ++begin;
    while (end > begin && edges.contains(t.at(end - 1)))
        --end;
    return TextAnalysis::lowerCased(QStringView(t).mid(begin, end - begin));
}

// The text with every CR LF and lone CR turned into LF, and where each of its units came
// from in the original, so that every rule below sees one kind of line end and a cut maps
// back. `origin` has one entry more than `text`: the original's end.
struct LfText {
    QString text;
    QList<qsizetype> origin;
    // An empty `origin` means the text had no CR and offsets are equal in both. Otherwise `i` may
    // run from 0 up to and including the size of `text`.
    qsizetype originalAt(qsizetype i) const { return origin.isEmpty() ? i : origin[i]; }
};

// "a\r\nb" becomes "a\nb" with origins 0, 1, 3, 4: the LF maps to the CR of its pair, so a cut
// never falls between the two.
LfText withLfLineEnds(const QString& original)
{
    if (!original.contains(u'\r'))
        return {original, {}};
    LfText out;
    out.text.reserve(original.size());
    out.origin.reserve(original.size() + 1);
    for (qsizetype i = 0; i < original.size(); ++i) {
        out.origin.append(i);
        if (original.at(i) == u'\r') {
            out.text.append(u'\n');
            if (i + 1 < original.size() && original.at(i + 1) == u'\n')
                ++i;
        } else {
            out.text.append(original.at(i));
        }
    }
    out.origin.append(original.size());
    return out;
}

// Needles need the same line ends as the searched text, or a signature of several lines would not
// be found.
QString lfOnly(const QString& text)
{
    return withLfLineEnds(text).text;
}

std::optional<qsizetype> heuristicStartLf(const QString& text);

// `learned` is a callable rather than a value, so that its cost arises only when the search gets
// that far. All offsets inside `cut` refer to the LF text.
template <typename LearnedSource>
Split splitAt(const QString& original, const QString& configuredSignature, LearnedSource&& learned)
{
    // Both need a line break on either side. In "Hi\n-- \nAnn" the hit is at 2, the break before
    // the dashes, so the signature part starts with that break.
    static const QStringList delimiters = {u"\n-- \n"_s, u"\n--\n"_s};
    static const QStringList footers = {u"Sent from my iPhone"_s, u"Sent from my iPad"_s, u"Sent from my Mac"_s,
                                        u"Get Outlook for iOS"_s, u"Get Outlook for Android"_s};
    const LfText lf = withLfLineEnds(original);
    const QString& text = lf.text;
    const auto cut = [&]() -> std::optional<qsizetype> {
        const QString configured = TextAnalysis::trimmed(lfOnly(configuredSignature));
        if (auto p = lastLineOf(text, configured, Qt::CaseInsensitive))
            return p;
        // If the whole configured signature is not in the text, its first line alone can still
        // mark the start. Trimming has already removed blank lines above it.
        if (!configured.isEmpty())
            if (auto p = lastLineOf(text, TextAnalysis::lines(configured).value(0), Qt::CaseInsensitive))
                return p;
        // Unlike the other searches this takes the first occurrence, so everything after the first
        // delimiter belongs to the signature. The form with the trailing space is tried over the
        // whole text before the other.
        for (const QString& delimiter : delimiters)
            if (const qsizetype at = text.indexOf(delimiter); at >= 0)
                return at;
        for (const QString& footer : footers)
            if (auto p = lastLineOf(text, footer, Qt::CaseSensitive))
                return p;
        if (const std::optional<QString> signature = learned(); signature && !signature->isEmpty())
            if (auto p = lastLineOf(text, lfOnly(*signature), Qt::CaseInsensitive))
                return p;
        return heuristicStartLf(text);
    }();
    if (!cut)
        return {original, QString()};
    const qsizetype at = lf.originalAt(*cut);
    return {TextAnalysis::trimmed(QStringView(original).left(at)), original.mid(at)};
}

} // namespace

Split splitWith(const QString& text, const QString& configuredSignature, const std::optional<QString>& learnedSignature)
{
    return splitAt(text, configuredSignature, [&] { return learnedSignature; });
}

Split fullSplit(const QString& text)
{
    return splitAt(text, AppSettings::shared().userSignature(), [] {
        // The function is copied under the lock and called after its release. The mutex is not
        // recursive, so a source that installed another one would otherwise deadlock.
        std::function<std::optional<QString>()> source;
        {
            std::lock_guard lock(sourceLock);
            source = learnedSource();
        }
        return source ? source() : std::nullopt;
    });
}

void installFullDetector()
{
    install(&fullSplit);
}

void installLearnedSignatureSource(std::function<std::optional<QString>()> source)
{
    std::lock_guard lock(sourceLock);
    learnedSource() = std::move(source);
}

bool isClosingLine(const QString& line)
{
    const QString form = closerForm(line);
    return !form.isEmpty() && closerSet().contains(form);
}

// Expects a line without surrounding spaces, since most tests look at its start. "From: " needs an
// "@" as well, so that "From: my desk" is not taken for a mail header.
bool isQuoteOrForwardAnchor(const QString& trimmedLine)
{
    const QString lower = TextAnalysis::lowerCased(trimmedLine);
    if (lower.startsWith(u"on "_s) && lower.contains(u"wrote:"_s))
        return true;
    if (lower.startsWith(u"begin forwarded message"_s))
        return true;
    if (lower.startsWith(u"---"_s) && lower.contains(u"original message"_s))
        return true;
    if (lower.startsWith(u"from: "_s) && lower.contains(u'@'))
        return true;
    if (lower.startsWith(u"sent: "_s))
        return true;
    // A line of underscores only: each unit is one character.
    return lower.size() >= 20 && std::all_of(lower.cbegin(), lower.cend(), [](QChar c) { return c == u'_'; });
}

// Looks at the lines from 0 to `lastIndex` inclusive. An index past the end of the list is
// tolerated, a negative one gives no result.
std::optional<qsizetype> firstQuoteOrForwardLine(const QStringList& lines, qsizetype lastIndex)
{
    if (lastIndex < 0)
        return std::nullopt;
    for (qsizetype i = 0; i <= lastIndex && i < lines.size(); ++i) {
        const QString trimmed = TextAnalysis::trimmedSpacesAndTabs(lines[i]);
        if (trimmed.startsWith(u'>') || isQuoteOrForwardAnchor(trimmed))
            return i;
    }
    return std::nullopt;
}

bool hasContactDetail(const QString& line)
{
    // Both run under the regular-expression time limit; a time-out counts as no detail.
    static const IcuRegex email(u"[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}"_s);
    static const IcuRegex phoneOnly(u"^[+()\\d\\s./-]*\\d[+()\\d\\s./-]*$"_s);
    const QString lower = TextAnalysis::lowerCased(line);
    if (email.search(lower) == IcuRegex::Search::found)
        return true;
    if (lower.contains(u"http://"_s) || lower.contains(u"https://"_s) || lower.contains(u"www."_s))
        return true;
    const QList<uint> scalars = line.toUcs4();
    const auto numeric = std::count_if(scalars.cbegin(), scalars.cend(), [](uint s) {
        return TextAnalysis::numericType(s) != TextAnalysis::NumericType::none;
    });
    // Seven numerals are the least for a phone number, but not enough alone: "Order 12345678" has
    // eight and is still refused, as it has other text and no phone prefix.
    if (numeric < 7)
        return false;
    if (phoneOnly.search(line) == IcuRegex::Search::found)
        return true;
    for (const auto& prefix : {u"tel"_s, u"phone"_s, u"mobile"_s, u"m:"_s, u"t:"_s, u"p:"_s})
        if (lower.startsWith(prefix))
            return true;
    return false;
}

// Accepts one to four words split at spaces. "Ann Lee, Sales" fails for its comma and "Room 4" for
// its digit.
bool looksLikePersonalName(const QString& line)
{
    for (const char32_t scalar : line.toUcs4())
        if (TextAnalysis::isDecimalDigit(scalar))
            return false;
    if (line.contains(u" - "_s) || line.contains(u',') || line.contains(u':'))
        return false;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 4)
        return false;
    return std::all_of(words.cbegin(), words.cend(), [](const QString& w) { return TextAnalysis::startsUpperOrUncased(w); });
}

// A contact detail may stand in any line, but only the first non-blank line is tested as closing
// line or name.
bool looksLikeSignatureBlock(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        QString trimmed = TextAnalysis::trimmedSpacesAndTabs(line);
        if (!trimmed.isEmpty())
            kept.append(std::move(trimmed));
    }
    if (kept.isEmpty())
        return false;
    if (isClosingLine(kept.front()))
        return true;
    if (std::any_of(kept.cbegin(), kept.cend(), [](const QString& l) { return hasContactDetail(l); }))
        return true;
    return looksLikePersonalName(kept.front());
}

std::optional<qsizetype> heuristicSignatureStart(const QString& original)
{
    const LfText lf = withLfLineEnds(original);
    if (const std::optional<qsizetype> start = heuristicStartLf(lf.text))
        return lf.originalAt(*start);
    return std::nullopt;
}

namespace {

// Takes LF text and returns the offset of the block's first line. With "Hi Bob\n\nSee
// you.\n\nBest,\nAnn" the walk starts at "Ann", takes in "Best," and stops at the blank line; if
// the block is accepted, the result is 18.
std::optional<qsizetype> heuristicStartLf(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() < 3)
        return std::nullopt;
    qsizetype last = lines.size() - 1;
    while (last >= 0 && isBlank(lines[last]))
        --last;
    if (last < 0)
        return std::nullopt;

    qsizetype end = last;
    if (const auto quote = firstQuoteOrForwardLine(lines, last)) {
        if (*quote == 0)
            return std::nullopt;
        end = *quote - 1;
        while (end >= 0 && isBlank(lines[end]))
            --end;
        if (end < 0)
            return std::nullopt;
    }

    // Grow the block upwards; one blank line may be bridged when a closing line stands above it.
    qsizetype start = end;
    qsizetype added = 0;
    bool bridged = false;
    // Line by line the block grows by at most 14 lines. A bridge adds its whole distance at once
    // and can go beyond that.
    while (start > 0 && added <= 13) {
        const QString& above = lines[start - 1];
        if (!isBlank(above)) {
            if (endsWalk(above))
                break;
            --start;
            ++added;
            continue;
        }
        if (bridged || start - 1 == 0)
            break;
        // The closer is sought only in the paragraph directly above the blank line. This joins
        // "Best regards," and a name set apart from it by an empty line.
        std::optional<qsizetype> closer;
        for (qsizetype k = start - 2; k >= 0; --k) {
            if (isBlank(lines[k]) || endsWalk(lines[k]))
                break;
            if (closerSet().contains(closerForm(lines[k]))) {
                closer = k;
                break;
            }
        }
        if (!closer)
            break;
        added += start - *closer;
        start = *closer;
        bridged = true;
    }

    if (start == end || start == 0)
        return std::nullopt;
    // Refuses a block that the walk left in the middle of a paragraph, at its length limit or
    // under a line that ends the walk.
    if (!isBlank(lines[start - 1]))
        return std::nullopt;

    QStringList block;
    qsizetype characters = 0;
    for (qsizetype i = start; i <= end; ++i) {
        if (isBlank(lines[i]))
            continue;
        block.append(lines[i]);
        characters += graphemeCount(lines[i]);
    }
    // Integer division: two lines with 119 graphemes together give 59 and pass, 120 give 60 and
    // are refused as prose.
    if (block.isEmpty() || characters / block.size() > 59)
        return std::nullopt;
    if (!looksLikeSignatureBlock(block))
        return std::nullopt;

    qsizetype offset = 0;
    for (qsizetype i = 0; i < start; ++i)
        offset += lines[i].size() + (i > 0 ? 1 : 0);
    return std::min(offset + 1, text.size());
}

} // namespace

std::optional<QString> learnSignature(const QStringList& contents)
{
    const auto messages = contents.size();
    if (messages < 5)
        return std::nullopt;
    QHash<QString, qsizetype> counts;
    for (const QString& content : contents) {
        QStringList kept;
        for (const QString& line : TextAnalysis::lines(content)) {
            QString trimmed = TextAnalysis::trimmedSpacesAndTabs(line);
            if (!trimmed.isEmpty() && !trimmed.startsWith(u'>'))
                kept.append(std::move(trimmed));
        }
        // Each message offers its last two to five kept lines as candidates. They differ in line
        // count, so one message adds at most one to a candidate's count. "Best,\nAnn" has 9
        // graphemes and is counted, "Ann\nLee" has 7 and is not.
        for (qsizetype n = 2; n <= std::min<qsizetype>(kept.size(), 5); ++n) {
            QString candidate = kept.mid(kept.size() - n).join(u'\n');
            if (graphemeCount(candidate) > 8)
                counts[candidate] += 1;
        }
    }
    // Up to 15 messages need 3 occurrences, 16 need 4 and 40 need 10.
    const qsizetype threshold = messages < 13 ? 3 : messages / 4;
    std::optional<QString> best;
    // Below any real length, so the first candidate over the threshold is taken and `best` holds a
    // value before the tie test reads it.
    qsizetype bestLength = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < threshold)
            continue;
        const qsizetype length = graphemeCount(it.key());
        // Equal lengths go to the smaller text, so the answer does not depend on hash order.
        if (length > bestLength || (length == bestLength && it.key() < *best)) {
            best = it.key();
            bestLength = length;
        }
    }
    return best;
}

std::optional<QString> learnSignature(const QList<MailMessageRef>& messages)
{
    QStringList contents;
    contents.reserve(messages.size());
    for (const MailMessageRef& message : messages)
        contents.append(message.content);
    return learnSignature(contents);
}

} // namespace quorvane::SignatureDetector
