#pragma once

// One entry of the user-visible activity history and its four vocabularies. Every
// enumeration is stored as its raw value, the case name; an unknown text reads as none.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace quorvane {

enum class QuorvaneActivityKind { compose, draftRewrite, inboxCleanup, waitingOn, actionItems, relationshipMemory, myAction };
enum class QuorvaneActivityStatus { proposed, working, succeeded, partiallySucceeded, failed, undone, dismissed };
enum class QuorvaneActivityOrigin { user, quorvaneSuggestion, learnedChoice, recovery };
enum class QuorvaneActivityDestination { none, inboxCleanup, waitingOn, today, myActions };

inline constexpr std::array allActivityKinds = {
    QuorvaneActivityKind::compose,     QuorvaneActivityKind::draftRewrite,       QuorvaneActivityKind::inboxCleanup,
    QuorvaneActivityKind::waitingOn,   QuorvaneActivityKind::actionItems,        QuorvaneActivityKind::relationshipMemory,
    QuorvaneActivityKind::myAction,
};
inline constexpr std::array allActivityStatuses = {
    QuorvaneActivityStatus::proposed, QuorvaneActivityStatus::working, QuorvaneActivityStatus::succeeded,
    QuorvaneActivityStatus::partiallySucceeded, QuorvaneActivityStatus::failed, QuorvaneActivityStatus::undone,
    QuorvaneActivityStatus::dismissed,
};
inline constexpr std::array allActivityOrigins = {
    QuorvaneActivityOrigin::user, QuorvaneActivityOrigin::quorvaneSuggestion, QuorvaneActivityOrigin::learnedChoice,
    QuorvaneActivityOrigin::recovery,
};
inline constexpr std::array allActivityDestinations = {
    QuorvaneActivityDestination::none, QuorvaneActivityDestination::inboxCleanup, QuorvaneActivityDestination::waitingOn,
    QuorvaneActivityDestination::today, QuorvaneActivityDestination::myActions,
};

QString rawValue(QuorvaneActivityKind kind);
QString rawValue(QuorvaneActivityStatus status);
QString rawValue(QuorvaneActivityOrigin origin);
QString rawValue(QuorvaneActivityDestination destination);

std::optional<QuorvaneActivityKind> activityKindFromRawValue(const QString& text);
std::optional<QuorvaneActivityStatus> activityStatusFromRawValue(const QString& text);
std::optional<QuorvaneActivityOrigin> activityOriginFromRawValue(const QString& text);
std::optional<QuorvaneActivityDestination> activityDestinationFromRawValue(const QString& text);

struct QuorvaneActivityRecord {
    QUuid id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QuorvaneActivityKind kind = QuorvaneActivityKind::compose;
    QuorvaneActivityStatus status = QuorvaneActivityStatus::working;
    QuorvaneActivityOrigin origin = QuorvaneActivityOrigin::user;
    // Already localized by the creator; shown as stored.
    QString title;
    std::optional<QString> target;
    std::optional<QString> account;
    std::optional<QString> detail;
    std::optional<qint64> affectedCount;
    QuorvaneActivityDestination destination = QuorvaneActivityDestination::none;

    bool operator==(const QuorvaneActivityRecord&) const = default;
};

// Absent optionals are left out; null reads as absent; unknown keys are ignored. A bad
// UUID, a wrong type or an unknown raw value throws JsonDecodeError.
void to_json(nlohmann::json& j, const QuorvaneActivityRecord& record);
void from_json(const nlohmann::json& j, QuorvaneActivityRecord& record);

} // namespace quorvane
