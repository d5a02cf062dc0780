/*
 * Checks the activity history from the list in memory to its JSON file: adding, finishing,
 * dismissing, clearing with undo, loading, and repairing what an earlier run left behind. Changes
 * show in the list before they reach the disk, because a writer thread stores them later, so the
 * tests flush before they look at the file or the write count. The fixture surrounds the store
 * with a temporary folder, a fake clock and a writer that counts and can fail; a gated writer
 * holds the disk back for the burst and shutdown tests. The last tests check how errors are
 * reduced to class names that carry none of their text.
 */
#include "records/ActivityHistoryStore.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Cancellation.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/SerialQueue.h"
#include "foundation/Shutdown.h"
#include "foundation/StoreCaps.h"
#include "records/ErrorClass.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

using test::TempDir;
using Kind = QuorvaneActivityKind;
using Status = QuorvaneActivityStatus;
using Origin = QuorvaneActivityOrigin;
using Destination = QuorvaneActivityDestination;

// Builds a record for a file that is written before the store opens. Creation lies one second
// before the update, so the two times can be told apart, and the random id keeps records with
// equal times and titles distinct. Tests of interrupted work pass the working status instead of
// the default.
QuorvaneActivityRecord finished(const QDateTime& updatedAt, const QString& title, Status status = Status::succeeded,
                                std::optional<QString> detail = std::nullopt)
{
    QuorvaneActivityRecord r;
    r.id = QUuid::createUuid();
    r.createdAt = updatedAt.addSecs(-1);
    r.updatedAt = updatedAt;
    r.kind = Kind::compose;
    r.status = status;
    r.origin = Origin::user;
    r.title = title;
    r.detail = std::move(detail);
    return r;
}

// Keeps the list's order, so one comparison checks both which records are there and how they are
// sorted.
QStringList titles(const QList<QuorvaneActivityRecord>& records)
{
    QStringList out;
    for (const auto& r : records)
        out << r.title;
    return out;
}

class ActivityHistoryStoreTest : public ::testing::Test {
protected:
    // The clock is declared before the sleeper and the default time, which are built from it.
    // While the fixture lives, the store reads this clock, so times can be compared exactly.
    ActivityHistoryStoreTest() : sleeper(clock), time(clock, sleeper) {}

    QString path() const { return dir.file("activity-history.json"); }
    // A store whose writes are counted and can be made to fail.
    std::unique_ptr<ActivityHistoryStore> open(qsizetype limit = 500)
    {
        // The writer uses the fixture's counters, so a store must not outlive the fixture. The
        // count goes up before the failure check, so failed attempts count too.
        return std::make_unique<ActivityHistoryStore>(path(), limit, [this](const QByteArray& bytes, const QString& p) {
            ++writes;
            if (failWrites)
                throw std::runtime_error("disk full");
            writeFileAtomically(p, bytes);
        });
    }
    // Shows what has reached the disk so far; without a flush before it, that may be an older
    // list.
    QList<QuorvaneActivityRecord> stored() const
    {
        return decodeJson<QList<QuorvaneActivityRecord>>(dir.read("activity-history.json"));
    }
    void writeFile(const QList<QuorvaneActivityRecord>& records) { dir.write("activity-history.json", encodeJson(records)); }
    QUuid add(ActivityHistoryStore& store, const QString& title)
    {
        // Moves the clock on first, so records added this way have distinct, rising times. Tests
        // that need equal times call the store's add directly.
        clock.advance(std::chrono::seconds(1));
        return store.add(Kind::compose, Origin::user, title);
    }

    TempDir dir;
    FakeClock clock;
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    // Written on the store's writer thread, read after a flush.
    std::atomic<int> writes = 0;
    // Set on the test's thread and read on the writer's. The tests flush before they change it, so
    // that no earlier write is caught by the new value.
    std::atomic<bool> failWrites = false;
};

