#include "providers/NetworkMonitor.h"

#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

namespace quorvane {

namespace {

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
                                 report(pathStatusFor(reachability));
                             });
            report(pathStatusFor(information->reachability()));
        });
    }

private:
    QPointer<QObject> m_receiver;
};

std::mutex sharedLock;
// Never destroyed: the process's monitor runs until the process ends, and its queue must
// not be stopped after the application object has gone.
std::shared_ptr<NetworkMonitor>& sharedMonitor()
{
    static auto* monitor = new std::shared_ptr<NetworkMonitor>();
    return *monitor;
}

} // namespace

NetworkPathStatus pathStatusFor(QNetworkInformation::Reachability reachability)
{
    return reachability == QNetworkInformation::Reachability::Disconnected ? NetworkPathStatus::unsatisfied
                                                                           : NetworkPathStatus::satisfied;
}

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
    std::shared_ptr<NetworkMonitor>& monitor = sharedMonitor();
    if (!monitor)
        monitor = std::make_shared<NetworkMonitor>(makeSystemNetworkPathSource());
    return *monitor;
}

void NetworkMonitor::setShared(std::shared_ptr<NetworkMonitor> monitor)
{
    std::shared_ptr<NetworkMonitor> previous;
    std::lock_guard lock(sharedLock);
    previous = std::exchange(sharedMonitor(), std::move(monitor));
    // `previous` is destroyed after the lock is released (declared first, destroyed last).
}

NetworkPathStatus NetworkMonitor::currentStatus() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->status;
}

} // namespace quorvane
