#include "providers/NetworkMonitor.h"

#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

namespace quorvane {

namespace {

NetworkPathStatus statusFor(QNetworkInformation::Reachability reachability)
{
    // Local and site reachability still give a usable path: the network manager's
    // internet check fails behind many firewalls, and a request should then be tried
    // rather than refused. Only a machine with no connection at all is offline.
    return reachability == QNetworkInformation::Reachability::Disconnected ? NetworkPathStatus::unsatisfied
                                                                           : NetworkPathStatus::satisfied;
}

class SystemNetworkPathSource final : public NetworkPathSource {
public:
    ~SystemNetworkPathSource() override
    {
        if (m_receiver)
            m_receiver->deleteLater();
    }

    void start(std::function<void(NetworkPathStatus)> report) override
    {
        if (!QCoreApplication::instance())
            return;
        // Qt's network information lives on the main thread; the first report arrives
        // from there and the status reads satisfied until then.
        m_receiver = new QObject;
        m_receiver->moveToThread(QCoreApplication::instance()->thread());
        QPointer<QObject> receiver = m_receiver;
        postToMain([receiver, report = std::move(report)] {
            if (!receiver)
                return;
            if (!QNetworkInformation::instance())
                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
            QNetworkInformation* information = QNetworkInformation::instance();
            if (!information)
                return;
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver,
                             [report](QNetworkInformation::Reachability reachability) {
                                 report(statusFor(reachability));
                             });
            report(statusFor(information->reachability()));
        });
    }

private:
    QPointer<QObject> m_receiver;
};

std::mutex sharedLock;
std::shared_ptr<NetworkMonitor> sharedMonitor;

} // namespace

std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource()
{
    return std::make_unique<SystemNetworkPathSource>();
}

NetworkMonitor::NetworkMonitor(std::unique_ptr<NetworkPathSource> source)
    : m_state(std::make_shared<State>())
    , m_source(std::move(source))
{
    if (!m_source)
        return;
    // The handler holds the monitor's state weakly: a report that arrives after the
    // monitor has gone changes nothing. A job already queued runs before the queue (and
    // so the state) is gone, which makes the plain pointer inside it safe.
    std::weak_ptr<State> weak = m_state;
    m_source->start([weak](NetworkPathStatus status) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        State* target = state.get();
        state->queue.async([target, status] {
            std::lock_guard lock(target->lock);
            target->status = status;
        });
    });
}

NetworkMonitor::~NetworkMonitor()
{
    // Stop the reports before the queue they are posted to.
    m_source.reset();
}

NetworkMonitor& NetworkMonitor::shared()
{
    std::lock_guard lock(sharedLock);
    if (!sharedMonitor)
        sharedMonitor = std::make_shared<NetworkMonitor>(makeSystemNetworkPathSource());
    return *sharedMonitor;
}

void NetworkMonitor::setShared(std::shared_ptr<NetworkMonitor> monitor)
{
    std::shared_ptr<NetworkMonitor> previous;
    std::lock_guard lock(sharedLock);
    previous = std::exchange(sharedMonitor, std::move(monitor));
    // `previous` is destroyed after the lock is released (declared first, destroyed last).
}

NetworkPathStatus NetworkMonitor::currentStatus() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->status;
}

} // namespace quorvane
