#pragma once

// One recorded usage event as it is queued, audited and sent. It carries no mail content
// and nothing the user typed: action kinds, provider and model names, durations, short
// error classes, build numbers, the system's version text and a random install id.

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quorvane {

struct TelemetryRecord {
    // The event's wire name ("action.completed").
    QString name;
    QDateTime timestamp;
    // The properties as compact JSON object text ("{}" for none).
    QString propsJSON;
    // Always set on new records; records of older files may lack them.
    std::optional<QString> installId;
    std::optional<QString> build;
    std::optional<QString> os;
    // When the endpoint accepted the record; audit entries only.
    std::optional<QDateTime> sentAt;

    // Delivered records are found again by name and exact time, not by position, so that
    // records added while a batch is on its way are left alone.
    bool sameEvent(const TelemetryRecord& other) const { return name == other.name && timestamp == other.timestamp; }

    bool operator==(const TelemetryRecord&) const = default;
};

// "name", "timestamp" (seconds since 2001) and "propsJSON" are required; the optional keys
// are left out when absent.
void to_json(nlohmann::json& j, const TelemetryRecord& record);
void from_json(const nlohmann::json& j, TelemetryRecord& record);

} // namespace quorvane
