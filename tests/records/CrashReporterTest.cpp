/*
 * Checks what a crash reporter leaves behind, partly from outside a dying process and partly in
 * this one. For a crash, runChild starts this same test binary again with a filter that selects
 * CrashReporterChild.Scenario and an environment variable naming the scenario; the child installs
 * the reporter and ends itself. The parent then judges the wait status, the captured standard
 * error and the log files under a temporary state folder. The two sides share nothing but scenario
 * names, so a name used by a parent test needs a matching branch in the child. The remaining tests
 * build reporters without installing them and check text formats, the event ring and log sweeping.
 */
#include "records/CrashReporter.h"

#include "FakeClock.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace quorvane {
namespace {

using test::TempDir;

// Names the scenario for the child. An ordinary run of the whole binary does not set it, and the
// child test then skips itself.
constexpr const char* scenarioVariable = "QUORVANE_CRASH_SCENARIO";

// --- the child side: this test binary re-run with one scenario, which ends the process

[[gnu::noinline]] void failDeepInside(const std::string& scenario)
{
    // An int carries no message, so the parent expects the type name "int" and an empty reason,
    // against a name and a reason for the runtime_error.
    if (scenario == "exception-int")
        throw 42;
    throw std::runtime_error("disk on fire");
}

// Ends by a signal, by an uncaught exception, or for "quit" by a normal return. A raise() that
// came back would run on to the FAIL at the end, which turns into a non-zero exit that satisfies
// neither killedBy() nor exitedCleanly() in the parent.
TEST(CrashReporterChild, Scenario)
{
    // qgetenv gives an empty array for an unset variable, so unset and empty both lead to the
    // skip.
    const std::string scenario = qgetenv(scenarioVariable).toStdString();
    if (scenario.empty())
        GTEST_SKIP() << "runs only as the child process of a crash reporter test";
    // No core files from the crashes this process is here for.
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    // The parent looks for this instance's logs below the XDG_STATE_HOME that runChild set, so the
    // variable has to be in place before the process starts.
    CrashReporter& reporter = CrashReporter::shared();
    reporter.install();
    // Installs again on the same object and then through a second object on the same folder, so
    // both ways of repeating it are covered by one crash.
    if (scenario == "install-twice") {
        reporter.install();
        CrashReporter other(reporter.logDirectory());
        other.install();
        raise(SIGSEGV);
    } else if (scenario.rfind("signal-", 0) == 0) {
        // "signal-" is seven characters long, so "signal-11" yields 11.
        raise(std::stoi(scenario.substr(7)));
    } else if (scenario == "quit") {
        // The zero timer fires once exec() is running. Calling quit() directly before exec() would
        // have no loop to end, and the child would stay in exec().
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        // Returning here avoids the FAIL below and lets the process leave through its normal exit
        // path with code 0.
        return;
    } else if (scenario.rfind("exception", 0) == 0) {
        // The prefix matches all three exception scenarios. The parent expects these two events in
        // this order, one with properties and one without.
        reporter.logEvent(QStringLiteral("panel.opened"), {{QStringLiteral("action"), QStringLiteral("reply")}});
        reporter.logEvent(QStringLiteral("plain"));
        // By now install() has run, so it is the log of this very launch that loses its name
        // before the exception is thrown.
        if (scenario == "exception-log-removed")
            reporter.clearCrashes();
        failDeepInside(scenario);
    }
    FAIL() << "unknown scenario " << scenario;
}

// --- the parent side

struct ChildResult {
    // The raw value from waitpid, to be read through the W macros. It stays 0 if the child could
    // not be started, which looks like a clean exit; the expectation on the spawn result in
    // runChild reports that case.
    int status = 0;
    QByteArray standardError;
    // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order of the two tests.
    bool killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
    bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs the scenario in a child process with its state (and so its log folder) under
// `stateHome`. Uncaught exceptions are not caught by the test framework in the child.
ChildResult runChild(const std::string& scenario, const QString& stateHome, const QString& errorFile)
{
    // The path of the running binary itself. Qt needs the application object to exist for this
    // call.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::vector<std::string> args = {program, "--gtest_filter=CrashReporterChild.Scenario",
                                     "--gtest_catch_exceptions=0"};
    std::vector<std::string> env;
    // Passes on the parent's environment except for the two variables set below. Leaving an old
    // entry in would give the child two values for one name.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_STATE_HOME=", 0) != 0 && text.rfind(std::string(scenarioVariable) + "=", 0) != 0)
            env.push_back(text);
    }
    env.push_back("XDG_STATE_HOME=" + stateHome.toStdString());
    env.push_back(std::string(scenarioVariable) + "=" + scenario);

