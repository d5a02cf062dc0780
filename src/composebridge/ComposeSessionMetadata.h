#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quorvane {

// What the compose plug-in knows about one compose window; shared by the application
// and the plug-in as JSON. Optional fields without a value are left out.
struct ComposeSessionMetadata {
    static constexpr int currentVersion = 2;

    int version = currentVersion;
    QString sessionID;
    QString contextID;
    // "new", "reply", "replyAll", "forward" or "unknown".
    QString action;
    QString subject;
    std::optional<QString> fromAddress;
    QStringList toAddresses;
    QStringList ccAddresses;
    QStringList bccAddresses;
    std::optional<QString> originalSubject;
    std::optional<QString> originalFromAddress;
    // Seconds since 2001-01-01 UTC in JSON.
    std::optional<QDateTime> capturedAt;

    bool operator==(const ComposeSessionMetadata&) const = default;
};

void to_json(nlohmann::json& j, const ComposeSessionMetadata& m);
void from_json(const nlohmann::json& j, ComposeSessionMetadata& m);

} // namespace quorvane