TEST_F(ActivityHistoryStoreTest, AddOpensAWorkingRecordFirstWithNormalisedTexts)
{
    auto store = open();
    add(*store, QStringLiteral("older"));
    // Blanks are trimmed before the length is cut: cutting first would spend 3 of the 300 places
    // on the leading blanks and leave 297 letters.
    const QString longTitle = QStringLiteral("  \n") + QString(350, u'x') + QStringLiteral(" \t");
    // Each flag is two code points and four UTF-16 units but one visible character. The limit
    // counts visible characters, so 300 whole flags remain, which are 1200 units, and no flag is
    // cut in half.
    const QString flags = QString(400, u'f').replace(u'f', QStringLiteral("\U0001F1EB\U0001F1F7"));
    const QUuid id = store->add(Kind::inboxCleanup, Origin::recovery, longTitle, QStringLiteral("  Subject  "),
                                flags, QString(1200, u'd'), 12, Destination::inboxCleanup);

    ASSERT_EQ(store->records().size(), 2);
    const QuorvaneActivityRecord& r = store->records().first();
    EXPECT_EQ(r.id, id);
    EXPECT_EQ(r.status, Status::working);
    EXPECT_EQ(r.kind, Kind::inboxCleanup);
    EXPECT_EQ(r.origin, Origin::recovery);
    EXPECT_EQ(r.destination, Destination::inboxCleanup);
    EXPECT_EQ(r.createdAt, clock.now());
    EXPECT_EQ(r.updatedAt, clock.now());
    EXPECT_EQ(r.title, QString(300, u'x'));
    EXPECT_EQ(r.target, QStringLiteral("Subject"));
    EXPECT_EQ(r.account, QString(300, u'f').replace(u'f', QStringLiteral("\U0001F1EB\U0001F1F7")));
    // A detail may have 1000 characters, where title and account stop at 300.
    EXPECT_EQ(r.detail, QString(1000, u'd'));
    EXPECT_EQ(r.affectedCount, 12);
    store->flush();
    EXPECT_EQ(stored(), store->records());
    EXPECT_FALSE(store->persistenceFailed());
}

