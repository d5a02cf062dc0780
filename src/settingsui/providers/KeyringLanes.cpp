#include "settingsui/providers/KeyringLanes.h"

#include "foundation/HandOver.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace quorvane {

KeyringLanes::KeyringLanes()
{
    for (std::shared_ptr<Lane>& lane : m_lanes)
        lane = std::make_shared<Lane>();
}

KeyringLanes::~KeyringLanes() = default;

void KeyringLanes::post(AIProviderKind kind, std::function<void()> job)
{
    const std::shared_ptr<Lane>& lane = m_lanes[static_cast<std::size_t>(kind)];
    {
        std::lock_guard guard(lane->lock);
        lane->jobs.push_back(std::move(job));
        if (lane->draining)
            return;
        lane->draining = true;
    }
    // Through a hand-over the thread sanitizer can see: Qt's pool orders it with locks of its own.
    (void)QtConcurrent::run(QThreadPool::globalInstance(), handedOver([lane] { drain(lane); }));
}

void KeyringLanes::drain(const std::shared_ptr<Lane>& lane)
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(lane->lock);
            if (lane->jobs.empty()) {
                lane->draining = false;
                return;
            }
            job = std::move(lane->jobs.front());
            lane->jobs.pop_front();
        }
        job();
    }
}

} // namespace quorvane
