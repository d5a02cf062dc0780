/*
 * Tests the SQLite-backed shared suite with two processes, with several connections in one
 * process, and with files that are loosened, removed or damaged underneath it. For the other
 * process the executable starts itself again with a filter for the Writer test; environment
 * variables hand it the folder and the mode, and its exit code brings back the result. The fixture
 * gives each test a temporary directory, and the suite's folder lies inside it, so both processes
 * open the same store.
 */
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "support/StandardErrorCapture.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

const QString suiteName = QStringLiteral("K7QXW2MZ4P.group.ai.quorvane.app");
// Loop count of writeSide(), which makes two writes per round: 2000 writes for each process.
constexpr int writesPerSide = 1000;
// The writers of the concurrency test wait as a background writer does: on the main
// thread's 50 ms a loaded machine's checkpoint may turn a write away (reported, not lost).
constexpr std::chrono::milliseconds writerBusyWait{2000};

// Set by startChild() and read by the Writer test. A folder in the environment is what marks a
// process as the child; in an ordinary run it is absent and Writer skips itself.
const char* childFolderVariable = "QUORVANE_SUITE_CHILD_FOLDER";
const char* childModeVariable = "QUORVANE_SUITE_CHILD_MODE";

// One value of every type, as the other process writes them.
void writeTypedValues(SharedSuite& suite)
{
    // The length is spelled out because the data begins with a zero byte, where a constructor
    // without a length would stop: 2 raw bytes and 13 of text make 15.
    suite.setValue("data", QByteArray("\x00\x01{\"json\":true}", 15));
    suite.setValue("string", QStringLiteral("ünïcode ✓"));
    suite.setValue("number", 2.5);
    suite.setValue("flag", true);
    // An empty entry and one with quotes, a comma and brackets would come back wrong if the list
    // were merely joined into one text.
    suite.setValue("list", QStringList{QStringLiteral("a@example.org"), QString(), QStringLiteral("\"quoted\", [x]")});
    // Looks like a number but has to stay text; the reading side checks that number() answers
    // nothing for it.
    suite.setValue("numeric text", QStringLiteral("1"));
}

// Each round writes a key of this side's own and one that the other side writes too, so the
// processes meet on the same entries. Refused writes are counted instead of asserted, which gives
// one figure per side rather than a message for each.
void writeSide(SharedSuite& suite, const QString& side, int& failures)
{
    for (int i = 0; i < writesPerSide; ++i) {
        if (!suite.setValue(side + QStringLiteral(".%1").arg(i), double(i)))
            ++failures;
        if (!suite.setValue(QStringLiteral("shared.%1").arg(i), side))
            ++failures;
    }
}

// The other process: run by the tests below through this same executable; skipped otherwise.
TEST(SharedSuiteChild, Writer)
{
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the other process of the shared-suite tests";
    SqliteSharedSuite suite(folder, suiteName, writerBusyWait);
    ASSERT_TRUE(suite.isAvailable());
    // The typed values need no handshake, because the parent waits for this process to exit before
    // it reads.
    if (qEnvironmentVariable(childModeVariable) == QLatin1String("types")) {
        writeTypedValues(suite);
        return;
    }
    // Start together with the parent: say ready, wait for its word.
    std::cout << "ready" << std::endl;
    // Blocks until the parent sends its line. The endl above has to flush, since stdout is a pipe
    // here: an unflushed "ready" would leave both sides waiting for each other.
    std::string go;
    std::getline(std::cin, go);
    int failures = 0;
    writeSide(suite, QStringLiteral("child"), failures);
    EXPECT_EQ(failures, 0);
}

using testing::StandardErrorCapture;

class SharedSuiteTest : public ::testing::Test {
protected:
    QString folder() const { return dir.file(QStringLiteral("group.ai.quorvane.app")); }