    // These arrays point into the strings of args and env, so neither vector may change before
    // posix_spawn returns. Both end with the null pointer that the call uses to find the end.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Standard output is discarded and standard error goes to a file. Unlike a pipe, a file needs
    // no reader while the child runs and cannot fill up and block it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string errorPath = errorFile.toStdString();
    // Several runs in one test use the same file, so O_TRUNC is what keeps an earlier child's
    // messages out of this result.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno; pid is
    // meaningful only when it returns 0.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    ChildResult result;
    if (spawned != 0)
        return result;
    // Blocks until the child has ended and reaps it. The error file is read after this because it
    // is complete only then.
    waitpid(pid, &result.status, 0);
    QFile error(errorFile);
    if (error.open(QIODevice::ReadOnly))
        result.standardError = error.readAll();
    return result;
}

// Each test gets its own temporary folder, but all runs within one test share it. Logs therefore
// pile up from run to run unless the test removes the folder in between.
class CrashReporterProcessTest : public ::testing::Test {
protected:
    QString stateHome() const { return dir.file(QStringLiteral("state")); }
    QString logDirectory() const { return stateHome() + QStringLiteral("/Quorvane/logs"); }
    ChildResult run(const std::string& scenario) { return runChild(scenario, stateHome(), dir.file("stderr.txt")); }
    QStringList crashLogs() const
    {
        return QDir(logDirectory()).entryList({QStringLiteral("crash-*.log")}, QDir::Files, QDir::Name);
    }
    QByteArray onlyCrashLog() const
    {
        // A wrong count is recorded as a failure without stopping the test: with no log the result
        // is empty, with several it is the first by name.
        const QStringList logs = crashLogs();
        EXPECT_EQ(logs.size(), 1) << logs.join(QLatin1Char(' ')).toStdString();
        if (logs.isEmpty())
            return {};
        QFile file(QDir(logDirectory()).filePath(logs.first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempDir dir;
};

TEST_F(CrashReporterProcessTest, AFatalSignalLeavesExactlyItsTextAndEndsTheProcessByIt)
{
    // The signal number is padded to two digits, so SIGABRT, 6, becomes "06". That keeps each text
    // at 30 bytes: 20 for the first line and 10 for the second, line feeds included.
    const std::pair<int, QByteArray> cases[] = {
        {SIGSEGV, "Quorvane crash dump\nsignal=11\n"}, {SIGABRT, "Quorvane crash dump\nsignal=06\n"},
        {SIGBUS, "Quorvane crash dump\nsignal=07\n"},  {SIGILL, "Quorvane crash dump\nsignal=04\n"},
        {SIGFPE, "Quorvane crash dump\nsignal=08\n"},
    };
    for (const auto& [signal, text] : cases) {
        // Starting without a folder means the one log found belongs to this run, and that the
        // child had to create the folder itself.
        QDir(logDirectory()).removeRecursively();
        const ChildResult child = run("signal-" + std::to_string(signal));
        EXPECT_TRUE(child.killedBy(signal)) << signal << " status " << child.status;
        EXPECT_EQ(onlyCrashLog(), text) << signal;
        EXPECT_EQ(text.size(), 30);
    }

    // This launch's log and its folder are the owner's only.
    const QStringList logs = crashLogs();
    // The folder still holds the log of the last case, SIGFPE, since removal happens at the start
    // of a round.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-\\d{8}-\\d{6}\\.log$")).match(logs.first()).hasMatch());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(logDirectory()).filePath(logs.first())).constData(), &info), 0);
    // st_mode also carries the file type; the mask leaves just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(logDirectory()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CrashReporterProcessTest, ASecondInstallMakesNoSecondFile)
{
    const ChildResult child = run("install-twice");
    EXPECT_TRUE(child.killedBy(SIGSEGV));
    // The count rules out a second file, and comparing the whole content rules out the text being
    // written twice into one.
    EXPECT_EQ(onlyCrashLog(), QByteArray("Quorvane crash dump\nsignal=11\n"));
}

TEST_F(CrashReporterProcessTest, AnUncaughtExceptionLeavesItsDump)
{
    struct Case {
        const char* scenario;
        QString name;
        QString reason;
        QByteArray ending; // what follows the dump
    };
    // An uncaught exception ends in an abort, so the signal text for 6 follows the dump in the
    // same file for the first two rows.
    const Case cases[] = {
        {"exception", QStringLiteral("std::runtime_error"), QStringLiteral("disk on fire"),
         "Quorvane crash dump\nsignal=06\n"},
        {"exception-int", QStringLiteral("int"), QString(), "Quorvane crash dump\nsignal=06\n"},
        // The log was deleted: the dump makes the file again; the abort that follows writes to
        // the descriptor of the deleted file.
        {"exception-log-removed", QStringLiteral("std::runtime_error"), QStringLiteral("disk on fire"), ""},
    };
    for (const Case& c : cases) {
        QDir(logDirectory()).removeRecursively();
        const ChildResult child = run(c.scenario);
        EXPECT_TRUE(child.killedBy(SIGABRT)) << c.scenario << " status " << child.status;
        const QByteArray log = onlyCrashLog();
        // Cutting the ending off leaves only the dump for the line checks. An empty ending passes
        // this test and cuts nothing.
        ASSERT_TRUE(log.endsWith(c.ending)) << c.scenario << log.toStdString();
        const QStringList lines = QString::fromUtf8(log.chopped(c.ending.size())).split(QLatin1Char('\n'));
        // Ten is the smallest complete dump: five header lines, one stack line, the events
        // heading, two events and the empty piece after the last line feed.
        ASSERT_GE(lines.size(), 10) << c.scenario << log.toStdString();
        const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
        EXPECT_EQ(lines[0], QStringLiteral("--- NSException ---"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^timestamp: %1$").arg(stamp)).match(lines[1]).hasMatch())
            << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("name: ") + c.name) << c.scenario;
        EXPECT_EQ(lines[3], QStringLiteral("reason: ") + c.reason) << c.scenario;
        EXPECT_EQ(lines[4], QStringLiteral("stack:"));
        // indexOf gives -1 for a missing heading, which the next check rejects too. A value of 5
        // would put the heading directly below "stack:", with no frames.
        const qsizetype events = lines.indexOf(QStringLiteral("--- recent events ---"));
        ASSERT_GT(events, 5) << "at least one stack line";
        for (qsizetype i = 5; i < events; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("  ")) && lines[i].size() > 2) << lines[i].toStdString();
        // From the heading on there are four pieces: the heading, two events and the empty end.
        // With a single frame, events is 6 and the size 10.
        ASSERT_EQ(lines.size(), events + 4) << log.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1 panel.opened \\[\"action\": \"reply\"\\]$").arg(stamp))
                        .match(lines[events + 1])
                        .hasMatch())
            << lines[events + 1].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1 plain$").arg(stamp)).match(lines[events + 2]).hasMatch())
            << lines[events + 2].toStdString();
        EXPECT_EQ(lines[events + 3], QString()) << "the dump ends with a line feed";
    }
}

TEST_F(CrashReporterProcessTest, ANormalQuitLeavesNoLogAndTheNextStartSweepsEmptyOnes)
{
    QDir().mkpath(logDirectory());
    dir.write(QStringLiteral("state/Quorvane/logs/crash-20200101-000000.log"), {});
    dir.write(QStringLiteral("state/Quorvane/logs/crash-20200101-000001.log"), "Quorvane crash dump\nsignal=11\n");

    const ChildResult child = run("quit");
    EXPECT_TRUE(child.exitedCleanly()) << child.status << child.standardError.toStdString();
    // The empty file was swept and the one with content kept. The child's own log is missing from
    // the list as well, so it was removed on the way out.
    EXPECT_EQ(crashLogs(), QStringList{QStringLiteral("crash-20200101-000001.log")});
}

TEST_F(CrashReporterProcessTest, AnUnusableLogFolderIsLoggedOnceAndSignalsStillEndTheProcess)
{
    // With a plain file at this path no folder can be made below it. Unlike permission bits, this
    // stops a run as root too.
    dir.write(QStringLiteral("state"), "a file where the state folder belongs");
    const ChildResult child = run("signal-" + std::to_string(SIGSEGV));
    EXPECT_TRUE(child.killedBy(SIGSEGV)) << child.status;
    // One line, with one prefix: the log line adds the product's name itself.
    const QList<QByteArray> lines = child.standardError.split('\n');
    // Counts matching lines instead of comparing the whole output, which leaves room for other
    // messages on standard error.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& line) {
                                return line.startsWith("[Quorvane] CrashReporter: could not prepare log directory: ");
                            }),
              1)
        << child.standardError.toStdString();
    EXPECT_FALSE(child.standardError.contains("Quorvane] Quorvane")) << child.standardError.toStdString();
}

