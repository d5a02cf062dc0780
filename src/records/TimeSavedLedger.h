#pragma once

// The running total of writing time saved, kept in timesaved.json. Each finished session is
// counted once: the hashes of the 500 most recently counted sessions are remembered, so a
// session handed in twice (a retry, a second insert) adds nothing the second time.
//
// Any thread: the state is guarded by a lock, held across the file write.

#include "records/TimeSavedEstimator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <mutex>
#include <optional>

namespace quorvane {

class TimeSavedLedger {
public:
    // The whole content of timesaved.json.
    struct Stored {
        qint64 version = 1;
        double totalSavedSeconds = 0;
        qint64 countedSessions = 0;
        // Oldest first, at most hashWindow.
        QStringList recentSessionHashes;

        bool operator==(const Stored&) const = default;
    };

    static constexpr qsizetype hashWindow = 500;

    // Without a location: timesaved.json in the data folder (created when missing). The file
    // is read at once; missing, unreadable or undecodable, it counts as empty and is replaced
    // by the next write.
    explicit TimeSavedLedger(std::optional<QString> url = std::nullopt);
    TimeSavedLedger(const TimeSavedLedger&) = delete;
    TimeSavedLedger& operator=(const TimeSavedLedger&) = delete;

    static TimeSavedLedger& shared();

    // Counts one session's attempts: nothing when they saved nothing or the session was
    // counted among the last 500; otherwise adds the seconds and writes the file.
    void finalize(const QList<TimeSavedEstimator::Record>& session);
    // Back to the empty state, written.
    void reset();
    // The total as shown ("12 min saved"); none under 30 seconds.
    std::optional<QString> localizedQuantity() const;

    Stored state() const;
    QString url() const { return m_url; }

    // 64-bit FNV-1a of the identifier's UTF-8 bytes, in upper-case hexadecimal without
    // leading zeros.
    static QString stableHash(const QString& sessionID);

private:
    void writeLocked() const;

    const QString m_url;
    mutable std::mutex m_lock;
    Stored m_state;
    bool m_writesBlocked = false;
};

void to_json(nlohmann::json& j, const TimeSavedLedger::Stored& stored);
void from_json(const nlohmann::json& j, TimeSavedLedger::Stored& stored);

} // namespace quorvane
