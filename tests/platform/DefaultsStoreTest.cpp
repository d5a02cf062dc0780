/*
 * Checks that the settings store keeps typed values in memory and in a JSON file, and that trouble
 * with the file never costs the user data. Most tests follow one path: assign through one store,
 * wait with flush or let the store go, then open a second store on the same path to see what
 * reached the disk. Assignments show in memory at once while the writing happens on another
 * thread, so a test that reads the file back has to wait first. Other tests plant damaged or odd
 * things at the path, or swap in a file system that fails, and check what is set aside and what is
 * left untouched.
 */
#include "platform/DefaultsStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Shutdown.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cmath>
#include <future>
#include <sys/stat.h>
#include <limits>
#include <thread>
#include <vector>

using namespace quorvane;
using quorvane::test::TempDirTest;

namespace {

using Type = DefaultsStore::Type;

// Keeps the store's file in a folder of its own, so that a listing of that folder shows exactly
// what the store left behind, set-aside copies and leftover temporary files included.
class DefaultsStoreTest : public TempDirTest {
protected:
    QString storePath() const { return temp.file(QStringLiteral("data/defaults.json")); }

    QStringList filesBesideStore() const
    {
        return QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files);
    }
};

// One value and the type it must still have after a trip through the file.
struct RoundTripCase {
    const char* name;
    QVariant value;
    Type type;
};

// Every kind of value survives the file with its type, nested values included.
TEST_F(DefaultsStoreTest, ValuesSurviveTheFileWithTheirTypes)
{
    // The byte array is given its length because it starts with a zero byte, where a plain C
    // string would end.
    const QVariantMap nested{
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("count"), qlonglong(3)},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("flags"), QVariantList{true, QStringLiteral("3"), qlonglong(3)}},
    };
    // Picked where JSON alone would lose something: 3.0 could return as an integer, infinity has
    // no JSON number, and the extreme 64-bit integers do not fit a double exactly. The text "150"
    // must not turn into a number.
    const std::vector<RoundTripCase> cases = {
        {"text", QStringLiteral("Grüße, 你好 \"quoted\"\n"), Type::text},
        {"empty text", QString(), Type::text},
        {"text that spells a number", QStringLiteral("150"), Type::text},
        {"true", true, Type::boolean},
        {"false", false, Type::boolean},
        {"integer", qlonglong(-42), Type::integer},
        {"largest integer", std::numeric_limits<qlonglong>::max(), Type::integer},
        {"smallest integer", std::numeric_limits<qlonglong>::min(), Type::integer},
        {"whole double stays a double", 3.0, Type::real},
        {"double", -0.125, Type::real},
        {"infinity", std::numeric_limits<double>::infinity(), Type::real},
        {"bytes", QByteArray("\x01\x02 binary", 9), Type::bytes},
        {"empty list", QVariantList{}, Type::list},
        {"mixed list", QVariantList{QStringLiteral("a"), qlonglong(1), 1.5, false, QByteArray("b")}, Type::list},
        {"map with nested values", nested, Type::map},
    };

    {
        // The block ends this store's life before the file is opened again, so the values checked
        // below come from the disk.
        DefaultsStore store(storePath());
        for (const auto& c : cases)
            ASSERT_TRUE(store.set(QString::fromLatin1(c.name), c.value)) << c.name;
    }
    DefaultsStore reopened(storePath());
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.name);
        // The type is checked apart from the value, since QVariant compares numbers across types
        // and 3.0 would equal an integer 3.
        EXPECT_EQ(reopened.typeOf(key), c.type) << c.name;
        EXPECT_EQ(reopened.object(key), c.value) << c.name;
    }

    // NaN is not equal to itself, so it cannot go through the table above and is checked with
    // isnan.
    DefaultsStore withNaN(storePath());
    withNaN.setDouble(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
    withNaN.flush();
    DefaultsStore reopenedNaN(storePath());
    ASSERT_EQ(reopenedNaN.typeOf(QStringLiteral("nan")), Type::real);
    EXPECT_TRUE(std::isnan(reopenedNaN.object(QStringLiteral("nan")).toDouble()));
}

