/*
 * Tests the tracker that turns prompts and replies into token counts and costs, keeps running
 * totals for today and the month, and saves its list to a JSON file. Recording updates the totals
 * at once, while loading and saving happen on the tracker's own queue, so tests call flush()
 * before they read a file a record should have changed. Time comes from a fake clock installed as
 * the process default. Replacement file systems, writers and clocks make moves fail, writes stall
 * or the queue wait, to show what the totals and the file do then.
 */
#include "records/CostTracker.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "records/TokenEstimate.h"
#include "support/HostileFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using test::TempDir;

// A file system whose moves fail, as when the folder refuses a rename.
class NoMoveFileSystem : public FileSystem {
public:
    // Reads still go to the real file system, so a bad file is found as usual but cannot be set
    // aside.
    bool move(const QString&, const QString&) override { return false; }
};

// Lists the set-aside copies by the name pattern they get, for example
// usage.unreadable-<something>.json, next to the original.
QStringList unreadableCopies(const TempDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("usage.unreadable-*.json")}, QDir::Files);
}

// Leaving out the cost builds a record without a stored price, which is different from a price of
// 0.
UsageRecord usage(const QDateTime& date, qint64 in, qint64 out, std::optional<double> cost = std::nullopt,
                  const QString& provider = QStringLiteral("claude"), const QString& model = QStringLiteral("m"))
{
    return {date, provider, model, in, out, cost};
}

// Notes on which threads the usage file is read.
class ThreadNotingFileSystem : public FileSystem {
public:
    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        // The vector has no lock of its own, so a test must look at it only after the tracker that
        // does the reading has been destroyed.
        readOnMainThread.push_back(QThread::currentThread() == qApp->thread());
        return FileSystem::readBounded(path, limits);
    }
    std::vector<bool> readOnMainThread; // read after the reads are over
};

// The fake clock, except that reading it off the main thread waits while it is held: a
// way to keep the tracker's queue busy inside a job.
class HoldingClock final : public Clock {
public:
    explicit HoldingClock(FakeClock& clock) : m_clock(clock) {}

    QDateTime now() const override
    {
        // The main thread is never held, so a test can go on recording and asking for totals while
        // the queue is stuck here.
        if (QThread::currentThread() != qApp->thread()) {
            std::unique_lock lock(m_mutex);
            // The wait ends after five seconds even without release(). A main thread that waits
            // for the queue then shows up as a failed gaveUp() check and not as a hung test run.
            if (!m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return !m_holding; }))
                m_gaveUp = true;
        }
        return m_clock.now();
    }
    std::chrono::nanoseconds elapsed() const override { return m_clock.elapsed(); }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // A reader stopped waiting before release().
    bool gaveUp() const
    {
        std::lock_guard lock(m_mutex);
        return m_gaveUp;
    }

private:
    FakeClock& m_clock;
    mutable std::mutex m_mutex;
    // Mutable, like the mutex and the flag below, because now() is const yet has to wait and note
    // a timeout.
    mutable std::condition_variable m_changed;
    bool m_holding = false;
    mutable bool m_gaveUp = false;
};

// Equal counts, and costs equal but for rounding (the sums may be taken in another order).
void expectSameTotals(const UsageTotals& actual, const UsageTotals& expected)
{
    // Token counts are whole numbers and must match exactly; only the cost is allowed a few units
    // in the last place.
    EXPECT_EQ(actual.input, expected.input);
    EXPECT_EQ(actual.output, expected.output);
    EXPECT_DOUBLE_EQ(actual.cost, expected.cost);
}

// A prompt of `tokens` estimated tokens.
QString promptOf(qint64 tokens)
{
    // Four plain letters make one token, so 2 gives 8 letters. Do not pass 0: an empty prompt
    // still counts as one token.
    return QString(int(tokens * 4), u'a');
}

class CostTrackerTest : public ::testing::Test {
protected:
    CostTrackerTest() : sleeper(clock), time(clock, sleeper) {}

