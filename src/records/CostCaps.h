#pragma once

// The user's soft spending caps in US dollars, for the current day and the current month.
// After every logged call the caps are compared with the estimated spending, and a cap
// that is reached gets one desktop notification per day or month; the reply panel refuses
// to start while the daily cap is reached. A cap of 0 or less is off.
// Main thread only.

#include <QObject>
#include <QString>

namespace quorvane {

class CostTracker;
class DefaultsStore;
class Notifier;

class CostCaps : public QObject {
    Q_OBJECT
    Q_PROPERTY(double dailySoftCapUSD READ dailySoftCapUSD WRITE setDailySoftCapUSD NOTIFY dailySoftCapUSDChanged)
    Q_PROPERTY(double monthlySoftCapUSD READ monthlySoftCapUSD WRITE setMonthlySoftCapUSD NOTIFY monthlySoftCapUSDChanged)

public:
    static constexpr double defaultDailySoftCapUSD = 5.0;
    static constexpr double defaultMonthlySoftCapUSD = 25.0;
    static const QString dailyKey;   // "costcaps.daily"
    static const QString monthlyKey; // "costcaps.monthly"

    // Reads both caps from `defaults`: a missing key gives the default, a stored value
    // (0 included, which keeps the cap off) is used as stored. `notifier` nullptr means
    // the process's notifier at the time of each notification. All must outlive the caps.
    CostCaps(DefaultsStore& defaults, CostTracker& tracker, Notifier* notifier = nullptr, QObject* parent = nullptr);

    // Over the process's defaults, tracker and notifier.
    static CostCaps& shared();

    double dailySoftCapUSD() const { return m_daily; }
    double monthlySoftCapUSD() const { return m_monthly; }
    // Each assignment is stored at once.
    void setDailySoftCapUSD(double usd);
    void setMonthlySoftCapUSD(double usd);

    // The daily cap is on and today's estimated cost has reached it.
    bool isOverDaily();
    // Compares both caps with the spending (daily first) and notifies once per day key
    // and once per month key.
    void checkAfterRecord();
    void notify(const QString& title, const QString& body);

    // The keys of the last notifications ("2024-05-31", "2024-05"); in memory only.
    QString lastDailyWarnDay() const { return m_lastDailyWarnDay; }
    QString lastMonthlyWarnMonth() const { return m_lastMonthlyWarnMonth; }

Q_SIGNALS:
    void dailySoftCapUSDChanged();
    void monthlySoftCapUSDChanged();

private:
    DefaultsStore& m_defaults;
    CostTracker& m_tracker;
    Notifier* m_notifier;
    double m_daily;
    double m_monthly;
    QString m_lastDailyWarnDay;
    QString m_lastMonthlyWarnMonth;
};

} // namespace quorvane
