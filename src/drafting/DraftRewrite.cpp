/*
 * Decides which part of a draft may be rewritten and whether a model's rewrite may replace it.
 * rewriteScope cuts signature and quoted text away. The two validators then compare the trimmed
 * original with the trimmed rewrite, one strictly for corrections and one loosely for a change of
 * style, and return the trimmed rewrite or throw. Both demand the same links, addresses, numbers
 * and currency names, then bound the length and finally measure how much of the wording survived.
 * Lengths are counted in user-perceived characters, and text comparisons mostly run on lower-cased
 * copies.
 */
#include "drafting/DraftRewrite.h"

#include "composebridge/ComposeErrors.h"
#include "drafting/ReplyTextRules.h"
#include "foundation/Graphemes.h"
#include "mail/ComposeServices.h"
#include "providers/AIError.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace quorvane::Actions {

namespace {

// The start of the first "-- " (or "--") line of `text`, the mark that opens a signature.
std::optional<qsizetype> signatureDelimiterLine(const QString& text)
{
    qsizetype start = 0;
    // The bound includes text.size(), so an empty text or an empty last line is still looked at
    // once. In "Hi\n-- \nAnn" the second pass matches and returns 3.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        // Lines may end in CR LF; a remaining CR would defeat the exact comparison below.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line == u"-- " || line == u"--")
            return start;
        if (end == text.size())
            break;
        start = end + 1;
    }
    return std::nullopt;
}

// Links keep their case; every other fact is compared lower-cased.
constexpr int kLinkPattern = 0;

// The position in this array becomes part of each fact, and kLinkPattern relies on links being
// first. Patterns overlap on purpose of the count: "100 usd" yields both "2:100usd" and "3:usd",
// in original and rewrite alike.
const std::array<IcuRegex, 4>& anchorPatterns()
{
    static const std::array<IcuRegex, 4> patterns = {
        IcuRegex(QStringLiteral("https?://[^\\s<>]+"), true),
        IcuRegex(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), true),
        IcuRegex(QStringLiteral("(?:[$€£¥₹₩₽]\\s*)?\\d[\\d.,:/-]*(?:\\s*(?:%|kr|nok|sek|dkk|usd|eur|gbp|jpy|inr|rub))?"),
                 true),
        IcuRegex(QStringLiteral("\\b(?:nok|sek|dkk|usd|eur|gbp|jpy|inr|rub)\\b"), true),
    };
    return patterns;
}

// The length limits separate slots from other brackets: "[x]" holds one character and is no slot,
// while "[Your Title]" is.
const std::array<IcuRegex, 3>& placeholderPatterns()
{
    static const std::array<IcuRegex, 3> patterns = {
        IcuRegex(QStringLiteral("\\[[^\\]\\n]{2,40}\\]"), true),
        IcuRegex(QStringLiteral("\\{\\{[^}\\n]{1,40}\\}\\}"), true),
        IcuRegex(QStringLiteral("<[^>\\n]{0,20}(?:your name|your title|insert|placeholder)[^>\\n]{0,20}>"), true),
    };
    return patterns;
}

const QStringList& placeholderMarkers()
{
    static const QStringList markers = {QStringLiteral("[your name]"), QStringLiteral("[name]"),
                                        QStringLiteral("<your name>"), QStringLiteral("{{name}}")};
    return markers;
}

// Entries must be lower-case and have no space before the colon, the form normalizedFirstLine
// produces.
const QStringList& subjectPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("subject:"), QStringLiteral("subject："), QStringLiteral("emne:"),    QStringLiteral("betreff:"),
        QStringLiteral("objet:"),   QStringLiteral("asunto:"),   QStringLiteral("assunto:"), QStringLiteral("oggetto:"),
        QStringLiteral("onderwerp:"), QStringLiteral("temat:"),  QStringLiteral("тема:"),    QStringLiteral("件名:"),
        QStringLiteral("主题:"),    QStringLiteral("제목:"),     QStringLiteral("विषय:"),    QStringLiteral("الموضوع:"),
    };
    return prefixes;
}

// Being noreturn lets the validators end on a refusal without returning a value.
[[noreturn]] void refuse()
{
    throw DraftRewriteSafetyError::unsafeOutput();
}

