/*
 * Turns a rise in build number seen at launch into a stored record tied to one mail process id,
 * and drops that record once the id no longer matches. Registering a launch reconciles first and
 * writes second, while the two mark methods read the record, change one date and write it back.
 * Reads go through decoded and writes through encoded, so bytes that fail to decode count as no
 * record.
 */
#include "shell/MailExtensionRestartRecoveryStore.h"

#include "foundation/BuildNumber.h"
#include "foundation/Json.h"
#include "platform/DefaultsStore.h"

namespace quorvane {

QByteArray MailExtensionRestartRequirement::encoded() const
{
    nlohmann::json j;
    j["version"] = version;
    j["fromBuild"] = fromBuild;
    j["targetBuild"] = targetBuild;
    j["mailPID"] = mailPID;
    j["recordedAt"] = recordedAt;
    putOptional(j, "deferredAt", deferredAt);
    putOptional(j, "lastFailureAt", lastFailureAt);
    return encodeJson(j);
}

std::optional<MailExtensionRestartRequirement> MailExtensionRestartRequirement::decoded(const QByteArray& bytes)
{
    try {
        const nlohmann::json j = parseJson(bytes);
        MailExtensionRestartRequirement r;
        r.version = requireField<int>(j, "version");
        // Checked before the remaining fields are read, so a record of another version is turned
        // down whatever else it holds.
        if (r.version != currentVersion)
            return std::nullopt;
        r.fromBuild = requireField<QString>(j, "fromBuild");
        r.targetBuild = requireField<QString>(j, "targetBuild");
        r.mailPID = requireField<std::int32_t>(j, "mailPID");
        r.recordedAt = requireField<QDateTime>(j, "recordedAt");
        r.deferredAt = optionalField<QDateTime>(j, "deferredAt");
        r.lastFailureAt = optionalField<QDateTime>(j, "lastFailureAt");
        return r;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<MailExtensionRestartRequirement> MailExtensionRestartRecoveryStore::requirement() const
{
    const std::optional<QByteArray> bytes = m_defaults->data(requirementKey);
    if (!bytes)
        return std::nullopt;
    return MailExtensionRestartRequirement::decoded(*bytes);
}

bool MailExtensionRestartRecoveryStore::reconcile(std::optional<std::int32_t> currentMailPID)
{
    // Unreadable bytes count as no record here, so they return before the removal below.
    const auto existing = requirement();
    if (!existing)
        return false;
    if (currentMailPID && *currentMailPID == existing->mailPID)
        return true;
    m_defaults->remove(requirementKey);
    return false;
}

bool MailExtensionRestartRecoveryStore::registerLaunch(const std::optional<QString>& lastSeenBuild,
                                                       const QString& currentBuild,
                                                       std::optional<std::int32_t> mailPID, const QDateTime& now)
{
    // Comes first so that the read further down finds only a record for this same mail process;
    // otherwise a departed process would pass on its dates.
    reconcile(mailPID);
    const std::optional<qint64> previous =
        lastSeenBuild && !lastSeenBuild->isEmpty() ? parseBuildNumber(*lastSeenBuild) : std::nullopt;
    const std::optional<qint64> current = parseBuildNumber(currentBuild);
    // Going from build 41 to 42 with mail running passes; 42 to 42, 42 to 41 or no mail process
    // leaves what reconcile kept.
    if (!previous || !current || *previous >= *current || !mailPID)
        return isRequired();

    const auto existing = requirement();
    MailExtensionRestartRequirement record;
    // Updates from 40 to 41 to 42 under one mail process keep 40 here, while targetBuild moves on
    // to 42.
    record.fromBuild = existing ? existing->fromBuild : *lastSeenBuild;
    record.targetBuild = currentBuild;
    record.mailPID = *mailPID;
    record.recordedAt = existing ? existing->recordedAt : now;
    if (existing) {
        record.deferredAt = existing->deferredAt;
        record.lastFailureAt = existing->lastFailureAt;
    }
    store(record);
    return true;
}

void MailExtensionRestartRecoveryStore::markDeferred(const QDateTime& at)
{
    // With no readable record nothing is written, so a deferral cannot create a requirement.
    if (auto existing = requirement()) {
        existing->deferredAt = at;
        store(*existing);
    }
}

void MailExtensionRestartRecoveryStore::markRestartFailed(const QDateTime& at)
{
    if (auto existing = requirement()) {
        existing->lastFailureAt = at;
        store(*existing);
    }
}

void MailExtensionRestartRecoveryStore::store(const MailExtensionRestartRequirement& requirement)
{
    // Encoding finishes before the defaults are touched, so an exception leaves the earlier record
    // in place.
    QByteArray bytes;
    try {
        bytes = requirement.encoded();
    } catch (const std::exception&) {
        return; // nothing is written and nothing is reported
    }
    m_defaults->setData(requirementKey, bytes);
}

} // namespace quorvane
