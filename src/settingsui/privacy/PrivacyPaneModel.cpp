/*
 * Turns spending records, soft caps, a masking setting and a data folder into display strings and
 * actions for a settings pane. Stores, clock, alerts and blocking work come in through
 * Environment, so they can be replaced. Getters read the stores on demand, with the spending
 * totals cached in between, and store signals are passed on as the pane's own. Slow work goes
 * through runInPool(); after the await a coroutine checks through a QPointer that the pane still
 * exists before it touches a member. Index and usage wipes share m_wipeRunning, so one pane does
 * not run both at once, and each ends by measuring the folder again.
 */
#include "settingsui/privacy/PrivacyPaneModel.h"

#include "drafting/PanelViewModel.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/StoreSafety.h"
#include "foundation/PoolTask.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "settingsui/privacy/FolderSize.h"
#include "settingsui/privacy/RequestLogSection.h"
#include "settingsui/privacy/TelemetrySection.h"
#include "records/Telemetry.h"
#include "shell/AlertPresenter.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QUrl>

#include <cmath>

#include <memory>

namespace quorvane {

namespace {

// Whether the usage file still lists records after a wipe (an unreadable file counts as
// holding them: it was not emptied).
bool usageFileHoldsRecords(const QString& path)
{
    // The read is bounded by the record store's limits; an outcome other than success or a missing
    // file falls to the cautious answer below.
    const FileRead read = FileSystem::real().readBounded(path, privateStoreLimits(StoreCaps::recordStore));
    if (read.outcome == FileRead::Outcome::missing)
        return false;
    if (!read.ok())
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes);
    // Only a valid, empty JSON array counts as emptied. Bytes that do not parse give a document
    // that is no array, so they count as records.
    return !document.isArray() || !document.array().isEmpty();
}

} // namespace

// The store pointers are taken now, while the functions look up the indexer, the alerts and the
// folder each time they are called.
PrivacyPaneModel::Environment PrivacyPaneModel::Environment::system()
{
    Environment env;
    env.settings = &AppSettings::shared();
    env.caps = &CostCaps::shared();
    env.tracker = &CostTracker::shared();
    env.log = &RequestLog::shared();
    env.telemetry = &Telemetry::shared();
    env.dataFolder = [] { return StyleIndexer::sharedDataDirectory(); };
    env.measure = [](const QString& folder) { return allocatedFolderSize(folder); };
    env.wipeIndex = [] { StyleIndexer::shared().wipeLocalIndex(); };
    env.clearRecentCues = [] { return PanelViewModel::clearAllRecentCues(); };
    env.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    env.alerts = [] { return AlertPresenter::shared(); };
    env.now = [] { return defaultClock().now().toLocalTime(); };
    return env;
}

// Both sections are children of the pane and are deleted with it. They are built from m_env, which
// is declared before them and so is already filled. The dash stands for the size until a first
// measurement ends; the constructor starts none.
PrivacyPaneModel::PrivacyPaneModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_requestLog(new RequestLogSection(m_env.log, this))
    , m_telemetry(new TelemetrySection(m_env.settings, m_env.telemetry, this))
    , m_diskUsage(QStringLiteral("\u2014"))
{
    if (m_env.settings)
        connect(m_env.settings, &AppSettings::maskPersonalDetailsChanged, this, &PrivacyPaneModel::maskChanged);
    // A changed cap or a new tracker version ends in the same signal, because the strip, the cap
    // fields and the spent lines all hang on spendChanged.
    if (m_env.caps) {
        connect(m_env.caps, &CostCaps::dailySoftCapUSDChanged, this, &PrivacyPaneModel::spendChanged);
        connect(m_env.caps, &CostCaps::monthlySoftCapUSDChanged, this, &PrivacyPaneModel::spendChanged);
    }
    if (m_env.tracker)
        connect(m_env.tracker, &CostTracker::versionChanged, this, &PrivacyPaneModel::spendChanged);
}

PrivacyPaneModel::~PrivacyPaneModel() = default;

// Defined here because the conversion to QObject needs the full class, which the header only
// declares.
QObject* PrivacyPaneModel::telemetryObject() const
{
    return m_telemetry;
}

