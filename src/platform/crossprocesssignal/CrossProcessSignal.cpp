/*
 * Keeps pairs of name and callback and runs those matching a posted name, from a copy made under
 * the mutex but called outside it, so a callback may itself post or observe.
 */
#include "platform/crossprocesssignal/CrossProcessSignal.h"

namespace quorvane {

void InProcessSignal::post(const QString& name)
{
    std::vector<std::function<void()>> woken;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [observed, wake] : m_observers)
            if (observed == name)
                woken.push_back(wake);
    }
    for (const auto& wake : woken)
        wake();
}

void InProcessSignal::observe(const QString& name, std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_observers.emplace_back(name, std::move(wake));
}

} // namespace quorvane