    // The file system is held by the caller and must outlive the tracker, so tests declare theirs
    // first. The legacy file does not exist unless a test writes it.
    std::unique_ptr<CostTracker> open(FileSystem& fs = FileSystem::real())
    {
        return std::make_unique<CostTracker>(dir.file("usage.json"), dir.file("legacy/usage.json"), fs);
    }
    // Reads the disk and not the tracker, so it shows a new record only after flush().
    QList<UsageRecord> stored() const { return decodeJson<QList<UsageRecord>>(dir.read("usage.json")); }

    TempDir dir;
    FakeClock clock{QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC)};
    FakeSleeper sleeper;
    ScopedDefaultTime time;
};

// The count is rounded down but is at least 1: seven characters give 1, eight give 2 and an empty
// text gives 1. Each family emoji takes eight code units, so counting units would give 16 where
// the right answer is 2.
TEST(TokenEstimate, CountsUserPerceivedCharactersByFour)
{
    const struct {
        QString text;
        qint64 tokens;
    } cases[] = {
        {QString(), 1},
        {QStringLiteral("abc"), 1},
        {QStringLiteral("1234567"), 1},
        {QStringLiteral("12345678"), 2},
        // Eight family emoji: many code units each, one character each.
        {QString(8, QChar(u'x')).replace(u'x', QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")), 2},
        {QStringLiteral("e\u0301e\u0301e\u0301"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimateTokens(c.text), c.tokens) << c.text.toStdString();
}

TEST(CostTrackerPrices, FollowTheTableByExactIdAndModel)
{
    const struct {
        const char* provider;
        const char* model;
        double input;  // per million
        double output; // per million
    } cases[] = {
        {"apple", "system", 0, 0},
        {"ollama", "llama3.1", 0, 0},
        {"localopenai", "auto", 0, 0},
        {"groq", "llama-3.3-70b-versatile", 0.59, 0.79},
        {"groq", "openai/gpt-oss-120b", 0.15, 0.60},
        {"claude", "anything", 5, 25},
        {"openai", "gpt-4o", 2.5, 10},
        {"openai", "gpt-4o-mini", 2.5, 15}, // no prefix match
        {"openai", "GPT-4O", 2.5, 15},      // no case folding
        {"gemini", "gemini-2.5-pro", 1.25, 10},
        {"gemini", "gemini-3.8-flash", 0.75, 3.75},
        {"grok", "grok-4.3", 1.25, 2.5},
        {"deepseek", "deepseek-chat", 0.27, 1.10},
        {"deepseek", "deepseek-reasoner", 0.27, 1.10},
        {"deepseek", "deepseek-v4-flash", 0.44, 1.32},
        {"deepseek", "deepseek-flash", 0.30, 1.20},
        {"Claude", "x", 0, 0}, // ids are case-sensitive
        {"mistral", "x", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + c.model);
        const QString provider = QString::fromLatin1(c.provider);
        const QString model = QString::fromLatin1(c.model);
        // A million tokens on one side and none on the other returns that side's table price
        // directly, so swapped input and output prices cannot hide in a sum.
        EXPECT_DOUBLE_EQ(CostTracker::estimatedCost(provider, model, 1'000'000, 0), c.input);
        EXPECT_DOUBLE_EQ(CostTracker::estimatedCost(provider, model, 0, 1'000'000), c.output);
    }
    // Added in double precision, not rounded to cents.
    EXPECT_EQ(CostTracker::estimatedCost(QStringLiteral("groq"), QStringLiteral("llama-3.3-70b-versatile"),
                                         1'000'000, 1'000'000),
              0.59 + 0.79);
    EXPECT_EQ(CostTracker::estimatedCost(QStringLiteral("ollama"), QStringLiteral("x"), 1'000'000'000, 1), 0.0);
}

TEST_F(CostTrackerTest, RecordsTokensCostAndDateAndSavesAtOnce)
{
    auto tracker = open();
    tracker->record(AIProviderKind::claude, QStringLiteral("claude-opus-4-8"), QString(), QString());
    tracker->record(AIProviderKind::openai, QStringLiteral("gpt-4o"), QString(400, u'a'), QString(80, u'b'));

    const UsageTotals today = tracker->todayTotals();
    // The empty texts count as one token each; 400 and 80 letters make 100 and 20.
    EXPECT_EQ(today.input, 1 + 100);
    EXPECT_EQ(today.output, 1 + 20);
    const double first = 1 / 1e6 * 5 + 1 / 1e6 * 25;
    // 0.00025 for the input plus 0.0002 for the output. The stored cost is compared exactly
    // further down, so keep this order of operations: the shortened 0.00045 could differ in the
    // last bit.
    const double second = 100 / 1e6 * 2.5 + 20 / 1e6 * 10;
    EXPECT_DOUBLE_EQ(today.cost, first + second);

    tracker->flush();
    const QList<UsageRecord> file = stored();
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0], usage(clock.now(), 1, 1, first, QStringLiteral("claude"), QStringLiteral("claude-opus-4-8")));
    EXPECT_EQ(file[1].provider, QStringLiteral("openai"));
    EXPECT_EQ(file[1].estimatedCostUSD, second);
}

TEST_F(CostTrackerTest, VersionMovesOnTheMainThreadAfterEachRecordAndClear)
{
    auto tracker = open();
    std::vector<bool> onMain;
    // The signal is noted together with its thread, since a change announced from the queue would
    // reach listeners on the wrong thread.
    QObject::connect(tracker.get(), &CostTracker::versionChanged,
                     [&] { onMain.push_back(QThread::currentThread() == qApp->thread()); });

    tracker->record(QStringLiteral("groq"), QStringLiteral("x"), QStringLiteral("hello"), QStringLiteral("world"));
    tracker->flush(); // the record has passed the queue
    EXPECT_EQ(tracker->version(), 0) << "announced only once the main thread runs";
    // flush() empties the tracker's queue but does not run the main thread's events, and the
    // announcement waits among those.
    QCoreApplication::processEvents();
    EXPECT_EQ(tracker->version(), 1);

    // From another thread clear() behaves like a record: even after the join the version stays at
    // 1 until events are processed.
    std::thread background([&] { tracker->clear(); });
    background.join();
    EXPECT_EQ(tracker->version(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracker->version(), 2);
    EXPECT_EQ(tracker->todayTotals(), UsageTotals{});
    EXPECT_TRUE(stored().isEmpty());

    tracker->clear(); // on the main thread: at once
    EXPECT_EQ(tracker->version(), 3);
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST_F(CostTrackerTest, TotalsStartAtTheStartOfTodayAndOfTheMonth)
{
    const QDateTime now = clock.now();
    const QDateTime dayStart = CostTracker::startOfToday(now);
    const QDateTime monthStart = CostTracker::startOfMonth(now);
    ASSERT_EQ(dayStart.toLocalTime().time(), QTime(0, 0));
    ASSERT_EQ(monthStart.toLocalTime().date().day(), 1);

    // One record lies on each side of both boundaries, one millisecond apart. The amounts differ
    // by powers of ten, so the sums name the records counted: 111 input tokens for the month are
    // 100 + 10 + 1, without the 1000 from the month before.
    dir.write("usage.json", encodeJson(QList<UsageRecord>{
                                usage(monthStart.addMSecs(-1), 1000, 1000, 100.0),
                                usage(monthStart, 100, 100, 10.0),
                                usage(dayStart.addMSecs(-1), 10, 10, 1.0),
                                usage(dayStart, 1, 2, 0.5),
                            }));
    auto tracker = open();
    EXPECT_EQ(tracker->todayTotals(), (UsageTotals{1, 2, 0.5}));
    EXPECT_EQ(tracker->monthTotals(), (UsageTotals{111, 112, 11.5}));
}

TEST_F(CostTrackerTest, RecordsWithoutAStoredCostArePricedFromTheTable)
{
    // Written by hand so that the cost key is missing altogether. The claude record must then be
    // priced at 5 + 25 = 30 $ and the ollama one at nothing.
    dir.write("usage.json",
              R"([{"date":)" + QByteArray::number(dateToJson(clock.now().addSecs(-60)))
                  + R"(,"provider":"claude","model":"x","inputTokens":1000000,"outputTokens":1000000},)"
                  + R"({"date":)" + QByteArray::number(dateToJson(clock.now().addSecs(-30)))
                  + R"(,"provider":"ollama","model":"x","inputTokens":5,"outputTokens":5}])");
    auto tracker = open();
    EXPECT_DOUBLE_EQ(tracker->todayTotals().cost, 30.0);
}

TEST_F(CostTrackerTest, PruningAt400DaysLooksAtTheOldestRecordFirst)
{
    const QDateTime now = clock.now();
    const QDateTime cutoff = CostTracker::pruningCutoff(now);
    // The limit is measured in seconds of elapsed time, 400 times 86,400, so a change to summer
    // time does not shift it.
    ASSERT_EQ(cutoff.secsTo(now), 400 * 86400);
    const QDateTime old = now.addDays(-401);
    const QDateTime recent = now.addDays(-1);

    const struct {
        const char* name;
        QList<UsageRecord> file;
        // In the first case the old records weigh 1 and 100 and the kept ones 10 and 1000, leaving
        // 1010. In the second the list begins with a recent record, so nothing is pruned and 11
        // remains.
        qint64 keptInput; // inputs are powers of ten, so the sum names the survivors
    } cases[] = {
        {"old first: every old record goes",
         {usage(old, 1, 1), usage(recent, 10, 1), usage(old.addSecs(1), 100, 1), usage(cutoff, 1000, 1)},
         10 + 1000},
        {"recent first: an old record later in the list stays",
         {usage(recent, 1, 1), usage(old, 10, 1)},
         1 + 10},
        {"exactly at the cutoff is not older", {usage(cutoff, 1, 1)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("usage.json", encodeJson(c.file));
        auto tracker = open();
        // Starting from distantPast() counts the whole list, whatever the day or month.
        EXPECT_EQ(tracker->totals(distantPast()).input, c.keptInput);
        // Pruning at load is not saved; the next record writes the pruned list.
        EXPECT_EQ(stored().size(), c.file.size());
        // The empty prompt adds one input token, hence the + 1 in the sums below. The clock has
        // not moved, so this record prunes nothing more.
        tracker->record(QStringLiteral("ollama"), QStringLiteral("m"), QString(), QString());
        EXPECT_EQ(tracker->totals(distantPast()).input, c.keptInput + 1);
        tracker->flush();
        qint64 inFile = 0;
        for (const UsageRecord& r : stored())
            inFile += r.inputTokens;
        EXPECT_EQ(inFile, c.keptInput + 1);
    }
}

TEST_F(CostTrackerTest, RecordingPrunesWithTheCurrentDate)
{
    auto tracker = open();
    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), QString(40, u'a'), QString());
    // One day past the limit: the first record, 10 tokens, is dropped while the tracker stays
    // open, and only the new record's single token is left.
    clock.advance(std::chrono::hours(24 * 401));
    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), QString(), QString());
    EXPECT_EQ(tracker->totals(distantPast()).input, 1);
    tracker->flush();
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(CostTrackerTest, UnreadableFileIsMovedAsideAndTheNextRecordStartsAFreshFile)
{
    // Three ways to be unreadable: no JSON at all, a list whose record lacks fields, and valid
    // JSON that is not a list.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"([{"date":1,"provider":"x"}])"),
                                  QByteArray(R"({"date":1})")}) {
        SCOPED_TRACE(bad.toStdString());
        TempDir fresh;
        fresh.write("usage.json", bad);
        CostTracker tracker(fresh.file("usage.json"), fresh.file("legacy.json"));
        EXPECT_FALSE(tracker.writesBlockedByUnreadableStore());
        const QStringList copies = unreadableCopies(fresh);
        ASSERT_EQ(copies.size(), 1);
        // The copy must hold the same bytes, so that whatever was in the file can still be
        // recovered.
        EXPECT_EQ(fresh.read(copies.first()), bad);

        tracker.record(QStringLiteral("groq"), QStringLiteral("m"), QStringLiteral("prompt text"), QString());
        tracker.flush();
        const auto file = decodeJson<QList<UsageRecord>>(fresh.read("usage.json"));
        ASSERT_EQ(file.size(), 1);
        EXPECT_EQ(file.first().inputTokens, 2);
    }
}

TEST_F(CostTrackerTest, AHostileThingAtThePathIsSetAsideAndTheNextRecordWritesAFreshFile)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        SCOPED_TRACE(c.name);
        // The folder is shared by all cases, so what an earlier one planted or set aside has to go
        // before the next.
        test::clearFolder(dir.path());
        test::RefusingFileSystem fs;
        const test::Planted planted = test::plantHostile(c.kind, dir.file("usage.json"), StoreCaps::recordStore);
        if (c.kind == test::HostileKind::refused)
            fs.refused = dir.file("usage.json");
        auto tracker = open(fs);
        // Loading runs on the queue; waiting for it here makes sure the planted thing has been
        // dealt with before its fate is checked.
        tracker->flush();
        EXPECT_FALSE(tracker->writesBlockedByUnreadableStore());
        test::expectSetAside(planted);
        // The refusal is lifted so that the next record is tested against a usable path.
        fs.refused.clear();
        tracker->record(QStringLiteral("groq"), QStringLiteral("m"), QStringLiteral("prompt text"), QString());
        tracker->flush();
        EXPECT_EQ(decodeJson<QList<UsageRecord>>(dir.read("usage.json")).size(), 1);
    }
}

TEST_F(CostTrackerTest, UnreadableFileThatCannotBeMovedIsNeverOverwritten)
{
    NoMoveFileSystem noMove;
    dir.write("usage.json", "{broken");
    auto tracker = open(noMove);
    // With the broken file still in place, saving would destroy it. The tracker therefore counts
    // in memory only: two prompts of 8 letters give 4 tokens, and neither the records nor clear()
    // may touch the file.
    EXPECT_TRUE(tracker->writesBlockedByUnreadableStore());

    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), QString(8, u'a'), QString());
    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), QString(8, u'a'), QString());
    EXPECT_EQ(tracker->todayTotals().input, 4);
    tracker->clear();
    EXPECT_EQ(dir.read("usage.json"), "{broken");
    EXPECT_TRUE(unreadableCopies(dir).isEmpty());
}

