// The updater's schedule and switches with a fake clock: a background check every 24 hours
// while automatic checks are on, a background download only when both switches are on, the
// notifications, and the switches kept across a restart.
#include "support/QtPrinters.h"
#include "UpdaterFixture.h"

#include "foundation/Localization.h"

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;

namespace {

// Runs a FeedUpdater against a FeedServer that publishes build 120 and counts the feed requests to
// tell whether a check was made. The schedule follows a fake clock: a test advances it, calls
// checkScheduleNow() to make the updater look, and then lets settle() run the cycle to its end
// before reading results. The switches and the time of the last check live in a DefaultsStore, so
// an updater made later over the same store carries on from them.
class UpdateScheduleTest : public ::testing::Test {
protected:
    UpdateScheduleTest()
    {
        installTranslations();
        feed.server.start();
        feed.publish({feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "Quorvane-1.2.tar.gz", archive)});
    }

    std::unique_ptr<FeedUpdater> makeUpdater()
    {
        auto updater = std::make_unique<FeedUpdater>(configurationFor(feed, downloads.path()), defaults, clock, notifier);
        updater->setDelegate(&delegate);
        return updater;
    }
    // Lets a background cycle that may have begun run to its end.
    void settle(const FeedUpdater& updater)
    {
        // Returns at once when no cycle is running, so it also fits steps where no check is due. A
        // cycle that has not begun by this call is not waited for.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !updater.isCycleRunning(); }, 30s));
    }

    FeedServer feed;
    QTemporaryDir downloads;
    DefaultsStore defaults;
    FakeClock clock;
    RecordingNotifier notifier;
    RecordingUpdaterDelegate delegate;
    const QByteArray archive = archiveBytes(50000);
};

TEST_F(UpdateScheduleTest, ChecksEvery24HoursWhileAutomaticChecksAreOn)
{
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates()) << "on by default";
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates()) << "off by default";
    updater->start();
    settle(*updater);
    EXPECT_EQ(feed.feedRequests(), 1) << "the first start finds no earlier check";
    // The advances add up from the check at start: 1 h + 22 h + 59 min is 23:59 and still one
    // request, and one more minute makes 24 h and the second. Another 23 h changes nothing, and
    // the hour after that brings the third.
    const struct {
        std::chrono::milliseconds advance;
        int requests;
    } steps[] = {{1h, 1}, {22h, 1}, {59min, 1}, {1min, 2}, {23h, 2}, {1h, 3}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        updater->checkScheduleNow();
        settle(*updater);
        EXPECT_EQ(feed.feedRequests(), step.requests);
    }
    // One cycle from start() and two from the schedule; the looks that came too early leave no
    // cycle behind.
    ASSERT_EQ(delegate.cycles.size(), 3);
    EXPECT_EQ(delegate.cycles.back().kind, UpdateCheckKind::background);
    EXPECT_EQ(filesIn(downloads.path()), QStringList()) << "nothing is downloaded while automatic downloads are off";
}

TEST_F(UpdateScheduleTest, NoChecksWhileAutomaticChecksAreOffOrBeforeStart)
{
    auto updater = makeUpdater();
    clock.advance(48h);
    updater->checkScheduleNow();
    EXPECT_EQ(feed.feedRequests(), 0) << "not started";
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    clock.advance(72h);
    updater->checkScheduleNow();
    settle(*updater);
    EXPECT_EQ(feed.feedRequests(), 0);
    EXPECT_TRUE(notifier.delivered().isEmpty());
    // No checkScheduleNow() follows: the setter itself begins the overdue check on an updater that
    // is already started.
    updater->setAutomaticallyChecksForUpdates(true);
    settle(*updater);
    EXPECT_EQ(feed.feedRequests(), 1) << "turning checks on looks at the schedule at once";
}

TEST_F(UpdateScheduleTest, DownloadsInTheBackgroundOnlyWhenBothSwitchesAreOn)
{
    const struct {
        const char* name;
        bool downloads;
        QStringList titles;
        QStringList files;
    } cases[] = {
        {"checks only", false, {QStringLiteral("Quorvane 1.2 is available")}, {}},
        {"checks and downloads", true,
         {QStringLiteral("Quorvane 1.2 is available"), QStringLiteral("Quorvane 1.2 is downloaded")},
         {QStringLiteral("Quorvane-1.2.tar.gz")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.reset();
        // The rows share one store and the clock does not move between them. Without this, the
        // second row would find a check made just now and start no cycle.
        defaults.remove(UpdaterKeys::lastCheck);
        // Leftovers of an earlier row would show up in the file list compared below.
        for (const QString& file : filesIn(downloads.path()))
            QFile::remove(QDir(downloads.path()).filePath(file));
        auto updater = makeUpdater();
        updater->setAutomaticallyDownloadsUpdates(c.downloads);
        updater->start();
        settle(*updater);
        QStringList titles;
        for (const auto& delivered : notifier.delivered())
            titles.append(delivered.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(filesIn(downloads.path()), c.files);
        if (c.downloads) {
            // The last notification is the one for the finished download, and its body must give
            // the full path of the file.
            EXPECT_TRUE(notifier.delivered().back().body.contains(QDir(downloads.path()).filePath(c.files.front())));
        }
        EXPECT_FALSE(delegate.cycles.back().error);
    }
}

TEST_F(UpdateScheduleTest, SwitchesAndTheLastCheckSurviveARestart)
{
    QTemporaryDir folder;
    // A store with a file behind it. Each block destroys its updater and store before the next one
    // opens the same path, which stands for a restart.
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    {
        DefaultsStore stored(path);
        FeedUpdater updater(configurationFor(feed, downloads.path()), stored, clock, notifier);
        updater.setAutomaticallyChecksForUpdates(true);
        updater.setAutomaticallyDownloadsUpdates(true);
        updater.start();
        // The cycle has to end before the block does, so that there is a finished check to
        // remember.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !updater.isCycleRunning(); }, 30s));
    }
    {
        DefaultsStore stored(path);
        FeedUpdater updater(configurationFor(feed, downloads.path()), stored, clock, notifier);
        EXPECT_TRUE(updater.automaticallyChecksForUpdates());
        EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
        updater.setAutomaticallyChecksForUpdates(false);
        updater.setAutomaticallyDownloadsUpdates(false);
        // One hour is well short of 24, so neither turning checks back on nor start() may ask the
        // feed; the count stays at the one request from the first block.
        clock.advance(1h);
        updater.setAutomaticallyChecksForUpdates(true);
        updater.start();
        EXPECT_EQ(feed.feedRequests(), 1) << "the last check, an hour ago, was remembered";
    }
    DefaultsStore stored(path);
    FeedUpdater updater(configurationFor(feed, downloads.path()), stored, clock, notifier);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    // The second block stored off over the on of the first, and the later value must be the one
    // read back.
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
}

} // namespace
