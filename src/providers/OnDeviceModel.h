#pragma once

// The operating system's own on-device language model, behind a small layer: whether the
// system offers one at all, whether it can answer now, and sessions that answer a prompt
// whole or as growing snapshots. This system (Linux) offers none: the shared model says
// so, and the on-device provider and its readiness probe report it as unavailable. Tests
// install a scripted model.

#include "foundation/Cancellation.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

// What the on-device model reports about itself.
enum class AppleProviderAvailability {
    available,
    // The device cannot run the model.
    deviceNotEligible,
    // The model is switched off in the system settings.
    appleIntelligenceNotEnabled,
    // The model is still being prepared (for example, downloaded).
    modelNotReady,
    // Unavailable for any other reason.
    unavailable,
    // The system offers no on-device model at all, so it is not asked.
    unsupportedOS,
    // Reserved: nothing produces it.
    frameworkUnavailable,
};

struct OnDeviceGenerationOptions {
    enum class Sampling { modelDefault, greedy };
    Sampling sampling = Sampling::modelDefault;
    // Nothing: the model's own.
    std::optional<double> temperature;
    // Nothing: no limit.
    std::optional<int> maximumResponseTokens;

    bool operator==(const OnDeviceGenerationOptions&) const = default;
};

// One conversation with the model, created with its instructions. Its calls block until
// the model has answered and may run on any thread; they should return soon after `token`
// is cancelled, but nothing depends on it.
class OnDeviceSession {
public:
    virtual ~OnDeviceSession() = default;

    // The whole answer, as the model produced it. Throws the model's own errors.
    virtual QString respond(const QString& prompt, const OnDeviceGenerationOptions& options,
                            const CancellationToken& token) = 0;

    // Calls `onSnapshot` with the whole text produced so far, each time it grows; stops
    // when `onSnapshot` returns false. Throws the model's own errors.
    virtual void streamResponse(const QString& prompt, const OnDeviceGenerationOptions& options,
                                const std::function<bool(const QString& snapshot)>& onSnapshot,
                                const CancellationToken& token) = 0;
};

class OnDeviceModel {
public:
    virtual ~OnDeviceModel() = default;

    // Whether this system offers an on-device model at all.
    virtual bool isSupported() const = 0;
    // Whether the model can answer now. May block; call it off the main thread.
    virtual AppleProviderAvailability availability() = 0;
    // A fresh session whose instructions are `instructions` (also when empty).
    virtual std::unique_ptr<OnDeviceSession> makeSession(const QString& instructions) = 0;

    // The process's model: the system's (none on Linux) unless replaced. Any thread.
    static std::shared_ptr<OnDeviceModel> shared();
    // Replaces it; nullptr restores the system's.
    static void setShared(std::shared_ptr<OnDeviceModel> model);
};

} // namespace quorvane
