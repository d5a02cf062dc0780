#pragma once

// The usage group of the privacy tab: today's and this month's estimated tokens and cost,
// and the reset of the usage records. The figures follow the tracker's version and the
// local day; they are read from the tracker once per change, never per redraw. Main thread.

#include "records/UsageRecord.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quorvane {

class CostTracker;

class UsagePaneModel : public QObject {
    Q_OBJECT
    // {input, output, cost} texts of each block.
    Q_PROPERTY(QVariantMap today READ today NOTIFY changed)
    Q_PROPERTY(QVariantMap month READ month NOTIFY changed)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)

public:
    // `now` gives local time; the figures are read again when its day changes.
    explicit UsagePaneModel(CostTracker* tracker, std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    QVariantMap today() const;
    QVariantMap month() const;
    bool resetting() const { return m_resetting; }

    // The three texts of a block: token counts without grouping, the cost as "$0.000".
    static QVariantMap block(const UsageTotals& totals);

    // Deletes the usage records at once, without asking; the request log is left alone.
    Q_INVOKABLE void reset();
    QCoro::Task<> runReset();

Q_SIGNALS:
    void changed();
    void resettingChanged();

private:
    struct Totals {
        UsageTotals today;
        UsageTotals month;
    };
    const Totals& totals() const;

    CostTracker* m_tracker;
    std::function<QDateTime()> m_now;
    bool m_resetting = false;
    mutable std::optional<Totals> m_totals;
    mutable qint64 m_version = -1;
    mutable QDate m_day;
};

} // namespace quorvane
