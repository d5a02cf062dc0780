#pragma once

// A loopback feed server (cpp-httplib on 127.0.0.1) that serves a feed, its detached ".sig"
// and archives, all signed by a key pair the test makes; an updater over it with a fake
// clock, an in-memory defaults store, a recording notifier and a temporary download folder.

#include "LoopbackServer.h"
#include "MainThreadProbe.h"
#include "support/QtPrinters.h"
#include "UpdateSigning.h"

#include "FakeClock.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "platform/updater/FeedUpdater.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace quorvane::testing {

template <typename T>
struct UpdaterOutcome {
    std::optional<T> value;
    std::optional<UpdaterError> error;
    bool finished = false;
    int code() const { return error ? error->code() : 0; }
};

// Runs the task to its end on this thread's event loop.
template <typename T>
UpdaterOutcome<T> finish(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<UpdaterOutcome<T>>();
    auto runner = [](QCoro::Task<T> task, std::shared_ptr<UpdaterOutcome<T>> out) -> QCoro::Task<> {
        try {
            out->value = co_await std::move(task);
        } catch (const UpdaterError& error) {
            out->error = error;
        }
        out->finished = true;
    };
    runner(std::move(task), outcome);
    EXPECT_TRUE(test::runEventLoopUntil([&] { return outcome->finished; }, std::chrono::seconds(30)));
    return *outcome;
}

// Records the cycles it is told of and answers with the channels set.
class RecordingUpdaterDelegate final : public UpdaterDelegate {
public:
    QSet<QString> channels;
    std::optional<QString> feed;
    struct Cycle {
        UpdateCheckKind kind;
        std::optional<UpdaterError> error;
    };
    QList<Cycle> cycles;

    QSet<QString> allowedChannels(const Updater&) override { return channels; }
    std::optional<QString> feedURLString(const Updater&) override { return feed; }
    void didFinishUpdateCycle(const Updater&, UpdateCheckKind kind, const std::optional<UpdaterError>& error) override
    {
        cycles.append({kind, error});
    }
};

class FeedServer {
public:
    FeedServer() { routes(); }
    explicit FeedServer(const LoopbackServer::TLS& tls)
        : server(tls)
    {
        routes();
    }

    LoopbackServer server;
    TestSigningKey key;

    // Serves `entries` as the feed, signed; archives named by the entries' paths are served
    // from archive().
    void publish(const QList<FeedEntry>& entries)
    {
        const QByteArray document = feedDocument(entries);
        setFeed(document, key.signBase64(document));
    }
    void setFeed(QByteArray document, std::optional<QByteArray> signature)
    {
        std::lock_guard lock(m_lock);
        m_feed = std::move(document);
        m_signature = std::move(signature);
    }
    void setArchive(const std::string& name, QByteArray bytes)
    {
        std::lock_guard lock(m_lock);
        m_archives[name] = std::move(bytes);
    }
    // An entry for the archive `name` (served by this server) with its true length and signature.
    FeedEntry entryFor(const QString& build, const QString& version, const std::string& name, const QByteArray& bytes)
    {
        setArchive(name, bytes);
        return {build, version, server.url(QStringLiteral("/archives/%1").arg(QString::fromStdString(name))).toString(),
                qint64(bytes.size()), key.signBase64(bytes), {}, {}};
    }
    QUrl feedUrl() const { return server.url(QStringLiteral("/appcast.xml")); }
    int feedRequests() const
    {
        int count = 0;
        for (const RecordedRequest& request : server.requests())
            count += request.path == "/appcast.xml";
        return count;
    }

private:
    void routes()
    {
        server.get("/appcast.xml", [this](const httplib::Request&, httplib::Response& response, int) {
            std::lock_guard lock(m_lock);
            response.set_content(m_feed.toStdString(), "application/rss+xml");
        });
        server.get("/appcast.xml.sig", [this](const httplib::Request&, httplib::Response& response, int) {
            std::lock_guard lock(m_lock);
            if (m_signature)
                response.set_content(m_signature->toStdString(), "text/plain");
            else
                response.status = 404;
        });
        server.get(R"(/archives/([^/]+))", [this](const httplib::Request& request, httplib::Response& response, int) {
            std::lock_guard lock(m_lock);
            const auto found = m_archives.find(request.matches[1].str());
            if (found == m_archives.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second.toStdString(), "application/gzip");
        });
    }

    std::mutex m_lock;
    QByteArray m_feed;
    std::optional<QByteArray> m_signature;
    std::map<std::string, QByteArray> m_archives;
};

inline QByteArray archiveBytes(int size, char seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

inline FeedUpdater::Configuration configurationFor(const FeedServer& feed, const QString& downloads, qint64 running = 100)
{
    FeedUpdater::Configuration configuration;
    configuration.feedUrl = feed.feedUrl();
    configuration.publicKey = feed.key.publicKeyBase64();
    configuration.runningBuild = running;
    configuration.downloadFolder = downloads;
    return configuration;
}

// The files in a folder, hidden ones included.
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace quorvane::testing
