#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace quorvane {

// How mail automation went in this run of the application: which path each draft lookup
// and each reply insertion took, how many insertions succeeded and failed, and the step of
// the last failure. Kept in memory only; safe from any thread.
class MailBridgeStats {
public:
    static MailBridgeStats& shared();

    MailBridgeStats() = default;
    MailBridgeStats(const MailBridgeStats&) = delete;
    MailBridgeStats& operator=(const MailBridgeStats&) = delete;

    // Counts the path and logs "openDraft via <path>".
    void noteDraftPathHit(const QString& path);
    // Counts the path and logs "composeReply via <path>".
    void noteReplyPathHit(const QString& path);
    // Counts a success and forgets the last failure step.
    void noteReplySucceeded();
    // Counts a failure, remembers its step and logs "composeReply failed at step '<step>': <error>".
    void noteReplyFailed(const QString& step, const QString& error);

    // The counters as lines for the diagnostics report.
    QString diagnosticsText() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, qint64> m_draftPathHits;
    std::optional<QString> m_lastReplyFailure;
    qint64 m_replySuccessCount = 0;
    qint64 m_replyFailureCount = 0;
    QHash<QString, qint64> m_replyPathHits;
};

} // namespace quorvane
