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

} // namespace

std::optional<UnsubscribeAction> detectFromBody(QStringView body)
{
    const IcuRegex& re = regex();
    if (!re.isValid() || body.isEmpty())
        return std::nullopt;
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
