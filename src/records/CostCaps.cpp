/*
 * Keeps two spending limits, read from the defaults store at construction and written back by the
 * setters. After a record, the tracker's running totals are compared with them, and the key of the
 * current day or month is remembered so that each period notifies once.
 */
#include "records/CostCaps.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "records/CostTracker.h"

#include <QLocale>

namespace quorvane {

const QString CostCaps::dailyKey = QStringLiteral("costcaps.daily");
const QString CostCaps::monthlyKey = QStringLiteral("costcaps.monthly");

namespace {

// Uses local time, as the tracker's day and month starts do, so key and total change over
// together.
QString localKey(const char* pattern)
{
    return defaultClock().now().toLocalTime().toString(QString::fromLatin1(pattern));
}

QString amount(double usd)
{
    return QLocale().toString(usd, 'f', 2);
}

} // namespace

CostCaps::CostCaps(DefaultsStore& defaults, CostTracker& tracker, Notifier* notifier, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_tracker(tracker)
    , m_notifier(notifier)
    // Only a missing key takes the default: a stored 0 is the user's "no cap".
    , m_daily(defaults.number(dailyKey).value_or(defaultDailySoftCapUSD))
    , m_monthly(defaults.number(monthlyKey).value_or(defaultMonthlySoftCapUSD))
{
}

CostCaps& CostCaps::shared()
{
    static CostCaps* instance = [] {
        auto* created = new CostCaps(DefaultsStore::shared(), CostTracker::shared());
        // Its signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *instance;
}

void CostCaps::setDailySoftCapUSD(double usd)
{
    // Stored before the comparison, so choosing the default explicitly still creates the key.
    m_defaults.setDouble(dailyKey, usd);
    if (m_daily == usd)
        return;
    m_daily = usd;
    Q_EMIT dailySoftCapUSDChanged();
}

void CostCaps::setMonthlySoftCapUSD(double usd)
{
    m_defaults.setDouble(monthlyKey, usd);
    if (m_monthly == usd)
        return;
    m_monthly = usd;
    Q_EMIT monthlySoftCapUSDChanged();
}

bool CostCaps::isOverDaily()
{
    // Reaching the cap counts: 5.00 spent against 5.0 is over. With the cap off, the tracker is
    // not asked, which could wait for its history to load.
    return m_daily > 0 && m_tracker.todayTotals().cost >= m_daily;
}

void CostCaps::checkAfterRecord()
{
    const QString day = localKey("yyyy-MM-dd");
    if (m_daily > 0) {
        const double spent = m_tracker.todayTotals().cost;
        if (spent >= m_daily && day != m_lastDailyWarnDay) {
            // Raising the cap later the same day brings no second notification, since only the day
            // is compared.
            m_lastDailyWarnDay = day;
            notify(quorvane::tr("cost.cap_daily_title"), trFormat("cost.cap_daily_body", amount(spent)));
        }
    }
    // Checked independently of the daily cap, so one call can send both notifications.
    const QString month = localKey("yyyy-MM");
    if (m_monthly > 0) {
        const double spent = m_tracker.monthTotals().cost;
        if (spent >= m_monthly && month != m_lastMonthlyWarnMonth) {
            m_lastMonthlyWarnMonth = month;
            notify(quorvane::tr("cost.cap_monthly_title"), trFormat("cost.cap_monthly_body", amount(spent)));
        }
    }
}

void CostCaps::notify(const QString& title, const QString& body)
{
    (m_notifier ? *m_notifier : defaultNotifier()).notify(title, body);
}

} // namespace quorvane
