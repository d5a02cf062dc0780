#pragma once

// Remembers, across launches, that the running mail program still holds the compose plug-in
// of an earlier build and has to be restarted; forgets it as soon as that mail process is
// gone. The record is JSON bytes under "mailExtension.restartRequirement" in the user
// defaults. The store keeps no state of its own: every call reads the record again. Main
// thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorvane {

class DefaultsStore;

struct MailExtensionRestartRequirement {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    // The build before the update (the earliest one while updates pile up).
    QString fromBuild;
    // The build installed now, which the mail program has not loaded yet.
    QString targetBuild;
    // The mail process that still holds the earlier plug-in.
    std::int32_t mailPID = 0;
    QDateTime recordedAt;
    // When the user last chose to restart later.
    std::optional<QDateTime> deferredAt;
    // When a restart attempt last failed.
    std::optional<QDateTime> lastFailureAt;

    bool operator==(const MailExtensionRestartRequirement&) const = default;

    // Exactly the keys "version", "fromBuild", "targetBuild", "mailPID", "recordedAt" and,
    // when present, "deferredAt" and "lastFailureAt"; dates in seconds since 2001-01-01 UTC.
    QByteArray encoded() const;
    // Nothing for bytes that do not decode strictly or a record of another version.
    static std::optional<MailExtensionRestartRequirement> decoded(const QByteArray& bytes);
};

class MailExtensionRestartRecoveryStore {
public:
    static inline const QString requirementKey = QStringLiteral("mailExtension.restartRequirement");

    explicit MailExtensionRestartRecoveryStore(DefaultsStore& defaults) : m_defaults(&defaults) {}

    DefaultsStore& defaults() const { return *m_defaults; }

    // The stored record when it decodes and is of the current version. An unreadable record
    // is left where it is.
    std::optional<MailExtensionRestartRequirement> requirement() const;
    bool isRequired() const { return requirement().has_value(); }

    // Whether a requirement remains for the mail process running now (nothing: none runs).
    // A readable record naming another process, or any record while no mail runs, is removed.
    bool reconcile(std::optional<std::int32_t> currentMailPID);

    // Reconciles, then records a requirement when the build rose (both builds integers) while
    // the mail program runs, carrying over the history of a surviving record. Answers whether
    // a requirement is pending.
    bool registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild,
                        std::optional<std::int32_t> mailPID, const QDateTime& now);

    void markDeferred(const QDateTime& at);
    void markRestartFailed(const QDateTime& at);

private:
    void store(const MailExtensionRestartRequirement& requirement);

    DefaultsStore* m_defaults;
};

} // namespace quorvane