QObject* PrivacyPaneModel::requestLogObject() const
{
    return m_requestLog;
}

QString PrivacyPaneModel::dataLabel() const
{
    return trFormat("privacy.local_data_label", m_diskUsage);
}

bool PrivacyPaneModel::maskPersonalDetails() const
{
    return m_env.settings && m_env.settings->maskPersonalDetails();
}

// Emits nothing itself: maskChanged comes from the settings' own signal, connected in the
// constructor.
void PrivacyPaneModel::setMaskPersonalDetails(bool on)
{
    if (m_env.settings)
        m_env.settings->setMaskPersonalDetails(on);
}

// Asks the tracker again only when its version or the local day has moved. The day matters on its
// own: after midnight today's sum must restart even if nothing new was recorded. The returned
// reference points into the cache, and a later call may overwrite it.
const PrivacyPaneModel::Totals& PrivacyPaneModel::totals() const
{
    const QDate day = m_env.now ? m_env.now().date() : QDate::currentDate();
    const qint64 version = m_env.tracker ? m_env.tracker->version() : 0;
    if (!m_totals || version != m_totalsVersion || day != m_totalsDay) {
        Totals fresh;
        if (m_env.tracker) {
            fresh.today = m_env.tracker->todayTotals();
            fresh.month = m_env.tracker->monthTotals();
        }
        // The totals and the two keys they were read under are replaced together; a stale key
        // would pass old sums off as current.
        m_totals = fresh;
        m_totalsVersion = version;
        m_totalsDay = day;
    }
    return *m_totals;
}

// The symbol is fixed to the dollar whatever the locale, since the amounts are in USD; the locale
// decides only separators and placement. In US English 2 becomes $2.00.
QString PrivacyPaneModel::currency(double usd)
{
    // The untranslated C locale writes the symbol last; it reads as US English instead.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    return locale.toCurrencyString(usd, QStringLiteral("$"), 2);
}

// Strips the currency marks, then tries the user's locale and after it the C locale. In US English
// "$2.50 USD" becomes "2.50 " and, trimmed, 2.5.
std::optional<double> PrivacyPaneModel::parseAmount(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char('$'));
    cleaned.remove(QStringLiteral("USD"), Qt::CaseInsensitive);
    cleaned = cleaned.trimmed();
    // Trimming reaches only the ends; this also takes out non-breaking spaces inside the number.
    cleaned.remove(QChar(0x00A0));
    if (cleaned.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale().toDouble(cleaned, &ok);
    // The parser also accepts words such as "inf" and "nan", which must not become a cap.
    if (ok && std::isfinite(value))
        return value;
    const double plain = QLocale::c().toDouble(cleaned, &ok);
    if (ok && std::isfinite(plain))
        return plain;
    return std::nullopt;
}

QString PrivacyPaneModel::todayCost() const
{
    return currency(totals().today.cost);
}

QString PrivacyPaneModel::monthCost() const
{
    return currency(totals().month.cost);
}

// A cap of 0 means no cap, so the strip shows nothing for it, while dailyCapField() still shows
// the zero amount for editing.
QString PrivacyPaneModel::dailyCapText() const
{
    const double cap = m_env.caps ? m_env.caps->dailySoftCapUSD() : 0;
    return cap > 0 ? trFormat("privacy.cap_of", currency(cap)) : QString();
}

QString PrivacyPaneModel::monthlyCapText() const
{
    const double cap = m_env.caps ? m_env.caps->monthlySoftCapUSD() : 0;
    return cap > 0 ? trFormat("privacy.cap_of", currency(cap)) : QString();
}

// Reaching the cap is enough: a cost of 2.00 against a cap of 2.00 is over, 1.99 is not. Without a
// cap store it is never over.
bool PrivacyPaneModel::todayOver() const
{
    return m_env.caps && over(totals().today.cost, m_env.caps->dailySoftCapUSD());
}

bool PrivacyPaneModel::monthOver() const
{
    return m_env.caps && over(totals().month.cost, m_env.caps->monthlySoftCapUSD());
}

QString PrivacyPaneModel::dailyCapField() const
{
    return currency(m_env.caps ? m_env.caps->dailySoftCapUSD() : 0);
}

