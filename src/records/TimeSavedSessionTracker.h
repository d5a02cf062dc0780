#pragma once

// Gathers the attempts of one drafting session (one task on one message) and hands the
// finished session to the ledger. Owned by the drafting panel; main thread only.

#include "records/TimeSavedEstimator.h"
#include "records/TimeSavedLedger.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

class TimeSavedSessionTracker {
public:
    explicit TimeSavedSessionTracker(TimeSavedLedger& ledger = TimeSavedLedger::shared());

    // Opens a session. A different key than the open one finalizes the open session first;
    // the same key continues it (a regeneration) and only replaces the kind.
    void begin(const QString& key, std::optional<TimeSavedEstimator::Kind> kind);
    // One attempt of the open session; ignored without a session or without a kind. A result
    // of a summary or an action-item list counts as used when it arrives (it is used by being
    // read); any other result counts once markUsed() says so.
    void recordAttempt(double elapsedSeconds, bool succeeded);
    // The user inserted or copied the latest result: the last attempt that did not fail
    // becomes used.
    void markUsed();
    // Hands the collected attempts to the ledger and closes the session.
    void finalizeIfNeeded();

    // The time-saved kind of a drafting panel action, given by its raw value ("reply",
    // "extractActions", ...); none for any other text.
    static std::optional<TimeSavedEstimator::Kind> kind(const QString& panelActionRawValue);

    std::optional<QString> key() const { return m_key; }
    std::optional<TimeSavedEstimator::Kind> kind() const { return m_kind; }
    const QList<TimeSavedEstimator::Record>& attempts() const { return m_attempts; }

private:
    TimeSavedLedger& m_ledger;
    std::optional<QString> m_key;
    std::optional<TimeSavedEstimator::Kind> m_kind;
    QList<TimeSavedEstimator::Record> m_attempts;
};

} // namespace quorvane
