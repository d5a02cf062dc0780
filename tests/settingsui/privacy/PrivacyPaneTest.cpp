// The privacy group's decisions: the spend strip and caps, the data folder's size, and the
// wipes with their confirmations and failure alerts.

#include "../recovery/RecoveryFixture.h"

#include "AsyncSupport.h"
#include "support/TempDir.h"

#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/UsageRecord.h"
#include "settingsui/privacy/FolderSize.h"
#include "settingsui/privacy/PrivacyPaneModel.h"
#include "style/StyleIndexerStatus.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Exercises the privacy pane's model over real cost, cap and log records in a temporary folder,
// with the wipe of the index, the alerts and the folder opening replaced by recorders. Each scene
// owns the records and hands the model an environment of pointers and callbacks into itself, so a
// scene must outlive its models and stay where it is. Tests script the alert answers by button
// index, call the model, wait for a task or signal where the work is asynchronous, and then
// compare the alerts shown with the state left behind.
struct PrivacyScene {
    // `todayCosts` become usage records dated now, each with its stored cost.
    explicit PrivacyScene(const QList<double>& todayCosts = {})
    {
        installTranslations();
        nlohmann::json records = nlohmann::json::array();
        for (double cost : todayCosts) {
            UsageRecord record{QDateTime::currentDateTimeUtc(), QStringLiteral("claude"), QStringLiteral("m"), 10, 20, cost};
            records.push_back(record);
        }
        // Written before the tracker is created, so the records are there whenever it loads.
        // Without costs there is no file at all, which gives the tracker an empty start.
        if (!todayCosts.isEmpty())
            dir.write(QStringLiteral("usage.json"), QByteArray::fromStdString(records.dump()));
        // The writer holds its own reference to the failure flag, so a test can turn write errors
        // on after the tracker has been built.
        tracker = std::make_unique<CostTracker>(
            dir.file(QStringLiteral("usage.json")), dir.file(QStringLiteral("old.json")), FileSystem::real(),
            [failing = usageWritesFail](const QByteArray& bytes, const QString& path) {
                if (*failing)
                    throw std::runtime_error("disk full");
                writeFileAtomically(path, bytes);
            });
        // The order matters: the caps refer to the tracker, and the log is given the caps.
        // Declared in the same order, the three are destroyed in reverse, users first.
        caps = std::make_unique<CostCaps>(defaults, *tracker);
        log = std::make_unique<RequestLog>(dir.file(QStringLiteral("requestlog.json")), dir.file(QStringLiteral("oldlog.json")),
                                           FileSystem::real(), logWriter, caps.get());
    }

    PrivacyPaneModel::Environment environment()
    {
        PrivacyPaneModel::Environment env;
        env.settings = &settings;
        env.caps = caps.get();
        env.tracker = tracker.get();
        env.log = log.get();
        env.dataFolder = [this] { return dataFolder; };
        env.measure = [](const QString& folder) { return allocatedFolderSize(folder); };
        env.wipeIndex = [this] {
            // Counted before the error is thrown, so a failed wipe still shows up as one attempt.
            ++indexWipes;
            if (wipeError)
                std::rethrow_exception(wipeError);
        };
        env.clearRecentCues = [this] {
            ++cueClears;
            return true;
        };
        env.openFolder = [this](const QString& folder) { opened << folder; };
        // Hands out the same recorder each time, so alerts from several models of one scene end up
        // in one list.
        env.alerts = [this] { return alerts; };
        env.now = [] { return QDateTime::currentDateTime(); };
        return env;
    }

    QString alertIds() const
    {
        // Ids are joined in the order shown, so a single comparison checks which alerts came, how
        // many and in what order. With no alert the text is empty.
        QStringList ids;
        for (const AlertSpec& alert : alerts->shown)
            ids << alert.id;
        return ids.join(QLatin1Char(','));
    }

    TempDir dir;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    AtomicWriter logWriter;
    std::shared_ptr<bool> usageWritesFail = std::make_shared<bool>(false);
    std::unique_ptr<CostTracker> tracker;
    std::unique_ptr<CostCaps> caps;
    std::unique_ptr<RequestLog> log;
    // Only a path at first: the folder does not exist until a test creates it. `dir` has to be
    // declared earlier, because this initialiser uses it.
    QString dataFolder = dir.file(QStringLiteral("data"));
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    // Null means that the index wipe succeeds.
    std::exception_ptr wipeError;
    int indexWipes = 0;
    int cueClears = 0;
    QStringList opened;
};

QString dollars(double usd)
{
    // Uses the model's own formatter, so expected amounts match whatever currency format it
    // applies.
    return PrivacyPaneModel::currency(usd);
}

