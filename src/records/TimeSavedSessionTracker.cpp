/*
 * Collects the attempts made under one key and passes them to the ledger as a single list. begin()
 * sets the key and kind that recordAttempt() stamps on each attempt, markUsed() upgrades one of
 * them, and finalizeIfNeeded() hands over and clears everything.
 */
#include "records/TimeSavedSessionTracker.h"

#include <QHash>

namespace quorvane {

using Kind = TimeSavedEstimator::Kind;
using Outcome = TimeSavedEstimator::Outcome;

TimeSavedSessionTracker::TimeSavedSessionTracker(TimeSavedLedger& ledger)
    : m_ledger(ledger)
{
}

void TimeSavedSessionTracker::begin(const QString& key, std::optional<Kind> kind)
{
    // Must run before the assignments below, since finalizeIfNeeded() clears both the key and the
    // kind.
    if (m_key && *m_key != key)
        finalizeIfNeeded();
    m_key = key;
    m_kind = kind;
}

void TimeSavedSessionTracker::recordAttempt(double elapsedSeconds, bool succeeded)
{
    if (!m_key || !m_kind)
        return;
    Outcome outcome = Outcome::failed;
    if (succeeded)
        outcome = (*m_kind == Kind::summarize || *m_kind == Kind::actionItems) ? Outcome::used : Outcome::discarded;
    m_attempts.append({*m_key, *m_kind, elapsedSeconds, outcome});
}

void TimeSavedSessionTracker::markUsed()
{
    // Searches from the newest attempt back, so a success followed by a failure still marks the
    // success. A second call finds the same attempt and changes nothing.
    for (auto it = m_attempts.rbegin(); it != m_attempts.rend(); ++it) {
        if (it->outcome != Outcome::failed) {
            it->outcome = Outcome::used;
            return;
        }
    }
}

void TimeSavedSessionTracker::finalizeIfNeeded()
{
    if (!m_attempts.isEmpty()) {
        m_ledger.finalize(m_attempts);
        m_attempts.clear();
    }
    m_key.reset();
    m_kind.reset();
}

std::optional<Kind> TimeSavedSessionTracker::kind(const QString& panelActionRawValue)
{
    // The action "extractActions" maps to a kind with another name, and veskCompose has no action
    // here.
    static const QHash<QString, Kind> byAction = {
        {QStringLiteral("reply"), Kind::reply},
        {QStringLiteral("replyStyled"), Kind::replyStyled},
        {QStringLiteral("summarize"), Kind::summarize},
        {QStringLiteral("extractActions"), Kind::actionItems},
        {QStringLiteral("translate"), Kind::translate},
        {QStringLiteral("improveDraft"), Kind::improveDraft},
        {QStringLiteral("freeform"), Kind::freeform},
    };
    const auto it = byAction.constFind(panelActionRawValue);
    if (it == byAction.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace quorvane
