/*
 * Turns an answer's text into reviewable action items and tracks which of them have been exported.
 * Draft building parses the lines, drops repeats by a key folded in the user's locale, and gives
 * each draft a locale-independent fingerprint. The export state remembers those fingerprints per
 * answer, so drafts built again later, with new IDs, still match what was exported. An export runs
 * from beginExport() through markCommitted() for each stored item to finishExport(), and
 * pendingItems() gives what is left.
 */
#include "followups/ActionItems.h"

#include "drafting/ActionItemParser.h"
#include "platform/text/DatePhraseRecognizer.h"
#include "platform/text/TextAnalysis.h"

#include <QCryptographicHash>

namespace quorvane {

QString rawValue(ActionItemDestination destination)
{
    return destination == ActionItemDestination::calendar ? QStringLiteral("calendar") : QStringLiteral("reminders");
}

// Exact match with the names rawValue() writes; other text gives nothing, so the caller has to
// choose a fallback.
std::optional<ActionItemDestination> actionItemDestinationFromRawValue(const QString& text)
{
    if (text == u"reminders")
        return ActionItemDestination::reminders;
    if (text == u"calendar")
        return ActionItemDestination::calendar;
    return std::nullopt;
}

namespace {

// One scalar at `i` (a lone surrogate stands for itself).
char32_t scalarAt(QStringView text, qsizetype i, qsizetype* width)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *width = 1;
    return c.unicode();
}

// White space as regular expressions mean it: tab, the line ends and every space separator.
bool isRegexSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || QChar::isSpace(c);
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size()) {
        qsizetype width = 1;
        if (!isRegexSpace(scalarAt(text, i, &width)))
            break;
        i += width;
    }
    return i;
}

// Every white-space run made one space.
QString collapsedSpaces(QStringView folded)
{
    // The result is never longer than the input, so one buffer of the input's size is enough and
    // is cut at the end: "a", space, tab, space, "b" takes five units and leaves three.
    QString out(folded.size(), Qt::Uninitialized);
    QChar* write = out.data();
    bool inSpace = false;
    for (qsizetype i = 0; i < folded.size();) {
        qsizetype width = 1;
        const char32_t c = scalarAt(folded, i, &width);
        if (isRegexSpace(c)) {
            if (!inSpace)
                *write++ = u' ';
            inSpace = true;
        } else {
            // Copies both halves of a surrogate pair, which a single-unit copy would split.
            for (qsizetype k = 0; k < width; ++k)
                *write++ = folded.at(i + k);
            inSpace = false;
        }
        i += width;
    }
    out.truncate(write - out.constData());
    return out;
}

} // namespace

namespace ActionItemText {

QStringView withoutListMarker(QStringView line)
{
    if (line.isEmpty())
        return line;
    const QChar first = line.front();
    // One marker goes and no space is required after it: "- Call" gives "Call", "--x" gives "-x".
    if (first == u'-' || first == u'*' || first == u'\u2022')
        return line.sliced(skipSpaces(line, 1));
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype width = 1;
        if (!TextAnalysis::isDecimalDigit(scalarAt(line, i, &width)))
            break;
        i += width;
    }
    // For "12. Call" the digits end at index 2, where the stop stands, and "Call" remains; "12
    // calls" has no stop there and is kept whole. Requiring a digit first keeps a line that merely
    // begins with a stop.
    if (i > 0 && i < line.size() && line.at(i) == u'.')
        return line.sliced(skipSpaces(line, i + 1));
    return line;
}

std::optional<QString> renderedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    const auto spaceOrTab = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && spaceOrTab(line.at(start)))
        ++start;
    while (end > start && spaceOrTab(line.at(end - 1)))
        --end;
    // Tested before the marker is removed, so a blank line gives nothing, while a line holding
    // just "-" gives an empty string.
    if (start == end)
        return std::nullopt;
    return withoutListMarker(line.sliced(start, end - start)).toString();
}

QStringList renderedLines(QStringView text)
{
    QStringList rendered;
    qsizetype lineStart = 0;
    // Runs one step past the end so that a last line without a newline is closed too. In "a\n\nb"
    // the empty middle line gives nothing, and the result is "a", "b".
    for (qsizetype i = 0; i <= text.size();) {
        qsizetype width = 1;
        if (i == text.size() || TextAnalysis::isNewline(scalarAt(text, i, &width))) {
            if (std::optional<QString> line = renderedLine(text.sliced(lineStart, i - lineStart)))
                rendered.append(std::move(*line));
            lineStart = i + width;
        }
        i += width;
    }
    return rendered;
}

} // namespace ActionItemText

