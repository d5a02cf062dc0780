// The kill -9 proof: a driver process runs an apply or an undo against the real mail host
// on a private bus and is killed with SIGKILL at a chosen journal step (before the write,
// with the temporary file flushed but not renamed, after the rename and the folder flush) or
// while a mail call goes out. A fresh driver must then load the journal safely, report the
// indicator its records imply and recover (verification and keep for odd steps, undo for
// even ones). The Maildir, read straight from disk, must hold every message exactly once with
// its content unchanged, where and as the recovery says, and nothing in a tmp folder.
#include "GeneratedInbox.h"
#include "MailHostProcess.h"
#include "MaildirAudit.h"
#include "TempDir.h"

#include "foundation/FileSystem.h"
#include "foundation/Json.h"
#include "inboxreset/InboxResetJournal.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>

#ifndef QUORVANE_CRASH_MESSAGES
#define QUORVANE_CRASH_MESSAGES 20
#endif

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;

namespace {

constexpr int kMessages = QUORVANE_CRASH_MESSAGES;
// Journal steps per case: each takes a fresh inbox, a host start and two or three driver
// runs, and a case stays well under a minute.
constexpr int kStepsPerCase = kMessages > 20 ? 2 : 8;
// Each mutating message makes two journal writes of four reported points and one mail call;
// the last case reaches one step past the run's end, to see that it ends there.
constexpr int kStepsPerRun = (kMessages - kMessages / 6) * 9 + 1;
constexpr int kCases = (kStepsPerRun + kStepsPerCase - 1) / kStepsPerCase;
// Verification: per move one mail call and one journal write, then the keep's write.
constexpr int kMoves = kMessages / 6 * 4 + std::min(kMessages % 6, 2) + (kMessages % 6 > 3 ? kMessages % 6 - 3 : 0);
constexpr int kVerifyCases = (kMoves * 5 + 4 + 1 + kStepsPerCase - 1) / kStepsPerCase;

// Every mutating action and keeps, in turn.
Action actionOf(int n)
{
    static constexpr Action cycle[] = {Action::archive, Action::archiveAndMarkRead, Action::markRead,
                                       Action::junk,    Action::trash,              Action::keep};
    return cycle[n % 6];
}

QString destinationOf(Action a)
{
    switch (a) {
    case Action::archive:
    case Action::archiveAndMarkRead: return QStringLiteral("Archive");
    case Action::junk: return QStringLiteral("Junk");
    case Action::trash: return QStringLiteral("Trash");
    default: return QStringLiteral("INBOX");
    }
}

struct DriverRun {
    QStringList lines;
    bool killed = false;
    bool finished = false;
};

class InboxResetCrash : public ::testing::TestWithParam<std::tuple<const char*, int>> {
protected:
    void SetUp() override
    {
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")));
        environment = host->environment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(QLatin1String(name), temp.file(QStringLiteral("xdg/") + QLatin1String(name)));
        nlohmann::json actions = nlohmann::json::object();
        for (int n = 0; n < kMessages; ++n)
            actions[GeneratedInbox::messageId(n).toStdString()] = actionOf(n);
        QFile file(planPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeJson(actions));
    }

    QString planPath() const { return temp.file(QStringLiteral("plan.json")); }
    QString journalPath() const { return temp.file(QStringLiteral("journal/inbox_reset_intents.json")); }
    QString mailFolder() const { return temp.file(QStringLiteral("mail")); }

