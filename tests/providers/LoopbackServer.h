#pragma once

// A fake model server on 127.0.0.1 (an ephemeral port), served from its own thread by
// cpp-httplib. Routes are added before start(); every request that reaches a route is
// recorded with its headers and body.

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const
    {
        // httplib compares header names without regard to case.
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, int callIndex)>;

    struct TLS {
        std::string certificatePath;
        std::string keyPath;
    };

    LoopbackServer()
        : m_server(std::make_unique<httplib::Server>())
    {
    }
    // Serves HTTPS with the given certificate.
    explicit LoopbackServer(const TLS& tls)
        : m_server(std::make_unique<httplib::SSLServer>(tls.certificatePath.c_str(), tls.keyPath.c_str()))
        , m_scheme(QStringLiteral("https"))
    {
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // `callIndex` counts the calls of this route from 0.
    void post(const std::string& path, Handler handler) { route("POST", path, std::move(handler)); }
    void get(const std::string& path, Handler handler) { route("GET", path, std::move(handler)); }

    // `port` 0 takes a free one. False when the port cannot be bound.
    bool start(int port = 0)
    {
        // One request per connection ("Connection: close"), so that stopping never waits
        // for an idle keep-alive connection to time out.
        m_server->set_keep_alive_max_count(1);
        if (port == 0) {
            m_port = m_server->bind_to_any_port("127.0.0.1");
        } else {
            m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
        }
        if (m_port < 0)
            return false;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running())
            std::this_thread::yield();
        return true;
    }

    void stop()
    {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    int port() const { return m_port; }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path));
    }

    std::vector<RecordedRequest> requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    std::size_t requestCount() const
    {
        std::lock_guard lock(m_lock);
        return m_requests.size();
    }

    httplib::Server& server() { return *m_server; }

private:
    void route(const std::string& method, const std::string& path, Handler handler)
    {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto wrapped = [this, handler = std::move(handler), calls](const httplib::Request& request,
                                                                   httplib::Response& response) {
            {
                std::lock_guard lock(m_lock);
                m_requests.push_back({request.method, request.path, request.headers, request.body});
            }
            handler(request, response, calls->fetch_add(1));
        };
        if (method == "POST")
            m_server->Post(path, wrapped);
        else
            m_server->Get(path, wrapped);
    }

    std::unique_ptr<httplib::Server> m_server;
    QString m_scheme = QStringLiteral("http");
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::vector<RecordedRequest> m_requests;
};

// Sends `parts` as one chunked answer, pausing a moment between parts so that they tend
// to arrive in separate reads.
inline void streamParts(httplib::Response& response, std::vector<std::string> parts,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(3))
{
    auto remaining = std::make_shared<std::vector<std::string>>(std::move(parts));
    auto next = std::make_shared<std::size_t>(0);
    response.set_chunked_content_provider("text/event-stream",
                                          [remaining, next, pause](size_t, httplib::DataSink& sink) {
                                              if (*next >= remaining->size()) {
                                                  sink.done();
                                                  return true;
                                              }
                                              if (*next > 0)
                                                  std::this_thread::sleep_for(pause);
                                              const std::string& part = (*remaining)[(*next)++];
                                              return sink.write(part.data(), part.size());
                                          });
}

} // namespace quorvane::testing

#include <QTcpServer>
#include <QTcpSocket>

namespace quorvane::testing {

// A server on this thread's event loop that reads each whole request and answers it with
// exactly `answer` (any bytes at all), then closes the connection: for answers a
// well-behaved HTTP library will not produce, such as a head whose promised body never
// comes.
class RawLoopbackServer {
public:
    explicit RawLoopbackServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int requestCount() const { return m_requests; }

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : received.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (received.size() < headEnd + 4 + length)
            return;
        m_received.remove(socket);
        ++m_requests;
        socket->write(m_answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_answer;
    QHash<QTcpSocket*, QByteArray> m_received;
    int m_requests = 0;
};

} // namespace quorvane::testing
