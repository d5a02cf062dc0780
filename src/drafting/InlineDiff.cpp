/*
 * Compares two texts token by token and returns the runs that were kept, dropped or put in. Each
 * text is cut into tokens, the tokens become small integers through one shared table of
 * lower-cased keys, and a longest common subsequence of those integers decides what stays. A walk
 * over both token lists then emits the runs as the texts spell them, so case shows in the output
 * but not in the matching. Nothing is kept between calls.
 */
#include "drafting/InlineDiff.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"

#include <QHash>

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvane::InlineDiff {

namespace {

// The straight apostrophe splits "don't" into three tokens, while the curly U+2019 is not listed
// and leaves its word whole.
bool isSeparator(char32_t scalar)
{
    switch (scalar) {
    case U'.': case U',': case U';': case U':': case U'!': case U'?': case U'"': case U'\'':
    case U'(': case U')': case U'[': case U']': case U'{': case U'}': case U'\u2014': case U'-':
        return true;
    default:
        return u_isUWhiteSpace(UChar32(scalar));
    }
}

// The cluster must not be empty, as front() is read unchecked; an unpaired surrogate is returned
// as its own value.
char32_t firstScalar(QStringView cluster)
{
    const QChar high = cluster.front();
    if (high.isHighSurrogate() && cluster.size() > 1 && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, cluster[1]);
    return high.unicode();
}

// Default (root) lower-casing; plain ASCII takes the short way.
QString lowered(const QString& token)
{
    for (QChar c : token) {
        if (c.unicode() >= 0x80)
            return TextAnalysis::lowerCased(token);
    }
    return token.toLower();
}

// The tokens' comparison keys as small integers: equal keys, equal numbers.
std::vector<int> keyNumbers(const QStringList& tokens, QHash<QString, int>& numbers)
{
    std::vector<int> result;
    result.reserve(size_t(tokens.size()));
    for (const QString& token : tokens) {
        const QString key = lowered(token);
        auto found = numbers.constFind(key);
        // The size is read before the insertion, so the numbers run 0, 1, 2 in order of first
        // appearance.
        if (found == numbers.constEnd())
            found = numbers.insert(key, int(numbers.size()));
        result.push_back(found.value());
    }
    return result;
}

// The common tokens of the first `tokenCap` of each list, in order; ties step back in the
// original list.
std::vector<int> longestCommonSubsequence(const std::vector<int>& a, const std::vector<int>& b)
{
    const size_t n = std::min<size_t>(a.size(), size_t(tokenCap));
    const size_t m = std::min<size_t>(b.size(), size_t(tokenCap));
    if (n == 0 || m == 0)
        return {};
    const size_t width = m + 1;
    // At most 801 × 801 entries; lengths never exceed 800.
    std::vector<std::uint16_t> table((n + 1) * width, 0);
    // Row 0 and column 0 stay zero for the empty prefix; entry (i, j) is the common length of the
    // first i and first j tokens.
    for (size_t i = 1; i <= n; ++i) {
        std::uint16_t* row = &table[i * width];
        const std::uint16_t* above = &table[(i - 1) * width];
        const int key = a[i - 1];
        for (size_t j = 1; j <= m; ++j)
            row[j] = key == b[j - 1] ? std::uint16_t(above[j - 1] + 1) : std::max(above[j], row[j - 1]);
    }
    std::vector<int> common;
    size_t i = n;
    size_t j = m;
    // Walks back from the far corner. For keys x y against y x both neighbours hold 1, so the
    // original steps back and x is the common token.
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            common.push_back(a[i - 1]);
            --i;
            --j;
        } else if (table[(i - 1) * width + j] >= table[i * width + j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(common.begin(), common.end());
    return common;
}

// Neighbours of one kind grow in place: joining them at the end would copy the text once per
// token.
void appendRun(QList<DiffSegment>& segments, DiffSegment::Kind kind, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!segments.isEmpty() && segments.last().kind == kind)
        segments.last().text += text;
    else
        segments.append(DiffSegment{QUuid::createUuid(), kind, text});
}

} // namespace

QStringList tokenize(const QString& text)
{
    QStringList tokens;
    qsizetype wordStart = 0;
    qsizetype start = 0;
    for (qsizetype end : graphemeEnds(text)) {
        const QStringView cluster = QStringView(text).sliced(start, end - start);
        if (isSeparator(firstScalar(cluster))) {
            // Skips the empty word between two separators: "Hi, you" gives "Hi", ",", " " and
            // "you".
            if (start > wordStart)
                tokens.append(text.sliced(wordStart, start - wordStart));
            tokens.append(cluster.toString());
            wordStart = end;
        }
        start = end;
    }
    if (text.size() > wordStart)
        tokens.append(text.sliced(wordStart));
    return tokens;
}

QList<DiffSegment> compute(const QString& original, const QString& revised)
{
    const QStringList a = tokenize(original);
    const QStringList b = tokenize(revised);
    QHash<QString, int> numbers;
    const std::vector<int> aNumbers = keyNumbers(a, numbers);
    // The same table must serve both lists, or equal tokens would get unrelated numbers.
    const std::vector<int> bNumbers = keyNumbers(b, numbers);
    const std::vector<int> common = longestCommonSubsequence(aNumbers, bNumbers);

    QList<DiffSegment> segments;
    size_t i = 0;
    size_t j = 0;
    // Taking the first occurrence of each common token is enough: it lies at or before the one the
    // table matched, so the order still holds. "Hello world" against "hello there" has the numbers
    // 0 1 2 and 0 1 3, which gives unchanged "hello ", removed "world" and added "there".
    for (const int token : common) {
        QString removed;
        while (i < aNumbers.size() && aNumbers[i] != token)
            removed += a[qsizetype(i++)];
        appendRun(segments, DiffSegment::Kind::removed, removed);
        QString added;
        while (j < bNumbers.size() && bNumbers[j] != token)
            added += b[qsizetype(j++)];
        appendRun(segments, DiffSegment::Kind::added, added);
        if (i == aNumbers.size() || j == bNumbers.size())
            break;
        appendRun(segments, DiffSegment::Kind::unchanged, b[qsizetype(j)]);
        ++i;
        ++j;
    }
    // The rest after the last common token, including what lies beyond the cap: even identical
    // text from token 801 on comes out as removed and then added.
    QString removed;
    for (; i < aNumbers.size(); ++i)
        removed += a[qsizetype(i)];
    appendRun(segments, DiffSegment::Kind::removed, removed);
    QString added;
    for (; j < bNumbers.size(); ++j)
        added += b[qsizetype(j)];
    appendRun(segments, DiffSegment::Kind::added, added);
    return mergeAdjacent(segments);
}

QList<DiffSegment> mergeAdjacent(const QList<DiffSegment>& segments)
{
    QList<DiffSegment> merged;
    for (const DiffSegment& segment : segments) {
        // A segment without a neighbour of its kind keeps its id.
        if (!merged.isEmpty() && merged.last().kind == segment.kind)
            merged.last() = DiffSegment{QUuid::createUuid(), segment.kind, merged.last().text + segment.text};
        else
            merged.append(segment);
    }
    return merged;
}

} // namespace quorvane::InlineDiff