TEST_F(ActivityHistoryStoreTest, TheLimitIsAtLeast25AndDropsTheOldest)
{
    const struct {
        qsizetype asked;
        qsizetype kept;
    } cases[] = {{10, 25}, {24, 25}, {25, 25}, {26, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // A file at this path would be loaded and its records would count towards the limit.
        QFile::remove(path());
        // Writes go nowhere here: only the list matters.
        ActivityHistoryStore store(path(), c.asked, [](const QByteArray&, const QString&) {});
        EXPECT_EQ(store.maximumRecords(), c.kept);
        // Adds one record more than fits. With 25 kept, the titles run from 0 to 25 and "0" drops
        // out. The clock stands still here, so the order comes from adding alone, not from the
        // times.
        for (qsizetype i = 0; i <= c.kept; ++i)
            store.add(Kind::myAction, Origin::user, QString::number(i));
        ASSERT_EQ(store.records().size(), c.kept);
        EXPECT_EQ(store.records().first().title, QString::number(c.kept));
        EXPECT_EQ(store.records().last().title, QStringLiteral("1")) << "the first record added is dropped";
    }
    QFile::remove(path());
    EXPECT_EQ(ActivityHistoryStore(path()).maximumRecords(), 500) << "the default, as for the shared store";
}

TEST_F(ActivityHistoryStoreTest, LoadingSortsNewestFirstKeepingFileOrderForEqualTimes)
{
    const QDateTime t = clock.now();
    // "a" and "c" have the same time, so "a" must stay ahead of "c" as in the file.
    writeFile({finished(t.addSecs(-30), "a"), finished(t, "b"), finished(t.addSecs(-30), "c"), finished(t.addSecs(10), "d")});
    const QByteArray before = dir.read("activity-history.json");
    auto store = open();
    EXPECT_EQ(titles(store->records()), (QStringList{"d", "b", "a", "c"}));
    store->flush();
    EXPECT_EQ(writes, 0) << "a file that was only sorted is not rewritten";
    EXPECT_EQ(dir.read("activity-history.json"), before);
}

TEST_F(ActivityHistoryStoreTest, RecordsLeftWorkingByAnEarlierRunLoadAsFailed)
{
    // Two days back, so a repair that stamped the current time would show in updatedAt.
    const QDateTime t = clock.now().addDays(-2);
    // An empty detail and a missing one both get the interrupted text, while a detail that says
    // something is kept.
    writeFile({finished(t, "empty detail", Status::working, QString()),
               finished(t.addSecs(-1), "no detail", Status::working),
               finished(t.addSecs(-2), "own detail", Status::working, QStringLiteral("Moved 3 of 7")),
               finished(t.addSecs(-3), "done", Status::succeeded)});
    auto store = open();

    const struct {
        const char* title;
        Status status;
        std::optional<QString> detail;
    } expected[] = {
        {"empty detail", Status::failed, quorvane::tr("activity.interrupted")},
        {"no detail", Status::failed, quorvane::tr("activity.interrupted")},
        {"own detail", Status::failed, QStringLiteral("Moved 3 of 7")},
        {"done", Status::succeeded, std::nullopt},
    };
    ASSERT_EQ(store->records().size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].title);
        const QuorvaneActivityRecord& r = store->records()[i];
        EXPECT_EQ(r.title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(r.status, expected[i].status);
        EXPECT_EQ(r.detail, expected[i].detail);
        // The records were written one second apart, newest first, so index i stands for i seconds
        // before t.
        EXPECT_EQ(r.updatedAt, t.addSecs(-i)) << "the repair is not a new change";
    }
    store->flush();
    // Sorting alone leaves the file as it is, but a changed status must be saved without waiting
    // for the next change.
    EXPECT_EQ(stored(), store->records()) << "the repair is written at once";
}

TEST_F(ActivityHistoryStoreTest, A600RecordFileLoadsThe500NewestAndIsLeftAloneUntilTheNextChange)
{
    QList<QuorvaneActivityRecord> file;
    // A higher number is a newer record, so the 500 that stay are 599 down to 100.
    for (int i = 0; i < 600; ++i)
        file.append(finished(clock.now().addSecs(i), QString::number(i)));
    writeFile(file);
    const QByteArray before = dir.read("activity-history.json");
    auto store = open();
    ASSERT_EQ(store->records().size(), 500);
    EXPECT_EQ(store->records().first().title, QStringLiteral("599"));
    EXPECT_EQ(store->records().last().title, QStringLiteral("100"));
    store->flush();
    EXPECT_EQ(dir.read("activity-history.json"), before);
    // Dismissing an id that is not in the list removes nothing and still writes, which makes it
    // the smallest change that brings the file down to 500 records. Finishing an unknown id, by
    // contrast, writes nothing.
    store->dismiss(QUuid::createUuid());
    store->flush();
    EXPECT_EQ(stored().size(), 500);
}

TEST_F(ActivityHistoryStoreTest, AnUnreadableFileIsMovedAsideAndTheNextAddStartsAFreshOne)
{
    // One record of an unknown kind makes the whole file unreadable: the valid record beside it is
    // not loaded either, and both stay in the copy that is moved aside.
    nlohmann::json unknownKind = finished(clock.now(), "x");
    unknownKind["kind"] = "telepathy";
    const QByteArray cases[] = {QByteArray("not json"), QByteArray("{}"),
                                "[" + encodeJson(finished(clock.now(), "ok")) + "," + encodeJson(unknownKind) + "]"};
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.left(40).toStdString());
        // A new folder for each case, so exactly one moved copy can be expected.
        TempDir fresh;
        fresh.write("activity-history.json", bad);
        ActivityHistoryStore store(fresh.file("activity-history.json"));
        EXPECT_TRUE(store.records().isEmpty());
        EXPECT_TRUE(store.persistenceFailed());
        // The bad file has been moved away, so new writes cannot overwrite it and need not be
        // blocked.
        EXPECT_FALSE(store.writesBlockedByUnreadableStore());
        const QStringList copies = QDir(fresh.path()).entryList({"activity-history.unreadable-*.json"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(fresh.read(copies.first()), bad);

        // Connected after loading, so it counts the change back to success and not the failure
        // found while loading.
        QSignalSpy failed(&store, &ActivityHistoryStore::persistenceFailedChanged);
        store.add(Kind::waitingOn, Origin::user, QStringLiteral("first"));
        store.flush();
        EXPECT_FALSE(store.persistenceFailed());
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(titles(decodeJson<QList<QuorvaneActivityRecord>>(fresh.read("activity-history.json"))),
                  QStringList{"first"});
    }
}