TEST(PrivacyPaneTest, SpendStripFlagsACapOnlyWhenItIsOnAndReached)
{
    // A cap counts as on when it is above zero, and reaching it is enough: 2 of 2 is over, 1.99 of
    // 2 is not. With a cap of 0 or -1 even a cost of 3 is not over.
    struct Case {
        double cost, cap;
        bool over;
    } cases[] = {{2, 2, true}, {1.99, 2, false}, {3, 0, false}, {3, -1, false}, {0, 0, false}, {2.01, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PrivacyPaneModel::over(c.cost, c.cap), c.over) << c.cost << " " << c.cap;
}

TEST(PrivacyPaneTest, StripShowsCapsOnlyWhereTheyAreOn)
{
    // The two costs add up to exactly 2. Being dated now, they count towards both today and this
    // month.
    PrivacyScene s({1.25, 0.75});
    PrivacyPaneModel model(s.environment());
    s.caps->setDailySoftCapUSD(0);
    s.caps->setMonthlySoftCapUSD(0);
    EXPECT_EQ(model.todayCost(), dollars(2));
    EXPECT_EQ(model.monthCost(), dollars(2));
    EXPECT_TRUE(model.dailyCapText().isEmpty());
    EXPECT_TRUE(model.monthlyCapText().isEmpty());
    EXPECT_FALSE(model.todayOver());

    s.caps->setMonthlySoftCapUSD(10);
    EXPECT_TRUE(model.dailyCapText().isEmpty());
    EXPECT_EQ(model.monthlyCapText(), QStringLiteral("/ ") + dollars(10));

    // Spending equals the new cap, so the strip flags it without a cent more being spent.
    s.caps->setDailySoftCapUSD(2);
    EXPECT_TRUE(model.todayOver());
    EXPECT_EQ(model.todaySpent(), trFormat("privacy.today_spent", dollars(2)));
}

TEST(PrivacyPaneTest, CapEntriesSetTheCapOnlyWhenTheyReadAsAnAmount)
{
    PrivacyScene s;
    PrivacyPaneModel model(s.environment());
    s.caps->setDailySoftCapUSD(5);
    // The cases build on each other, so their order matters: 7.5 replaces the initial 5, and the
    // empty text and "abc" then leave 7.5 in place. Likewise "-1" is stored as it is and the
    // blanks after it keep it. The formatted 12.5 shows that the pane can read back an amount it
    // displayed itself.
    struct Case {
        QString text;
        double expected;
    } cases[] = {{QStringLiteral("7.5"), 7.5},  {QStringLiteral(""), 7.5},    {QStringLiteral("abc"), 7.5},
                 {QStringLiteral("$3.00"), 3},  {QStringLiteral("-1"), -1},   {QStringLiteral("  "), -1},
                 {dollars(12.5), 12.5},         {QStringLiteral("0"), 0}};
    for (const Case& c : cases) {
        model.commitDailyCap(c.text);
        EXPECT_DOUBLE_EQ(s.caps->dailySoftCapUSD(), c.expected) << c.text.toStdString();
    }
    model.commitMonthlyCap(QStringLiteral("40"));
    EXPECT_DOUBLE_EQ(s.caps->monthlySoftCapUSD(), 40);
}

TEST(PrivacyPaneTest, TotalsAreReadOncePerTrackerVersion)
{
    PrivacyScene s({1});
    PrivacyPaneModel model(s.environment());
    // Reading the cost first gives the model a chance to keep the old total, so the last check
    // would catch a stale one.
    const QString before = model.todayCost();
    QSignalSpy changed(&model, &PrivacyPaneModel::spendChanged);
    s.tracker->record(QStringLiteral("claude"), QStringLiteral("claude-sonnet-4-5"), QString(4000, QLatin1Char('a')),
                      QString(4000, QLatin1Char('b')));
    // The change is announced through the event loop, so the test spins until the signal arrives
    // before it reads the total again.
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return !changed.isEmpty(); }));
    EXPECT_NE(model.todayCost(), before);
}

