#include "drafting/MessageBodyParser.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"

#include <QStringList>

namespace quorvane::MessageBodyParser {

namespace {

bool isUnderscoreRule(const QString& line)
{
    if (line.isEmpty())
        return false;
    for (QChar c : line)
        if (c != u'_')
            return false;
    return graphemeCount(line) >= 20;
}

// `line` is already trimmed of spaces and tabs. The first rule that holds answers; a rule
// whose prefix holds but whose further test fails falls through to the next.
bool isQuoteAnchor(const QString& line)
{
    const QString lowered = TextAnalysis::lowerCased(line);
    if (lowered.startsWith(u"on ") && lowered.contains(u"wrote:"))
        return true;
    if (lowered.startsWith(u"begin forwarded message"))
        return true;
    if (lowered.startsWith(u"---") && lowered.contains(u"original message"))
        return true;
    // "@" on the line as written: lower-casing may change what the line holds.
    if (lowered.startsWith(u"from: ") && line.contains(u'@'))
        return true;
    if (lowered.startsWith(u"sent: "))
        return true;
    return isUnderscoreRule(line);
}

} // namespace

QString mostRecent(const QString& body)
{
    // Only "\n" separates lines; a "\r" stays part of its line.
    const QStringList lines = body.split(u'\n');
    qsizetype cut = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = TextAnalysis::trimmedSpacesAndTabs(lines[i]);
        if (trimmed.startsWith(u'>') || isQuoteAnchor(trimmed)) {
            cut = i;
            break;
        }
    }
    if (cut < 0)
        return TextAnalysis::trimmed(body);

    qsizetype last = -1;
    for (qsizetype i = cut - 1; i >= 0; --i) {
        if (!TextAnalysis::trimmedSpacesAndTabs(lines[i]).isEmpty()) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return {};
    return TextAnalysis::trimmed(lines.mid(0, last + 1).join(u'\n'));
}

qsizetype quotedHistoryStart(const QString& body)
{
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf(u'\n', start);
        if (end < 0)
            end = body.size();
        const QString trimmed = TextAnalysis::trimmedSpacesAndTabs(QStringView(body).mid(start, end - start));
        if (trimmed.startsWith(u'>') || isQuoteAnchor(trimmed))
            return start;
        start = end + 1;
    }
    return -1;
}

} // namespace quorvane::MessageBodyParser
