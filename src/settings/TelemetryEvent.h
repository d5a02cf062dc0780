#pragma once

#include "settings/AIProviderKind.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace quorvane {

// One usage event: its name and its properties. The telemetry recorder (installed by the
// application) decides whether it is kept; the user's opt-in is its rule, not the caller's.
struct TelemetryEvent {
    QString name;
    QVariantMap properties;

    // "provider.changed" with "from" and "to": the raw values of the previous and the new
    // active provider.
    static TelemetryEvent providerChanged(AIProviderKind from, AIProviderKind to);

    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;
};

// Where events go; called on the main thread.
using TelemetryRecorder = std::function<void(const TelemetryEvent&)>;

} // namespace quorvane
