/*
 * Checks a typed server address step by step and gives up at the first test that fails. The two
 * endpoint classes differ only in the default address and path set they pass to the shared check.
 * What passes is stripped to scheme, host and port, ready for withPath().
 */
#include "providers/LoopbackEndpoint.h"

namespace quorvane {

const QSet<QString>& LoopbackEndpoint::loopbackHosts()
{
    // Both spellings of the IPv6 loopback, however a parser reports a literal host.
    static const QSet<QString> hosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                     QStringLiteral("[::1]")};
    return hosts;
}

std::optional<QUrl> LoopbackEndpoint::baseURL(const QString& text, const QString& defaultBaseURL,
                                              const QSet<QString>& allowedPaths)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        address = defaultBaseURL;

    // Strict parsing refuses malformed text instead of repairing it. "localhost:8000" parses with
    // "localhost" as its scheme and falls to the next test.
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // Present but empty counts as present: "http://@localhost", a bare "?" or "#".
    if (!url.userInfo().isNull() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // Whole paths are compared, so "/v1" in the set does not admit "/v1/models".
    if (!allowedPaths.contains(url.path(QUrl::FullyDecoded)))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty() || !loopbackHosts().contains(host.toLower()))
        return std::nullopt;

    url.setPath(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QUrl LoopbackEndpoint::withPath(QUrl base, const QString& path)
{
    base.setPath(path);
    return base;
}

std::optional<QUrl> OllamaEndpoint::baseURL(const QString& text)
{
    static const QSet<QString> paths{QString(), QStringLiteral("/")};
    return LoopbackEndpoint::baseURL(text, QStringLiteral("http://127.0.0.1:11434"), paths);
}

const QSet<QString>& LocalOpenAIEndpoint::allowedPaths()
{
    static const QSet<QString> paths{QString(), QStringLiteral("/"), QStringLiteral("/v1"), QStringLiteral("/v1/")};
    return paths;
}

std::optional<QUrl> LocalOpenAIEndpoint::baseURL(const QString& text)
{
    return LoopbackEndpoint::baseURL(text, QStringLiteral("http://127.0.0.1:8000"), allowedPaths());
}

} // namespace quorvane