// What each typed read must give for one stored value. An empty optional means that the read must
// find nothing, which differs from finding false or 0.
struct TypedReadCase {
    const char* name;
    QVariant stored;
    std::optional<QString> text;
    std::optional<bool> boolean;
    std::optional<qint64> integer;
    bool isData;
    bool isList;
    bool isMap;
};

// Each read answers only for its own stored type: text that spells a number or a Boolean is
// text, a Boolean is not a number, and a double is a number taken toward zero.
TEST_F(DefaultsStoreTest, ReadsSeeTheStoredType)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Doubles read as integers lose their fraction toward zero, so 150.9 gives 150 and -2.7 gives
    // -2. Values out of range stop at the nearest limit: 1e300 gives the largest 64-bit integer.
    // NaN has no integer at all. A plain int and a string list are accepted and read back as
    // integer and list.
    const std::vector<TypedReadCase> cases = {
        {"text", QStringLiteral("150"), QStringLiteral("150"), {}, {}, false, false, false},
        {"text true", QStringLiteral("true"), QStringLiteral("true"), {}, {}, false, false, false},
        {"boolean", true, {}, true, {}, false, false, false},
        {"integer", qlonglong(150), {}, {}, 150, false, false, false},
        {"int widened", int(-7), {}, {}, -7, false, false, false},
        {"double", 150.9, {}, {}, 150, false, false, false},
        {"negative double", -2.7, {}, {}, -2, false, false, false},
        {"huge double", 1e300, {}, {}, max, false, false, false},
        {"huge negative double", -1e300, {}, {}, min, false, false, false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), {}, {}, {}, false, false, false},
        {"bytes", QByteArray("150"), {}, {}, {}, true, false, false},
        {"list", QVariantList{true}, {}, {}, {}, false, true, false},
        {"string list", QStringList{QStringLiteral("a")}, {}, {}, {}, false, true, false},
        {"map", QVariantMap{{QStringLiteral("a"), true}}, {}, {}, {}, false, false, true},
    };
    DefaultsStore store;
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.name);
        ASSERT_TRUE(store.set(key, c.stored)) << c.name;
        EXPECT_EQ(store.string(key), c.text) << c.name;
        EXPECT_EQ(store.storedBoolean(key), c.boolean) << c.name;
        // The plain reads fold "nothing stored" and "another type" into false or 0; storedBoolean
        // and integerNumber keep the difference.
        EXPECT_EQ(store.boolean(key), c.boolean.value_or(false)) << c.name;
        EXPECT_EQ(store.integerNumber(key), c.integer) << c.name;
        EXPECT_EQ(store.integer(key), c.integer.value_or(0)) << c.name;
        EXPECT_EQ(store.data(key).has_value(), c.isData) << c.name;
        EXPECT_EQ(store.list(key).has_value(), c.isList) << c.name;
        EXPECT_EQ(store.map(key).has_value(), c.isMap) << c.name;
    }
    // A key that was never set behaves like one of the wrong type: no value, no type, and the
    // plain defaults.
    EXPECT_EQ(store.object(QStringLiteral("absent")), QVariant());
    EXPECT_FALSE(store.typeOf(QStringLiteral("absent")));
    EXPECT_EQ(store.integer(QStringLiteral("absent")), 0);
    EXPECT_FALSE(store.boolean(QStringLiteral("absent")));
}