    // A fresh inbox and a host that has indexed it.
    void freshInbox()
    {
        host->stop();
        QDir(mailFolder()).removeRecursively();
        QFile::remove(journalPath());
        inbox = GeneratedInbox::write(mailFolder(), kMessages);
        original = MaildirAudit::read(inbox.root);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath, QStringLiteral("--grant-automation"),
                                     QFileInfo(QStringLiteral(QUORVANE_CRASH_DRIVER_EXE)).canonicalFilePath()}));
        host->waitUntilIndexed();
    }

    // Runs the driver; with a kill step, kills it there (a call step: once the call is let go).
    // With `instead`, runs that at the step and lets the driver go on.
    DriverRun drive(const QString& operation, int killAt = 0, const std::function<void()>& instead = {})
    {
        QProcess driver;
        driver.setProcessEnvironment(environment);
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{operation, journalPath(), planPath()};
        if (killAt > 0)
            args << QStringLiteral("--pause");
        driver.start(QStringLiteral(QUORVANE_CRASH_DRIVER_EXE), args);
        DriverRun run;
        if (!driver.waitForStarted(5000)) {
            ADD_FAILURE() << "the driver did not start";
            return run;
        }
        QDeadlineTimer deadline(60000);
        while (!run.killed && !deadline.hasExpired() && driver.state() != QProcess::NotRunning) {
            if (!driver.canReadLine() && !driver.waitForReadyRead(int(deadline.remainingTime()))
                && driver.state() == QProcess::NotRunning)
                break;
            while (driver.canReadLine()) {
                const QString line = QString::fromUtf8(driver.readLine()).trimmed();
                run.lines << line;
                const QStringList parts = line.split(u' ');
                bool isStep = false;
                const int n = parts.value(0).toInt(&isStep);
                if (!isStep)
                    continue;
                if (n == killAt && instead) {
                    // At a call step the call is let go first, so that `instead` races it.
                    const bool call = parts.value(1) == QLatin1String("call");
                    if (call) {
                        driver.write("\n");
                        driver.waitForBytesWritten(1000);
                    }
                    instead();
                    if (!call)
                        driver.write("\n");
                    continue;
                }
                if (n == killAt && parts.value(1) != QLatin1String("call")) {
                    ::kill(pid_t(driver.processId()), SIGKILL);
                    run.killed = true;
                    break;
                }
                driver.write("\n");
                if (n == killAt) {
                    // The call is let go; the kill races it, as a crash would.
                    driver.waitForBytesWritten(1000);
                    ::kill(pid_t(driver.processId()), SIGKILL);
                    run.killed = true;
                    break;
                }
            }
        }
        if (driver.state() != QProcess::NotRunning && !driver.waitForFinished(30000)) {
            ADD_FAILURE() << "the driver did not end: " << run.lines.join(u'|').toStdString();
            driver.kill();
            driver.waitForFinished(5000);
        }
        run.finished = !run.killed && driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0;
        return run;
    }

    static QString lineStarting(const DriverRun& run, const QString& prefix)
    {
        for (const QString& line : run.lines)
            if (line.startsWith(prefix))
                return line;
        return {};
    }

    // Every message once, its content unchanged, nothing in tmp; `place` says where each may
    // be and in what state.
    void audit(const std::function<void(int, const AuditedMessage&)>& place)
    {
        const MaildirAudit now = MaildirAudit::read(inbox.root);
        EXPECT_TRUE(now.leftInTmp.isEmpty()) << now.leftInTmp.join(u' ').toStdString();
        EXPECT_TRUE(now.withoutMessageID.isEmpty());
        EXPECT_EQ(now.messages.size(), kMessages);
        for (int n = 0; n < kMessages; ++n) {
            SCOPED_TRACE(n);
            const QString id = GeneratedInbox::messageId(n);
            const std::optional<AuditedMessage> m = now.only(id);
            ASSERT_TRUE(m) << "message lost or duplicated: " << now.messages.value(id).size() << " files";
            EXPECT_EQ(m->digest, original.only(id)->digest) << "content changed";
            place(n, *m);
        }
    }

    static void isOriginal(int n, const AuditedMessage& m)
    {
        EXPECT_EQ(m.folder, QLatin1String("INBOX"));
        EXPECT_EQ(m.seen, GeneratedInbox::isRead(n));
        EXPECT_EQ(m.flagged, GeneratedInbox::isFlagged(n));
        EXPECT_EQ(m.junk, GeneratedInbox::isJunk(n));
    }

    static void untouchedOrApplied(int n, const AuditedMessage& m)
    {
        const Action action = actionOf(n);
        const bool untouched = m.folder == QLatin1String("INBOX") && m.seen == GeneratedInbox::isRead(n)
            && m.flagged == GeneratedInbox::isFlagged(n) && m.junk == GeneratedInbox::isJunk(n);
        if (untouched)
            return;
        EXPECT_EQ(m.folder, destinationOf(action)) << "misplaced";
        if (action == Action::markRead || action == Action::archiveAndMarkRead) {
            EXPECT_TRUE(m.seen);
        }
        EXPECT_EQ(m.flagged, GeneratedInbox::isFlagged(n));
    }

    TempDir temp;
    std::unique_ptr<MailHostProcess> host;
    QProcessEnvironment environment;
    GeneratedInbox inbox;
    MaildirAudit original;
};