QString PrivacyPaneModel::monthlyCapField() const
{
    return currency(m_env.caps ? m_env.caps->monthlySoftCapUSD() : 0);
}

QString PrivacyPaneModel::todaySpent() const
{
    return trFormat("privacy.today_spent", todayCost());
}

QString PrivacyPaneModel::monthSpent() const
{
    return trFormat("privacy.month_spent", monthCost());
}

void PrivacyPaneModel::commitDailyCap(const QString& text)
{
    if (const std::optional<double> amount = parseAmount(text); amount && m_env.caps)
        m_env.caps->setDailySoftCapUSD(*amount);
    // The field shows the stored cap again, whatever was typed.
    Q_EMIT spendChanged();
}

void PrivacyPaneModel::commitMonthlyCap(const QString& text)
{
    if (const std::optional<double> amount = parseAmount(text); amount && m_env.caps)
        m_env.caps->setMonthlySoftCapUSD(*amount);
    Q_EMIT spendChanged();
}

// The lambda captures nothing and takes the pane as a parameter, because parameters are copied
// into the coroutine, while the lambda object is gone after this statement. The caller does not
// wait.
void PrivacyPaneModel::refreshUsage()
{
    [](QPointer<PrivacyPaneModel> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<> running = self->refreshUsageAsync();
        co_await std::move(running);
    }(this);
}

QCoro::Task<> PrivacyPaneModel::refreshUsageAsync()
{
    // Each start takes a new number. If measurement 2 starts while 1 is running, 1 finds the
    // counter at 2 when it returns and drops its result, whichever ends first.
    const quint64 generation = ++m_measureGeneration;
    const QString folder = m_env.dataFolder ? m_env.dataFolder() : QString();
    // Copied, as is the folder, so that the worker needs nothing from the pane, which may be
    // destroyed meanwhile.
    auto measure = m_env.measure;
    QPointer<PrivacyPaneModel> self(this);
    QCoro::Task<std::optional<quint64>> measuring = runInPool([measure, folder]() -> std::optional<quint64> {
        if (folder.isEmpty() || !measure)
            return quint64(0);
        return measure(folder);
    });
    const std::optional<quint64> bytes = co_await std::move(measuring);
    // A measurement started later replaces this one.
    if (!self || generation != self->m_measureGeneration)
        co_return;
    self->m_diskUsage = formattedFolderSize(bytes);
    Q_EMIT self->diskUsageChanged();
}

void PrivacyPaneModel::openDataFolder()
{
    if (m_env.openFolder && m_env.dataFolder)
        m_env.openFolder(m_env.dataFolder());
}

// Returns the index of the chosen button, counted in the order of `buttons`.
int PrivacyPaneModel::alert(const QString& id, const QString& informative, const QStringList& buttons) const
{
    return AlertPresenter::run(m_env.alerts ? m_env.alerts() : AlertPresenter::shared(),
                               {AlertSpec::Style::warning, id, informative, buttons});
}

// The same key names the alert and labels its first button, so index 0 is consent and any other
// answer is a refusal.
bool PrivacyPaneModel::confirm(const char* id, const char* informative) const
{
    return alert(QString::fromLatin1(id), quorvane::tr(informative),
                 {quorvane::tr(id), quorvane::tr("action.cancel")})
        == 0;
}

void PrivacyPaneModel::failedWipeAlert() const
{
    alert(QStringLiteral("privacy.wipe_failed_title"), quorvane::tr("privacy.wipe_failed_body"),
          {quorvane::tr("alert.ok")});
}

void PrivacyPaneModel::wipeIndexWithConfirm()
{
    if (m_wipeRunning || !confirm("privacy.wipe_index", "privacy.wipe_index_confirm"))
        return;
    [](QPointer<PrivacyPaneModel> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->runIndexWipe();
        co_await std::move(running);
    }(this);
}

