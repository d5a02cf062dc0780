/*
 * Converts one compose window's metadata to and from JSON. Both directions spell the same keys, so
 * a key renamed in one must be renamed in the other.
 */
#include "composebridge/ComposeSessionMetadata.h"

#include "foundation/Json.h"

namespace quorvane {

void to_json(nlohmann::json& j, const ComposeSessionMetadata& m)
{
    // Starts from a fresh object, so an optional key that j held before cannot survive when the
    // field now has no value.
    j = nlohmann::json::object();
    j["version"] = m.version;
    j["sessionID"] = m.sessionID;
    j["contextID"] = m.contextID;
    j["action"] = m.action;
    j["subject"] = m.subject;
    putOptional(j, "fromAddress", m.fromAddress);
    j["toAddresses"] = m.toAddresses;
    j["ccAddresses"] = m.ccAddresses;
    j["bccAddresses"] = m.bccAddresses;
    putOptional(j, "originalSubject", m.originalSubject);
    putOptional(j, "originalFromAddress", m.originalFromAddress);
    putOptional(j, "capturedAt", m.capturedAt);
}

void from_json(const nlohmann::json& j, ComposeSessionMetadata& m)
{
    // The version is read but not judged here; a caller that takes certain versions must compare
    // it itself.
    m.version = requireField<int>(j, "version");
    m.sessionID = requireField<QString>(j, "sessionID");
    m.contextID = requireField<QString>(j, "contextID");
    m.action = requireField<QString>(j, "action");
    m.subject = requireField<QString>(j, "subject");
    m.fromAddress = optionalField<QString>(j, "fromAddress");
    m.toAddresses = requireField<QStringList>(j, "toAddresses");
    m.ccAddresses = requireField<QStringList>(j, "ccAddresses");
    m.bccAddresses = requireField<QStringList>(j, "bccAddresses");
    m.originalSubject = optionalField<QString>(j, "originalSubject");
    m.originalFromAddress = optionalField<QString>(j, "originalFromAddress");
    // Absence stays distinct from an empty value for optional fields.
    m.capturedAt = optionalField<QDateTime>(j, "capturedAt");
}

} // namespace quorvane
