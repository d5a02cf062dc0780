#pragma once

// The transport of every request to a model server: JSON posts with retries of transient
// failures, JSON gets, posts whose answer is a server-sent-event stream read as it
// arrives, and preconnection. Two shared client sessions carry the requests: one for the
// internet and a stricter one for servers on the loopback interface (no proxy, no
// redirects, nothing kept beyond the process).
//
// Every operation may be called from any thread that runs a Qt event loop; each thread
// gets its own client of each session. Failures travel as exceptions: AIError (offline,
// an unsuccessful HTTP status), TransportError, CancelledError, or the JSON library's
// error when a body cannot be encoded. Nothing here logs: requests carry API keys in
// their headers.

#include "foundation/Cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;

namespace quorvane {

// Header name to value.
using HTTPHeaders = QMap<QString, QString>;

// A failure of the connection itself, as opposed to an HTTP answer.
class TransportError : public std::runtime_error {
public:
    enum class Code {
        cancelled,
        timedOut,
        networkConnectionLost,
        cannotConnectToHost,
        dnsLookupFailed,
        notConnectedToInternet,
        secureConnectionFailed,
        other,
    };

    // `detail` is the network layer's own text (never headers or bodies).
    TransportError(Code code, const QString& detail);

    Code code() const noexcept { return m_code; }
    // Time-outs, lost connections, refused connections, failed name lookups and a missing
    // network: worth another attempt.
    bool isTransient() const noexcept;

private:
    Code m_code;
};

struct HTTPSessionConfiguration {
    // How long a request may go without receiving data.
    std::chrono::milliseconds requestTimeout{30'000};
    // How long a whole exchange may take.
    std::chrono::milliseconds resourceTimeout{120'000};
    // False: every proxy off, connections go direct.
    bool proxiesEnabled = true;
    // False: no redirect is ever followed; the 3xx answer is the response.
    bool followsRedirects = true;
};

// A client session: one Qt network client per thread on one configuration (proxies and
// redirects). Whoever sends on it applies the time-outs; the transport's own requests
// keep the limits of HTTP::timeouts().
class HTTPSession {
public:
    explicit HTTPSession(HTTPSessionConfiguration configuration);
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    const HTTPSessionConfiguration& configuration() const { return m_configuration; }
    // The calling thread's client, created on first use; it lives as long as the thread
    // (the main thread's as long as the application object).
    QNetworkAccessManager& manager();

private:
    struct Clients;
    HTTPSessionConfiguration m_configuration;
    std::unique_ptr<Clients> m_clients;
};

// The time limits of the transport's own requests. Tests shorten them.
struct HTTPTimeouts {
    // Each request: how long it may go without receiving data.
    std::chrono::milliseconds request{60'000};
    // The sessions: how long a whole exchange may take.
    std::chrono::milliseconds resource{120'000};
};

class HTTP {
public:
    HTTP() = delete;

    // One event's payload bytes, valid only during the call.
    using OnEvent = std::function<void(QByteArrayView payload)>;

    // POSTs `body` as compact JSON and returns the whole body of a 2xx answer. Up to
    // three requests: transient transport failures and the statuses 429, 502, 503 and
    // 504 are retried after 1 s and then 2 s. Any other status outside 2xx throws
    // AIError::http with the status and the body text (empty when not UTF-8).
    // With `loopbackOnly` the loopback session is used and the offline check skipped;
    // otherwise an unsatisfied network path throws AIError::offline before anything is
    // sent. `followsRedirects` false refuses redirects: the 3xx becomes an AIError::http.
    // On the internet session a redirect is followed only to the same origin over HTTPS;
    // any other is refused as an AIError::http with its 3xx status.
    static QCoro::Task<QByteArray> postJSON(QUrl url, HTTPHeaders headers, nlohmann::json body,
                                            bool followsRedirects, bool loopbackOnly,
                                            CancellationToken token = {});

    // One GET, no offline check, no retry. A status outside 2xx throws AIError::http;
    // transport failures pass through as TransportError, and a cancelled token ends the
    // call with CancelledError.
    static QCoro::Task<QByteArray> getJSON(QUrl url, HTTPHeaders headers, bool loopbackOnly,
                                           CancellationToken token = {});

    // POSTs `body` and reads the answer as a server-sent-event stream, calling `onEvent`
    // with each payload, synchronously and in order, until "[DONE]" or the end of the
    // stream. Retries like postJSON until the answer's body is being read; after that a
    // failure ends the call. A cancelled token ends it with CancelledError.
    static QCoro::Task<> postSSE(QUrl url, HTTPHeaders headers, nlohmann::json body,
                                 bool loopbackOnly, OnEvent onEvent, CancellationToken token = {});

    // Opens a connection to https://host/ ahead of the first request (a HEAD request
    // whose outcome is ignored); does nothing when that is not a valid URL. Returns at
    // once. No offline check.
    static void preconnect(const QString& host);

    // A session without proxies that refuses every redirect, with the given time-outs in
    // seconds. (Qt's clients keep cookies and credentials in memory only, so nothing
    // outlasts the process.)
    static HTTPSessionConfiguration loopbackSessionConfiguration(double requestTimeout,
                                                                 double resourceTimeout);

    static HTTPSession& session();
    static HTTPSession& loopbackSession();

    static const QSet<int>& retryableStatusCodes();

    // "Quorvane/<build>", plus " Mail/<version>" when the mail program's version is known.
    static QString userAgent();

    // Whether the internet session follows a redirect from `from` to `to`: only to the
    // same origin, over HTTPS.
    static bool isRedirectAllowed(const QUrl& from, const QUrl& to);

    static HTTPTimeouts timeouts();
    static void setTimeouts(HTTPTimeouts timeouts);
};

} // namespace quorvane
