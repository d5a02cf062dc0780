#pragma once

// The application's only access to the store it shares with the compose-window plug-in:
// statuses, claiming and ending the plug-in's requests, the clean-up of stale data, the
// values published for the plug-in and its heartbeat.
//
// Keeps no state of its own: every operation opens the store (the process's bridge reuses
// the calling thread's connection while its file is unchanged, so a vanished or replaced
// file is noticed at the next operation) and none throws. On a store that cannot be opened every
// operation does nothing (a claim finds nothing, the reads answer nothing). Any thread may
// call it; the store object never leaves the calling operation.

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"
#include "platform/sharedsuite/SharedSuite.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Clock;

// A claimed request, with its session's metadata (absent only for the single-value form).
struct PendingComposeAction {
    ComposeActionRequest request;
    std::optional<ComposeSessionMetadata> metadata;

    bool operator==(const PendingComposeAction&) const = default;
};

class AppGroupBridge {
public:
    struct Sources {
        std::function<std::unique_ptr<SharedSuite>()> openSuite;
        Clock* clock = nullptr;
        // The standard defaults' "triageEnabled" when it holds a Boolean.
        std::function<std::optional<bool>()> triageEnabled;
        std::function<QString()> userDisplayName;
        std::function<QString()> userPrimaryEmail;
        std::function<QString()> userSignature;
        std::function<QStringList(int limit)> topCorrespondents;
    };

    explicit AppGroupBridge(Sources sources);

    // The process's bridge: the suite file in the group folder, the standard defaults, the
    // settings and the learned correspondents.
    static AppGroupBridge& shared();

    // Stores the envelope, then its phase under the session's ".status" (the phase also when
    // the envelope cannot be encoded).
    void setComposeStatus(const ComposeActionStatusEnvelope& envelope) const;
    // Stores the application's single-value status ("working" or "idle").
    void setComposeStatus(const QString& status) const;

    // Takes every valid request whose session metadata is stored, oldest first (undated
    // first); ends invalid and foreign ones, leaves those still waiting for metadata.
    QList<PendingComposeAction> claimPendingComposeActions() const;
    bool hasPendingStructuredComposeActions() const;
    // Fails (contextUnavailable) and removes every stored request.
    void discardPendingStructuredComposeActions() const;

    std::optional<QString> pendingComposeAction() const;
    std::optional<QString> pendingComposeSessionID() const;
    void clearPendingComposeAction() const;

    // At launch: ends the statuses an earlier run left in flight.
    void resetComposeStatusesAfterHostRestart() const;
    // Removes stale sessions and requests; both windows are inclusive.
    void pruneStaleComposeData(const QDateTime& now, double metadataMaxAge, double requestMaxAge) const;

    // Publishes the profile values for the plug-in; an empty one keeps what is stored.
    void syncToExtension() const;
    // When the plug-in last started or made a compose-session handler.
    std::optional<QDateTime> extensionLastSeen() const;

private:
    std::unique_ptr<SharedSuite> open() const;
    QDateTime now() const;
    void writeStatus(SharedSuite& suite, const ComposeActionRequest& request, ComposeActionPhase phase,
                     std::optional<ComposeActionFailureCode> code, const QDateTime& at) const;
    static void storeEnvelope(SharedSuite& suite, const ComposeActionStatusEnvelope& envelope);

    Sources m_sources;
};

} // namespace quorvane
