#pragma once

// Runs a step once, later, on the main thread; tests replace it with a scheduler that moves
// only when told to.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace quorvane {

class OneShotScheduler {
public:
    virtual ~OneShotScheduler() = default;
    // Runs `step` after `delay` unless `context` is gone by then. Never cancelled.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) = 0;
};

class QtOneShotScheduler final : public OneShotScheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override;
    static QtOneShotScheduler& shared();
};

} // namespace quorvane