QCoro::Task<> PrivacyPaneModel::runIndexWipe()
{
    // Tested again because this can be called without the confirming method.
    if (m_wipeRunning)
        co_return;
    m_wipeRunning = true;
    Q_EMIT wipeRunningChanged();
    QPointer<PrivacyPaneModel> self(this);
    enum class Result { done, busy, failed } result = Result::done;
    try {
        // The function is moved into the worker's own copy, so the wipe can finish even if the
        // pane closes. Its exceptions surface at the await and are sorted there.
        QCoro::Task<> wiping = runInPool([wipe = m_env.wipeIndex] {
            if (wipe)
                wipe();
        });
        co_await std::move(wiping);
    } catch (const StyleIndexWipeError& error) {
        // An index still being built is told apart from a failure, because the user gets a
        // different message for it.
        result = error.code() == StyleIndexWipeError::Code::indexingInProgress ? Result::busy : Result::failed;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("index wipe failed: %1").arg(QString::fromUtf8(error.what())));
        result = Result::failed;
    }
    if (!self)
        co_return;
    // The cues go only after the index is gone, and back here because they belong to the main
    // thread. If they cannot be cleared, the whole wipe is reported as failed.
    if (result == Result::done) {
        if (m_env.clearRecentCues && !m_env.clearRecentCues())
            result = Result::failed;
    }
    // Cleared before the alert, so the pane does not look busy while the message is open.
    m_wipeRunning = false;
    Q_EMIT wipeRunningChanged();
    if (result == Result::busy)
        alert(QStringLiteral("privacy.wipe_index_busy_title"), quorvane::tr("privacy.wipe_index_busy_body"),
              {quorvane::tr("alert.ok")});
    else if (result == Result::failed)
        alert(QStringLiteral("privacy.wipe_index_failed_title"), quorvane::tr("privacy.wipe_index_failed_body"),
              {quorvane::tr("alert.ok")});
    // The pane may have gone while the alert was open. The size is read again after a failure too.
    if (self)
        refreshUsage();
}

void PrivacyPaneModel::wipeUsageWithConfirm()
{
    if (m_wipeRunning || !confirm("privacy.wipe_usage", "privacy.wipe_usage_confirm"))
        return;
    [](QPointer<PrivacyPaneModel> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->runUsageWipe();
        co_await std::move(running);
    }(this);
}

QCoro::Task<> PrivacyPaneModel::runUsageWipe()
{
    if (m_wipeRunning || !m_env.tracker)
        co_return;
    m_wipeRunning = true;
    Q_EMIT wipeRunningChanged();
    QPointer<PrivacyPaneModel> self(this);
    // clear() waits for the tracker's queue and its write: a worker waits, not the window.
    // The tracker outlives the pane (the process's, or the test's).
    QCoro::Task<bool> clearing = runInPool([tracker = m_env.tracker] {
        tracker->clear();
        // Clearing alone proves nothing, so the result is checked: blocked writes count as
        // failure, otherwise the file is read back.
        return tracker->writesBlockedByUnreadableStore() || usageFileHoldsRecords(tracker->url());
    });
    const bool failed = co_await std::move(clearing);
    if (!self)
        co_return;
    m_wipeRunning = false;
    Q_EMIT wipeRunningChanged();
    if (failed) {
        logLine(QStringLiteral("usage wipe did not empty the usage file"));
        failedWipeAlert();
    }
    if (self)
        refreshUsage();
}

void PrivacyPaneModel::wipeLogWithConfirm()
{
    if (!confirm("privacy.wipe_log", "privacy.wipe_log_confirm"))
        return;
    runLogWipe();
}

// Works without a worker and without m_wipeRunning: the entries are emptied in memory at once and
// save() hands over the writing.
void PrivacyPaneModel::runLogWipe()
{
    if (!m_env.log)
        return;
    m_env.log->setEntries({});
    m_env.log->save();
    const auto reportIfFailed = [this] {
        if (!m_env.log || !m_env.log->persistenceFailed())
            return false;
        logLine(QStringLiteral("request log wipe did not empty the file"));
        failedWipeAlert();
        return true;
    };
    // A failure already flagged is reported now and needs no watch.
    if (reportIfFailed())
        return;
    // The file is written on the log's writer; a failure comes back here once it is known.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(m_env.log, &RequestLog::persistenceFailedChanged, this, [watch, reportIfFailed] {
        // One report is enough, so the watch ends itself. The handle is shared because connect()
        // returns it only after the lambda that needs it has been made. If the flag changed to
        // false, the check after this stays silent.
        QObject::disconnect(*watch);
        reportIfFailed();
    });
}

} // namespace quorvane
