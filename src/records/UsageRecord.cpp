/*
 * Writes a usage record as a JSON object and reads it back under the same keys, five required and
 * one optional. A key must change in both functions together.
 */
#include "records/UsageRecord.h"

#include "foundation/Json.h"

namespace quorvane {

void to_json(nlohmann::json& j, const UsageRecord& record)
{
    j = nlohmann::json::object();
    j["date"] = record.date;
    j["provider"] = record.provider;
    j["model"] = record.model;
    j["inputTokens"] = record.inputTokens;
    j["outputTokens"] = record.outputTokens;
    putOptional(j, "estimatedCostUSD", record.estimatedCostUSD);
}

void from_json(const nlohmann::json& j, UsageRecord& record)
{
    record.date = requireField<QDateTime>(j, "date");
    record.provider = requireField<QString>(j, "provider");
    record.model = requireField<QString>(j, "model");
    record.inputTokens = requireField<qint64>(j, "inputTokens");
    record.outputTokens = requireField<qint64>(j, "outputTokens");
    // Kept as an optional, so a record without a cost stays distinct from one that cost 0.
    record.estimatedCostUSD = optionalField<double>(j, "estimatedCostUSD");
}

} // namespace quorvane