TEST(PrivacyPaneTest, FolderSizeCountsHiddenItemsAndTreatsMissingAsZero)
{
    TempDir dir;
    // A missing folder is a measured zero, unlike a failed measurement, which gives no value.
    EXPECT_EQ(allocatedFolderSize(dir.file(QStringLiteral("missing"))), std::optional<quint64>(0));
    const QString empty = dir.file(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_EQ(allocatedFolderSize(empty), std::optional<quint64>(0));

    const QString data = dir.file(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/.hidden/inner")));
    dir.write(QStringLiteral("data/.hidden/inner/f.bin"), QByteArray(20000, 'x'));
    const std::optional<quint64> size = allocatedFolderSize(data);
    ASSERT_TRUE(size);
    EXPECT_GE(*size, 20000u);
    // The size is space on disk in blocks of 512 bytes, not file length. 20000 is not a multiple
    // of 512 (39 blocks make 19968, 40 make 20480), so a plain sum of lengths would fail here.
    EXPECT_EQ(*size % 512, 0u);

    EXPECT_EQ(formattedFolderSize(0), QLocale().formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
    // A failed measurement is displayed just like an empty folder.
    EXPECT_EQ(formattedFolderSize(std::nullopt), formattedFolderSize(0));
}

TEST(PrivacyPaneTest, UnreadableSubfolderCountsAsZero)
{
    // Root can read a folder whatever its mode bits say, so the failure cannot be provoked that
    // way.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const QString locked = dir.file(QStringLiteral("data/locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    dir.write(QStringLiteral("data/a.bin"), QByteArray(5000, 'x'));
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    // One unreadable subfolder voids the whole measurement: the 5000 readable bytes next to it are
    // not reported as a partial size. The zero appears when the missing value is formatted.
    EXPECT_EQ(allocatedFolderSize(dir.file(QStringLiteral("data"))), std::nullopt);
    // Gives the owner access again, so the folder can be listed and removed during clean-up.
    chmod(QFile::encodeName(locked).constData(), 0700);
}

TEST(PrivacyPaneTest, SizeShowsADashUntilTheNewestMeasurementArrives)
{
    PrivacyScene s;
    PrivacyPaneModel model(s.environment());
    EXPECT_EQ(model.diskUsage(), QStringLiteral("\u2014"));
    // The data folder has not been created yet, so the first measurement yields zero and replaces
    // the dash.
    ASSERT_TRUE(quorvane::testing::await(model.refreshUsageAsync()).finished);
    EXPECT_EQ(model.diskUsage(), formattedFolderSize(0));

    // Two measurements in flight: the later one's result is the one kept.
    ASSERT_TRUE(QDir().mkpath(s.dataFolder));
    s.dir.write(QStringLiteral("data/f.bin"), QByteArray(9000, 'x'));
    // A QCoro task starts running when its function is called, so both measurements are under way
    // before either is awaited.
    QCoro::Task<> older = model.refreshUsageAsync();
    QCoro::Task<> newer = model.refreshUsageAsync();
    // Awaiting the newer one first leaves the older to be collected last, when it must not disturb
    // the kept result. Tasks can only be moved, hence `std::move`.
    quorvane::testing::await(std::move(newer));
    quorvane::testing::await(std::move(older));
    EXPECT_EQ(model.diskUsage(), formattedFolderSize(allocatedFolderSize(s.dataFolder)));
    EXPECT_EQ(model.dataLabel(), trFormat("privacy.local_data_label", model.diskUsage()));
}

TEST(PrivacyPaneTest, UsageWipeAsksFirstThenClearsAndRemeasures)
{
    PrivacyScene s({1.5});
    PrivacyPaneModel model(s.environment());
    // Answers are button indexes: 1 is cancel and 0 confirms, as the button list checked below
    // shows.
    s.alerts->answers = {1};
    model.wipeUsageWithConfirm();
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_usage"));
    EXPECT_EQ(s.alerts->shown[0].buttons, (QStringList{tr("privacy.wipe_usage"), tr("action.cancel")}));
    EXPECT_DOUBLE_EQ(s.tracker->todayTotals().cost, 1.5);

    s.alerts->answers = {0};
    // Set up before the wipe so that the signal cannot be missed. The call returns no task to
    // await, and the new measurement marks the end of the work.
    QSignalSpy measured(&model, &PrivacyPaneModel::diskUsageChanged);
    model.wipeUsageWithConfirm();
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return !measured.isEmpty(); }));
    EXPECT_DOUBLE_EQ(s.tracker->todayTotals().cost, 0);
    EXPECT_EQ(model.todayCost(), dollars(0));
    // Two confirmations, one per call, and no failure alert after the second.
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_usage,privacy.wipe_usage"));
}