namespace ActionItemFingerprint {

// "  Send  the Report " and "send the report" share the key "send the report" and so one
// fingerprint. Changing any step of this normalisation would stop new fingerprints from matching
// ones already recorded as exported.
QString make(QStringView text)
{
    // Folding is the root locale's, so the same text fingerprints alike for every user.
    const QString key = collapsedSpaces(TextAnalysis::foldedInLocale(TextAnalysis::trimmed(text), {}));
    // Folded ASCII is lower case already.
    const bool ascii = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return QString::fromLatin1(
        QCryptographicHash::hash((ascii ? key : TextAnalysis::lowerCased(key)).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

} // namespace ActionItemFingerprint

namespace ActionItemReviewBuilder {

QList<ActionItemDraft> makeDrafts(QStringView answer, const QDateTime& reference)
{
    const QLocale locale;
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(locale);
    // The recogniser lives in this frame and is lent for the call; when none exists for the
    // locale, drafts come without dates.
    return makeDrafts(answer, reference, locale, recognizer ? &*recognizer : nullptr);
}

QList<ActionItemDraft> makeDrafts(QStringView answer, const QDateTime& reference, const QLocale& locale,
                                  const DatePhraseRecognizer* recognizer)
{
    QList<ActionItemDraft> drafts;
    QSet<QString> seen;
    const QString language = QLocale::languageToCode(locale.language());
    for (ActionItemParser::ParsedLine& line : ActionItemParser::parse(answer, reference, recognizer)) {
        const QString title = TextAnalysis::trimmed(line.text);
        if (title.isEmpty())
            continue;
        // The user's own folding decides what counts as the same item (a Turkish user's
        // "I" and "i" differ); the fingerprint stays locale-independent.
        QString key = collapsedSpaces(TextAnalysis::foldedInLocale(title, language));
        // The first of several equal lines stays, along with its date; a later line's date is
        // dropped with it.
        if (seen.contains(key))
            continue;
        seen.insert(std::move(key));
        ActionItemDraft draft;
        draft.id = QUuid::createUuid();
        // Taken from the extracted title, before the user can edit it, so renaming a draft in the
        // review does not make it look unexported.
        draft.sourceFingerprint = ActionItemFingerprint::make(title);
        draft.title = title;
        draft.dueDate = std::move(line.date);
        drafts.append(std::move(draft));
    }
    return drafts;
}

} // namespace ActionItemReviewBuilder

bool ActionItemExportState::beginExport(const QUuid& generation)
{
    // Refuses even the answer already being exported, so a repeated start cannot run the same
    // export twice.
    if (exportingGeneration)
        return false;
    exportingGeneration = generation;
    return true;
}

void ActionItemExportState::finishExport(const QUuid& generation)
{
    // A late finish from another answer, or one with no export running, changes nothing.
    if (exportingGeneration == generation)
        exportingGeneration.reset();
}

void ActionItemExportState::markCommitted(const ActionItemDraft& draft, const QUuid& generation)
{
    // Creates the answer's set on first use; committing the same fingerprint again leaves the set,
    // and thus the count, as it was.
    committedByGeneration[generation].insert(draft.sourceFingerprint);
}

QList<ActionItemDraft> ActionItemExportState::pendingItems(const QList<ActionItemDraft>& drafts,
                                                           const QUuid& generation) const
{
    // An answer with nothing recorded has no entry, and its drafts are returned whole.
    const auto committed = committedByGeneration.constFind(generation);
    if (committed == committedByGeneration.cend())
        return drafts;
    QList<ActionItemDraft> pending;
    for (const ActionItemDraft& draft : drafts)
        if (!committed->contains(draft.sourceFingerprint))
            pending.append(draft);
    return pending;
}

qsizetype ActionItemExportState::committedCount(const QUuid& generation) const
{
    // value() gives an empty set for an unknown answer, so the count is 0 and no entry is added.
    return committedByGeneration.value(generation).size();
}

} // namespace quorvane
