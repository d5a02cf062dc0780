/*
 * Converts kinds to text and back, prices a list of attempts in saved seconds and picks the unit
 * for showing a total. totalSavedSeconds() groups attempts by session and takes its prices from
 * baselineSeconds().
 */
#include "records/TimeSavedEstimator.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorvane {

QString TimeSavedEstimator::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::reply: return QStringLiteral("reply");
    case Kind::replyStyled: return QStringLiteral("replyStyled");
    case Kind::veskCompose: return QStringLiteral("veskCompose");
    case Kind::improveDraft: return QStringLiteral("improveDraft");
    case Kind::summarize: return QStringLiteral("summarize");
    case Kind::actionItems: return QStringLiteral("actionItems");
    case Kind::translate: return QStringLiteral("translate");
    case Kind::freeform: return QStringLiteral("freeform");
    }
    return {};
}

std::optional<TimeSavedEstimator::Kind> TimeSavedEstimator::kindFromRawValue(const QString& text)
{
    // The search covers just allKinds, so a kind missing from that array could be written but not
    // read back.
    for (Kind kind : allKinds) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

double TimeSavedEstimator::baselineSeconds(Kind kind)
{
    switch (kind) {
    case Kind::reply:
    case Kind::replyStyled:
    case Kind::veskCompose: return 120;
    case Kind::improveDraft: return 45;
    case Kind::summarize: return 90;
    case Kind::actionItems: return 60;
    case Kind::translate: return 180;
    case Kind::freeform: return 60;
    }
    return 0;
}

double TimeSavedEstimator::totalSavedSeconds(const QList<Record>& records)
{
    struct Session {
        std::optional<double> baseline; // set once a used attempt is seen
        double spent = 0;
    };
    QHash<QString, Session> sessions;
    for (const Record& record : records) {
        Session& session = sessions[record.sessionID];
        session.spent += std::max(0.0, record.elapsedSeconds);
        // A reply (120 s) tried twice, 20 s discarded and 30 s used, saves 120 - 50 = 70 s.
        if (record.outcome == Outcome::used)
            session.baseline = std::max(session.baseline.value_or(0.0), baselineSeconds(record.kind));
    }
    double total = 0;
    for (const Session& session : std::as_const(sessions)) {
        if (session.baseline)
            total += std::max(0.0, *session.baseline - session.spent);
    }
    return total;
}

TimeSavedEstimator::DisplayUnit TimeSavedEstimator::displayUnit(double seconds)
{
    // NaN fails every comparison, so without its own test it would reach the integer cast below.
    // The 30 s floor also means minutes never show as 0, as 30 / 60 rounds to 1.
    if (std::isnan(seconds) || seconds < 30)
        return DisplayUnit::tooSmall();
    // 5400 s gives 1.5 hours, while 3599 s stays in minutes and shows 60.
    if (seconds >= 3600)
        return DisplayUnit::ofHours(std::round(seconds / 3600 * 10) / 10);
    return DisplayUnit::ofMinutes(static_cast<qint64>(std::round(seconds / 60)));
}

} // namespace quorvane
