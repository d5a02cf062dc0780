#pragma once

// A named wake-up between the user's own processes. It carries no data: whoever wakes
// reads what changed from a store both sides trust.

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace quorvane {

class CrossProcessSignal {
public:
    virtual ~CrossProcessSignal() = default;

    // Posts the wake-up to every observer of `name`, in this process and others.
    virtual void post(const QString& name) = 0;
    // Calls `wake` for every wake-up named `name` from then on, for the life of this object.
    // `wake` may run on any thread.
    virtual void observe(const QString& name, std::function<void()> wake) = 0;
};

// Within one process only, for tests: a post wakes the observers at once, on the poster's
// thread.
class InProcessSignal final : public CrossProcessSignal {
public:
    void post(const QString& name) override;
    void observe(const QString& name, std::function<void()> wake) override;

private:
    std::mutex m_mutex;
    std::vector<std::pair<QString, std::function<void()>>> m_observers;
};

} // namespace quorvane