// --- in this process (nothing installed)

TEST(CrashReporterTest, SignalTextsAndStamps)
{
    // Two digits are a minimum width: 4 is padded to "04" while 123 is written in full.
    EXPECT_EQ(CrashSignalPayload::text(SIGSEGV), QStringLiteral("Quorvane crash dump\nsignal=11\n"));
    EXPECT_EQ(CrashSignalPayload::text(SIGILL), QStringLiteral("Quorvane crash dump\nsignal=04\n"));
    EXPECT_EQ(CrashSignalPayload::text(123), QStringLiteral("Quorvane crash dump\nsignal=123\n"));

    EXPECT_EQ(CrashReporter::isoStamp(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC)),
              QStringLiteral("20240305-070809"));
    // The stamp is in UTC: 01:00 on 5 March at five hours ahead is 20:00 on 4 March, so the date
    // changes as well.
    EXPECT_EQ(CrashReporter::isoStamp(QDateTime(QDate(2024, 3, 5), QTime(1, 0), QTimeZone(3600 * 5))),
              QStringLiteral("20240304-200000"));
}

TEST(CrashReporterTest, ExceptionDumpFormat)
{
    // The half second shows that stamps drop the fraction: 07:08:09.5 is written as 07:08:09, and
    // 61 seconds later 07:09:10.5 as 07:09:10.
    FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500), Qt::UTC));
    FakeSleeper sleeper(clock);
    ScopedDefaultTime time(clock, sleeper);
    CrashReporter reporter(QStringLiteral("/nonexistent"));

    // A missing reason keeps its line, with the space after the colon, and the headings appear
    // even with no frames and no events.
    EXPECT_EQ(reporter.formatExceptionDump({QStringLiteral("std::logic_error"), std::nullopt, {}}),
              QStringLiteral("--- NSException ---\ntimestamp: 2024-03-05T07:08:09Z\nname: std::logic_error\n"
                             "reason: \nstack:\n--- recent events ---\n"));

    reporter.logEvent(QStringLiteral("first"), {{QStringLiteral("count"), 3}, {QStringLiteral("on"), true}});
    clock.advance(std::chrono::seconds(61));
    reporter.logEvent(QStringLiteral("second"));
    // Events keep the time at which they were logged, while the timestamp line has the time of
    // formatting. The number and the boolean are both written as quoted text.
    EXPECT_EQ(reporter.formatExceptionDump({QStringLiteral("E"), QStringLiteral("why"), {"frame 0", "frame 1"}}),
              QStringLiteral("--- NSException ---\ntimestamp: 2024-03-05T07:09:10Z\nname: E\nreason: why\nstack:\n"
                             "  frame 0\n  frame 1\n--- recent events ---\n"
                             "2024-03-05T07:08:09Z first [\"count\": \"3\", \"on\": \"true\"]\n"
                             "2024-03-05T07:09:10Z second\n"));
}

