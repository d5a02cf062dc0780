/*
 * Maps a telemetry record to and from a JSON object. Both functions spell out the same seven keys,
 * so a key renamed in just one of them stops stored records from reading back.
 */
#include "records/TelemetryRecord.h"

#include "foundation/Json.h"

namespace quorvane {

void to_json(nlohmann::json& j, const TelemetryRecord& record)
{
    j = nlohmann::json::object();
    j["name"] = record.name;
    j["timestamp"] = record.timestamp;
    j["propsJSON"] = record.propsJSON;
    putOptional(j, "installId", record.installId);
    putOptional(j, "build", record.build);
    putOptional(j, "os", record.os);
    putOptional(j, "sentAt", record.sentAt);
}

void from_json(const nlohmann::json& j, TelemetryRecord& record)
{
    // Members are filled one after another, so a decode that throws midway leaves the record
    // partly overwritten.
    record.name = requireField<QString>(j, "name");
    record.timestamp = requireField<QDateTime>(j, "timestamp");
    record.propsJSON = requireField<QString>(j, "propsJSON");
    record.installId = optionalField<QString>(j, "installId");
    record.build = optionalField<QString>(j, "build");
    record.os = optionalField<QString>(j, "os");
    record.sentAt = optionalField<QDateTime>(j, "sentAt");
}

} // namespace quorvane
