// The tray's "Check for Updates…" against a loopback feed: the check window opens and offers
// the feed's newer build; start-up starts the updater only after onboarding.
#include "AppFakes.h"
#include "support/TempDir.h"

#include "support/FakeClock.h"
#include "LoopbackServer.h"
#include "MainThreadProbe.h"
#include "UpdateSigning.h"
#include "app/QuickAppWindow.h"
#include "app/SoftwareUpdates.h"
#include "onboarding/SoftwareUpdateController.h"
#include "onboarding/UpdateCheckModel.h"
#include "platform/filerevealer/FileRevealer.h"
#include "platform/notifier/Notifier.h"
#include "platform/updater/FeedUpdater.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// A real FeedUpdater is run against a signed feed on a loopback server, with the clock, notifier
// and application around it faked. The controller builds the updater through a factory,
// SoftwareUpdates wraps the controller, and the delegate receives that wrapper in its environment.
// One test goes from the tray menu to the check window, the other calls start() directly and
// follows the background check to its notification. The delegate is built but not launched, so no
// check begins before a test asks for it.
class SoftwareUpdatesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The feed offers build 120 while the configuration below says build 100 is running, so
        // the offer counts as newer. The length 4 and the signature both belong to the content
        // "abcd".
        const QByteArray feed = quorvane::testing::feedDocument(
            {{QStringLiteral("120"), QStringLiteral("1.2"), server.url(QStringLiteral("/Quorvane-1.2.tar.gz")).toString(), 4,
              key.signBase64("abcd"), {}, {}}});
        // Signs the very bytes that the server sends; a feed changed after this line would no
        // longer match its signature.
        const std::string signature = key.signBase64(feed).toStdString();
        server.get("/appcast.xml", [feed](auto&, httplib::Response& response, int) {
            response.set_content(feed.toStdString(), "application/rss+xml");
        });
        server.get("/appcast.xml.sig", [signature](auto&, httplib::Response& response, int) {
            response.set_content(signature, "text/plain");
        });
        server.start();

        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        controller = std::make_unique<SoftwareUpdateController>(
            app->settings,
            [this] {
                // This runs when the controller first needs an updater, not when the controller is
                // made, so the server's address and the fakes are read at that later moment.
                FeedUpdater::Configuration configuration;
                configuration.feedUrl = server.url(QStringLiteral("/appcast.xml"));
                configuration.publicKey = key.publicKeyBase64();
                configuration.runningBuild = 100;
                configuration.downloadFolder = temp.file(QStringLiteral("downloads"));
                return std::make_unique<FeedUpdater>(configuration, app->defaults, clock, notifier);
            },
            [this](const QString& line) { log.append(line); });
        updates = std::make_shared<SoftwareUpdates>(*controller, std::make_unique<RecordingFileRevealer>());
        AppEnvironment environment = app->environment();
        environment.updater = updates;
        delegate = std::make_unique<AppDelegate>(std::move(environment));
    }

    // There is no TearDown, so the order of these members matters: they are destroyed from the
    // last to the first. The delegate goes before the updates it shares, these before the
    // controller they were given, and the controller before the app, notifier and clock that its
    // updater uses.
    quorvane::testing::TestSigningKey key;
    quorvane::testing::LoopbackServer server;
    FakeClock clock;
    RecordingNotifier notifier;
    QStringList log;
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<SoftwareUpdateController> controller;
    std::shared_ptr<SoftwareUpdates> updates;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SoftwareUpdatesTest, TheTraysCheckForUpdatesOpensTheWindowOnTheFeedsOffer)
{
    const std::unique_ptr<QMenu> menu = delegate->buildMenu();
    QAction* check = nullptr;
    for (QAction* item : menu->actions()) {
        // The label ends in the single ellipsis character; three dots would not match.
        if (item->text() == QStringLiteral("Check for Updates\u2026"))
            check = item;
    }
    ASSERT_NE(check, nullptr);
    check->trigger();
    ASSERT_NE(updates->window(), nullptr);
    EXPECT_TRUE(updates->window()->isVisible());
    // The answer comes through the event loop. The wait ends on any state but "checking", so a
    // failed check shows up at once in the comparison below instead of using up the 20 seconds.
    EXPECT_TRUE(runEventLoopUntil([&] { return updates->model()->stateName() != QStringLiteral("checking"); }, 20s));
    EXPECT_EQ(updates->model()->stateName(), QStringLiteral("available"));
    EXPECT_EQ(updates->model()->title(), QStringLiteral("Quorvane 1.2 is available"));
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SoftwareUpdatesTest, StartUpStartsTheUpdaterOnlyAfterOnboarding)
{
    app->settings.setHasCompletedOnboarding(false);
    // Start-up's call may come before onboarding is done; it then creates no updater, and a later
    // call can still do so.
    updates->start();
    EXPECT_FALSE(controller->hasUpdater());
    app->settings.setHasCompletedOnboarding(true);
    updates->start();
    ASSERT_TRUE(controller->hasUpdater());
    // The cast holds because the fixture's factory makes a FeedUpdater.
    EXPECT_TRUE(static_cast<FeedUpdater&>(controller->updater()).isStarted());
    EXPECT_TRUE(runEventLoopUntil([&] { return !static_cast<FeedUpdater&>(controller->updater()).isCycleRunning(); }, 20s));
    EXPECT_EQ(notifier.delivered().size(), 1) << "the first background check found the update";
}

} // namespace
} // namespace quorvane::test