TEST_F(CostTrackerTest, AFailedWriteKeepsTheRecordsAndTheNextSaveWritesThemAll)
{
    // Atomic because the test changes it while the writer reads it from the tracker's queue.
    std::atomic<bool> failWrites = true;
    CostTracker tracker(dir.file("usage.json"), dir.file("legacy.json"), FileSystem::real(),
                        [&](const QByteArray& bytes, const QString& path) {
                            if (failWrites)
                                throw std::runtime_error("disk full");
                            writeFileAtomically(path, bytes);
                        });
    tracker.record(QStringLiteral("claude"), QStringLiteral("m"), QString(), QString());
    tracker.flush();
    // The exception stays inside the tracker: the record is still counted, and the second save
    // writes the whole list, not just the newest record.
    EXPECT_EQ(tracker.todayTotals().input, 1);
    EXPECT_TRUE(dir.read("usage.json").isEmpty());
    failWrites = false;
    tracker.record(QStringLiteral("claude"), QStringLiteral("m"), QString(), QString());
    tracker.flush();
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(CostTrackerTest, TotalsNeverWaitForTheFileWrite)
{
    std::promise<void> release;
    // A shared future lets every write wait on the same release, and once the value is set later
    // writes pass straight through.
    std::shared_future<void> released = release.get_future().share();
    CostTracker tracker(dir.file("usage.json"), dir.file("legacy.json"), FileSystem::real(),
                        [released](const QByteArray& bytes, const QString& path) {
                            released.wait(); // a very slow disk
                            writeFileAtomically(path, bytes);
                        });
    for (int i = 0; i < 4; ++i)
        tracker.record(QStringLiteral("claude"), QStringLiteral("m"), QString(8, u'a'), QString());
    // The release comes only after these checks, so totals that waited for a write would hang the
    // test. Keep them as EXPECT: an early return would skip set_value() while a write is still
    // waiting.
    EXPECT_EQ(tracker.todayTotals().input, 8);
    EXPECT_EQ(tracker.monthTotals().input, 8);
    release.set_value();
    tracker.flush();
    EXPECT_EQ(stored().size(), 4) << "writes that piled up end with the newest list";
}

TEST_F(CostTrackerTest, LoadsOnItsQueueNotOnTheThreadThatCreatesIt)
{
    dir.write("usage.json", encodeJson(QList<UsageRecord>{usage(clock.now().addSecs(-5), 3, 4, 0.5)}));
    ThreadNotingFileSystem files;
    {
        auto tracker = open(files);
        EXPECT_EQ(tracker->todayTotals(), (UsageTotals{3, 4, 0.5}));
    }
    // Without a single noted read the count below would be 0 and pass while proving nothing.
    ASSERT_FALSE(files.readOnMainThread.empty());
    EXPECT_EQ(std::count(files.readOnMainThread.begin(), files.readOnMainThread.end(), true), 0);
}

TEST_F(CostTrackerTest, TodayAndMonthTotalsNeverWaitForTheQueue)
{
    auto tracker = open();
    // The load has to be finished before the clock is held, so that the job stuck below is the
    // record's and not the load.
    tracker->flush(); // loaded
    HoldingClock holding(clock);
    // Replaces the fixture's default time until the end of the test; the held clock still reports
    // the same fake date.
    ScopedDefaultTime held(holding, sleeper);
    holding.hold();
    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), promptOf(2), QString());
    // The queue now waits inside that record's job; the sums count the record already.
    EXPECT_EQ(tracker->todayTotals().input, 2);
    EXPECT_EQ(tracker->monthTotals().input, 2);
    EXPECT_FALSE(holding.gaveUp()) << "the totals waited for the queue";
    // Lets the job finish before the whole list is counted, and before the clock it is reading is
    // destroyed.
    holding.release();
    EXPECT_EQ(tracker->totals(distantPast()).input, 2);
}

