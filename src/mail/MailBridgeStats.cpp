/*
 * Counts which path each draft lookup and reply took and how replies ended, and turns the counters
 * into report text. The note methods change the counters under one mutex; all but
 * noteReplySucceeded() also log while still holding it, so logging must not call back into this
 * object, as std::mutex is not recursive. diagnosticsText() copies the counters under the same
 * lock and formats the copies after releasing it.
 */
#include "mail/MailBridgeStats.h"

#include "foundation/Log.h"

#include <QStringList>

#include <algorithm>

namespace quorvane {

namespace {

// Highest count first; equal counts by name, so the report reads the same every time.
QList<std::pair<QString, qint64>> byCount(const QHash<QString, qint64>& hits)
{
    QList<std::pair<QString, qint64>> list;
    for (auto it = hits.constBegin(); it != hits.constEnd(); ++it)
        list.append({it.key(), it.value()});
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        // The counts {b: 2, a: 2, c: 5} come out as c, a, b.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return list;
}

} // namespace

MailBridgeStats& MailBridgeStats::shared()
{
    // As no destructor runs at exit, code that still counts during static destruction finds a live
    // object.
    static MailBridgeStats* instance = new MailBridgeStats; // never released
    return *instance;
}

void MailBridgeStats::noteDraftPathHit(const QString& path)
{
    std::lock_guard lock(m_lock);
    ++m_draftPathHits[path];
    logLine(QStringLiteral("openDraft via ") + path);
}

void MailBridgeStats::noteReplyPathHit(const QString& path)
{
    std::lock_guard lock(m_lock);
    ++m_replyPathHits[path];
    logLine(QStringLiteral("composeReply via ") + path);
}

void MailBridgeStats::noteReplySucceeded()
{
    std::lock_guard lock(m_lock);
    ++m_replySuccessCount;
    // The failure count stays, so the report can show failures without a step once a later reply
    // has succeeded.
    m_lastReplyFailure.reset();
}

void MailBridgeStats::noteReplyFailed(const QString& step, const QString& error)
{
    std::lock_guard lock(m_lock);
    ++m_replyFailureCount;
    m_lastReplyFailure = step;
    logLine(QStringLiteral("composeReply failed at step '%1': %2").arg(step, error));
}

QString MailBridgeStats::diagnosticsText() const
{
    QHash<QString, qint64> draftHits;
    QHash<QString, qint64> replyHits;
    qint64 successes = 0;
    qint64 failures = 0;
    std::optional<QString> lastFailure;
    {
        std::lock_guard lock(m_lock);
        // QHash is implicitly shared, so copying it under the lock is cheap; the next count
        // detaches the member from this copy.
        draftHits = m_draftPathHits;
        replyHits = m_replyPathHits;
        successes = m_replySuccessCount;
        failures = m_replyFailureCount;
        lastFailure = m_lastReplyFailure;
    }

    QStringList lines;
    if (draftHits.isEmpty()) {
        lines << QStringLiteral("openDraft: no draft access this session");
    } else {
        qint64 total = 0;
        for (qint64 count : draftHits)
            total += count;
        lines << QStringLiteral("openDraft (%1 total this session):").arg(total);
        for (const auto& [path, count] : byCount(draftHits))
            lines << QStringLiteral("  • %1: %2").arg(path).arg(count);
    }
    // Decided by outcomes and not by path hits: a reply path counted before any success or failure
    // is noted does not show up yet.
    if (successes + failures == 0) {
        lines << QStringLiteral("composeReply: not invoked this session");
    } else {
        lines << QStringLiteral("composeReply: %1 succeeded, %2 failed").arg(successes).arg(failures);
        for (const auto& [path, count] : byCount(replyHits))
            lines << QStringLiteral("  • via %1: %2").arg(path).arg(count);
        if (lastFailure)
            lines << QStringLiteral("  last failure step: ") + *lastFailure;
    }
    return lines.join(u'\n');
}

} // namespace quorvane
