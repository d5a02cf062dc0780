// The update controller with a scripted updater: when the updater is made and started, the
// channels it may offer, and exactly which update cycles are logged.
#include "onboarding/SoftwareUpdateController.h"

#include "platform/DefaultsStore.h"
#include "platform/updater/ScriptedUpdater.h"
#include "settings/AppSettings.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Gives a SoftwareUpdateController a factory that makes ScriptedUpdaters and a log callback that
// fills a list, then checks what the controller asks of the updater and what it writes. The
// factory runs when an updater is first needed, either by start() once onboarding is completed or
// by updater(). It leaves a raw pointer in the updater member, which stays null until then, so
// tests that skip start() call controller.updater() before they use it.
class SoftwareUpdateControllerTest : public ::testing::Test {
protected:
    SoftwareUpdateControllerTest()
        : settings(defaults)
        , controller(
              settings,
              [this] {
                  auto made = std::make_unique<ScriptedUpdater>();
                  updater = made.get();
                  ++made_;
                  // Copied once, when the updater is made, so a test has to set startFailure
                  // before the call that first needs an updater.
                  made->startFailure = startFailure;
                  return made;
              },
              [this](const QString& line) { log.append(line); })
    {
    }

    DefaultsStore defaults;
    AppSettings settings;
    QStringList log;
    ScriptedUpdater* updater = nullptr;
    int made_ = 0;
    std::optional<UpdaterError> startFailure;
    // Declared last, so the members its callbacks write to are built before it and destroyed after
    // it.
    SoftwareUpdateController controller;
};

TEST_F(SoftwareUpdateControllerTest, BeforeOnboardingCompletesStartMakesNothingAndLogsNothing)
{
    settings.setHasCompletedOnboarding(false);
    controller.start();
    controller.start();
    // hasUpdater() asks without making one; updater() would run the factory.
    EXPECT_FALSE(controller.hasUpdater());
    EXPECT_EQ(made_, 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SoftwareUpdateControllerTest, StartsTheOneUpdaterOnceOnboardingCompletesAndOnEveryLaterCall)
{
    settings.setHasCompletedOnboarding(false);
    controller.start();
    settings.setHasCompletedOnboarding(true); // the onboarding window closed while running
    controller.start();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->startCalls, 1);
    controller.start();
    EXPECT_EQ(updater->startCalls, 2) << "no memory of earlier calls";
    EXPECT_EQ(made_, 1) << "made once, never replaced";
    EXPECT_EQ(&controller.updater(), updater);
    // The controller being the delegate is what lets the updater ask it for channels and report
    // finished cycles to it.
    EXPECT_EQ(updater->delegate(), &controller);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SoftwareUpdateControllerTest, AllowsTheBetaChannelExactlyWhileTheSettingIsOn)
{
    controller.updater();
    // The setting goes on and off twice over one updater, so the channels must be worked out at
    // each question and not kept from the first.
    const std::pair<bool, QSet<QString>> steps[] = {
        {false, {}}, {true, {QStringLiteral("beta")}}, {false, {}}, {true, {QStringLiteral("beta")}}};
    for (const auto& [beta, channels] : steps) {
        settings.setSubscribeToBetaUpdates(beta);
        EXPECT_EQ(updater->channelsNow(), channels) << "beta " << beta;
    }
    EXPECT_EQ(updater->feedNow(), std::nullopt) << "the configured feed";
}

TEST_F(SoftwareUpdateControllerTest, LogsEveryFailedCycleExceptNoUpdateFoundOfTheUpdatersOwnDomain)
{
    // Silence needs both the domain and the code to match: the row under NSURLErrorDomain is
    // logged in spite of its number.
    const struct {
        const char* name;
        std::optional<UpdaterError> error;
        QStringList lines;
    } cases[] = {
        {"no error", std::nullopt, {}},
        {"no update found", UpdaterError(UpdaterError::noUpdateFound, QStringLiteral("Nothing newer.")), {}},
        {"1001 of another domain", UpdaterError(QStringLiteral("NSURLErrorDomain"), 1001, QStringLiteral("Timed out.")),
         {QStringLiteral("[Updater] update cycle finished with error: Error Domain=NSURLErrorDomain Code=1001 "
                         "\"Timed out.\"")}},
        {"another code", UpdaterError(UpdaterError::network, QStringLiteral("The server answered 500.")),
         {QStringLiteral("[Updater] update cycle finished with error: Error Domain=ai.quorvane.updater Code=1002 "
                         "\"The server answered 500.\"")}},
    };
    controller.updater();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        for (const UpdateCheckKind kind : {UpdateCheckKind::userInitiated, UpdateCheckKind::background}) {
            updater->finishCycle(kind, c.error);
        }
        // Each case ends one user-initiated and one background cycle, and both are logged alike,
        // so a row with one line expects two and a row with none expects an empty log.
        QStringList expected;
        for (const QString& line : c.lines)
            expected << line << line;
        EXPECT_EQ(log, expected);
    }
}

TEST_F(SoftwareUpdateControllerTest, LogsAFailedStartAndLeavesTheUpdaterUnstarted)
{
    settings.setHasCompletedOnboarding(true);
    startFailure = UpdaterError(UpdaterError::disk, QStringLiteral("The download folder cannot be written."));
    controller.start();
    EXPECT_EQ(log, QStringList{QStringLiteral("[Updater] updater.start() failed: The download folder cannot be written.")});
    // The failure is not remembered: the second call tries the same updater again and logs a
    // second line.
    controller.start();
    EXPECT_EQ(log.size(), 2) << "asked again at the next call";
}

TEST_F(SoftwareUpdateControllerTest, ABuildWithoutUpdatesSaysSoOnceAndNeverAsAFailure)
{
    settings.setHasCompletedOnboarding(true);
    startFailure = UpdaterError(UpdaterError::unavailable, QStringLiteral("Updates are unavailable in this build."));
    // Three starts give one line, where the disk failure above is logged at each call; the
    // unavailable code is told apart from real failures.
    for (int start = 0; start < 3; ++start)
        controller.start();
    EXPECT_EQ(log, QStringList{QStringLiteral("[Updater] updates are not offered by this build")});
}

} // namespace
