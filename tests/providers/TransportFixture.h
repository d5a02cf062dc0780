#pragma once

// What every test against the loopback server shares: a network monitor the test drives,
// fake time for the retry waits, and the transport's limits restored afterwards.

#include "AsyncSupport.h"
#include "FakeClock.h"
#include "LoopbackServer.h"

#include "providers/HTTP.h"
#include "providers/MailVersionSource.h"
#include "providers/NetworkMonitor.h"

#include <gtest/gtest.h>

namespace quorvane::testing {

// Reports only what the test tells it to.
class ScriptedPathSource final : public NetworkPathSource {
public:
    void start(std::function<void(NetworkPathStatus)> report) override { m_report = std::move(report); }
    void report(NetworkPathStatus status) { m_report(status); }

private:
    std::function<void(NetworkPathStatus)> m_report;
};

class TransportTest : public ::testing::Test {
protected:
    TransportTest()
    {
        auto source = std::make_unique<ScriptedPathSource>();
        m_path = source.get();
        m_monitor = std::make_shared<NetworkMonitor>(std::move(source));
        NetworkMonitor::setShared(m_monitor);
    }

    ~TransportTest() override
    {
        server.stop();
        NetworkMonitor::setShared(nullptr);
        HTTP::setTimeouts({});
        setMailVersionSource({});
    }

    // Reports a path status and waits until the monitor has stored it.
    void reportPath(NetworkPathStatus status)
    {
        m_path->report(status);
        m_monitor->queue().sync([] {});
    }

    QList<std::chrono::milliseconds> waits() const { return sleeper.requested(); }

    FakeClock clock;
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
    LoopbackServer server;

private:
    ScriptedPathSource* m_path = nullptr;
    std::shared_ptr<NetworkMonitor> m_monitor;
};

using Waits = QList<std::chrono::milliseconds>;

} // namespace quorvane::testing
