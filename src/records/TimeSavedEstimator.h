#pragma once

// The estimate of writing time the assistant saved: a fixed manual-writing baseline per kind
// of task against the time the user actually spent waiting, counted only for tasks whose
// result was used. Pure functions, no state.

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quorvane {

struct TimeSavedEstimator {
    TimeSavedEstimator() = delete;

    // Stored and compared by raw value, the case name.
    enum class Kind { reply, replyStyled, veskCompose, improveDraft, summarize, actionItems, translate, freeform };
    static constexpr std::array allKinds = {Kind::reply,     Kind::replyStyled, Kind::veskCompose, Kind::improveDraft,
                                            Kind::summarize, Kind::actionItems, Kind::translate,   Kind::freeform};

    enum class Outcome { used, discarded, failed };

    // One attempt of a session (one task on one message).
    struct Record {
        QString sessionID;
        Kind kind = Kind::reply;
        double elapsedSeconds = 0;
        Outcome outcome = Outcome::failed;

        bool operator==(const Record&) const = default;
    };

    // How a total reads: whole minutes, hours with one decimal, or too little to show.
    struct DisplayUnit {
        enum class Unit { minutes, hours, tooSmall };
        Unit unit = Unit::tooSmall;
        qint64 minutes = 0;
        double hours = 0;

        static DisplayUnit ofMinutes(qint64 count) { return {Unit::minutes, count, 0}; }
        static DisplayUnit ofHours(double count) { return {Unit::hours, 0, count}; }
        static DisplayUnit tooSmall() { return {}; }
        bool operator==(const DisplayUnit&) const = default;
    };

    static QString rawValue(Kind kind);
    // Exactly a case name; any other text gives none.
    static std::optional<Kind> kindFromRawValue(const QString& text);
    // Seconds the task takes when written by hand.
    static double baselineSeconds(Kind kind);

    // Per session: nothing unless one attempt was used; then the largest baseline among the
    // used attempts' kinds minus the time of every attempt (negative times count as 0),
    // never below 0. The sum over sessions.
    static double totalSavedSeconds(const QList<Record>& records);

    // Under 30 s (or not a number): too small; from an hour: hours rounded to one decimal;
    // otherwise whole minutes. Halves round away from zero.
    static DisplayUnit displayUnit(double seconds);
};

} // namespace quorvane
