#pragma once

// The one rule that turns the address a user typed for a model server on this machine into
// a usable base URL: http or https, a loopback host, no user, password, query or fragment,
// and only the paths the caller allows. Anything else is refused, so a local provider can
// never be pointed at another machine. Pure; any thread.

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvane {

class LoopbackEndpoint {
public:
    LoopbackEndpoint() = delete;

    // "localhost", "127.0.0.1", "::1" and "[::1]".
    static const QSet<QString>& loopbackHosts();

    // The server's base URL with an empty path, or nothing when `text` is not an
    // acceptable loopback address. Blank text means `defaultBaseURL`.
    static std::optional<QUrl> baseURL(const QString& text, const QString& defaultBaseURL,
                                       const QSet<QString>& allowedPaths);

    // `base` with `path` (beginning with "/") as its path.
    static QUrl withPath(QUrl base, const QString& path);
};

class OllamaEndpoint {
public:
    OllamaEndpoint() = delete;

    // The rule with the default "http://127.0.0.1:11434" and the paths "" and "/".
    static std::optional<QUrl> baseURL(const QString& text);
};

class LocalOpenAIEndpoint {
public:
    LocalOpenAIEndpoint() = delete;

    // "", "/", "/v1" and "/v1/": the address may be typed with or without "/v1".
    static const QSet<QString>& allowedPaths();

    // The rule with the default "http://127.0.0.1:8000" and allowedPaths().
    static std::optional<QUrl> baseURL(const QString& text);
};

} // namespace quorvane