TEST_P(InboxResetCrash, EveryKillPointRecovers)
{
    const QString operation = QLatin1String(std::get<0>(GetParam()));
    const int first = std::get<1>(GetParam()) * kStepsPerCase + 1;
    int killPoints = 0;
    for (int step = first; step < first + kStepsPerCase; ++step) {
        SCOPED_TRACE(step);
        freshInbox();
        if (operation == QLatin1String("undo")) {
            // The whole plan applied, then the undo killed.
            ASSERT_TRUE(drive(QStringLiteral("apply")).finished);
        } else if (operation == QLatin1String("verify-keep")) {
            // Open move records, half of the moves carried out, then the verification killed.
            const DriverRun prepared = drive(QStringLiteral("prepare-verify"));
            ASSERT_TRUE(prepared.finished) << prepared.lines.join(u'|').toStdString();
            ASSERT_EQ(lineStarting(prepared, QStringLiteral("prepared")), QStringLiteral("prepared %1").arg(kMoves));
        }
        const DriverRun killed = drive(operation, step);
        if (!killed.killed) {
            // The run ended before this step: the sweep is complete.
            EXPECT_TRUE(killed.finished) << killed.lines.join(u'|').toStdString();
            std::cout << "the run ends after step " << step - 1 << std::endl;
            break;
        }
        ++killPoints;
        if (operation == QLatin1String("apply")) {
            EXPECT_EQ(lineStarting(killed, QStringLiteral("plan")), QStringLiteral("plan %1").arg(kMessages));
        }

        // A kill never leaves a damaged or partial journal.
        const InboxResetJournal::Loaded loaded = InboxResetJournal::load(journalPath(), FileSystem::real());
        ASSERT_TRUE(loaded.safe) << "damaged journal after a kill at " << killed.lines.last().toStdString();

        const bool verifyThenKeep = step % 2 == 1;
        const DriverRun recovery = drive(verifyThenKeep ? QStringLiteral("verify-keep") : QStringLiteral("undo"));
        ASSERT_TRUE(recovery.finished) << recovery.lines.join(u'|').toStdString();
        static const char* const names[] = {"none", "review", "verification"};
        EXPECT_EQ(lineStarting(recovery, QStringLiteral("loaded")),
                  QStringLiteral("loaded safe %1 %2")
                      .arg(QLatin1String(names[int(InboxResetJournal::recoveryIndicator(loaded.intents, true))]))
                      .arg(loaded.intents.size()));
        // A kill before the first write leaves no journal at all.
        const QString done = lineStarting(recovery, QStringLiteral("done"));
        EXPECT_TRUE(done == QLatin1String("done []") || (done == QLatin1String("done absent") && loaded.intents.isEmpty()))
            << done.toStdString();

        // An empty journal leaves nothing to recover: a keep that reached the disk stands.
        if (verifyThenKeep || loaded.intents.isEmpty())
            audit(untouchedOrApplied);
        else
            audit(isOriginal);
        if (HasFatalFailure() || HasFailure())
            break;
    }
    RecordProperty("killPoints", killPoints);
    std::cout << "kill points: " << killPoints << std::endl;
}

// The mail host killed while the apply runs: between two decisions (after the second
// message's answer is recorded) and as the third message's call goes out. The apply stops
// there and the journal stays safe; once the host is back, the recovery brings every message
// to a state the audit accepts.
class InboxResetHostCrash : public InboxResetCrash {};

TEST_F(InboxResetHostCrash, MailHostKilledDuringApply)
{
    const struct {
        const char* name;
        int step;
        bool verifyThenKeep;
    } cases[] = {
        {"between two decisions, then undo", 18, false},
        {"between two decisions, then verification", 18, true},
        {"during a call, then undo", 23, false},
        {"during a call, then verification", 23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshInbox();
        const DriverRun applied = drive(QStringLiteral("apply"), c.step, [&] {
            ::kill(pid_t(host->process().processId()), SIGKILL);
            host->process().waitForFinished(5000);
        });
        ASSERT_FALSE(applied.killed);
        const InboxResetJournal::Loaded loaded = InboxResetJournal::load(journalPath(), FileSystem::real());
        ASSERT_TRUE(loaded.safe);
        // The first two messages settled; the third was staged or sent and is not known.
        ASSERT_GE(loaded.intents.size(), 2);
        EXPECT_EQ(loaded.intents[1].outcomeUncertain, false);
        // Whatever the third message's record says (a call that never arrived leaves none), no
        // later message was touched.
        EXPECT_LE(loaded.intents.size(), 3);

        host->start(host->startedArguments());
        host->waitUntilIndexed();
        const DriverRun recovery = drive(c.verifyThenKeep ? QStringLiteral("verify-keep") : QStringLiteral("undo"));
        ASSERT_TRUE(recovery.finished) << recovery.lines.join(u'|').toStdString();
        EXPECT_EQ(lineStarting(recovery, QStringLiteral("done")), QStringLiteral("done []"));
        audit(c.verifyThenKeep ? untouchedOrApplied : isOriginal);
    }
}

std::string caseName(const ::testing::TestParamInfo<InboxResetCrash::ParamType>& info)
{
    std::string operation = std::get<0>(info.param);
    std::replace(operation.begin(), operation.end(), '-', '_');
    return operation + "_steps_" + std::to_string(std::get<1>(info.param) * kStepsPerCase + 1);
}

INSTANTIATE_TEST_SUITE_P(Apply, InboxResetCrash,
                         ::testing::Combine(::testing::Values("apply"), ::testing::Range(0, kCases)), caseName);
INSTANTIATE_TEST_SUITE_P(Undo, InboxResetCrash,
                         ::testing::Combine(::testing::Values("undo"), ::testing::Range(0, kCases)), caseName);
INSTANTIATE_TEST_SUITE_P(Verify, InboxResetCrash,
                         ::testing::Combine(::testing::Values("verify-keep"), ::testing::Range(0, kVerifyCases)),
                         caseName);

} // namespace
