/*
 * Turns activity records into JSON objects and back, storing each enumeration as text. The four
 * rawValue overloads hold the mapping from value to text; reading has no second table but searches
 * the header's arrays for the value whose text matches. That search serves both the lookups
 * returning an optional and the decoder, which turns a miss into an exception. A new enumerator
 * therefore needs its case here and its entry in the matching array, or it could be written but
 * not read.
 */
#include "records/ActivityRecord.h"

#include "foundation/Json.h"

namespace quorvane {

namespace {

// The type of the array picks the rawValue overload, so equal texts in different vocabularies stay
// apart: "waitingOn" is both a kind and a destination. The comparison is exact and case-sensitive;
// "Compose" or an empty text finds nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const QString& text, const std::array<Enum, N>& all)
{
    for (Enum value : all)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

// Strict form of the lookup for decoding, with no fallback value. For a "kind" of "archive" the
// search misses, and the exception carries both the text "archive" and the key "kind".
template <typename Enum, std::size_t N>
Enum requireEnum(const nlohmann::json& j, std::string_view key, const std::array<Enum, N>& all)
{
    const QString text = requireField<QString>(j, key);
    if (const auto value = fromRaw(text, all))
        return *value;
    throw JsonDecodeError("unknown value \"" + text.toStdString() + "\"", std::string(key));
}

} // namespace

// These texts are the stored form, so changing one makes records already written with it
// undecodable. A value outside the enumerators matches no case and gives an empty string, which no
// lookup accepts.
QString rawValue(QuorvaneActivityKind kind)
{
    switch (kind) {
    case QuorvaneActivityKind::compose: return QStringLiteral("compose");
    case QuorvaneActivityKind::draftRewrite: return QStringLiteral("draftRewrite");
    case QuorvaneActivityKind::inboxCleanup: return QStringLiteral("inboxCleanup");
    case QuorvaneActivityKind::waitingOn: return QStringLiteral("waitingOn");
    case QuorvaneActivityKind::actionItems: return QStringLiteral("actionItems");
    case QuorvaneActivityKind::relationshipMemory: return QStringLiteral("relationshipMemory");
    case QuorvaneActivityKind::myAction: return QStringLiteral("myAction");
    }
    return {};
}

QString rawValue(QuorvaneActivityStatus status)
{
    switch (status) {
    case QuorvaneActivityStatus::proposed: return QStringLiteral("proposed");
    case QuorvaneActivityStatus::working: return QStringLiteral("working");
    case QuorvaneActivityStatus::succeeded: return QStringLiteral("succeeded");
    case QuorvaneActivityStatus::partiallySucceeded: return QStringLiteral("partiallySucceeded");
    case QuorvaneActivityStatus::failed: return QStringLiteral("failed");
    case QuorvaneActivityStatus::undone: return QStringLiteral("undone");
    case QuorvaneActivityStatus::dismissed: return QStringLiteral("dismissed");
    }
    return {};
}

QString rawValue(QuorvaneActivityOrigin origin)
{
    switch (origin) {
    case QuorvaneActivityOrigin::user: return QStringLiteral("user");
    case QuorvaneActivityOrigin::quorvaneSuggestion: return QStringLiteral("quorvaneSuggestion");
    case QuorvaneActivityOrigin::learnedChoice: return QStringLiteral("learnedChoice");
    case QuorvaneActivityOrigin::recovery: return QStringLiteral("recovery");
    }
    return {};
}

QString rawValue(QuorvaneActivityDestination destination)
{
    switch (destination) {
    case QuorvaneActivityDestination::none: return QStringLiteral("none");
    case QuorvaneActivityDestination::inboxCleanup: return QStringLiteral("inboxCleanup");
    case QuorvaneActivityDestination::waitingOn: return QStringLiteral("waitingOn");
    case QuorvaneActivityDestination::today: return QStringLiteral("today");
    case QuorvaneActivityDestination::myActions: return QStringLiteral("myActions");
    }
    return {};
}

std::optional<QuorvaneActivityKind> activityKindFromRawValue(const QString& text)
{
    return fromRaw(text, allActivityKinds);
}

std::optional<QuorvaneActivityStatus> activityStatusFromRawValue(const QString& text)
{
    return fromRaw(text, allActivityStatuses);
}

std::optional<QuorvaneActivityOrigin> activityOriginFromRawValue(const QString& text)
{
    return fromRaw(text, allActivityOrigins);
}

std::optional<QuorvaneActivityDestination> activityDestinationFromRawValue(const QString& text)
{
    return fromRaw(text, allActivityDestinations);
}

void to_json(nlohmann::json& j, const QuorvaneActivityRecord& record)
{
    // Starting from a fresh object drops whatever j held before, so no stale optional key
    // survives.
    j = nlohmann::json::object();
    j["id"] = record.id;
    j["createdAt"] = record.createdAt;
    j["updatedAt"] = record.updatedAt;
    j["kind"] = rawValue(record.kind);
    j["status"] = rawValue(record.status);
    j["origin"] = rawValue(record.origin);
    j["title"] = record.title;
    putOptional(j, "target", record.target);
    putOptional(j, "account", record.account);
    putOptional(j, "detail", record.detail);
    putOptional(j, "affectedCount", record.affectedCount);
    // Written even when it is none, because from_json requires the key.
    j["destination"] = rawValue(record.destination);
}

// Fields are assigned as they are read, so an exception leaves the record partly overwritten: an
// unknown status is found after id, both dates and kind have been replaced.
void from_json(const nlohmann::json& j, QuorvaneActivityRecord& record)
{
    record.id = requireField<QUuid>(j, "id");
    record.createdAt = requireField<QDateTime>(j, "createdAt");
    record.updatedAt = requireField<QDateTime>(j, "updatedAt");
    record.kind = requireEnum(j, "kind", allActivityKinds);
    record.status = requireEnum(j, "status", allActivityStatuses);
    record.origin = requireEnum(j, "origin", allActivityOrigins);
    record.title = requireField<QString>(j, "title");
    record.target = optionalField<QString>(j, "target");
    record.account = optionalField<QString>(j, "account");
    record.detail = optionalField<QString>(j, "detail");
    record.affectedCount = optionalField<qint64>(j, "affectedCount");
    record.destination = requireEnum(j, "destination", allActivityDestinations);
}

} // namespace quorvane
