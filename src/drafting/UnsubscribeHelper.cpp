#include "drafting/UnsubscribeHelper.h"

#include "platform/text/TextAnalysis.h"

namespace quorvane::UnsubscribeHelper {

QString pattern()
{
    return QStringLiteral(
        R"(https?://[^\s\"<>)\]]+(?:unsubscribe|optout|opt-out|email[-_]?preferences|email[-_]?settings)[^\s\"<>)\]]*)");
}

namespace {

const IcuRegex& regex()
{
    // Compiled once; IcuRegex searches are safe from any thread.
    static const IcuRegex compiled(pattern(), /*caseInsensitive=*/true);
    return compiled;
}

bool isTrimmed(QChar c)
{
    return QStringView(u".,;:!?").contains(c);
}

// Characters no link of the pattern contains, whatever else its class excludes.
bool endsEveryLink(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'"' || c == u'<' ||
           c == u'>' || c == u')' || c == u']';
}

// Where the search may start: every match carries a keyword, so none starts before the link
// that holds the body's first keyword (or the start of a word that only looks like one).
// Long newsletters mention it once, at their end; without one there is nothing to search.
std::optional<qsizetype> searchStart(QStringView body)
{
    qsizetype first = -1;
    for (QStringView token : {QStringView(u"unsubscribe"), QStringView(u"optout"), QStringView(u"opt-out"),
                              QStringView(u"email")}) {
        const qsizetype at = body.indexOf(token, 0, Qt::CaseInsensitive);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return std::nullopt;
    while (first > 0 && !endsEveryLink(body[first - 1]))
        --first;
    return first;
}

} // namespace

std::optional<UnsubscribeAction> detectFromBody(QStringView whole)
{
    const IcuRegex& re = regex();
    if (!re.isValid() || whole.isEmpty())
        return std::nullopt;
    const std::optional<qsizetype> start = searchStart(whole);
    if (!start)
        return std::nullopt;
    // The pattern has no anchors and looks nowhere behind, so the tail finds the same links.
    const QStringView body = whole.sliced(*start);
    const IcuRegex::Matches result = re.matches(body);
    // A hostile body that exhausts the search shows no link rather than a guess.
    if (result.timedOut || result.found.isEmpty())
        return std::nullopt;
    const IcuRegex::Match& first = result.found.first();
    if (first.start < 0 || first.end > body.size() || first.end <= first.start)
        return std::nullopt;
    QStringView link = body.sliced(first.start, first.end - first.start);
    while (!link.isEmpty() && isTrimmed(link.front()))
        link = link.sliced(1);
    while (!link.isEmpty() && isTrimmed(link.back()))
        link.chop(1);
    const QUrl url(link.toString(), QUrl::StrictMode);
    if (!isSafeToOpen(url))
        return std::nullopt;
    return UnsubscribeAction{UnsubscribeAction::Kind::http, url};
}

bool isSafeToOpen(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace quorvane::UnsubscribeHelper
