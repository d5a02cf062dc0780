/*
 * Decides, from plain facts and strings, which compose window and editor element to use, whether a
 * selection covers the wanted text and whether a write arrived. The resolvers filter candidates
 * and answer only when a single one is left, so ambiguity gives no result instead of a guess. Text
 * checks first bring both sides to a common form for line breaks, spaces or letter case and then
 * compare. The functions keep no state between calls apart from constant lookup values.
 */
#include "mail/ComposeRules.h"

#include <QRegularExpression>

namespace quorvane {

namespace {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isVerificationSpace(char32_t c)
{
    return QChar::isSpace(c) || c == 0x00A0 || c == 0x2007 || c == 0x2028 || c == 0x2029 || c == 0x202F;
}

bool isAddressTrim(QChar c)
{
    // "@" and "." must stay out of this set, or trimming could eat into an address.
    static const QString set = QStringLiteral("<>[](){}\",;\u2013\u2014 ");
    return set.contains(c);
}

QString trimAddress(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isAddressTrim(text[start]))
        ++start;
    while (end > start && isAddressTrim(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QStringList pieces(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.split(spaces, Qt::SkipEmptyParts);
}

QString nfcTrimmed(const QString& text) { return text.normalized(QString::NormalizationForm_C).trimmed(); }

} // namespace

QString trimmedLineBreaks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isLineBreak(text[start].unicode()))
        ++start;
    while (end > start && isLineBreak(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

namespace ComposeWindowResolver {

std::optional<QString> normalizedAddress(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString picked = *text;
    for (const QString& piece : pieces(*text))
        if (piece.contains(u'@')) {
            picked = piece;
            break;
        }
    const QString trimmed = trimAddress(picked);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toLower();
}

std::optional<int> select(const QList<ComposeWindowCandidate>& candidates, const ComposeSessionMetadata& metadata)
{
    const QString expectedSubject = nfcTrimmed(metadata.subject);
    const auto expectedSender = normalizedAddress(metadata.fromAddress);
    const qsizetype expectedTotal =
        metadata.toAddresses.size() + metadata.ccAddresses.size() + metadata.bccAddresses.size();
    QList<ComposeWindowCandidate> matches;
    for (const ComposeWindowCandidate& c : candidates) {
        if (c.isMinimized)
            continue;
        const auto sender = normalizedAddress(c.fromAddress);
        // A sender unknown on either side does not rule the window out; only two known, different
        // addresses do.
        const bool senderOk = !sender || !expectedSender || *sender == *expectedSender;
        const bool subjectOk = expectedSubject.isEmpty() || nfcTrimmed(c.subject) == expectedSubject;
        // Only the numbers of recipients are compared, field by field, as a candidate carries no
        // addresses. Metadata without recipients accepts any counts.
        const bool recipientsOk = expectedTotal == 0
                                  || (c.toCount == metadata.toAddresses.size() && c.ccCount == metadata.ccAddresses.size()
                                      && c.bccCount == metadata.bccAddresses.size());
        if (senderOk && subjectOk && recipientsOk)
            matches << c;
    }
    // With neither a subject nor recipients to compare, nearly any window passes the loop.
    // Background windows are dropped before the count, so that they don't make the one in front
    // ambiguous.
    if (expectedSubject.isEmpty() && expectedTotal == 0)
        matches.removeIf([](const ComposeWindowCandidate& c) { return !c.isFocused && !c.isMain; });
    // Uniqueness comes first: two matches give none even when just one of them is focused.
    if (matches.size() != 1 || (!matches.first().isFocused && !matches.first().isMain))
        return std::nullopt;
    return matches.first().id;
}

} // namespace ComposeWindowResolver

namespace FrontmostComposeWindowResolver {

std::optional<int> select(const QList<ComposeWindowCandidate>& candidates)
{
    std::optional<int> found;
    int count = 0;
    for (const ComposeWindowCandidate& c : candidates)
        if (c.isFocused && c.isMain && !c.isMinimized) {
            found = c.id;
            ++count;
        }
    // The loop overwrites the id at each hit, so it means something only when the count is exactly
    // one.
    return count == 1 ? found : std::nullopt;
}

} // namespace FrontmostComposeWindowResolver

namespace ComposeEditorElementResolver {

std::optional<qsizetype> select(const QList<ComposeEditorElementFacts>& facts)
{
    // Counts the accepted elements and remembers the last index, which callers may use only when
    // the count is 1; with no hit it is -1.
    auto one = [&](auto accept) -> std::pair<int, qsizetype> {
        int count = 0;
        qsizetype index = -1;
        for (qsizetype i = 0; i < facts.size(); ++i)
            if (accept(facts[i])) {
                ++count;
                index = i;
            }
        return {count, index};
    };
    const auto [webAreas, webIndex] =
        one([](const ComposeEditorElementFacts& f) { return f.role == QLatin1String("AXWebArea") && f.valueIsSettable; });
    if (webAreas == 1)
        return webIndex;
    // Several settable web areas end the search here; falling through could let the looser test
    // below pick among them.
    if (webAreas > 1)
        return std::nullopt;
    // Reached only when no web area has a settable value, so a web area accepted here qualifies
    // through focus and range replacement alone.
    const auto [editors, editorIndex] = one([](const ComposeEditorElementFacts& f) {
        return (f.role == QLatin1String("AXGroup") || f.role == QLatin1String("AXTextArea")
                || f.role == QLatin1String("AXWebArea"))
               && f.focusIsSettable && f.parameterizedAttributes.contains(QStringLiteral("AXReplaceRangeWithText"));
    });
    if (editors == 1)
        return editorIndex;
    return std::nullopt;
}

} // namespace ComposeEditorElementResolver

namespace ComposeEditorBridge {

// Unlike normalizedAddress there is no fallback to the whole text, so a bare display name gives
// none.
std::optional<QString> emailAddress(const QString& text)
{
    for (const QString& piece : pieces(text))
        if (piece.contains(u'@')) {
            const QString trimmed = trimAddress(piece);
            if (trimmed.isEmpty())
                return std::nullopt;
            return trimmed.toLower();
        }
    return std::nullopt;
}

bool replySubjectMatches(const QString& expected, const std::optional<QString>& actual)
{
    if (!actual)
        return false;
    const QString e = expected.trimmed(), a = actual->trimmed();
    // Two blank subjects would compare equal but identify nothing, so they count as no match.
    if (e.isEmpty() || a.isEmpty())
        return false;
    return e.compare(a, Qt::CaseInsensitive) == 0;
}

} // namespace ComposeEditorBridge

namespace ComposeRangedWrite {

QString verificationForm(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    // Walking code points keeps a surrogate pair together when it is copied to the output.
    for (char32_t c : text.toUcs4()) {
        if (isVerificationSpace(c)) {
            // A space is only noted here and written before the next visible character. Leading
            // spaces find the output empty and trailing ones are never written, so "  a \n b "
            // becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool isVerified(const QString& written, const QString& expansion, const QString& preservedTail)
{
    const QString expected = verificationForm(expansion);
    // An expansion of nothing but spaces would match an empty readback, so it can't count as
    // verified.
    if (expected.isEmpty())
        return false;
    const QString tail = trimmedLineBreaks(preservedTail);
    if (tail.isEmpty())
        return verificationForm(written) == expected;
    // The tail must match character for character, while the part before it is compared with
    // spaces folded. For "Hi\n\nAnn" and the tail "\n\nAnn", the trimmed tail "Ann" is cut off and
    // "Hi\n\n" is compared as "Hi".
    if (!written.endsWith(tail))
        return false;
    return verificationForm(written.chopped(tail.size())) == expected;
}

} // namespace ComposeRangedWrite

namespace VeskCompose {

QString normalizedLineBreaks(const QString& text)
{
    QString out = text;
    // Pairs go first; replacing lone CRs before them would turn one CR LF into two line feeds.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

bool selectionIsProven(const std::optional<QString>& selected, const QString& target)
{
    const QString wanted = trimmedLineBreaks(normalizedLineBreaks(target));
    // An empty target would be matched by an empty selection, which proves nothing.
    if (wanted.isEmpty() || !selected)
        return false;
    return trimmedLineBreaks(normalizedLineBreaks(*selected)) == wanted;
}

LineSelectionPlan lineSelectionPlan(const QString& span)
{
    const QString s = normalizedLineBreaks(span);
    if (s.isEmpty())
        return {};
    const int breaks = int(s.count(u'\n'));
    // "a\nbc" gives one break with trailing text, "a\n" one break without.
    return {breaks, !s.mid(s.lastIndexOf(u'\n') + 1).isEmpty()};
}

// Gives the next key step while the selection is a proper prefix of the target. None means either
// that the selection is already proven or that extending can't help, so a caller must ask
// selectionIsProven to tell these apart.
std::optional<SelectionStep> selectionCorrection(const QString& selected, const QString& target)
{
    if (selectionIsProven(selected, target))
        return std::nullopt;
    const QString s = normalizedLineBreaks(selected), t = normalizedLineBreaks(target);
    // The strict size test keeps the index valid. For the target "ab\ncd", a selection of "ab"
    // meets the line feed and grows by one character; "ab\n" meets "c" and grows to the line end.
    if (s.size() < t.size() && t.startsWith(s))
        return t.at(s.size()) == u'\n' ? SelectionStep::extendByCharacter : SelectionStep::extendToLineEnd;
    return std::nullopt;
}

} // namespace VeskCompose

} // namespace quorvane
