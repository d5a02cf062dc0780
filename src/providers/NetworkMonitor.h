#pragma once

// The process-wide observer of the network path. Cloud requests read it before they are
// built and fail at once with AIError::offline while the path is unsatisfied, instead of
// waiting for a time-out.

#include "foundation/SerialQueue.h"

#include <QNetworkInformation>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

enum class NetworkPathStatus { satisfied, unsatisfied, requiresConnection };

// Where path reports come from. start() is called once; the source then reports the
// current status and every change through `report`, from any thread. Destroying the
// source stops the reports.
class NetworkPathSource {
public:
    virtual ~NetworkPathSource() = default;
    virtual void start(std::function<void(NetworkPathStatus)> report) = 0;
};

// Reports from Qt's network information (the desktop's network manager), loaded on the
// main thread. No backend at all leaves the path satisfied.
std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource();

// Only a machine known to be disconnected is unsatisfied. An unknown reachability is
// satisfied, and so are local-only and site-only reachability: the network manager's
// internet check fails behind many firewalls, and a request should then be tried rather
// than refused.
NetworkPathStatus pathStatusFor(QNetworkInformation::Reachability reachability);

class NetworkMonitor {
public:
    // Starts `source` at once; its reports are stored on the monitor's own queue.
    explicit NetworkMonitor(std::unique_ptr<NetworkPathSource> source);
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    // The process's monitor over the system source, created on first use and never
    // stopped (unless replaced).
    static NetworkMonitor& shared();
    // Replaces the process's monitor (tests install one over a source they drive);
    // nullptr goes back to a system one. The replaced monitor must no longer be in use.
    static void setShared(std::shared_ptr<NetworkMonitor> monitor);

    // The last status reported; satisfied until the first report. Any thread.
    NetworkPathStatus currentStatus() const;

    // The serial queue "ai.quorvane.networkmonitor", on which reports are stored.
    SerialQueue& queue() { return m_state->queue; }

private:
    struct State {
        mutable std::mutex lock;
        NetworkPathStatus status = NetworkPathStatus::satisfied;
        // Declared last, so destroyed first: jobs still queued run while the status lives.
        SerialQueue queue{QStringLiteral("ai.quorvane.networkmonitor")};
    };

    std::shared_ptr<State> m_state;
    std::unique_ptr<NetworkPathSource> m_source;
};

} // namespace quorvane