TEST_F(DefaultsStoreTest, RefusesValuesItCannotKeepAndKeepsTheOldOne)
{
    DefaultsStore store(storePath());
    store.setString(QStringLiteral("key"), QStringLiteral("kept"));
    const QByteArray fileBefore = temp.read(QStringLiteral("data/defaults.json"));

    // The largest unsigned value, 2^64 - 1, lies beyond the signed limit of 2^63 - 1 and is
    // refused rather than wrapped. One date inside a list or map is enough to refuse the whole
    // container.
    const std::vector<std::pair<const char*, QVariant>> refused = {
        {"no value", QVariant()},
        {"a date", QDateTime::currentDateTimeUtc()},
        {"beyond 64-bit signed", std::numeric_limits<qulonglong>::max()},
        {"list holding a date", QVariantList{QStringLiteral("a"), QDateTime::currentDateTimeUtc()}},
        {"map holding a date", QVariantMap{{QStringLiteral("a"), QDateTime::currentDateTimeUtc()}}},
    };
    for (const auto& [name, value] : refused) {
        EXPECT_FALSE(store.set(QStringLiteral("key"), value)) << name;
        // A refused assignment must not clear the key either: the earlier text still reads back.
        EXPECT_EQ(store.string(QStringLiteral("key")), QStringLiteral("kept")) << name;
    }
    EXPECT_EQ(temp.read(QStringLiteral("data/defaults.json")), fileBefore);
}

TEST_F(DefaultsStoreTest, EveryAssignmentAndRemovalIsWrittenOwnerOnly)
{
    DefaultsStore store(storePath());
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "opening writes nothing";

    store.setInteger(QStringLiteral("a"), 1);
    store.setString(QStringLiteral("b"), QStringLiteral("two"));
    // Waits for the pending writes, as the next store reads the file straight away.
    store.flush();
    EXPECT_EQ(DefaultsStore(storePath()).keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    store.remove(QStringLiteral("a"));
    // Removing a key that does not exist must be harmless.
    store.remove(QStringLiteral("never there"));
    store.flush();
    DefaultsStore reopened(storePath());
    EXPECT_FALSE(reopened.contains(QStringLiteral("a")));
    EXPECT_EQ(reopened.string(QStringLiteral("b")), QStringLiteral("two"));
    EXPECT_EQ(filesBesideStore(), QStringList{QStringLiteral("defaults.json")}) << "no temporary file left";
}

// A file that cannot be decoded is kept aside, never overwritten, and the store starts empty.
TEST_F(DefaultsStoreTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // From broken JSON to a well-formed file with a single bad part. None is repaired or read in
    // part: an integer given as the text "1" is not converted, and a bad element inside a list
    // condemns the whole file.
    const std::vector<std::pair<const char*, QByteArray>> unreadable = {
        {"truncated JSON", QByteArray(R"({"a":{"type":"text","value":"x")")},
        {"not an object", QByteArray("[1,2]")},
        {"untyped value", QByteArray(R"({"a":"x"})")},
        {"unknown type", QByteArray(R"({"a":{"type":"date","value":1}})")},
        {"value of the wrong type", QByteArray(R"({"a":{"type":"integer","value":"1"}})")},
        {"bad nested value", QByteArray(R"({"a":{"type":"list","value":[{"type":"bytes","value":"%%"}]}})")},
    };
    for (const auto& [name, bytes] : unreadable) {
        // Clears the set-aside copy and the new settings file of the round before, or the count of
        // one file below would be wrong.
        QDir(QFileInfo(storePath()).absolutePath()).removeRecursively();
        temp.write(QStringLiteral("data/defaults.json"), bytes);

        DefaultsStore store(storePath());
        EXPECT_TRUE(store.keys().isEmpty()) << name;
        // With the damaged file out of the way the path is free, so the store goes on saving.
        EXPECT_TRUE(store.persists()) << name;
        const QStringList files = filesBesideStore();
        // One file only: the damaged one under its new name. Opening did not write an empty
        // replacement.
        ASSERT_EQ(files.size(), 1) << name;
        EXPECT_TRUE(files.first().startsWith(QStringLiteral("defaults.unreadable-"))) << name;
        EXPECT_EQ(temp.read(QStringLiteral("data/") + files.first()), bytes) << name;

        store.setBool(QStringLiteral("fresh"), true);
        store.flush();
        EXPECT_EQ(DefaultsStore(storePath()).storedBoolean(QStringLiteral("fresh")), true) << name;
    }
}

// The real file system, except that reading or moving can be made to fail on demand.
class FailingFileSystem : public FileSystem {
public:
    bool failRead = false;
    bool failMove = false;
    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        if (!failRead)
            return FileSystem::readBounded(path, limits);
        // Reports an input error without touching the disk, so the file's real bytes can still be
        // compared afterwards.
        FileRead r;
        r.outcome = FileRead::Outcome::failed;
        r.error = EIO;
        return r;
    }
    // When told to fail it returns before the real move is tried, so the file stays where it is.
    bool move(const QString& from, const QString& to) override { return !failMove && FileSystem::move(from, to); }
};