TEST_F(CostTrackerTest, RunningTotalsRollOverAtMidnightAndAtTheEndOfTheMonth)
{
    // Local times: the day and the month are the user's.
    const struct {
        const char* name;
        QDateTime at;
        qint64 recorded; // input tokens of a record made then; 0: none
        qint64 today;
        qint64 month;
    } steps[] = {
        {"earlier in the month", QDateTime(QDate(2024, 5, 30), QTime(12, 0)), 1, 1, 1},
        {"late on the last day", QDateTime(QDate(2024, 5, 31), QTime(23, 50)), 10, 10, 11},
        {"the last moment of the month", QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59, 999)), 0, 10, 11},
        {"exactly midnight starts both", QDateTime(QDate(2024, 6, 1), QTime(0, 0)), 100, 100, 100},
        {"later that day", QDateTime(QDate(2024, 6, 1), QTime(23, 0)), 0, 100, 100},
        {"the next day", QDateTime(QDate(2024, 6, 2), QTime(0, 10)), 0, 0, 100},
        {"the next month", QDateTime(QDate(2024, 7, 1), QTime(0, 0)), 0, 0, 0},
    };
    // Set before opening, so that the tracker starts in the first step's local day and not at the
    // fixture's UTC noon in the middle of May.
    clock.setNow(steps[0].at);
    auto tracker = open();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock.setNow(step.at);
        // A step with 0 makes no record at all and asks for totals after only the clock has moved,
        // so the sums have to roll over on reading. Recording promptOf(0) would add a token.
        if (step.recorded)
            tracker->record(QStringLiteral("groq"), QStringLiteral("m"), promptOf(step.recorded), QString());
        EXPECT_EQ(tracker->todayTotals().input, step.today);
        EXPECT_EQ(tracker->monthTotals().input, step.month);
        // The same as counting the list itself.
        expectSameTotals(tracker->todayTotals(), tracker->totals(CostTracker::startOfToday(step.at)));
        expectSameTotals(tracker->monthTotals(), tracker->totals(CostTracker::startOfMonth(step.at)));
    }
}

