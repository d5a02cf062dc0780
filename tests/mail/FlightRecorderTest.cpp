// One log file per script run: names, texts, the script's byte limit, the 50 newest logs
// and owner-only permissions.
#include "mail/ScriptFlightRecorder.h"

#include "FakeClock.h"
#include "MailTestSupport.h"
#include "TempDir.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Outcome = ScriptFlightRecorder::Outcome;

namespace {

// Hour, minute and second are single digits, so expected names and headers also prove zero
// padding.
const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC);

// Masks off the file type bits so the result compares directly with values such as 0600; a path
// that cannot be read gives -1, which matches no mode.
int mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class FlightRecorder : public TempDirTest {
protected:
    // Each member below is built from the ones above it, so the declaration order must stay: the
    // clock is created first and destroyed last.
    FakeClock clock{kStart};
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
};

} // namespace

TEST_F(FlightRecorder, NamesFilesByStartSequenceAndPurpose)
{
    // The cases cover the naming rules: 999 ms are dropped, not rounded up; a start time at UTC+1
    // is written back in UTC; the sequence is padded to six digits but a seven-digit one is kept
    // whole; a slash becomes "-" and a space "_".
    const struct {
        QDateTime started;
        quint64 sequence;
        QString purpose;
        QString expected;
    } cases[] = {
        {kStart, 1, QStringLiteral("inbox-reset-apply"), QStringLiteral("2025-03-01T09:05:07Z-000001-inbox-reset-apply.log")},
        {kStart.addMSecs(999), 42, QStringLiteral("a/b c d"), QStringLiteral("2025-03-01T09:05:07Z-000042-a-b_c_d.log")},
        {kStart.toOffsetFromUtc(3600), 1234567, QStringLiteral("untagged"),
         QStringLiteral("2025-03-01T09:05:07Z-1234567-untagged.log")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptFlightRecorder::fileName(c.started, c.sequence, c.purpose), c.expected);
}

TEST_F(FlightRecorder, WritesTheEntryTextExactly)
{
    const QString text = ScriptFlightRecorder::fileText(QStringLiteral("a/b c"), QStringLiteral("get 1\nget 2"), kStart,
                                                        1.2345, 8, Outcome::timeout(8));
    // The purpose keeps its slash and space here, unlike in the file name, and the script follows
    // its heading with nothing added at the end.
    EXPECT_EQ(text, QStringLiteral("purpose:  a/b c\n"
                                   "started:  2025-03-01T09:05:07Z\n"
                                   "duration: 1.234 s\n"
                                   "budget:   8 s\n"
                                   "outcome:  client-side timeout after 8 s (Mail may still be executing)\n"
                                   "\n"
                                   "----- script -----\n"
                                   "get 1\nget 2"));

    // "héll" has four characters but five UTF-8 bytes, matching the count passed in. An empty
    // result still prints its heading, while nullopt prints the withheld note, so the two must not
    // be merged. A timeout of 2.5 s must read as 2, so a half is not rounded up there.
    const struct {
        Outcome outcome;
        QString text;
    } outcomes[] = {
        {Outcome::success(5, QStringLiteral("héll")), QStringLiteral("ok (5 bytes)\n----- result -----\nhéll")},
        {Outcome::success(0, QString()), QStringLiteral("ok (0 bytes)\n----- result -----\n")},
        {Outcome::success(12, std::nullopt),
         QStringLiteral("ok (12 bytes; result withheld — may carry message content)")},
        {Outcome::scriptError(QStringLiteral("Mail got an error")), QStringLiteral("script error: Mail got an error")},
        {Outcome::timeout(2.5), QStringLiteral("client-side timeout after 2 s (Mail may still be executing)")},
        {Outcome::notRun(ScriptFlightRecorder::notRunDidNotCompile), QStringLiteral("not run: did not compile")},
        {Outcome::notRun(ScriptFlightRecorder::notRunMailNotRunning), QStringLiteral("not run: Mail not running")},
    };
    for (const auto& c : outcomes)
        EXPECT_EQ(c.outcome.text(), c.text);

    // The budget is rounded to whole seconds on its own line.
    EXPECT_TRUE(ScriptFlightRecorder::fileText(QString(), QString(), kStart, 0, 74.6, Outcome::timeout(74.6))
                    .contains(QStringLiteral("\nbudget:   75 s\n")));
}

TEST_F(FlightRecorder, CutsLongScriptsAtTheByteLimitOnACharacterBoundary)
{
    // Expected only when something was cut; a script of exactly 65,536 bytes must end without it.
    const QString marker = QStringLiteral("\n----- script truncated at 65536 bytes -----");
    const QString thumbs = QStringLiteral("👍🏽"); // one character, eight bytes
    const struct {
        const char* name;
        QString script;
        QString written;
        bool truncated;
    } cases[] = {
        {"70,000 ASCII characters", QString(70000, u'x'), QString(65536, u'x'), true},
        {"exactly the limit", QString(65536, u'x'), QString(65536, u'x'), false},
        // Two bytes each: 40,000 characters are 80,000 bytes, so the cut is at 32,768.
        {"two-byte characters", QString(40000, QChar(0x00E9)), QString(32768, QChar(0x00E9)), true},
        // 1 + 8 × 8191 = 65,529 bytes; the next emoji's first code point would still fit,
        // but it would split the character.
        {"multi-code-point characters", u'a' + thumbs.repeated(9000), u'a' + thumbs.repeated(8191), true},
    };
    for (const auto& c : cases) {
        const QString text = ScriptFlightRecorder::fileText(QStringLiteral("p"), c.script, kStart, 0, 5, Outcome::timeout(5));
        // The expected tail starts at the heading, so the comparison fails on any extra or missing
        // character between there and the end of the text.
        const QString expectedTail = QStringLiteral("----- script -----\n") + c.written + (c.truncated ? marker : QString());
        EXPECT_TRUE(text.endsWith(expectedTail)) << c.name;
        // 19 is the length of the heading, 18 characters plus its line break.
        const qsizetype scriptStart = text.indexOf(QStringLiteral("----- script -----\n")) + 19;
        // The truncation note is taken off before measuring, because the limit applies to the
        // script's own bytes and the note comes on top.
        const QString written = text.mid(scriptStart, text.size() - scriptStart - (c.truncated ? marker.size() : 0));
        EXPECT_LE(written.toUtf8().size(), 65536) << c.name;
    }
}

TEST_F(FlightRecorder, RecordsOneFileAfterTheCallerReturned)
{
    // Nothing in this test creates the nested folder; the recorder has to make it, with the mode
    // checked at the end.
    ScriptFlightRecorder recorder(temp.file(QStringLiteral("logs/scripts")));
    const QDateTime started = clock.now();
    // The duration is not passed to record(), so 1.234 s has to come from the clock's distance to
    // the start time. The clock must therefore move before the call.
    clock.advance(std::chrono::milliseconds(1234));
    recorder.record(QStringLiteral("inbox-reset-apply"), QStringLiteral("get 1"), started, 8,
                    Outcome::success(3, std::nullopt));
    clock.advance(std::chrono::seconds(1));
    // The clock is now 2.234 s past the start, so this log is named 09:05:09, with the fraction
    // dropped.
    recorder.record(QStringLiteral("a/b c"), QStringLiteral("get 2"), clock.now(), 2, Outcome::scriptError(QStringLiteral("x")));
    // Files may be written after record() returns, so the folder is read only once the pending
    // writes are done.
    recorder.waitForPendingWrites();

    const auto logs = flightLogs(recorder.directory());
    // Stops the test on a wrong count, since both entries are indexed below.
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].first, QStringLiteral("2025-03-01T09:05:07Z-000001-inbox-reset-apply.log"));
    EXPECT_TRUE(logs[0].second.startsWith(QStringLiteral("purpose:  inbox-reset-apply\nstarted:  2025-03-01T09:05:07Z\n"
                                                         "duration: 1.234 s\nbudget:   8 s\n")));
    EXPECT_EQ(logs[1].first, QStringLiteral("2025-03-01T09:05:09Z-000002-a-b_c.log"));
    EXPECT_TRUE(logs[1].second.startsWith(QStringLiteral("purpose:  a/b c\n")));

    // Logs carry mail content: owner-only folder and files.
    EXPECT_EQ(mode(recorder.directory()), 0700);
    for (const auto& [name, text] : logs)
        EXPECT_EQ(mode(recorder.directory() + u'/' + name), 0600) << name.toStdString();
}

