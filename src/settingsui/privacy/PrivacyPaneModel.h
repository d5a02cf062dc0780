#pragma once

// The privacy group of the settings window's privacy tab: the spend strip, the masking
// switch, the cost caps, the data folder's size and the wipe actions, decided here so that
// the QML holds only layout and bindings. Spending totals are cached per tracker version
// and per local day, so a redraw never asks the tracker. The folder is measured and the
// learned index is wiped on workers; the pane never waits for them. Main thread.

#include "records/UsageRecord.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class AppSettings;
class CostCaps;
class CostTracker;
class RequestLog;
class RequestLogSection;
class Telemetry;
class TelemetrySection;

class PrivacyPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString diskUsage READ diskUsage NOTIFY diskUsageChanged)
    Q_PROPERTY(QString dataLabel READ dataLabel NOTIFY diskUsageChanged)
    Q_PROPERTY(bool maskPersonalDetails READ maskPersonalDetails WRITE setMaskPersonalDetails NOTIFY maskChanged)
    Q_PROPERTY(bool wipeRunning READ wipeRunning NOTIFY wipeRunningChanged)
    // The spend strip and the caps' spent lines.
    Q_PROPERTY(QString todayCost READ todayCost NOTIFY spendChanged)
    Q_PROPERTY(QString monthCost READ monthCost NOTIFY spendChanged)
    Q_PROPERTY(QString dailyCapText READ dailyCapText NOTIFY spendChanged)
    Q_PROPERTY(QString monthlyCapText READ monthlyCapText NOTIFY spendChanged)
    Q_PROPERTY(bool todayOver READ todayOver NOTIFY spendChanged)
    Q_PROPERTY(bool monthOver READ monthOver NOTIFY spendChanged)
    Q_PROPERTY(QString dailyCapField READ dailyCapField NOTIFY spendChanged)
    Q_PROPERTY(QString monthlyCapField READ monthlyCapField NOTIFY spendChanged)
    Q_PROPERTY(QString todaySpent READ todaySpent NOTIFY spendChanged)
    Q_PROPERTY(QString monthSpent READ monthSpent NOTIFY spendChanged)
    Q_PROPERTY(QObject* requestLog READ requestLogObject CONSTANT)
    Q_PROPERTY(QObject* telemetry READ telemetryObject CONSTANT)

public:
    struct Environment {
        AppSettings* settings = nullptr;
        CostCaps* caps = nullptr;
        CostTracker* tracker = nullptr;
        RequestLog* log = nullptr;
        Telemetry* telemetry = nullptr;
        // The data folder, measured and opened.
        std::function<QString()> dataFolder;
        // Blocking: the folder's allocated size, nothing when unreadable. Runs on a worker.
        std::function<std::optional<quint64>(const QString&)> measure;
        // Blocking: wipes the learned index; throws StyleIndexWipeError. Runs on a worker.
        std::function<void()> wipeIndex;
        // Forgets the panel's recent cues (main thread); false when that failed.
        std::function<bool()> clearRecentCues;
        std::function<void(const QString&)> openFolder;
        std::function<std::shared_ptr<AlertPresenter>()> alerts;
        // Local time now: the cached totals move to a new day with it.
        std::function<QDateTime()> now;

        // The process's settings, stores, indexer, data folder and alerts.
        static Environment system();
    };

    explicit PrivacyPaneModel(Environment environment, QObject* parent = nullptr);
    ~PrivacyPaneModel() override;

    RequestLogSection& requestLog() const { return *m_requestLog; }
    TelemetrySection& telemetry() const { return *m_telemetry; }
    QString diskUsage() const { return m_diskUsage; }
    QString dataLabel() const;
    bool maskPersonalDetails() const;
    void setMaskPersonalDetails(bool on);
    bool wipeRunning() const { return m_wipeRunning; }

    QString todayCost() const;
    QString monthCost() const;
    // "/ $2.00" when the cap is above 0, else empty.
    QString dailyCapText() const;
    QString monthlyCapText() const;
    bool todayOver() const;
    bool monthOver() const;
    QString dailyCapField() const;
    QString monthlyCapField() const;
    QString todaySpent() const;
    QString monthSpent() const;

    // The amount typed into a cap field, in the locale's currency or number form; nothing
    // for an empty or unreadable entry.
    static std::optional<double> parseAmount(const QString& text);
    static QString currency(double usd);
    // Red when the cap is on and the cost has reached it.
    static bool over(double cost, double cap) { return cap > 0 && cost >= cap; }

    // A committed cap entry: a readable amount sets the cap, anything else leaves it.
    Q_INVOKABLE void commitDailyCap(const QString& text);
    Q_INVOKABLE void commitMonthlyCap(const QString& text);

    // Measures the data folder on a worker; the newest measurement started wins.
    Q_INVOKABLE void refreshUsage();
    Q_INVOKABLE void openDataFolder();
    Q_INVOKABLE void wipeIndexWithConfirm();
    Q_INVOKABLE void wipeUsageWithConfirm();
    Q_INVOKABLE void wipeLogWithConfirm();

    // The same, awaitable (tests).
    QCoro::Task<> refreshUsageAsync();
    QCoro::Task<> runIndexWipe();
    QCoro::Task<> runUsageWipe();
    void runLogWipe();

Q_SIGNALS:
    void diskUsageChanged();
    void maskChanged();
    void wipeRunningChanged();
    void spendChanged();

private:
    struct Totals {
        UsageTotals today;
        UsageTotals month;
    };
    const Totals& totals() const;
    int alert(const QString& id, const QString& informative, const QStringList& buttons) const;
    bool confirm(const char* id, const char* informative) const;
    void failedWipeAlert() const;
    QObject* requestLogObject() const;
    QObject* telemetryObject() const;

    Environment m_env;
    RequestLogSection* m_requestLog;
    TelemetrySection* m_telemetry;
    QString m_diskUsage;
    quint64 m_measureGeneration = 0;
    bool m_wipeRunning = false;
    // Cached per tracker version and local day.
    mutable std::optional<Totals> m_totals;
    mutable qint64 m_totalsVersion = -1;
    mutable QDate m_totalsDay;
};

} // namespace quorvane