TEST_F(CostTrackerTest, PrunedAndClearedRecordsLeaveTheRunningTotals)
{
    const QDateTime start(QDate(2024, 5, 15), QTime(12, 0)); // local noon
    clock.setNow(start);
    // The first record is 401 days old and leads the list, so loading drops it. The second is a
    // minute old and is counted today.
    dir.write("usage.json", encodeJson(QList<UsageRecord>{usage(start.addDays(-401), 1000, 1, 1.0),
                                                          usage(start.addSecs(-60), 1, 1, 0.25)}));
    auto tracker = open();
    EXPECT_EQ(tracker->todayTotals(), (UsageTotals{1, 1, 0.25})) << "pruned while loading";

    // A year and more later a record prunes the first; back at the start (the clock moved
    // back), the sums hold only what the list holds.
    clock.setNow(start.addDays(401));
    tracker->record(QStringLiteral("claude"), QStringLiteral("m"), promptOf(10), QString());
    EXPECT_EQ(tracker->todayTotals().input, 10);
    tracker->flush(); // pruned with that date before the clock moves again
    clock.setNow(start);
    EXPECT_EQ(tracker->totals(distantPast()).input, 10);
    // Today's total has a start but no end, so a record dated in the future counts as well.
    EXPECT_EQ(tracker->todayTotals().input, 10) << "only the later record, dated after today's start";

    // Records from several threads while clears run: the sums end as the list ends.
    std::vector<std::thread> writers;
    // 160 records of 1 to 3 tokens compete with two clears, so how many survive is unpredictable.
    // The running sums are therefore compared with the list and not with a fixed number.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&tracker] {
            for (int i = 0; i < 40; ++i)
                tracker->record(QStringLiteral("openai"), QStringLiteral("gpt-4o"), promptOf(1 + i % 3), QString());
        });
    }
    tracker->clear();
    tracker->clear();
    for (std::thread& writer : writers)
        writer.join();
    tracker->flush();
    expectSameTotals(tracker->todayTotals(), tracker->totals(CostTracker::startOfToday(clock.now())));
    tracker->clear();
    // Compared exactly, so a clear that subtracted costs and left a rounding remainder would fail.
    EXPECT_EQ(tracker->todayTotals(), UsageTotals{});
    EXPECT_EQ(tracker->monthTotals(), UsageTotals{});
}