// Calls fn(scalar, utf16Start, utf16Length) for every scalar of the text.
template <typename Fn>
void forEachScalar(QStringView text, Fn fn)
{
    // A surrogate without its partner is passed on alone as one unit, so the walk always advances
    // and never reads past the end.
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(c, text[i + 1]), i, qsizetype(2));
            i += 2;
        } else {
            fn(char32_t(c.unicode()), i, qsizetype(1));
            ++i;
        }
    }
}

bool isAlphanumeric(char32_t scalar)
{
    // Marks count as part of a word; otherwise the vowel signs of scripts such as Devanagari would
    // split it.
    return TextAnalysis::isLetter(scalar) || TextAnalysis::isMark(scalar) || TextAnalysis::isNumber(scalar);
}

bool isAnchorEdge(QChar c)
{
    switch (c.unicode()) {
    case u'.': case u',': case u';': case u'!': case u'?': case u')': case u']': case u'}': case u'>': case u'"':
    case u'\'':
        return true;
    default:
        return false;
    }
}

QString trimmedAnchor(QStringView match)
{
    // Punctuation at the edges belongs to the sentence, not the fact: "42." and "42" become equal,
    // as do "100 usd" and "100usd". Inner punctuation stays, so "1,000" and "1000" differ.
    const QString text = TextAnalysis::trimmed(match);
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isAnchorEdge(text[start]))
        ++start;
    while (end > start && isAnchorEdge(text[end - 1]))
        --end;
    QString result = text.mid(start, end - start);
    result.remove(u' ');
    return result;
}

qsizetype nonEmptyLineCount(const QString& text)
{
    qsizetype count = 0;
    for (const QString& line : TextAnalysis::lines(text))
        count += TextAnalysis::trimmedSpacesAndTabs(line).isEmpty() ? 0 : 1;
    return count;
}