TEST_F(ActivityHistoryStoreTest, AHostileThingAtThePathIsSetAsideAndTheNextAddWritesAFreshFile)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        if (c.kind == test::HostileKind::refused)
            continue; // the store reads through the real file system only
        SCOPED_TRACE(c.name);
        // The cases share the fixture's folder, so what the previous one left must go first.
        test::clearFolder(dir.path());
        const test::Planted planted = test::plantHostile(c.kind, path(), StoreCaps::recordStore);
        auto store = open();
        EXPECT_TRUE(store->records().isEmpty());
        EXPECT_FALSE(store->writesBlockedByUnreadableStore());
        test::expectSetAside(planted);
        add(*store, QStringLiteral("fresh"));
        store->flush();
        EXPECT_FALSE(store->persistenceFailed());
        EXPECT_EQ(titles(stored()), QStringList{"fresh"});
    }
}

TEST_F(ActivityHistoryStoreTest, FinishUpdatesInPlaceAndKeepsWhatIsNotGiven)
{
    auto store = open();
    // Starts with a detail and a count, so it shows when finish keeps them.
    const QUuid first = store->add(Kind::compose, Origin::user, QStringLiteral("first"), std::nullopt, std::nullopt,
                                   QStringLiteral("starting"), 4);
    add(*store, QStringLiteral("second"));
    // The finished record is now newer than "second" and must still stay behind it: the list is
    // not sorted again by update time, as it is on loading.
    clock.advance(std::chrono::minutes(5));

    // The cases run in turn on the same record, each starting from what the one before stored. A
    // value that is not given keeps the stored one. A given text replaces it after trimming, so
    // three spaces leave an empty detail instead of the old one.
    const struct {
        const char* name;
        std::optional<QString> detail;
        std::optional<qint64> count;
        std::optional<QString> storedDetail;
        std::optional<qint64> storedCount;
    } cases[] = {
        {"nothing given keeps both", std::nullopt, std::nullopt, QStringLiteral("starting"), 4},
        {"long detail in blank lines", QStringLiteral("\n\n") + QString(1200, u'w') + QStringLiteral("\n\n"), std::nullopt,
         QString(1000, u'w'), 4},
        {"three spaces", QStringLiteral("   "), 9, QString(), 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->finish(first, Status::partiallySucceeded, c.detail, c.count);
        EXPECT_EQ(titles(store->records()), (QStringList{"second", "first"})) << "finishing does not move a record";
        const QuorvaneActivityRecord& r = store->records().last();
        EXPECT_EQ(r.status, Status::partiallySucceeded);
        EXPECT_EQ(r.updatedAt, clock.now());
        EXPECT_EQ(r.detail, c.storedDetail);
        EXPECT_EQ(r.affectedCount, c.storedCount);
        store->flush();
        EXPECT_EQ(stored(), store->records());
    }

    // Read after the last flush, so no earlier write can still raise the count.
    const int before = writes;
    store->finish(QUuid::createUuid(), Status::failed, QStringLiteral("x"));
    store->flush();
    EXPECT_EQ(writes, before) << "an unknown id writes nothing";
}

TEST_F(ActivityHistoryStoreTest, DismissRemovesTheRecordAndWrites)
{
    auto store = open();
    const QUuid a = add(*store, QStringLiteral("a"));
    add(*store, QStringLiteral("b"));
    store->dismiss(a);
    // Checked before the flush: the record leaves the list at once, ahead of the file.
    EXPECT_EQ(titles(store->records()), QStringList{"b"});
    store->flush();
    EXPECT_EQ(titles(stored()), QStringList{"b"});
}

TEST_F(ActivityHistoryStoreTest, ClearAndItsOneStepUndo)
{
    // The lowest limit, so that the undo further down has more records than fit.
    auto store = open(25);

    // Clearing an empty history still writes the empty list but leaves nothing to undo.
    store->clear(); // an empty history
    store->flush();
    EXPECT_EQ(dir.read("activity-history.json"), "[]");
    EXPECT_FALSE(store->canUndoClear());

    for (int i = 0; i < 20; ++i)
        add(*store, QStringLiteral("old %1").arg(i));
    // The 20 records must be on disk before writes start to fail, so that the failure belongs to
    // the clear alone.
    store->flush();
    failWrites = true;
    store->clear();
    store->flush();
    EXPECT_EQ(store->records().size(), 20) << "a clear that cannot write keeps everything";
    EXPECT_FALSE(store->canUndoClear());
    EXPECT_TRUE(store->persistenceFailed());

    failWrites = false;
    store->clear();
    store->flush();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_TRUE(store->canUndoClear());
    EXPECT_EQ(dir.read("activity-history.json"), "[]");

    for (int i = 0; i < 10; ++i)
        add(*store, QStringLiteral("new %1").arg(i));
    store->flush();
    failWrites = true;
    store->undoClear();
    store->flush();
    // The cleared records are still held after the failed undo, so the next call can try again.
    EXPECT_EQ(store->records().size(), 10) << "a failed undo changes nothing";
    EXPECT_TRUE(store->canUndoClear());

    failWrites = false;
    store->undoClear();
    store->flush();
    EXPECT_FALSE(store->canUndoClear());
    // 10 new and 20 restored records make 30, and the limit drops the 5 oldest. The list runs from
    // "new 9" to "new 0" and then from "old 19" to "old 5".
    ASSERT_EQ(store->records().size(), 25);
    EXPECT_EQ(store->records().first().title, QStringLiteral("new 9"));
    EXPECT_EQ(store->records()[9].title, QStringLiteral("new 0"));
    EXPECT_EQ(store->records().last().title, QStringLiteral("old 5"));
    EXPECT_EQ(stored(), store->records());

    store->undoClear(); // nothing left to undo
    EXPECT_EQ(store->records().size(), 25);
}

TEST_F(ActivityHistoryStoreTest, UndoPutsClearedRecordsFirstAmongEqualTimes)
{
    auto store = open();
    // Calls the store directly, because the fixture's add would move the clock and the two times
    // would differ.
    const QUuid cleared = store->add(Kind::compose, Origin::user, QStringLiteral("cleared"));
    store->clear();
    store->add(Kind::compose, Origin::user, QStringLiteral("added")); // same clock reading
    store->undoClear();
    // Otherwise a later add comes first. With equal times the undo puts the restored records ahead
    // of those already in the list.
    EXPECT_EQ(titles(store->records()), (QStringList{"cleared", "added"}));
    EXPECT_EQ(store->records().first().id, cleared);
}

TEST_F(ActivityHistoryStoreTest, AfterAFactoryResetNothingIsKeptOrWritten)
{
    auto store = open();
    add(*store, QStringLiteral("a"));
    store->clear();
    add(*store, QStringLiteral("b")); // its write may still be waiting

    store->prepareForFactoryReset();
    // Read straight after the reset without a flush, so no write may still be under way when that
    // call returns.
    const int before = writes;
    // Whether the write of "b" got through is left open; what counts is that the file no longer
    // changes from here on.
    const QByteArray onDisk = dir.read("activity-history.json");
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_FALSE(store->canUndoClear());

    // The caller still gets a usable id, so code that later finishes or dismisses it works as
    // usual, although no record is kept.
    const QUuid id = add(*store, QStringLiteral("c"));
    EXPECT_FALSE(id.isNull());
    store->finish(id, Status::succeeded);
    store->dismiss(id);
    store->clear();
    store->undoClear();
    store->flush();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_EQ(writes, before);
    EXPECT_EQ(dir.read("activity-history.json"), onDisk);
}

// A writer that holds its first write until released, recording the first title of
// every list it writes.
struct GatedWriter {
    // Guards the two flags and the titles while the writer's thread and the test's thread both use
    // the gate.
    std::mutex lock;
    // Signals both flags, so each wait checks the one it needs.
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // One title for each write that got through, which also shows how many there were. The test
    // reads it after a flush.
    QStringList firstTitles;

    AtomicWriter writer()
    {
        // The function keeps a pointer to the gate, so the gate must outlive the store; the tests
        // declare it first for that reason.
        return [this](const QByteArray& bytes, const QString& path) {
            std::unique_lock guard(lock);
            entered = true;
            changed.notify_all();
            // Waiting gives up the lock, so release can take it. The flag then stays set, and
            // later writes pass without stopping.
            changed.wait(guard, [&] { return released; });
            const auto list = decodeJson<QList<QuorvaneActivityRecord>>(bytes);
            firstTitles << (list.isEmpty() ? QString() : list.first().title);
            writeFileAtomically(path, bytes);
        };
    }
    void waitUntilEntered()
    {
        // The flag is checked before waiting, so it does not matter if the writer got there first.
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(ActivityHistoryStoreTest, ABurstOfChangesWritesTheNewestHistoryWithoutWaitingForTheDisk)
{
    GatedWriter gate;
    ActivityHistoryStore store(path(), 500, gate.writer());
    const QUuid first = add(store, QStringLiteral("first"));
    // The first write must have taken its list before the burst starts. Otherwise a newer list
    // could replace it and "first" would not be the first title written.
    gate.waitUntilEntered();
    // The disk is stuck on the first write: none of these may wait for it.
    for (int i = 0; i < 40; ++i) {
        const QUuid id = add(store, QStringLiteral("burst %1").arg(i));
        store.finish(id, Status::succeeded);
    }
    // The last of 81 changes, made to the oldest record: the comparison with the file below fails
    // if the final write missed it.
    store.finish(first, Status::failed);
    gate.release();
    store.flush();

    EXPECT_EQ(stored(), store.records());
    EXPECT_EQ(gate.firstTitles, (QStringList{"first", "burst 39"})) << "only the newest waiting list is written";
    EXPECT_FALSE(store.persistenceFailed());
}

TEST_F(ActivityHistoryStoreTest, TheOrderlyShutdownWritesWhatStillWaits)
{
    // Leaves the process with code 0 if shutdown ended in time and the newest list reached the
    // disk, and with 1 otherwise. It does not return.
    const auto quitWithAWriteWaiting = [this] {
        GatedWriter gate;
        ActivityHistoryStore store(path(), 500, gate.writer());
        add(store, QStringLiteral("under way"));
        gate.waitUntilEntered();
        add(store, QStringLiteral("waiting")); // its write job is dropped when the queues stop
        // The calling thread is about to block in the shutdown, so another thread must open the
        // gate. It waits until shutdown has begun, so the second list cannot be written by the
        // ordinary job beforehand.
        std::thread releaser([&] {
            while (!SerialQueue::shutdownHasBegun())
                std::this_thread::yield();
            gate.release();
        });
        const bool ended = stopBackgroundWork(QDeadlineTimer(3000));
        releaser.join();
        // The newest record comes first, so "waiting" stands ahead of the one added before it.
        const bool written = titles(stored()) == QStringList{"waiting", "under way"};
        std::fprintf(stderr, "ended in time: %d, newest history on disk: %d\n", ended, written);
        // _Exit need not write out buffered output, so the message is flushed by hand.
        std::fflush(stderr);
        // Ends the child without running destructors or exit handlers, so nothing else happens
        // once the background work has stopped.
        std::_Exit(ended && written ? 0 : 1);
    };
    // Stopping the process's background work is for good: it runs in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In this style the child starts the test program afresh and runs up to this statement,
    // instead of forking a process that may already have threads.
    EXPECT_EXIT(quitWithAWriteWaiting(), ::testing::ExitedWithCode(0), "");
}

// Stand-ins for the error types of the areas above this one, registered as they are.
struct HttpError : std::runtime_error {
    // The part a classifier may report; the body goes into what(), where a leak into the class
    // name would show.
    int status;
    HttpError(int s, const char* body) : std::runtime_error(body), status(s) {}
};
struct DraftRangeError : std::exception {
    explicit DraftRangeError(std::optional<QString> c = std::nullopt) : cause(std::move(c)) {}
    std::optional<QString> cause;
};

TEST(ActivityErrorClasses, NameTheErrorWithoutItsText)
{
    // A classifier answers for as long as its registration is held, so both are kept in variables.
    ErrorClassifierRegistration http = registerErrorClassifier(
        errorClassifierFor<HttpError>([](const HttpError& e) { return QStringLiteral("provider-http-%1").arg(e.status); }));
    ErrorClassifierRegistration range = registerErrorClassifier(errorClassifierFor<DraftRangeError>([](const DraftRangeError& e) {
        return e.cause ? QStringLiteral("mail-draft-range-unavailable-") + *e.cause : QStringLiteral("mail-draft-range-unavailable");
    }));

    // A cancellation is known without a classifier here. A FileError has none, so its path and
    // text give way to "unexpected", and so do a thrown int and a null pointer, which must not be
    // rethrown.
    const struct {
        const char* name;
        std::exception_ptr error;
        const char* expected;
    } cases[] = {
        {"http 503", std::make_exception_ptr(HttpError(503, "secret body")), "provider-http-503"},
        {"range with cause", std::make_exception_ptr(DraftRangeError(QStringLiteral("focusLost"))),
         "mail-draft-range-unavailable-focusLost"},
        {"range without cause", std::make_exception_ptr(DraftRangeError()), "mail-draft-range-unavailable"},
        {"cancelled task", std::make_exception_ptr(CancelledError()), "cancelled"},
        {"file system error", std::make_exception_ptr(FileError(QStringLiteral("/x"), 28, QStringLiteral("full"))), "unexpected"},
        {"not an exception", std::make_exception_ptr(42), "unexpected"},
        {"no error at all", std::exception_ptr(), "unexpected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityHistoryStore::safeErrorClass(c.error), QString::fromLatin1(c.expected)) << c.name;

    // Ends the registration early: the same type that gave "provider-http-503" above now has no
    // classifier.
    http.reset();
    EXPECT_EQ(ActivityHistoryStore::safeErrorClass(std::make_exception_ptr(HttpError(429, ""))), QStringLiteral("unexpected"))
        << "a released registration no longer answers";
}

TEST(ActivityErrorClasses, SafeDetailCarriesOnlyTheClass)
{
    // The detail is a translated sentence around the class name, so the translations must be
    // loaded first.
    installTranslations();
    const QString detail = ActivityHistoryStore::safeErrorDetail(std::make_exception_ptr(CancelledError()));
    EXPECT_TRUE(detail.contains(QStringLiteral("cancelled"))) << detail.toStdString();
    // Getting the key itself back would mean that no translation was found for it.
    EXPECT_NE(detail, QStringLiteral("activity.error_safe_detail"));
}

} // namespace
} // namespace quorvane