TEST_F(CostTrackerTest, AdoptsANewerUsageFileOfTheEarlierProduct)
{
    const QList<UsageRecord> earlier{usage(clock.now().addSecs(-5), 7, 7, 0.25)};
    // There is no current usage file here, so the legacy one is taken over: its records count,
    // they appear at the new path and the old file is gone.
    dir.write("legacy/usage.json", encodeJson(earlier));
    auto tracker = open();
    EXPECT_EQ(tracker->todayTotals(), (UsageTotals{7, 7, 0.25}));
    EXPECT_EQ(stored(), earlier);
    EXPECT_FALSE(QFile::exists(dir.file("legacy/usage.json")));
}

TEST(CostTrackerStatics, ForwardTheSharedStoreSafetySteps)
{
    TempDir dir;
    const QString backup = CostTracker::unreadableBackupURL(dir.file("usage.json"));
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith(QStringLiteral("usage.unreadable-")));
    EXPECT_TRUE(backup.endsWith(QStringLiteral(".json")));
    EXPECT_EQ(CostTracker::modificationDate(dir.file("missing")), distantPast());
    // A missing file counts as success because there is nothing to set aside, whereas the folder
    // below is refused.
    EXPECT_TRUE(CostTracker::quarantineUnreadableStore(dir.file("missing")));
    QDir().mkpath(dir.file("folder"));
    EXPECT_FALSE(CostTracker::quarantineUnreadableStore(dir.file("folder")));
}

} // namespace
} // namespace quorvane
