#pragma once

// The plug-in's only access to the store it shares with the application: it publishes a
// compose window's metadata, files and re-announces requests, reads the status the
// application writes back (deriving the slow phases from its age, never writing them
// back), records failures on its own side and removes a window's data when it closes.
//
// No operation throws. Without a store, reads and filings answer failed with
// sharedContainerUnavailable and writes do nothing. Every operation opens the store
// through its source, so a replaced or vanished file is noticed at the next one.

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"
#include "platform/sharedsuite/SharedSuite.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Clock;
class CrossProcessSignal;

class SharedDefaults {
public:
    struct Sources {
        // The store; nothing (or an unavailable one) when it cannot be opened.
        std::function<std::unique_ptr<SharedSuite>()> openSuite;
        // Wakes the application after a filing; none: nobody is woken.
        CrossProcessSignal* signal = nullptr;
        // None: the process's default clock.
        Clock* clock = nullptr;
    };

    // Age limits of the derived phases.
    static constexpr qint64 hostUnavailableAfterMs = 5'000;
    static constexpr qint64 takingLongerAfterMs = 180'000;

    explicit SharedDefaults(Sources sources);

    // The owner-only store file in the group folder (created 0600 in a 0700 folder when the
    // plug-in is the first to open it) and the session bus's wake-up. Main thread.
    static Sources systemSources();

    bool hasStore() const;
    QDateTime now() const;

    // "extensionLastSeen" = now, in seconds since 1970; no synchronize.
    void recordLastSeen() const;
    void publish(const ComposeSessionMetadata& metadata) const;
    ComposeActionStatusEnvelope requestComposeAction(const QString& action, const QString& sessionID) const;
    ComposeActionStatusEnvelope retryComposeAction(const ComposeActionStatusEnvelope& status,
                                                   const QString& sessionID) const;
    ComposeActionStatusEnvelope composeActionStatus(const QString& sessionID) const;
    ComposeActionStatusEnvelope recordComposeFailure(const ComposeActionStatusEnvelope& status,
                                                     ComposeActionFailureCode code) const;
    void removeComposeSession(const QString& sessionID) const;

    // The session's earliest request the application has not claimed yet.
    std::optional<ComposeActionRequest> pendingRequest(const QString& sessionID, SharedSuite& suite) const;
    // The envelope, then its phase name; no synchronize.
    static void writeStatus(const ComposeActionStatusEnvelope& status, SharedSuite& suite);
    // Writes an opening status and makes it visible to the application at once; false
    // without a store.
    bool writeStatusAndSynchronize(const ComposeActionStatusEnvelope& status) const;

private:
    // Writes "queued" for a request that was still stored when read, and answers the status
    // the store keeps afterwards: "working" when the application claimed it meanwhile.
    ComposeActionStatusEnvelope announceQueued(const ComposeActionStatusEnvelope& queued, SharedSuite& suite) const;
    std::unique_ptr<SharedSuite> open() const;
    ComposeActionStatusEnvelope failedStatus(const QString& requestID, const QString& sessionID, const QString& action,
                                             ComposeActionFailureCode code) const;
    void wake() const;

    Sources m_sources;
};

} // namespace quorvane