TEST(CrashReporterTest, TheRingKeepsTheLast200Events)
{
    CrashReporter reporter(QStringLiteral("/nonexistent"));
    // One event more than the ring holds, so exactly event-1 has to go.
    for (int i = 1; i <= 201; ++i)
        reporter.logEvent(QStringLiteral("event-%1").arg(i));
    const QStringList lines = reporter.formatExceptionDump({}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty parts were skipped in the split, so the lines after the heading are the events and
    // nothing else.
    const qsizetype events = lines.indexOf(QStringLiteral("--- recent events ---"));
    ASSERT_EQ(lines.size() - events - 1, 200);
    EXPECT_TRUE(lines[events + 1].endsWith(QStringLiteral(" event-2")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" event-201")));
}

TEST(CrashReporterTest, SweepingAndListingLogs)
{
    TempDir dir;
    const QDateTime ten(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
    struct File {
        const char* name;
        QByteArray content;
        QDateTime modified;
        bool afterSweep;
        bool listed;
    };
    // The modification times run 09:00, 10:30 and 11:00 for the three listed files. Sorting by
    // name would put flight.log before other.log, so the expected list tells the two orders apart.
    const File files[] = {
        {"crash-20240101-100000.log", "", ten, false, false},               // empty: swept
        {"crash-20240101-090000.log", "dump\n", ten.addSecs(-3600), true, true},
        {"crash-20240101-110000.LOG", "", ten, true, false},                // capital extension
        {"other.log", "", ten.addSecs(1800), true, true},                   // not a crash log: kept
        {"flight.log", "lines\n", ten.addSecs(3600), true, true},
        {".hidden.log", "x", ten, true, false},
        {"notes.txt", "", ten, true, false},
    };
    for (const File& f : files) {
        const QString path = dir.write(QString::fromLatin1(f.name), f.content);
        // The time is set after the content is written, because writing would move it to the
        // present. setFileTime needs the file open.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(f.modified, QFileDevice::FileModificationTime));
    }
    // A folder whose name fits the log pattern; it must not turn up in the list of files.
    QDir().mkpath(dir.file("crash-folder.log"));

    CrashReporter reporter(dir.path());
    reporter.sweepEmptyLogs();
    for (const File& f : files)
        EXPECT_EQ(QFile::exists(dir.file(QString::fromLatin1(f.name))), f.afterSweep) << f.name;

    EXPECT_EQ(reporter.localCrashLogs(), (QStringList{dir.file("crash-20240101-090000.log"), dir.file("other.log"),
                                                      dir.file("flight.log")}));

    // Clearing removes the files that the listing shows, other.log and flight.log included, and
    // leaves those it passes over.
    reporter.clearCrashes();
    EXPECT_TRUE(reporter.localCrashLogs().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.file("crash-20240101-110000.LOG")));
    EXPECT_TRUE(QFile::exists(dir.file("notes.txt")));

    // A folder that does not exist lists nothing and sweeps nothing.
    CrashReporter missing(dir.file("missing"));
    missing.sweepEmptyLogs();
    EXPECT_TRUE(missing.localCrashLogs().isEmpty());
}

} // namespace
} // namespace quorvane