TEST(PrivacyPaneTest, IndexWipeOutcomes)
{
    // Recent cues are cleared only after a successful wipe; both errors leave them alone and show
    // an alert of their own.
    struct Case {
        std::exception_ptr error;
        QString alert;
        int cueClears;
    } cases[] = {
        {nullptr, QString(), 1},
        {std::make_exception_ptr(StyleIndexWipeError::indexingInProgress()), QStringLiteral("privacy.wipe_index_busy_title"), 0},
        {std::make_exception_ptr(StyleIndexWipeError::fileSystem(nullptr)), QStringLiteral("privacy.wipe_index_failed_title"), 0},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, because the alerts and counters add up over a scene's life.
        PrivacyScene s;
        s.wipeError = c.error;
        PrivacyPaneModel model(s.environment());
        QSignalSpy measured(&model, &PrivacyPaneModel::diskUsageChanged);
        // Calls the wipe itself without the confirmation, so the list of alerts holds nothing but
        // the outcome.
        ASSERT_TRUE(quorvane::testing::await(model.runIndexWipe()).finished);
        EXPECT_EQ(s.indexWipes, 1);
        EXPECT_EQ(s.cueClears, c.cueClears) << c.alert.toStdString();
        EXPECT_EQ(s.alertIds(), c.alert);
        // The running flag must drop after an error too, not just after success.
        EXPECT_FALSE(model.wipeRunning());
        // The size is measured again whatever happened.
        EXPECT_TRUE(quorvane::testing::spinUntil([&] { return !measured.isEmpty(); }));
    }
}

TEST(PrivacyPaneTest, IndexWipeCancelledDoesNothing)
{
    PrivacyScene s;
    PrivacyPaneModel model(s.environment());
    s.alerts->answers = {1};
    model.wipeIndexWithConfirm();
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_index"));
    EXPECT_EQ(s.alerts->shown[0].informativeText, tr("privacy.wipe_index_confirm"));
    // Can be checked at once: the cancel is answered inside the call, so there is no work to wait
    // for.
    EXPECT_EQ(s.indexWipes, 0);
    EXPECT_FALSE(model.wipeRunning());
}

TEST(PrivacyPaneTest, LogWipeThatCannotWriteSaysSo)
{
    PrivacyScene s;
    // Gives the scene's own log an entry to lose in the second half of the test.
    s.log->append(QStringLiteral("claude"), QStringLiteral("reply"), QStringLiteral("p"), QStringLiteral("r"));
    s.logWriter = [](const QByteArray&, const QString&) { throw std::runtime_error("read-only"); };
    // A log over a writer that always fails.
    RequestLog blocked(s.dir.file(QStringLiteral("blocked.json")), s.dir.file(QStringLiteral("oldblocked.json")),
                       FileSystem::real(), s.logWriter, s.caps.get());
    blocked.append(QStringLiteral("claude"), QStringLiteral("reply"), QStringLiteral("p"), QStringLiteral("r"));
    PrivacyPaneModel::Environment env = s.environment();
    // Only the log is exchanged; the alerts recorder stays the scene's, so `alertIds()` still sees
    // what this model shows.
    env.log = &blocked;
    PrivacyPaneModel model(env);
    s.alerts->answers = {0};
    model.wipeLogWithConfirm();
    // The entries in memory are gone at once, even though the write behind them fails.
    EXPECT_TRUE(blocked.entries().isEmpty());
    // The write's outcome comes back from the log's writer.
    blocked.flush();
    // The flush has to come first: it makes the writer finish, and turning the event loop then
    // delivers the failure to the model, which adds the second alert.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_log,privacy.wipe_failed_title"));

    // A log that writes: no second alert.
    PrivacyPaneModel fine(s.environment());
    // The recorder is shared with the first model, so its two alerts are dropped before counting
    // again.
    s.alerts->shown.clear();
    s.alerts->answers = {0};
    fine.wipeLogWithConfirm();
    EXPECT_TRUE(s.log->entries().isEmpty());
    EXPECT_FALSE(s.log->persistenceFailed());
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_log"));
}

TEST(PrivacyPaneTest, UsageWipeThatCannotWriteSaysSo)
{
    PrivacyScene s({1});
    PrivacyPaneModel model(s.environment());
    // Lets pending writes finish while the writer still works, so that the failure switched on
    // next hits the wipe.
    s.tracker->flush();
    *s.usageWritesFail = true;
    ASSERT_TRUE(quorvane::testing::await(model.runUsageWipe()).finished);
    // The totals read empty, but the file still holds the record: the user is told.
    EXPECT_DOUBLE_EQ(s.tracker->todayTotals().cost, 0);
    // The wipe was started without its confirmation, so the failure alert is the only one.
    EXPECT_EQ(s.alertIds(), QStringLiteral("privacy.wipe_failed_title"));
    EXPECT_EQ(s.alerts->shown[0].informativeText, tr("privacy.wipe_failed_body"));
}

TEST(PrivacyPaneTest, OpenDataFolderOpensTheDataFolder)
{
    PrivacyScene s;
    PrivacyPaneModel model(s.environment());
    model.openDataFolder();
    EXPECT_EQ(s.opened, QStringList{s.dataFolder});
}

} // namespace