    // The child inherits the whole environment plus the two variables. Its channels stay separate,
    // so text on stderr cannot mix into the stdout that the parent reads line by line.
    void startChild(QProcess& child, const char* mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childFolderVariable), folder());
        env.insert(QString::fromLatin1(childModeVariable), QString::fromLatin1(mode));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SharedSuiteChild.Writer")});
        ASSERT_TRUE(child.waitForStarted(10'000));
    }
    void expectChildPassed(QProcess& child)
    {
        ASSERT_TRUE(child.waitForFinished(60'000));
        // A failed check in the child makes its test runner exit with a nonzero code. That is how
        // the child's failures reach this process, with its output as the explanation.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }

    TempDir dir;
};

// The child has written and exited before this process opens the store, so the values can only
// have come from the disk.
TEST_F(SharedSuiteTest, ValuesKeepTheirTypesAcrossProcesses)
{
    QProcess child;
    startChild(child, "types");
    expectChildPassed(child);

    SqliteSharedSuite suite(folder(), suiteName);
    ASSERT_TRUE(suite.isAvailable());
    EXPECT_EQ(suite.data("data"), QByteArray("\x00\x01{\"json\":true}", 15));
    EXPECT_EQ(suite.string("string"), QStringLiteral("ünïcode ✓"));
    EXPECT_EQ(suite.number("number"), 2.5);
    EXPECT_EQ(suite.boolean("flag"), true);
    EXPECT_EQ(suite.stringList("list"),
              (QStringList{QStringLiteral("a@example.org"), QString(), QStringLiteral("\"quoted\", [x]")}));
    // A read for another type answers nothing.
    EXPECT_FALSE(suite.data("string"));
    EXPECT_FALSE(suite.string("data"));
    // No conversion between types: true does not read as 1, the text "1" is not a number, and 2.5
    // is not a flag.
    EXPECT_FALSE(suite.number("flag"));
    EXPECT_FALSE(suite.number("numeric text"));
    EXPECT_FALSE(suite.boolean("number"));
    EXPECT_FALSE(suite.string("list"));
    EXPECT_FALSE(suite.value("absent"));
}

// The store is created first, in a scope of its own, so that the two processes compete over writes
// and not over creating the file.
TEST_F(SharedSuiteTest, ConcurrentWritersOfTwoProcessesLoseNothing)
{
    { SqliteSharedSuite create(folder(), suiteName); }
    QProcess child;
    startChild(child, "writer");
    // The child's test runner says a few words of its own first.
    QByteArray line;
    while (line.trimmed() != "ready") {
        // One read can bring in several lines, so buffered lines are used up before waiting again.
        // waitForReadyRead() reports only new data and could time out while "ready" already lay in
        // the buffer.
        ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(30'000)) << "the other process never got ready";
        if (child.canReadLine())
            line = child.readLine();
    }
    child.write("go\n");
    // No event loop runs here, so this wait is what gets the line to the child before the parent
    // starts on its own writes.
    child.waitForBytesWritten(5000);

    SqliteSharedSuite suite(folder(), suiteName, writerBusyWait);
    ASSERT_TRUE(suite.isAvailable());
    int failures = 0;
    writeSide(suite, QStringLiteral("parent"), failures);
    EXPECT_EQ(failures, 0);
    expectChildPassed(child);

    SqliteSharedSuite reader(folder(), suiteName);
    // The shared keys count once although both sides wrote them: 1000 of the child, 1000 of the
    // parent and 1000 shared make 3000.
    EXPECT_EQ(reader.keys().size(), 3 * writesPerSide);
    int wrong = 0;
    for (int i = 0; i < writesPerSide; ++i) {
        // A missing key gives an empty optional, which equals no number, so a lost write counts as
        // wrong just like a changed one.
        wrong += reader.number(QStringLiteral("child.%1").arg(i)) != double(i);
        wrong += reader.number(QStringLiteral("parent.%1").arg(i)) != double(i);
        const auto shared = reader.string(QStringLiteral("shared.%1").arg(i));
        // Either side may have written last, and both results are right; only a missing or foreign
        // value is an error.
        wrong += !(shared == QLatin1String("child") || shared == QLatin1String("parent"));
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SharedSuiteTest, FileIsOwnerOnlyInAnOwnerOnlyFolderAndLooserOnesAreTightened)
{
    auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // The mask drops the file type bits, so folders and files can be compared with plain
        // permission numbers.
        return st.st_mode & 0777;
    };
    const QString file = SqliteSharedSuite::filePath(folder(), suiteName);
    {
        SqliteSharedSuite suite(folder(), suiteName);
        ASSERT_TRUE(suite.isAvailable());
        suite.setValue("k", true);
    }
    EXPECT_EQ(mode(folder()), 0700u);
    EXPECT_EQ(mode(file), 0600u);

    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // Opening the store again is what has to tighten both modes, without losing the value stored
    // before.
    SqliteSharedSuite again(folder(), suiteName);
    EXPECT_TRUE(again.isAvailable());
    EXPECT_EQ(mode(folder()), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(again.boolean("k"), true);
}

// The plain file sits exactly where the suite needs its folder. An unavailable suite does not
// throw: writes answer false, reads answer nothing and the list of keys is empty.
TEST_F(SharedSuiteTest, AFolderPathTakenByAPlainFileMakesTheSuiteUnavailable)
{
    dir.write(QStringLiteral("group.ai.quorvane.app"), "not a folder");
    SqliteSharedSuite suite(folder(), suiteName);
    EXPECT_FALSE(suite.isAvailable());
    EXPECT_FALSE(suite.setValue("k", true));
    EXPECT_FALSE(suite.value("k"));
    EXPECT_TRUE(suite.keys().isEmpty());
}

TEST_F(SharedSuiteTest, KeysWithQuotesAndPatternCharactersAreStoredAndListedAsThemselves)
{
    // The first key would end a statement if it were pasted into the SQL text. In the others, %
    // and _ are wildcards of LIKE, and the a_b key read as a pattern also matches the a%b and aXb
    // keys.
    const QStringList keys{QStringLiteral("composeRequest.'); DROP TABLE entries; --"),
                           QStringLiteral("composeSession.a%b.status"), QStringLiteral("composeSession.a_b.status"),
                           QStringLiteral("composeSession.aXb.status"), QStringLiteral("composeSession.\"q\".status")};
    SqliteSharedSuite suite(folder(), suiteName);
    for (const QString& key : keys)
        ASSERT_TRUE(suite.setValue(key, key));
    QStringList listed = suite.keys();
    // Both lists are sorted, so the order in which keys() returns them does not matter.
    listed.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const QString& key : keys)
        EXPECT_EQ(suite.string(key), key);
    // Taken as a pattern, this key would remove three entries. Exactly one may go, which leaves
    // four of the five.
    ASSERT_TRUE(suite.remove(QStringLiteral("composeSession.a_b.status")));
    EXPECT_TRUE(suite.string(QStringLiteral("composeSession.aXb.status")));
    EXPECT_TRUE(suite.string(QStringLiteral("composeSession.a%b.status")));
    EXPECT_EQ(suite.keys().size(), keys.size() - 1);
}

TEST_F(SharedSuiteTest, TheThreadsConnectionNoticesAVanishedOrReplacedFile)
{
    const QString file = SqliteSharedSuite::filePath(folder(), suiteName);
    // Removes the database with the log and shared memory that SQLite keeps beside it, so that
    // nothing of the old store remains at the path.
    auto dropFile = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        // Whether the suite can be used after the change, and whether the value written before it
        // can still be read. A removed file gives true and false: a new, empty store takes its
        // place.
        bool available;
        bool keptValue;
    };
    const QList<Case> cases{
        {"unchanged", [] {}, true, true},
        {"removed", dropFile, true, false},
        {"replaced by a folder",
         [&] {
             dropFile();
             QDir().mkpath(file);
         },
         false, false},
        {"loosened to 0644", [&] { ::chmod(QFile::encodeName(file).constData(), 0644); }, true, true},
        {"folder loosened to 0755", [&] { ::chmod(QFile::encodeName(folder()).constData(), 0755); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a store; this also clears the folder that one case puts in the
        // database's place.
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(SqliteSharedSuite::openForThisThread(folder(), suiteName)->setValue("k", true));
        c.change();
        // The same thread opened this path before the change, so this call must go by what lies on
        // the disk now and not by the earlier connection.
        const auto suite = SqliteSharedSuite::openForThisThread(folder(), suiteName);
        EXPECT_EQ(suite->isAvailable(), c.available);
        EXPECT_EQ(suite->boolean("k").has_value(), c.keptValue);
        if (c.available) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    QDir(folder()).removeRecursively();
}

// A file SQLite cannot read is kept aside with its side files, bytes unchanged, and both
// sides work on the fresh store: the side that found it, and the other side's connection,
// which notices the replaced file by its inode.
TEST_F(SharedSuiteTest, ADamagedStoreIsKeptAsideAndBothSidesWorkOnAFreshOne)
{
    const QString file = SqliteSharedSuite::filePath(folder(), suiteName);
    // 77 bytes twelve times make 924, well past SQLite's header of 100 bytes, so the file is
    // refused for its content and not for being too short.
    const QByteArray garbage = QByteArray("this was never a database, though it is long enough to have a header of one.\n").repeated(12);
    const struct {
        const char* name;
        QStringList sideFiles;
    } cases[] = {
        {"the file alone", {}},
        {"with its log and shared memory", {QStringLiteral("-wal"), QStringLiteral("-shm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        // The other side (the plug-in's) worked on the store before it was damaged.
        ASSERT_TRUE(SqliteSharedSuite::openForThisThread(folder(), suiteName)->setValue("before", true));
        // Removing the files before writing new ones gives the damaged store an inode of its own,
        // instead of overwriting the file that the other side's connection may still hold open.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        // The empty string stands for the database itself, so the loop covers it and the side
        // files alike.
        for (const QString& suffix : QStringList{QString()} + c.sideFiles) {
            QFile damaged(file + suffix);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // The suffix at the end makes each file's content different, so files kept under each
            // other's names would be noticed.
            damaged.write(garbage + suffix.toUtf8());
            damaged.close();
            QFile::setPermissions(file + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }

        StandardErrorCapture log;
        SqliteSharedSuite appSide(folder(), suiteName);
        // Taken right after the constructor, so the message must come from opening the store and
        // not from a later read or write.
        const QByteArray said = log.text();
        ASSERT_TRUE(appSide.isAvailable());
        EXPECT_TRUE(said.contains("not a readable database")) << said.toStdString();

        // Every damaged file is kept with its bytes, under a dated name.
        const QStringList kept = QDir(folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
        EXPECT_EQ(kept.size(), 1 + c.sideFiles.size()) << kept.join(u' ').toStdString();
        for (const QString& suffix : QStringList{QString()} + c.sideFiles) {
            // The name is escaped and the pattern anchored at both ends. The date must follow the
            // suffix directly, so the pattern for the database does not also match its kept log.
            const QStringList named = kept.filter(QRegularExpression(
                QStringLiteral("^") + QRegularExpression::escape(QFileInfo(file).fileName() + suffix)
                + QStringLiteral("\\.damaged-\\d{8}-\\d{6}$")));
            ASSERT_EQ(named.size(), 1) << suffix.toStdString();
            EXPECT_TRUE(said.contains(named[0].toUtf8())) << said.toStdString();
            QFile keptFile(QDir(folder()).filePath(named[0]));
            ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(keptFile.readAll(), garbage + suffix.toUtf8());
        }

        // Both sides read what the other wrote.
        ASSERT_TRUE(appSide.setValue("from app", QStringLiteral("a")));
        const auto pluginSide = SqliteSharedSuite::openForThisThread(folder(), suiteName);
        ASSERT_TRUE(pluginSide->isAvailable());
        EXPECT_EQ(pluginSide->string(QStringLiteral("from app")), QStringLiteral("a"));
        // This value was in the store that was removed, and the fresh one starts out empty.
        EXPECT_FALSE(pluginSide->boolean(QStringLiteral("before")).has_value());
        ASSERT_TRUE(pluginSide->setValue("from plug-in", QStringLiteral("p")));
        // The app's connection is older than the plug-in's reopened one, yet sees its write, so
        // both work on the same file.
        EXPECT_EQ(appSide.string(QStringLiteral("from plug-in")), QStringLiteral("p"));

        // A healthy store is never set aside again.
        SqliteSharedSuite again(folder(), suiteName);
        EXPECT_TRUE(again.isAvailable());
        // Comparing with the earlier list, and not just its size, shows that the next opening
        // neither adds a kept file nor touches the names of those already there.
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), kept);
    }
    QDir(folder()).removeRecursively();
}

} // namespace
} // namespace quorvane::test