TEST_F(FlightRecorder, KeepsTheFiftyNewestLogsAndLeavesOtherFilesAlone)
{
    const QString folder = temp.file(QStringLiteral("scripts"));
    // Neither name ends in .log, but the second contains it, so matching on any ".log" in the name
    // would delete it during pruning.
    temp.write(QStringLiteral("scripts/notes.txt"), "kept");
    temp.write(QStringLiteral("scripts/notes.log.bak"), "kept");
    ScriptFlightRecorder recorder(folder);
    // One more entry than is kept, each a second apart. Number 1 at 09:05:07 has to go, leaving 2
    // at 09:05:08 through 51 at 09:05:57, which is fifty logs.
    for (int i = 0; i < 51; ++i) {
        recorder.record(QStringLiteral("p"), QString(), clock.now(), 2, Outcome::success(0, std::nullopt));
        clock.advance(std::chrono::seconds(1));
    }
    recorder.waitForPendingWrites();

    const auto logs = flightLogs(folder);
    ASSERT_EQ(logs.size(), ScriptFlightRecorder::kKeptLogs);
    EXPECT_EQ(logs.first().first, QStringLiteral("2025-03-01T09:05:08Z-000002-p.log"));
    EXPECT_EQ(logs.last().first, QStringLiteral("2025-03-01T09:05:57Z-000051-p.log"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.log.bak")));
}

TEST_F(FlightRecorder, DropsEntriesWhileItsFolderCannotBeMade)
{
    // A file where a parent folder should be.
    temp.write(QStringLiteral("blocked"), "not a folder");
    // The parent is a regular file, so creating this folder fails whatever the permissions are.
    const QString folder = temp.file(QStringLiteral("blocked/scripts"));
    ScriptFlightRecorder recorder(folder);
    // The call must neither throw nor leave later calls stuck; the entry is simply lost.
    recorder.record(QStringLiteral("lost"), QString(), clock.now(), 2, Outcome::success(0, std::nullopt));
    recorder.waitForPendingWrites();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A dropped entry used no number.
    QFile::remove(temp.file(QStringLiteral("blocked")));
    // The same recorder is used again, so it has to retry making the folder for a new entry
    // instead of remembering the failure. The clock has not moved, hence the same time in the name
    // and number 1.
    recorder.record(QStringLiteral("kept"), QString(), clock.now(), 2, Outcome::success(0, std::nullopt));
    recorder.waitForPendingWrites();
    const auto logs = flightLogs(folder);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].first, QStringLiteral("2025-03-01T09:05:07Z-000001-kept.log"));
}

TEST_F(FlightRecorder, UsesTheScriptsFolderUnderTheLogFolderByDefault)
{
    // The expected path lies inside the temp folder, so this holds only while the state folder is
    // redirected there.
    EXPECT_EQ(ScriptFlightRecorder::defaultDirectory(),
              temp.file(QStringLiteral("XDG_STATE_HOME/Quorvane/logs/scripts")));
    // Passing nullopt instead of a folder selects the default one.
    EXPECT_EQ(ScriptFlightRecorder(std::nullopt).directory(), ScriptFlightRecorder::defaultDirectory());
}
