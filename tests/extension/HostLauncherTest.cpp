/*
 * Covers when a queued request starts the assistant and what becomes of its status if the start
 * fails. The launcher finds the containing application from the plug-in's path, compares it with
 * the executable of the running process, and opens it if they differ. Folders, links and process
 * ids are real, while opening goes to a fake workspace that records the call or reports an error.
 * Such an error arrives later through the event loop, so the store may have moved on by then.
 */
#include "ExtensionFixture.h"

#include "extension/ComposeHostLauncher.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace quorvane;
using namespace quorvane::test;
using P = ComposeActionPhase;
using C = ComposeActionFailureCode;

namespace {

// An installed layout in a temporary folder: <prefix>/lib/quorvane-mailhost/plugins/ holds
// the plug-in, <prefix>/bin/quorvane links to this test program (so that "running from the
// containing executable" is this very process), with its identity mark.
class HostLauncherTest : public ::testing::Test, public ExtensionFixture {
protected:
    void SetUp() override
    {
        layOut();
        // A live process whose executable is not this test program, used as the assistant running
        // from another place. It has to be running before its process id is read.
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(sleeper.waitForStarted());
    }
    // May be called again after a test has broken the layout. Existing folders are accepted, an
    // existing link is left as it is, and the mark is rewritten, so a second call restores what
    // was removed.
    void layOut()
    {
        const QString prefix = dir.path() + QStringLiteral("/prefix");
        QDir().mkpath(prefix + QStringLiteral("/lib/quorvane-mailhost/plugins"));
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        QFile::link(QCoreApplication::applicationFilePath(), prefix + QStringLiteral("/bin/quorvane"));
        writeMark(QStringLiteral("ai.quorvane.app\n"));
        // The plug-in is reached through a linked folder too.
        QFile::link(prefix, dir.path() + QStringLiteral("/linked"));
        // Going up from plugins through quorvane-mailhost and lib leads to the linked folder,
        // which resolves to the prefix, and bin/quorvane is found from there.
        pluginFile = dir.path() + QStringLiteral("/linked/lib/quorvane-mailhost/plugins/libQuorvaneExtension.so");
    }
    void TearDown() override
    {
        sleeper.kill();
        // Waits until the killed process has ended, so the QProcess member is not destroyed while
        // its process still runs.
        sleeper.waitForFinished();
    }
    void writeMark(const QString& text)
    {
        QFile mark(dir.path() + QStringLiteral("/prefix/bin/quorvane.identity"));
        // A failed ASSERT returns from this helper alone. The test is marked as failed, but the
        // caller carries on with its next statement.
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mark.write(text.toUtf8());
    }
    // Built anew at each call, so it picks up the workspace and the plug-in path as they are now;
    // tests replace both between cases. The path is copied into the lookup, which therefore does
    // not depend on this fixture.
    ComposeHostLauncher launcher()
    {
        const QString plugin = pluginFile;
        return ComposeHostLauncher(ComposeHostLauncher::Environment{
            defaults, workspace, [plugin] { return ComposeHostLauncher::containingApplication(plugin); },
            &ComposeHostLauncher::executableOfProcess});
    }
    void runningFrom(std::optional<qint64> pid) { workspace->setProcessIdentifier(QStringLiteral("ai.quorvane.app"), pid); }
    // Puts a request and its queued status straight into the store, as if a press had filed them,
    // and returns the status to hand to the launcher.
    ComposeActionStatusEnvelope filed()
    {
        fileRequest(QStringLiteral("R1"));
        const auto queued = status(P::queued);
        storeStatus(queued);
        return queued;
    }

