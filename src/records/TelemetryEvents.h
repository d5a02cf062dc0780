#pragma once

// The fixed vocabulary of usage events, as TelemetryEvent values (name and properties).
// Properties hold only text, whole numbers and Booleans. Kinds are the raw values of the
// drafting panel's actions ("reply", "extractActions", ...), providers the raw values of
// the provider kinds.

#include "settings/TelemetryEvent.h"

#include <QString>

#include <optional>

namespace quorvane {

struct TelemetryEvents {
    TelemetryEvents() = delete;

    // "update.installed": the build of the previous launch and the running one.
    static TelemetryEvent updateInstalled(const QString& fromBuild, const QString& toBuild);
    // "action.invoked" with the active provider and the model the action runs with.
    static TelemetryEvent actionInvoked(const QString& kind, const QString& provider, const QString& model);
    // "action.completed"; "ttftMs" (time to the first streamed piece) only when noted.
    static TelemetryEvent actionCompleted(const QString& kind, const QString& provider, qint64 durationMs,
                                          std::optional<qint64> ttftMs = std::nullopt);
    // "action.failed" with the drafting panel's short error class ("http429", "offline").
    static TelemetryEvent actionFailed(const QString& kind, const QString& provider, const QString& errorClass);
    static TelemetryEvent actionRegenerated(const QString& kind, const QString& provider);
    static TelemetryEvent outputInserted(const QString& kind);
    static TelemetryEvent toneSelected(const QString& tone);
    static TelemetryEvent lengthSelected(const QString& length);
    static TelemetryEvent providerChanged(const QString& from, const QString& to);
    static TelemetryEvent settingToggled(const QString& key, bool value);
    // "app.launched", no properties.
    static TelemetryEvent appLaunched();
};

} // namespace quorvane
