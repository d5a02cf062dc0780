#include "drafting/ActionItemParser.h"

#include "platform/text/DatePhraseRecognizer.h"
#include "platform/text/TextAnalysis.h"

namespace quorvane::ActionItemParser {

namespace {

// Space separators and the tab; line ends never remain inside a line.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(line.at(end - 1)))
        --end;
    return line.sliced(start, end - start);
}

// One bullet ("-", "•", "·", "*") or a number with "." or ")", followed by white space or
// the end of the line. Anchored and without multi-line mode: at most one prefix goes.
const IcuRegex& listPrefix()
{
    static const IcuRegex pattern(QStringLiteral("^(?:[-\u2022\u00b7*](?:\\s+|$)|\\d+[.)](?:\\s+|$))"));
    return pattern;
}

// Whether `line` starts with a character the prefix pattern can begin with (the search is
// skipped for the others: most lines of prose).
bool mayHavePrefix(QStringView line)
{
    if (line.isEmpty())
        return false;
    const QChar c = line.front();
    if (c == u'-' || c == u'*' || c == u'\u2022' || c == u'\u00b7')
        return true;
    if (c.isHighSurrogate() && line.size() > 1)
        return TextAnalysis::isDecimalDigit(QChar::surrogateToUcs4(c, line.at(1)));
    return TextAnalysis::isDecimalDigit(c.unicode());
}

QStringView withoutListPrefix(QStringView line)
{
    if (!mayHavePrefix(line))
        return line;
    const IcuRegex::Matches found = listPrefix().matches(line);
    // A search that ran out of time removes nothing: the line is kept whole.
    if (found.timedOut || found.found.isEmpty() || found.found.first().start != 0)
        return line;
    return line.sliced(found.found.first().end);
}

} // namespace

QList<ParsedLine> parse(QStringView text, const QDateTime& reference)
{
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create();
    return parse(text, reference, recognizer ? &*recognizer : nullptr);
}

QList<ParsedLine> parse(QStringView text, const QDateTime& reference, const DatePhraseRecognizer* recognizer)
{
    QList<ParsedLine> parsed;
    if (text.isEmpty())
        return parsed;
    // A line too short for its own language to be told still shares the answer's.
    QStringList languages;
    if (recognizer)
        if (std::optional<QString> language = LanguageRecognizer::dominant(text))
            languages.append(std::move(*language));
    for (const QString& raw : TextAnalysis::lines(text)) {
        const QStringView line = trimmedHorizontally(withoutListPrefix(trimmedHorizontally(raw)));
        if (line.isEmpty())
            continue;
        ParsedLine item{line.toString(), std::nullopt};
        if (recognizer) {
            const QList<DatePhraseRecognizer::Match> dates = recognizer->matches(line, reference, languages);
            if (!dates.isEmpty())
                item.date = dates.last().instant;
        }
        parsed.append(std::move(item));
    }
    return parsed;
}

} // namespace quorvane::ActionItemParser