    QTemporaryDir dir;
    QString pluginFile;
    QProcess sleeper;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
};

TEST_F(HostLauncherTest, OnlyAQueuedRequestCanLaunchTheAssistant)
{
    runningFrom(std::nullopt);
    for (P phase : {P::idle, P::openingHost, P::working, P::takingLonger, P::succeeded, P::failed, P::hostUnavailable}) {
        // The failure code is there so that the comparison of the whole envelope would also catch
        // a status that came back without it.
        const auto in = status(phase, QStringLiteral("R1"), QStringLiteral("improve"), C::offline);
        EXPECT_EQ(launcher().launchContainingAppIfNeeded(in), in) << toString(phase).toStdString();
    }
    EXPECT_TRUE(workspace->opened().isEmpty());
}

TEST_F(HostLauncherTest, AQueuedRequestLaunchesUnlessTheAssistantRunsFromThisInstallation)
{
    struct Case {
        const char* name;
        std::function<std::optional<qint64>()> owner;
        bool launched;
    };
    // What counts is the executable, not the mere presence of an owner. This process matches
    // because bin/quorvane links to it; the sleeping process runs another program, and the last id
    // belongs to no process, so both lead to a launch.
    const Case cases[] = {
        {"not running", [] { return std::nullopt; }, true},
        {"running from this installation (through links)", [] { return QCoreApplication::applicationPid(); }, false},
        {"running only from another copy", [this] { return sleeper.processId(); }, true},
        {"a bus owner without a process", [] { return qint64(999999999); }, true},
    };
    for (const Case& c : cases) {
        // Replaced before the process id is set, since the id is stored in the workspace. A fresh
        // one also means that exactly one opened entry is expected in a launching case.
        workspace = std::make_shared<FakeWorkspace>();
        suite = InMemorySharedSuite();
        runningFrom(c.owner());
        const auto queued = filed();
        const auto shown = launcher().launchContainingAppIfNeeded(queued);
        if (!c.launched) {
            EXPECT_EQ(shown, queued) << c.name;
            EXPECT_TRUE(workspace->opened().isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(shown.phase, P::openingHost) << c.name;
        EXPECT_EQ(storedEnvelope(), shown) << c.name;
        ASSERT_EQ(workspace->opened().size(), 1) << c.name;
        // The link is resolved before opening, so the expected path is that of the test program
        // and not the one under bin.
        EXPECT_EQ(workspace->opened()[0].executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        EXPECT_EQ(workspace->opened()[0].arguments, QStringList{QStringLiteral("--background")});
        // A launch caused by a press stays in the background: it must not take the focus from the
        // mail window or appear among recent items.
        EXPECT_FALSE(workspace->openedConfigurations()[0].activates);
        EXPECT_FALSE(workspace->openedConfigurations()[0].addsToRecentItems);
    }
}

TEST_F(HostLauncherTest, TheOpenButtonMarksTheRequestAndActivatesEvenWhenRunning)
{
    // With this process id a queued press would open nothing, as the test above shows. The button
    // opens the application regardless.
    runningFrom(QCoreApplication::applicationPid());
    filed();
    const auto withCode = status(P::hostUnavailable, QStringLiteral("R1"), QStringLiteral("improve"), C::hostLaunchFailed);
    // The second argument separates the button from a background launch: with true the application
    // is activated and gets no --background argument.
    const auto opening = launcher().openContainingApp(withCode, true);
    EXPECT_EQ(opening.phase, P::openingHost);
    // The earlier code stays on the envelope while the phase changes to openingHost.
    EXPECT_EQ(opening.failureCode, C::hostLaunchFailed);
    EXPECT_EQ(opening.version, 2);
    EXPECT_EQ(storedEnvelope(), opening);
    EXPECT_TRUE(log.contains(QStringLiteral("synchronize")));
    ASSERT_EQ(workspace->opened().size(), 1);
    EXPECT_TRUE(workspace->opened()[0].arguments.isEmpty());
    EXPECT_TRUE(workspace->openedConfigurations()[0].activates);

    // From a queued request the opening status carries no code.
    EXPECT_FALSE(launcher().openContainingApp(status(P::queued), true).failureCode);
}

TEST_F(HostLauncherTest, WithoutARequestTheOpenButtonOnlyBringsTheAssistantUp)
{
    // An empty request id means that there is nothing to mark, so the status comes back unchanged
    // and the log stays empty.
    const auto noRequest = status(P::hostUnavailable, QString());
    log.clear();
    EXPECT_EQ(launcher().openContainingApp(noRequest, true), noRequest);
    EXPECT_TRUE(log.isEmpty());
    ASSERT_EQ(workspace->opened().size(), 1);
    EXPECT_TRUE(workspace->openedConfigurations()[0].activates);
    // In the background nothing at all happens.
    EXPECT_EQ(launcher().openContainingApp(noRequest, false), noRequest);
    // Still the one entry from the first call, so the background call opened nothing.
    EXPECT_EQ(workspace->opened().size(), 1);
}

TEST_F(HostLauncherTest, ALaunchErrorIsRecordedOnlyWhileTheSameRequestStillWaits)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        P phase;
        std::optional<C> code;
    };
    // The outcome depends on the store when the error arrives. While R1 is stored it could still
    // be picked up, which gives hostUnavailable; once its key is gone the result is failed. A
    // status that is already working, or that belongs to R2, is left alone and gets no code.
    const Case cases[] = {
        {"still stored", [] {}, P::hostUnavailable, C::hostLaunchFailed},
        {"claimed, not yet working", [this] { suite.remove(ComposeBridgeKeys::request(QStringLiteral("R1"))); }, P::failed,
         C::hostLaunchFailed},
        {"already working", [this] { storeStatus(status(P::working)); }, P::working, std::nullopt},
        {"a newer request", [this] { storeStatus(status(P::queued, QStringLiteral("R2"))); }, P::queued, std::nullopt},
    };
    for (const Case& c : cases) {
        suite = InMemorySharedSuite();
        workspace = std::make_shared<FakeWorkspace>();
        // Set on the new workspace before the launch, so the open call made for this case is the
        // one that fails.
        workspace->setOpenOutcome(QStringLiteral("no such program"));
        runningFrom(std::nullopt);
        // The launcher is a temporary that is gone at the end of this statement, so the error
        // handling that runs later must not depend on it.
        const auto shown = launcher().launchContainingAppIfNeeded(filed());
        EXPECT_EQ(shown.phase, P::openingHost) << c.name;
        // The error reaches the main thread after the press has returned.
        c.meanwhile();
        // Delivers the waiting error. It has to follow the change above, which plays the
        // application acting between the launch and the report.
        QCoreApplication::processEvents();
        const auto read = defaults->composeActionStatus(kSession);
        EXPECT_EQ(read.phase, c.phase) << c.name;
        EXPECT_EQ(read.failureCode, c.code) << c.name;
    }
}

TEST_F(HostLauncherTest, WithoutTheContainingApplicationTheLaunchFails)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    // The rows break one condition at a time: the text of the mark, the mark itself, the link to
    // the executable, and the depth of the plug-in's path. Removing bin/quorvane deletes the link,
    // not the test program behind it.
    const Case cases[] = {
        {"identity of another program", [this] { writeMark(QStringLiteral("org.example.other\n")); }},
        {"no identity mark", [this] { QFile::remove(dir.path() + QStringLiteral("/prefix/bin/quorvane.identity")); }},
        {"no executable", [this] { QFile::remove(dir.path() + QStringLiteral("/prefix/bin/quorvane")); }},
        {"not three folders deep", [this] { pluginFile = dir.path() + QStringLiteral("/libQuorvaneExtension.so"); }},
    };
    for (const Case& c : cases) {
        // Repairs what the previous row broke, including the plug-in path, so that a row fails for
        // its own reason alone.
        layOut();
        c.breakIt();
        suite = InMemorySharedSuite();
        runningFrom(std::nullopt);
        const auto shown = launcher().launchContainingAppIfNeeded(filed());
        // Unlike an error from the workspace, this failure is known at once and is returned by the
        // call itself. The request is still stored, hence hostUnavailable and not failed.
        EXPECT_EQ(shown.phase, P::hostUnavailable) << c.name;
        EXPECT_EQ(shown.failureCode, C::hostLaunchFailed) << c.name;
        EXPECT_TRUE(workspace->opened().isEmpty()) << c.name;
    }
}

} // namespace
