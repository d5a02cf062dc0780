#pragma once

// A remote switch-off document served from a loopback fake server, with its cache in a
// temporary folder and time from a fake clock.

#include "AsyncSupport.h"
#include "FakeClock.h"
#include "LoopbackServer.h"
#include "TempDir.h"

#include "providers/RemoteConfig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace quorvane::testing {

class RemoteConfigTest : public ::testing::Test {
protected:
    RemoteConfigTest()
    {
        server.get("/config.json", [this](const httplib::Request&, httplib::Response& response, int) {
            std::lock_guard lock(answerLock);
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.start();
    }

    // The next answers of the fake server.
    void serve(std::string document, int code = 200)
    {
        std::lock_guard lock(answerLock);
        body = std::move(document);
        status = code;
    }

    QString cachePath() const { return temp.file(QStringLiteral("remote_config.json")); }

    std::unique_ptr<RemoteConfig> makeConfig(std::optional<qint64> build = 100)
    {
        return std::make_unique<RemoteConfig>(cachePath(), server.url(QStringLiteral("/config.json")), build, &clock);
    }

    // Runs one fetch to its end, cache write included.
    static void fetch(RemoteConfig& config)
    {
        QSignalSpy ended(&config, &RemoteConfig::refreshEnded);
        config.refresh();
        ASSERT_TRUE(spinUntil([&] { return ended.count() == 1; }));
    }

    // refreshIfStale(), waiting for the fetch it started; false when it started none.
    static bool refreshIfStaleAndWait(RemoteConfig& config)
    {
        QSignalSpy ended(&config, &RemoteConfig::refreshEnded);
        if (!config.refreshIfStale())
            return false;
        EXPECT_TRUE(spinUntil([&] { return ended.count() == 1; }));
        return true;
    }

    quorvane::test::TempDir temp;
    FakeClock clock;
    std::mutex answerLock;
    std::string body = R"({"version":1,"broken_providers":[]})";
    int status = 200;
    // Last, so that it stops before the answer it serves goes away.
    LoopbackServer server;
};

} // namespace quorvane::testing