// When the file can be neither read nor moved aside, the settings still work in memory but
// the file is left exactly as it was.
TEST_F(DefaultsStoreTest, FileThatCannotBeSetAsideIsNeverOverwritten)
{
    // Two ways to end up unable to save. In the first the bytes are read but make no sense, and
    // moving them away fails. In the second the file is good but reading fails; a move would work,
    // yet the file must stay in place, because a failed read does not prove it is damaged.
    const std::vector<std::tuple<const char*, QByteArray, bool, bool>> cases = {
        {"unreadable bytes, move fails", QByteArray("{garbage"), false, true},
        {"read fails", QByteArray(R"({"a":{"type":"boolean","value":true}})"), true, false},
    };
    for (const auto& [name, bytes, failRead, failMove] : cases) {
        temp.write(QStringLiteral("data/defaults.json"), bytes);
        // Declared before the store that is given it, so it is destroyed after it.
        FailingFileSystem fs;
        fs.failRead = failRead;
        fs.failMove = failMove;

        DefaultsStore store(storePath(), fs);
        // Callers can learn from persists that their changes will not outlive the process;
        // assigning and reading still work.
        EXPECT_FALSE(store.persists()) << name;
        store.setString(QStringLiteral("b"), QStringLiteral("in memory"));
        EXPECT_EQ(store.string(QStringLiteral("b")), QStringLiteral("in memory")) << name;
        EXPECT_EQ(temp.read(QStringLiteral("data/defaults.json")), bytes) << name;
        EXPECT_EQ(filesBesideStore(), QStringList{QStringLiteral("defaults.json")}) << name;
    }
}

// Whatever sits at the settings path instead of a file: the store opens at once, empty and
// saving again, the thing is kept aside unchanged and the user is told.
TEST_F(DefaultsStoreTest, HostileThingAtThePathIsSetAsideAndSettingsStartAfresh)
{
    const QString folder = QFileInfo(storePath()).absolutePath();
    // Each round plants one kind of thing at the path, opens the store over it, and then proves
    // that saving works by reading a new value back from the disk.
    for (const test::HostileCase& c : test::hostileCases()) {
        SCOPED_TRACE(c.name);
        test::clearFolder(folder);
        // The store's size cap is passed along so that the planted things can be made to fit it.
        const test::Planted planted = test::plantHostile(c.kind, storePath(), StoreCaps::smallStore);
        test::RefusingFileSystem fs;
        // Only this kind needs the file system's help; it is told which path to refuse.
        if (c.kind == test::HostileKind::refused)
            fs.refused = storePath();

        DefaultsStore store(storePath(), fs);
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_TRUE(store.persists());
        // Compares against what was recorded when the thing was planted.
        test::expectSetAside(planted);
        store.setString(QStringLiteral("after"), QStringLiteral("saved"));
        store.flush();
        EXPECT_EQ(DefaultsStore(storePath()).string(QStringLiteral("after")), QStringLiteral("saved"));
    }
}

TEST_F(DefaultsStoreTest, SharedStoreLivesInTheDataFolder)
{
    // The path follows the fixture's temporary data folder. The panel test writes its onboarding
    // flag to the same relative place.
    EXPECT_EQ(DefaultsStore::sharedFilePath(), temp.file(QStringLiteral("XDG_DATA_HOME/Quorvane/defaults.json")));
}