// The non-empty lines, each trimmed.
QStringList trimmedNonEmptyLines(const QString& text)
{
    QStringList result;
    for (const QString& line : TextAnalysis::lines(text)) {
        const QString trimmed = TextAnalysis::trimmed(line);
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// ⌈n × numerator ÷ denominator⌉ in whole numbers, so that bounds such as 40 × 1.8 are exact.
qsizetype ceilScaled(qsizetype n, qsizetype numerator, qsizetype denominator)
{
    // Adding denominator − 1 before the division rounds up: for 41 × 1.8 = 73.8 this computes 747
    // ÷ 10 = 74. It holds for n of zero or more.
    return (n * numerator + denominator - 1) / denominator;
}

QString normalizedFirstLine(const QString& text)
{
    for (const QString& line : TextAnalysis::lines(text)) {
        if (TextAnalysis::trimmedSpacesAndTabs(line).isEmpty())
            continue;
        const auto isDecoration = [](QChar c) {
            return c == u'*' || c == u'#' || c == u'_' || c == u'>' || c == u' ' || c == u'`' || c == u'\t';
        };
        // Markdown marks around the line would hide a prefix. "**Subject :** Hi" loses its leading
        // stars here and ends as "subject:** hi", which still starts with "subject:".
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && isDecoration(line[start]))
            ++start;
        while (end > start && isDecoration(line[end - 1]))
            --end;
        QString result = TextAnalysis::lowerCased(QStringView(line).mid(start, end - start));
        result.replace(QStringLiteral(" :"), QStringLiteral(":"));
        result.replace(QStringLiteral(" ："), QStringLiteral("："));
        return result;
    }
    // A text of blank lines gives an empty string, which matches no subject prefix.
    return {};
}

bool beginsWithSubjectPrefix(const QString& line)
{
    return std::any_of(subjectPrefixes().begin(), subjectPrefixes().end(),
                       [&](const QString& prefix) { return line.startsWith(prefix); });
}

// The letters, marks and digits of the lower-cased text as user-perceived characters, each
// one a number: a single UTF-16 unit stands for itself, longer clusters get numbers of their
// own above the Unicode range.
std::vector<int> editUnits(const QString& text, QHash<QString, int>& clusterIds)
{
    const QString lowered = TextAnalysis::lowerCased(text);
    QString kept;
    kept.reserve(lowered.size());
    // Spaces and punctuation drop out, so changing them costs nothing in the edit ratio.
    forEachScalar(lowered, [&](char32_t scalar, qsizetype start, qsizetype length) {
        if (isAlphanumeric(scalar))
            kept.append(QStringView(lowered).mid(start, length));
    });
    std::vector<int> units;
    units.reserve(size_t(kept.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (end - start == 1) {
            units.push_back(kept[start].unicode());
        } else {
            const QString cluster = kept.mid(start, end - start);
            auto found = clusterIds.constFind(cluster);
            // Both texts must share clusterIds, or the same cluster would get different numbers.
            // The size is read before the insertion: the first cluster gets 0x110000, the next
            // 0x110001.
            if (found == clusterIds.constEnd())
                found = clusterIds.insert(cluster, 0x110000 + int(clusterIds.size()));
            units.push_back(found.value());
        }
        start = end;
    }
    return units;
}

// The Levenshtein distance over two rows of the table, the shorter text across. Each row
// takes its substitutions and deletions first, which depend only on the row above (and so
// run in parallel lanes), then its insertions, a running minimum along the row. The units are
// renumbered densely so that they fit the cells' width.
template <typename Cell>
size_t levenshtein(std::span<const int> s, std::span<const int> t)
{
    // The distance is the same in both directions, so swapping is harmless and keeps the rows
    // short.
    if (t.size() > s.size())
        std::swap(s, t);
    const size_t m = s.size();
    const size_t n = t.size();
    // One map serves both texts, so equal units get equal numbers. In quint16 cells two texts
    // below 30000 units need fewer than 60000 numbers, which still fit.
    QHash<int, Cell> dense;
    const auto renumbered = [&](std::span<const int> units) {
        std::vector<Cell> out;
        out.reserve(units.size());
        for (int unit : units) {
            auto found = dense.constFind(unit);
            if (found == dense.constEnd())
                found = dense.insert(unit, Cell(dense.size()));
            out.push_back(found.value());
        }
        return out;
    };
    const std::vector<Cell> across = renumbered(t);
    const std::vector<Cell> down = renumbered(s);

    std::vector<Cell> rows(2 * (n + 1));
    Cell* previous = rows.data();
    Cell* current = rows.data() + n + 1;
    const Cell* columns = across.data();
    // Row zero: making the first j units out of nothing takes j insertions.
    for (size_t j = 0; j <= n; ++j)
        previous[j] = Cell(j);
    for (size_t i = 1; i <= m; ++i) {
        const Cell si = down[i - 1];
        // Column zero: removing the first i units takes i deletions.
        current[0] = Cell(i);
        for (size_t j = 1; j <= n; ++j)
            current[j] = std::min<Cell>(previous[j] + 1, previous[j - 1] + (si == columns[j - 1] ? 0 : 1));
        // Has to follow the loop above, because each cell reads its already final left neighbour.
        // For "ab" against "b" the last column goes 1, 1, 1, giving distance 1.
        for (size_t j = 1; j <= n; ++j)
            current[j] = std::min<Cell>(current[j], current[j - 1] + 1);
        std::swap(previous, current);
    }
    // After the last swap the finished row is in previous. With an empty t the loops over j do
    // nothing and this is m.
    return size_t(previous[n]);
}

bool isClosingEdge(QChar c)
{
    return c == u',' || c == u';' || c == u'.' || c == QChar(0x2014) || c == u'-' || c == u'!' || c == u' ';
}

QString trimmedClosingEdges(const QString& text)
{
    const QString t = TextAnalysis::trimmed(text);
    qsizetype start = 0;
    qsizetype end = t.size();
    while (start < end && isClosingEdge(t[start]))
        ++start;
    while (end > start && isClosingEdge(t[end - 1]))
        --end;
    return t.mid(start, end - start);
}

// What a closing line carries after its phrase and comma ("thanks, john" gives "john"),
// lower-cased; empty for a bare closing.
QString nameAfterClosing(const QString& line)
{
    // The trim also takes a final comma: "Thanks," becomes "thanks", matches no prefix below,
    // since those end in a comma, and so yields no name.
    const QString cleaned = trimmedClosingEdges(TextAnalysis::lowerCased(line));
    for (const QString& phrase : signOffPhrases()) {
        const QString prefix = phrase.endsWith(u',') ? phrase : phrase + u',';
        if (cleaned.startsWith(prefix))
            return trimmedClosingEdges(cleaned.mid(prefix.size()));
    }
    return {};
}

// Every bracketed or braced slot of the rewrite must stand in the original too.
void checkPlaceholdersKept(const QString& loweredOriginal, const QString& revised)
{
    for (const IcuRegex& pattern : placeholderPatterns()) {
        const IcuRegex::Matches matches = pattern.matches(revised);
        if (matches.timedOut)
            refuse();
        // Works in one direction: the rewrite may drop a slot of the original but not bring in a
        // new one.
        for (const IcuRegex::Match& match : matches.found)
            if (!loweredOriginal.contains(
                    TextAnalysis::lowerCased(QStringView(revised).mid(match.start, match.end - match.start))))
                refuse();
    }
}

void checkAnchorsMatch(const QString& original, const QString& revised)
{
    // The sorted lists must be equal, repeats included: facts may move within the text, but one
    // added, lost or used a second time refuses the rewrite.
    const std::optional<QStringList> before = RewriteChecks::anchors(original);
    const std::optional<QStringList> after = RewriteChecks::anchors(revised);
    // A scan that ran out of time proves nothing: the rewrite cannot be shown to be safe.
    if (!before || !after || *before != *after)
        refuse();
}

std::pair<QString, QString> trimmedPair(const QString& original, const QString& revised)
{
    const QString o = TextAnalysis::trimmed(original);
    const QString r = TextAnalysis::trimmed(revised);
    // Nothing to compare is reported as an undecodable answer, not as an unsafe rewrite, so the
    // user sees the provider's error.
    if (o.isEmpty() || r.isEmpty())
        throw AIError::decode();
    return {o, r};
}

} // namespace

namespace RewriteChecks {

std::optional<QStringList> anchors(QStringView text, int timeLimit)
{
    QStringList result;
    const auto& patterns = anchorPatterns();
    for (int number = 0; number < int(patterns.size()); ++number) {
        const IcuRegex& pattern = patterns[size_t(number)];
        if (!pattern.isValid())
            continue;
        // The time limit is passed to each pattern separately, so a whole call may take several
        // times as long.
        const IcuRegex::Matches matches = pattern.matches(text, timeLimit);
        if (matches.timedOut)
            return std::nullopt;
        for (const IcuRegex::Match& match : matches.found) {
            QString fact = trimmedAnchor(text.mid(match.start, match.end - match.start));
            if (number != kLinkPattern)
                fact = TextAnalysis::lowerCased(fact);
            // The pattern number keeps kinds apart, so a number cannot stand in for a link with
            // the same characters.
            if (!fact.isEmpty())
                result.append(QString::number(number) + u':' + fact);
        }
    }
    // Sorting makes word order irrelevant: "Pay 20 on 5/3" and "By 5/3 pay 20" both give "2:20"
    // and "2:5/3".
    std::sort(result.begin(), result.end());
    return result;
}

QStringList words(QStringView text)
{
    const QString lowered = TextAnalysis::lowerCased(text);
    QStringList result;
    qsizetype wordStart = -1;
    // A word is an unbroken run of letters, marks and digits: "It's 5pm" gives "it", "s" and
    // "5pm".
    forEachScalar(lowered, [&](char32_t scalar, qsizetype start, qsizetype) {
        if (isAlphanumeric(scalar)) {
            if (wordStart < 0)
                wordStart = start;
        } else if (wordStart >= 0) {
            result.append(lowered.mid(wordStart, start - wordStart));
            wordStart = -1;
        }
    });
    // A word that reaches the end of the text has no separator to close it, so it is added here.
    if (wordStart >= 0)
        result.append(lowered.mid(wordStart));
    return result;
}

double normalizedEditRatio(const QString& a, const QString& b)
{
    QHash<QString, int> clusterIds;
    const std::vector<int> x = editUnits(a, clusterIds);
    const std::vector<int> y = editUnits(b, clusterIds);
    const size_t longer = std::max(x.size(), y.size());
    // Two texts without letters or digits count as equal; this also keeps the division below from
    // dividing by zero.
    if (longer == 0)
        return 0;

    // A shared start and end change no distance: only the middle needs the table.
    size_t prefix = 0;
    while (prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix])
        ++prefix;
    size_t suffix = 0;
    // The prefix is subtracted so that no unit is counted at both ends. "aa" against "aaa" has
    // prefix 2 and suffix 0, leaving one insertion.
    while (suffix < x.size() - prefix && suffix < y.size() - prefix
           && x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
        ++suffix;
    const std::span<const int> s(x.data() + prefix, x.size() - prefix - suffix);
    const std::span<const int> t(y.data() + prefix, y.size() - prefix - suffix);
    // Narrow cells hold every distance of texts this short and fill twice the lanes.
    const size_t distance = longer < 30000 ? levenshtein<quint16>(s, t) : levenshtein<int>(s, t);
    // Divided by the full longer length, not the middle part, so the result lies between 0 and 1:
    // "cat" to "cart" is 1 ÷ 4 = 0.25.
    return double(distance) / double(longer);
}

bool hasInventedSubjectLine(const QString& source, const QString& candidate)
{
    // A subject line the user wrote may stay; it counts as invented when the source's first line
    // has none.
    return beginsWithSubjectPrefix(normalizedFirstLine(candidate)) && !beginsWithSubjectPrefix(normalizedFirstLine(source));
}

} // namespace RewriteChecks

DraftRewriteScope rewriteScope(const QString& draftContent)
{
    const SignatureDetector::Split split = SignatureDetector::split(draftContent);
    const VeskCompose::QuoteSplit quote = VeskCompose::splitAtQuote(draftContent);
    if (!quote.quoted.isEmpty()) {
        VeskCompose::ReplaceableSpan span = VeskCompose::replaceableSpan(draftContent, split.signature);
        // The detector may have placed the signature further down (a "-- " line inside an
        // unquoted forward, say): the account's own block above the quote still stays.
        if (const std::optional<qsizetype> at = signatureDelimiterLine(span.replaceable)) {
            // Copied to the front of the preserved part before the truncation removes it, so the
            // two parts joined still give the same text.
            span.preserved.prepend(span.replaceable.mid(*at));
            span.replaceable.truncate(*at);
        }
        // Braced initializers run left to right: the trimmed copy is made before span is moved
        // from.
        return {TextAnalysis::trimmed(span.replaceable), std::move(span)};
    }
    return {TextAnalysis::trimmed(split.body), std::nullopt};
}

QString validatedDraftRewrite(const QString& original, const QString& revised)
{
    const auto [o, r] = trimmedPair(original, revised);
    const qsizetype n = graphemeCount(o);

    // An original that stripSignOff leaves unchanged has no closing, so a correction may not add
    // one.
    if (stripSignOff(o) == o && stripSignOff(r) != r)
        refuse();
    if (RewriteChecks::hasInventedSubjectLine(o, r))
        refuse();
    const QString loweredO = TextAnalysis::lowerCased(o);
    const QString loweredR = TextAnalysis::lowerCased(r);
    for (const QString& marker : placeholderMarkers())
        if (loweredR.contains(marker) && !loweredO.contains(marker))
            refuse();
    // The four markers miss slots such as "[Your Title]": proofreading must not invent them either.
    checkPlaceholdersKept(loweredO, r);
    checkAnchorsMatch(o, r);

    const bool shortText = n < 80;
    // The fixed allowance helps small texts, the factor larger ones: 20 characters may grow to 44,
    // 40 to 72, 100 to 220 and 400 to 640. The lower bound is half the original, rounded up, and
    // at least 1.
    const qsizetype upper = shortText ? std::max(n + 24, ceilScaled(n, 18, 10)) : std::max(n + 120, ceilScaled(n, 16, 10));
    const qsizetype lower = std::max<qsizetype>(1, ceilScaled(n, 5, 10));
    const qsizetype length = graphemeCount(r);
    if (length > upper || length < lower)
        refuse();

    const qsizetype linesO = nonEmptyLineCount(o);
    const qsizetype linesR = nonEmptyLineCount(r);
    // A short text may not gain a single non-empty line, a longer one up to four.
    if (linesR > linesO + (shortText ? 0 : 4))
        refuse();
    // From 80 characters on, the checks so far decide; the wording tests below are for short
    // texts.
    if (!shortText)
        return r;

    const QStringList wordsO = RewriteChecks::words(o);
    const QStringList wordsR = RewriteChecks::words(r);
    if (wordsR.size() > wordsO.size() + 2)
        refuse();
    if (wordsO.size() > 6)
        return r;

    // A short original: enough of its own words kept, or few letters changed.
    const QSet<QString> distinctO(wordsO.begin(), wordsO.end());
    const QSet<QString> inR(wordsR.begin(), wordsR.end());
    // Weighted by length, so long words count for more. "pls send report" rewritten as "Please
    // send the report." keeps 10 of 13 characters, 0.77, and passes.
    qsizetype total = 0;
    qsizetype shared = 0;
    for (const QString& word : distinctO) {
        const qsizetype characters = graphemeCount(word);
        total += characters;
        if (inR.contains(word))
            shared += characters;
    }
    if (total > 0 && double(shared) / double(total) >= 0.3)
        return r;
    // Rescues corrections that leave no word intact: "recieve" to "receive" shares no word but
    // changes 2 of 7 letters, 0.29. An original without words also ends up here.
    if (RewriteChecks::normalizedEditRatio(o, r) <= 0.55)
        return r;
    refuse();
}

QString validatedStyledRewrite(const QString& original, const QString& revised)
{
    const auto [o, r] = trimmedPair(original, revised);
    const qsizetype n = graphemeCount(o);

    if (RewriteChecks::hasInventedSubjectLine(o, r))
        refuse();
    const QString loweredO = TextAnalysis::lowerCased(o);
    checkPlaceholdersKept(loweredO, r);
    checkAnchorsMatch(o, r);

    // A closing the model added may stay; a name on its line, and a name, title or company
    // under it, must be the user's.
    const QString stripped = stripSignOff(r);
    if (stripped != r) {
        const QStringList linesR = trimmedNonEmptyLines(r);
        // The closing is taken to be cut from the end, so the number of lines left is the index of
        // the closing line. With "Hi Ann", "See you.", "Best," and "Bo", kept is 2: "Best,"
        // carries no name, and "Bo" must occur in the original.
        const qsizetype kept = trimmedNonEmptyLines(stripped).size();
        // Equal counts mean that stripping took no whole line, so there is no closing line to
        // examine.
        if (kept < linesR.size()) {
            if (const QString name = nameAfterClosing(linesR[kept]); !name.isEmpty() && !loweredO.contains(name))
                refuse();
        }
        for (qsizetype i = kept + 1; i < linesR.size(); ++i)
            if (!loweredO.contains(TextAnalysis::lowerCased(linesR[i])))
                refuse();
    }

    // Wider than for corrections: 100 characters may become 35 to 260, and 200 may become 70 to
    // 500.
    const qsizetype upper = std::max(n + 160, ceilScaled(n, 25, 10));
    const qsizetype lower = std::max<qsizetype>(1, ceilScaled(n, 35, 100));
    const qsizetype length = graphemeCount(r);
    if (length > upper || length < lower)
        refuse();

    // Five leading characters serve as a rough stem, so "meeting" and "meetings" both give "meeti"
    // and a changed ending still counts as kept.
    QSet<QString> originalStems;
    for (const QString& word : RewriteChecks::words(o))
        if (graphemeCount(word) > 3)
            originalStems.insert(graphemePrefix(word, 5));
    // Fewer than eight distinct stems say too little about the wording, so the earlier checks
    // suffice.
    if (originalStems.size() < 8)
        return r;
    QSet<QString> revisedStems;
    for (const QString& word : RewriteChecks::words(r))
        if (graphemeCount(word) > 2)
            revisedStems.insert(graphemePrefix(word, 5));
    qsizetype kept = 0;
    for (const QString& stem : originalStems)
        kept += revisedStems.contains(stem) ? 1 : 0;
    // Half the stems are enough: with 10 in the original, 5 must reappear.
    if (double(kept) / double(originalStems.size()) >= 0.5)
        return r;
    // The second chance for words altered near their start, which change the stem but few letters
    // overall.
    if (RewriteChecks::normalizedEditRatio(o, r) <= 0.5)
        return r;
    refuse();
}

} // namespace quorvane::Actions
