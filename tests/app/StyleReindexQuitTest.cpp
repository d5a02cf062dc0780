// Quitting, from the menu or by SIGTERM, while the launcher's re-index runs: the process ends
// within three seconds, the learned generation stays and nothing staged is left behind.
// The process under test is this test program again, started in a mode that sets itself up
// as the assistant's entry does (signals quit, the delegate's end, then the background stop).
#include "AppFakes.h"
#include "app/SystemServices.h"
#include "foundation/Shutdown.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

const char* const childFolderVariable = "QUORVANE_TEST_REINDEX_CHILD";
const char* const childQuitVariable = "QUORVANE_TEST_REINDEX_QUIT";

QList<MailMessageRef> harvestOf(int count)
{
    QList<MailMessageRef> list;
    for (int n = 0; n < count; ++n) {
        MailMessageRef m;
        m.id = QStringLiteral("quit-%1@example.org").arg(n);
        m.subject = QStringLiteral("Shipment %1").arg(n % 40);
        m.recipients = {QStringLiteral("p%1@example.org").arg(n % 30)};
        m.dateSent = QStringLiteral("2026-03-01 %1").arg(n);
        m.content = QStringLiteral("Hello,\n\n") + QStringLiteral("The order %1 leaves on Thursday. ").arg(n).repeated(30)
                    + QStringLiteral("\n\nBest,\nSam\n");
        m.accountID = QStringLiteral("work");
        list << m;
    }
    return list;
}

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// The process under test: learns 6 messages, then starts a run over 2,000 and says when its
// first progress shows; quits from the menu or waits for SIGTERM.
TEST(StyleReindexQuitChild, Serve)
{
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the process of StyleReindexQuitTest";

    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe), 0);
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);

    VoicePreferencesStore preferences(folder + QStringLiteral("/voice_preferences.json"));
    int calls = 0;
    StyleIndexer indexer(preferences,
                         {.dataDirectory = folder + QStringLiteral("/Quorvane"),
                          .mailIsRunning = [] { return true; },
                          .sentMessagesLoader = [&](qint64, const std::optional<QString>&, const CancellationToken&) {
                              return harvestOf(++calls == 1 ? 6 : 2000);
                          },
                          .indexFromAccount = [] { return QString(); },
                          .configuredSignature = [] { return QString(); }});
    FakeApp app(folder + QStringLiteral("/history.json"));
    AppEnvironment env = app.environment();
    env.styleIndexing = std::make_shared<SentMailStyleIndexing>(&indexer);
    AppDelegate delegate(env);

    delegate.reindex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.reindexInProgress(); }, 20000));
    ASSERT_EQ(indexer.globalProfile().sampleCount, 6);

    // As the assistant's entry does it: the delegate's end first, then every thread stops.
    bool stopped = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [&] { delegate.applicationWillTerminate(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                     [&] { stopped = stopBackgroundWork(QDeadlineTimer(1500ms)); });
    const bool fromMenu = qEnvironmentVariable(childQuitVariable) == QLatin1String("menu");
    QObject context;
    QObject::connect(&StyleIndexerStatus::shared(), &StyleIndexerStatus::progressCurrentChanged, &context, [&] {
        if (StyleIndexerStatus::shared().progressCurrent() < 100 || !context.objectName().isEmpty())
            return;
        context.setObjectName(QStringLiteral("told"));
        QFile ready(folder + QStringLiteral("/running"));
        (void)ready.open(QIODevice::WriteOnly);
        if (fromMenu)
            QtApplicationControl().terminate();
    });
    delegate.reindex();
    QCoreApplication::exec();
    if (!stopped)
        std::_Exit(3);
    std::_Exit(0);
}

TEST(StyleReindexQuitTest, QuitAndTerminationDuringARunEndWithinThreeSeconds)
{
    for (const QString& how : {QStringLiteral("menu"), QStringLiteral("signal")}) {
        SCOPED_TRACE(how.toStdString());
        TempDir dir;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(childFolderVariable), dir.path());
        environment.insert(QLatin1String(childQuitVariable), how);
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), dir.file(QLatin1String(var)));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StyleReindexQuitChild.Serve")});
        ASSERT_TRUE(child.waitForStarted(5000));

        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.file(QStringLiteral("running"))); }, 60000))
            << "the run did not start";
        QElapsedTimer ending;
        ending.start();
        if (how == QLatin1String("signal"))
            ::kill(pid_t(child.processId()), SIGTERM);
        // Quit from the menu may already have ended it while we waited for the file; waiting
        // on a finished process reports false.
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(3000);
        const qint64 took = ending.elapsed();
        if (!ended) {
            child.kill();
            child.waitForFinished(2000);
        }
        ASSERT_TRUE(ended) << "still running after " << took << " ms";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "background work did not stop in time";

        // The six messages learned first are still the generation; nothing staged is left.
        const QString data = dir.file(QStringLiteral("Quorvane"));
        for (const QString& folder : {data, data + QStringLiteral("/samples")}) {
            const QStringList names =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(names.filter(QStringLiteral("staging")), QStringList()) << folder.toStdString();
            EXPECT_EQ(names.filter(QStringLiteral("backup")), QStringList()) << folder.toStdString();
        }
        VoicePreferencesStore preferences(dir.file(QStringLiteral("voice_preferences.json")));
        StyleIndexer reopened(preferences, {.dataDirectory = data});
        EXPECT_EQ(reopened.globalProfile().sampleCount, 6);
        EXPECT_EQ(reopened.store().allSamples().size(), 6);
    }
}

} // namespace
} // namespace quorvane::test
