#include "settingsui/privacy/UsagePaneModel.h"

#include "foundation/PoolTask.h"
#include "records/CostTracker.h"

#include <QPointer>

namespace quorvane {

UsagePaneModel::UsagePaneModel(CostTracker* tracker, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_tracker(tracker)
    , m_now(std::move(now))
{
    if (m_tracker)
        connect(m_tracker, &CostTracker::versionChanged, this, &UsagePaneModel::changed);
}

const UsagePaneModel::Totals& UsagePaneModel::totals() const
{
    const QDate day = m_now ? m_now().date() : QDate::currentDate();
    const qint64 version = m_tracker ? m_tracker->version() : 0;
    if (!m_totals || version != m_version || day != m_day) {
        Totals fresh;
        if (m_tracker) {
            fresh.today = m_tracker->todayTotals();
            fresh.month = m_tracker->monthTotals();
        }
        m_totals = fresh;
        m_version = version;
        m_day = day;
    }
    return *m_totals;
}

QVariantMap UsagePaneModel::block(const UsageTotals& totals)
{
    return {
        {QStringLiteral("input"), QString::number(totals.input)},
        {QStringLiteral("output"), QString::number(totals.output)},
        {QStringLiteral("cost"), QStringLiteral("$") + QString::number(totals.cost, 'f', 3)},
    };
}

QVariantMap UsagePaneModel::today() const
{
    return block(totals().today);
}

QVariantMap UsagePaneModel::month() const
{
    return block(totals().month);
}

void UsagePaneModel::reset()
{
    [](QPointer<UsagePaneModel> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<> running = self->runReset();
        co_await std::move(running);
    }(this);
}

QCoro::Task<> UsagePaneModel::runReset()
{
    if (m_resetting || !m_tracker)
        co_return;
    m_resetting = true;
    Q_EMIT resettingChanged();
    QPointer<UsagePaneModel> self(this);
    // clear() waits for the tracker's queue and write; a worker waits instead of the window.
    // The tracker outlives the pane (the process's, or the test's).
    QCoro::Task<> clearing = runInPool([tracker = m_tracker] { tracker->clear(); });
    co_await std::move(clearing);
    if (!self)
        co_return;
    m_resetting = false;
    m_totals.reset();
    Q_EMIT resettingChanged();
    Q_EMIT changed();
}

} // namespace quorvane
