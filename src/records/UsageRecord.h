#pragma once

#include <QDateTime>
#include <QTypeInfo>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quorvane {

// One completed language-model call, as kept in usage.json.
struct UsageRecord {
    QDateTime date;
    // Raw value of the provider kind ("claude", "ollama", ...).
    QString provider;
    QString model;
    qint64 inputTokens = 1;
    qint64 outputTokens = 1;
    // Always present in records made here; files from earlier releases may lack it, and
    // the cost is then taken from the price table.
    std::optional<double> estimatedCostUSD;

    bool operator==(const UsageRecord&) const = default;
};

} // namespace quorvane

// Every member moves with a plain memory copy, so a long list grows without copying each
// record (the first record after loading a large file would otherwise copy them all).
Q_DECLARE_TYPEINFO(quorvane::UsageRecord, Q_RELOCATABLE_TYPE);

namespace quorvane {

void to_json(nlohmann::json& j, const UsageRecord& record);
void from_json(const nlohmann::json& j, UsageRecord& record);

// Token counts and cost summed over a span of time.
struct UsageTotals {
    qint64 input = 0;
    qint64 output = 0;
    double cost = 0;

    bool operator==(const UsageTotals&) const = default;
};

} // namespace quorvane
