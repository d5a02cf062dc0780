#include "providers/HTTP.h"

#include "foundation/Cancellation.h"
#include "foundation/Clock.h"
#include "providers/AIError.h"
#include "providers/MailVersionSource.h"
#include "providers/NetworkMonitor.h"
#include "foundation/PoolTask.h"
#include "providers/ServerSentEvents.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <map>
#include <mutex>

namespace quorvane {

// ---------------------------------------------------------------------------------------
// Errors

TransportError::TransportError(Code code, const QString& detail)
    : std::runtime_error(detail.toStdString())
    , m_code(code)
{
}

bool TransportError::isTransient() const noexcept
{
    switch (m_code) {
    case Code::timedOut:
    case Code::networkConnectionLost:
    case Code::cannotConnectToHost:
    case Code::dnsLookupFailed:
    case Code::notConnectedToInternet:
        return true;
    case Code::cancelled:
    case Code::secureConnectionFailed:
    case Code::other:
        return false;
    }
    return false;
}

namespace {

TransportError::Code transportCodeFor(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    using C = TransportError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
        return C::cannotConnectToHost;
    case E::RemoteHostClosedError:
        return C::networkConnectionLost;
    case E::HostNotFoundError:
        return C::dnsLookupFailed;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return C::timedOut;
    case E::OperationCanceledError:
        return C::cancelled;
    case E::SslHandshakeFailedError:
        return C::secureConnectionFailed;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return C::notConnectedToInternet;
    default:
        return C::other;
    }
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The body of an unsuccessful answer as text; empty when it is not valid UTF-8.
QString errorBodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

// ---------------------------------------------------------------------------------------
// Settings of the process

std::mutex timeoutsLock;
HTTPTimeouts currentTimeouts;

} // namespace

HTTPTimeouts HTTP::timeouts()
{
    std::lock_guard lock(timeoutsLock);
    return currentTimeouts;
}

void HTTP::setTimeouts(HTTPTimeouts timeouts)
{
    std::lock_guard lock(timeoutsLock);
    currentTimeouts = timeouts;
}

QString HTTP::userAgent()
{
    QString agent = QStringLiteral("Quorvane/") + AppSettings::currentBuild();
    if (const std::optional<QString> mail = currentMailVersion())
        agent += QStringLiteral(" Mail/") + *mail;
    return agent;
}

bool HTTP::isRedirectAllowed(const QUrl& from, const QUrl& to)
{
    const auto https = QStringLiteral("https");
    return from.scheme() == https && to.scheme() == https && !to.host().isEmpty()
        && from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && from.port(443) == to.port(443);
}

const QSet<int>& HTTP::retryableStatusCodes()
{
    static const QSet<int> codes{429, 502, 503, 504};
    return codes;
}

// ---------------------------------------------------------------------------------------
// Sessions

struct HTTPSession::Clients {
    std::mutex lock;
    std::map<QThread*, QPointer<QNetworkAccessManager>> byThread;
};

HTTPSession::HTTPSession(HTTPSessionConfiguration configuration)
    : m_configuration(configuration)
    , m_clients(std::make_unique<Clients>())
{
}

HTTPSession::~HTTPSession() = default;

QNetworkAccessManager& HTTPSession::manager()
{
    QThread* thread = QThread::currentThread();
    std::lock_guard lock(m_clients->lock);
    QPointer<QNetworkAccessManager>& slot = m_clients->byThread[thread];
    if (slot)
        return *slot;

    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && app->thread() == thread;
    auto* manager = new QNetworkAccessManager(mainThread ? app : nullptr);
    if (!m_configuration.proxiesEnabled)
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    manager->setRedirectPolicy(m_configuration.followsRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                : QNetworkRequest::ManualRedirectPolicy);
    if (!mainThread) {
        // A worker thread's client goes with its thread.
        Clients* clients = m_clients.get();
        QObject::connect(thread, &QThread::finished, manager, [clients, thread, manager] {
            {
                std::lock_guard lock(clients->lock);
                clients->byThread.erase(thread);
            }
            manager->deleteLater();
        }, Qt::DirectConnection);
    }
    slot = manager;
    return *manager;
}

HTTPSessionConfiguration HTTP::loopbackSessionConfiguration(double requestTimeout, double resourceTimeout)
{
    HTTPSessionConfiguration configuration;
    configuration.requestTimeout = std::chrono::milliseconds(qRound64(requestTimeout * 1000));
    configuration.resourceTimeout = std::chrono::milliseconds(qRound64(resourceTimeout * 1000));
    configuration.proxiesEnabled = false;
    configuration.followsRedirects = false;
    return configuration;
}

HTTPSession& HTTP::session()
{
    static HTTPSession* session = new HTTPSession(HTTPSessionConfiguration{});
    return *session;
}

HTTPSession& HTTP::loopbackSession()
{
    static HTTPSession* session = new HTTPSession(loopbackSessionConfiguration(30, 120));
    return *session;
}

namespace {

// How much of a streamed body is parsed at a time, and how long the parsing may hold the
// thread before its event loop runs again.
constexpr qint64 sseReadBytes = 8 * 1024;
constexpr qint64 sseSliceMs = 4;

// ---------------------------------------------------------------------------------------
// One request and its reply

enum class Method { get, head, post };

enum class RedirectRule {
    // Every redirect refused: the 3xx answer is the response.
    refuse,
    // Followed only to the same origin over HTTPS; others end as an HTTP error.
    sameOriginHTTPS,
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        // Never deleted in place: the reply may be inside one of its own signals.
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

// Sends one request and tracks its reply: its own time limits, cancellation through the
// token (from any thread) and the redirect rule. Wakes an awaiting coroutine on this
// thread, always through the event loop, never from inside a signal of the reply.
class Exchange {
public:
    Exchange(HTTPSession& session, QNetworkRequest request, Method method, const QByteArray& body,
             RedirectRule redirects, const CancellationToken& token)
        : m_url(request.url())
        , m_context(std::make_unique<QObject>())
    {
        const HTTPTimeouts limits = HTTP::timeouts();
        // The transport keeps its own time limits (below), so the client's must not fire.
        request.setTransferTimeout(0);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             redirects == RedirectRule::refuse ? QNetworkRequest::ManualRedirectPolicy
                                                               : QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkAccessManager& manager = session.manager();
        switch (method) {
        case Method::get:
            m_reply.reset(manager.get(request));
            break;
        case Method::head:
            m_reply.reset(manager.head(request));
            break;
        case Method::post:
            m_reply.reset(manager.post(request, body));
            break;
        }
        QNetworkReply* reply = m_reply.get();
        QObject* context = m_context.get();

        m_inactivity.setSingleShot(true);
        m_inactivity.setInterval(limits.request);
        m_total.setSingleShot(true);
        m_total.setInterval(limits.resource);
        const auto timeOut = [this] {
            m_timedOut = true;
            m_reply->abort();
        };
        QObject::connect(&m_inactivity, &QTimer::timeout, context, timeOut);
        QObject::connect(&m_total, &QTimer::timeout, context, timeOut);

        QObject::connect(reply, &QNetworkReply::readyRead, context, [this] {
            m_inactivity.start();
            wake();
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, context, [this] { m_inactivity.start(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, context, [this] { m_inactivity.start(); });
        QObject::connect(reply, &QNetworkReply::finished, context, [this] {
            m_inactivity.stop();
            m_total.stop();
            wake();
        });
        QObject::connect(reply, &QNetworkReply::redirected, context, [this](const QUrl& target) {
            if (HTTP::isRedirectAllowed(m_url, target)) {
                Q_EMIT m_reply->redirectAllowed();
                return;
            }
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_refusedRedirectStatus = status.isValid() ? status.toInt() : 300;
            m_reply->abort();
        });

        if (!reply->isFinished()) {
            m_inactivity.start();
            m_total.start();
        }
        m_cancellation = token.onCancel([this, context] {
            m_cancelled = true;
            QMetaObject::invokeMethod(context, [this] { m_reply->abort(); }, Qt::QueuedConnection);
        });
    }

    ~Exchange()
    {
        // First make sure no cancellation callback is running or can start, then drop the
        // connections (with their context) before the reply goes.
        m_cancellation.reset();
        m_context.reset();
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    QNetworkReply& reply() { return *m_reply; }
    bool isFinished() const { return m_reply->isFinished(); }

    // The HTTP status of the response, when there is an HTTP response.
    std::optional<int> status() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return std::nullopt;
        return status.toInt();
    }

    // Once finished: why the exchange failed as a connection (not as an HTTP answer), or
    // nothing. A cancellation shows as the network layer's cancelled error.
    std::exception_ptr failure() const
    {
        if (m_cancelled)
            return std::make_exception_ptr(TransportError(TransportError::Code::cancelled, QStringLiteral("cancelled")));
        if (m_refusedRedirectStatus)
            return std::make_exception_ptr(AIError::http(*m_refusedRedirectStatus, QString()));
        if (m_timedOut)
            return std::make_exception_ptr(TransportError(TransportError::Code::timedOut, QStringLiteral("timed out")));
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::NoError)
            return nullptr;
        // An unsuccessful status is an answer, not a failure of the connection; errors of
        // the connection while its body was read still count as failures.
        const std::optional<int> code = status();
        if (code && !isSuccess(*code) && error >= QNetworkReply::ContentAccessDenied)
            return nullptr;
        return std::make_exception_ptr(TransportError(transportCodeFor(error), m_reply->errorString()));
    }

    // Whether a body of `received` bytes falls short of the length the response declared.
    // Qt can report a body cut short by a closed connection as complete when the close
    // arrives with the head; the shortfall shows it was not.
    bool isTruncated(qint64 received) const
    {
        const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (!declared.isValid())
            return false;
        // A compressed body is counted after Qt has inflated it: no comparison possible.
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity")
            return false;
        return received < declared.toLongLong();
    }

    // Awaitable: until the reply has unread bytes (when `bytes` is true) or has finished.
    struct Wait {
        Exchange* exchange;
        bool bytes;
        bool await_ready() const { return exchange->ready(bytes); }
        void await_suspend(std::coroutine_handle<> awaiting) { exchange->m_waiter = awaiting; }
        void await_resume() const {}
    };

    Wait bytesOrEnd() { return Wait{this, true}; }
    Wait end() { return Wait{this, false}; }

    bool ready(bool bytes) const { return m_reply->isFinished() || (bytes && m_reply->bytesAvailable() > 0); }

private:
    void wake()
    {
        if (!m_waiter)
            return;
        const std::coroutine_handle<> awaiting = std::exchange(m_waiter, nullptr);
        QMetaObject::invokeMethod(m_context.get(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    }

    QUrl m_url;
    std::unique_ptr<QNetworkReply, ReplyDeleter> m_reply;
    QTimer m_inactivity;
    QTimer m_total;
    std::coroutine_handle<> m_waiter;
    std::atomic<bool> m_cancelled{false};
    bool m_timedOut = false;
    std::optional<int> m_refusedRedirectStatus;
    // Declared after everything the connections and the callback use, so destroyed first.
    std::unique_ptr<QObject> m_context;
    CancellationRegistration m_cancellation;
};

QNetworkRequest buildRequest(const QUrl& url, const HTTPHeaders& headers,
                             std::initializer_list<std::pair<QByteArray, QByteArray>> fixed)
{
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toUtf8();
        // Added: a header given twice (in any case) keeps both values.
        request.setRawHeader(name, request.hasRawHeader(name) ? request.rawHeader(name) + ", " + value : value);
    }
    // Set: these replace whatever a caller gave.
    for (const auto& [name, value] : fixed)
        request.setRawHeader(name, value);
    return request;
}

void checkOnline(bool loopbackOnly)
{
    if (!loopbackOnly && NetworkMonitor::shared().currentStatus() == NetworkPathStatus::unsatisfied)
        throw AIError::offline();
}

QByteArray encodeBody(const nlohmann::json& body)
{
    // Throws the JSON library's error (for example on text that is not UTF-8).
    return QByteArray::fromStdString(body.dump());
}

// A cancellation reported by the network layer is the caller's cancellation.
[[noreturn]] void rethrowAsCancellation(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        if (error.code() == TransportError::Code::cancelled)
            throw CancelledError();
        throw;
    }
}

TransportError connectionLost()
{
    return TransportError(TransportError::Code::networkConnectionLost,
                          QStringLiteral("the connection closed before the whole answer arrived"));
}

bool isTransient(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        return error.isTransient();
    } catch (...) {
        return false;
    }
}

constexpr int lastAttempt = 2;

// Waits 1 s after the first attempt and 2 s after the second. The wait is the process's
// sleeper (tests replace it), run on a pool thread so this thread's event loop goes on.
QCoro::Task<> waitBeforeRetry(int attempt, CancellationToken token)
{
    const std::chrono::milliseconds delay(1000LL << attempt);
    Sleeper* sleeper = &defaultSleeper();
    // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
    QCoro::Task<> waiting = runInPool([sleeper, delay, token] { sleeper->sleep(delay, token); });
    co_await std::move(waiting);
    token.throwIfCancelled();
}

RedirectRule redirectRule(bool followsRedirects, bool loopbackOnly)
{
    return followsRedirects && !loopbackOnly ? RedirectRule::sameOriginHTTPS : RedirectRule::refuse;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Operations

QCoro::Task<QByteArray> HTTP::postJSON(QUrl url, HTTPHeaders headers, nlohmann::json body, bool followsRedirects,
                                       bool loopbackOnly, CancellationToken token)
{
    checkOnline(loopbackOnly);
    const QByteArray payload = encodeBody(body);
    const QNetworkRequest request = buildRequest(url, headers,
                                                 {{"Content-Type", "application/json"},
                                                  {"User-Agent", userAgent().toUtf8()}});
    HTTPSession& chosen = loopbackOnly ? loopbackSession() : session();
    for (int attempt = 0;; ++attempt) {
        token.throwIfCancelled();
        Exchange exchange(chosen, request, Method::post, payload, redirectRule(followsRedirects, loopbackOnly), token);
        co_await exchange.end();
        if (const std::exception_ptr failure = exchange.failure()) {
            if (attempt < lastAttempt && isTransient(failure)) {
                co_await waitBeforeRetry(attempt, token);
                continue;
            }
            rethrowAsCancellation(failure);
        }
        const QByteArray answer = exchange.reply().readAll();
        const std::optional<int> status = exchange.status();
        if ((!status || isSuccess(*status)) && exchange.isTruncated(answer.size())) {
            if (attempt < lastAttempt) {
                co_await waitBeforeRetry(attempt, token);
                continue;
            }
            throw connectionLost();
        }
        if (status && !isSuccess(*status)) {
            if (attempt < lastAttempt && retryableStatusCodes().contains(*status)) {
                co_await waitBeforeRetry(attempt, token);
                continue;
            }
            throw AIError::http(*status, errorBodyText(answer));
        }
        co_return answer;
    }
}

QCoro::Task<QByteArray> HTTP::getJSON(QUrl url, HTTPHeaders headers, bool loopbackOnly, CancellationToken token)
{
    QNetworkRequest request = buildRequest(url, headers,
                                           {{"Accept", "application/json"}, {"User-Agent", userAgent().toUtf8()}});
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    Exchange exchange(loopbackOnly ? loopbackSession() : session(), request, Method::get, {},
                      redirectRule(true, loopbackOnly), token);
    co_await exchange.end();
    if (const std::exception_ptr failure = exchange.failure())
        rethrowAsCancellation(failure);
    const QByteArray answer = exchange.reply().readAll();
    const std::optional<int> status = exchange.status();
    if (status && !isSuccess(*status))
        throw AIError::http(*status, errorBodyText(answer));
    if (exchange.isTruncated(answer.size()))
        throw connectionLost();
    co_return answer;
}

QCoro::Task<> HTTP::postSSE(QUrl url, HTTPHeaders headers, nlohmann::json body, bool loopbackOnly, OnEvent onEvent,
                            CancellationToken token)
{
    checkOnline(loopbackOnly);
    const QByteArray payload = encodeBody(body);
    const QNetworkRequest request = buildRequest(url, headers,
                                                 {{"Content-Type", "application/json"},
                                                  {"Accept", "text/event-stream"},
                                                  {"User-Agent", userAgent().toUtf8()}});
    HTTPSession& chosen = loopbackOnly ? loopbackSession() : session();
    for (int attempt = 0;; ++attempt) {
        token.throwIfCancelled();
        Exchange exchange(chosen, request, Method::post, payload, redirectRule(true, loopbackOnly), token);
        co_await exchange.bytesOrEnd();

        const std::optional<int> status = exchange.status();
        if (!status || !isSuccess(*status)) {
            if (status) {
                // An unsuccessful answer: its whole body is the error text.
                co_await exchange.end();
            }
            if (const std::exception_ptr failure = exchange.failure()) {
                if (attempt < lastAttempt && isTransient(failure)) {
                    co_await waitBeforeRetry(attempt, token);
                    continue;
                }
                rethrowAsCancellation(failure);
            }
            if (status) {
                const QString text = errorBodyText(exchange.reply().readAll());
                if (attempt < lastAttempt && retryableStatusCodes().contains(*status)) {
                    co_await waitBeforeRetry(attempt, token);
                    continue;
                }
                throw AIError::http(*status, text);
            }
            // Not an HTTP response: its body is read as the stream.
        }

        // The stream itself: nothing is retried from here on.
        SSEEventReader reader(onEvent, token);
        qint64 received = 0;
        QElapsedTimer slice;
        slice.start();
        for (;;) {
            // An aborted reply is closed and has nothing more to read. A fast server's
            // burst can hold thousands of events: it is read a piece at a time, and the
            // thread's event loop (input, painting) runs between slices of it.
            const QByteArray bytes =
                exchange.reply().isOpen() ? exchange.reply().read(sseReadBytes) : QByteArray();
            received += bytes.size();
            if (!bytes.isEmpty() && !reader.read(bytes))
                co_return;
            if (exchange.reply().isOpen() && exchange.reply().bytesAvailable() > 0) {
                if (slice.elapsed() >= sseSliceMs) {
                    QCoro::Task<> yielding = sleepFor(std::chrono::milliseconds(0), token);
                    co_await std::move(yielding);
                    slice.restart();
                }
                continue;
            }
            if (exchange.isFinished()) {
                if (const std::exception_ptr failure = exchange.failure())
                    rethrowAsCancellation(failure);
                token.throwIfCancelled();
                if (exchange.isTruncated(received))
                    throw connectionLost();
                reader.finish();
                co_return;
            }
            co_await exchange.bytesOrEnd();
            slice.restart();
        }
    }
}

void HTTP::preconnect(const QString& host)
{
    const QUrl url(QStringLiteral("https://") + host + QStringLiteral("/"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    request.setTransferTimeout(static_cast<int>(timeouts().request.count()));
    QNetworkReply* reply = session().manager().head(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace quorvane