// Assignments from several threads are all kept, in memory and in the file.
TEST_F(DefaultsStoreTest, ConcurrentAssignmentsAreAllKept)
{
    // Four threads write 25 keys each, 100 in all. Every key belongs to one thread, such as t2.k7,
    // so a missing one means that an assignment was lost, not that another thread replaced it.
    DefaultsStore store(storePath());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run.
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                const QString key = QStringLiteral("t%1.k%2").arg(t).arg(i);
                store.setInteger(key, i);
                // Each thread must see its own assignment immediately, whatever the others are
                // doing.
                EXPECT_EQ(store.integer(key), i);
            }
        });
    }
    // All writers have to be done before the flush, or it could not cover their last assignments.
    for (auto& w : writers)
        w.join();
    store.flush();
    DefaultsStore reopened(storePath());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reopened.integerNumber(QStringLiteral("t%1.k%2").arg(t).arg(i)), i);
}

} // namespace

namespace {

// An assignment changes memory at once and never waits for the disk: the write waits for the
// test's go-ahead, and were it on the assigning thread, it would wait out its bound there.
TEST_F(DefaultsStoreTest, AssignmentIsReadableAtOnceWhileTheWriteWaitsOnAnotherThread)
{
    std::promise<void> go;
    // Shared because the write function has to be copyable and may run more than once; a plain
    // future can be neither copied nor waited on again after its value is taken.
    std::shared_future<void> goAhead = go.get_future().share();
    // Set on the writing thread and read on this one, hence atomic.
    std::atomic<QThread*> writer = nullptr;
    // The third argument replaces the step that puts the bytes on disk. It notes its thread, waits
    // for the go-ahead for at most five seconds, and then does a real atomic write.
    DefaultsStore store(storePath(), FileSystem::real(), [&, goAhead](const QByteArray& bytes, const QString& path) {
        writer = QThread::currentThread();
        (void)goAhead.wait_for(std::chrono::seconds(5));
        writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
    });
    store.setInteger(QStringLiteral("count"), 1);
    store.setInteger(QStringLiteral("count"), 2);
    store.setString(QStringLiteral("frame"), QStringLiteral("10,10,300,200"));
    // Read before the go-ahead is given, so these values can only come from memory. The second
    // assignment to count has already replaced the first.
    EXPECT_EQ(store.integer(QStringLiteral("count")), 2);
    EXPECT_EQ(store.string(QStringLiteral("frame")), QStringLiteral("10,10,300,200"));
    // Must come before the flush, which would otherwise sit waiting for a write that is itself
    // waiting for this.
    go.set_value();

    // This flush takes a deadline and tells whether the writes were done in time. Only after it is
    // the writer's thread sure to be recorded.
    ASSERT_TRUE(store.flush(QDeadlineTimer(std::chrono::seconds(10))));
    EXPECT_NE(writer.load(), QThread::currentThread());
    DefaultsStore reopened(storePath());
    EXPECT_EQ(reopened.integer(QStringLiteral("count")), 2);
    EXPECT_EQ(reopened.string(QStringLiteral("frame")), QStringLiteral("10,10,300,200"));
}

// The orderly end writes what the user changed last, and nothing after it.
TEST_F(DefaultsStoreTest, OrderlyShutdownLeavesTheNewestValuesOnDisk)
{
    DefaultsStore store(storePath());
    // Fifty quick assignments to one key: only the last value matters, however many writes they
    // lead to.
    for (int i = 1; i <= 50; ++i)
        store.setInteger(QStringLiteral("insertions"), i);
    store.setBool(QStringLiteral("tourDismissed"), true);

    // No flush is called before this, so the shutdown itself has to bring the pending values to
    // disk.
    ASSERT_TRUE(stopBackgroundWork(QDeadlineTimer(std::chrono::seconds(10))));
    {
        DefaultsStore reopened(storePath());
        EXPECT_EQ(reopened.integer(QStringLiteral("insertions")), 50);
        EXPECT_EQ(reopened.storedBoolean(QStringLiteral("tourDismissed")), true);
    }
    // After the shutdown the store still takes assignments in memory, but the disk is closed to
    // it: memory reads 51 while the file stays at 50, even after a flush.
    store.setInteger(QStringLiteral("insertions"), 51);
    EXPECT_EQ(store.integer(QStringLiteral("insertions")), 51);
    store.flush();
    EXPECT_EQ(DefaultsStore(storePath()).integer(QStringLiteral("insertions")), 50);
}

} // namespace
