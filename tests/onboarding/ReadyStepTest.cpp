// The ready step over fakes: the active provider's readiness from the key-presence cache and
// the readiness store, the try-it action through a recording host, launch at login, the
// set-up button's delayed focus and check again.
#include "onboarding/OnboardingViewModel.h"

#include "OnboardingFixture.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/Localization.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Kind = aiprovider::AIProviderKind;
using Readiness = ProviderReadinessState;

namespace {

// Drives an OnboardingViewModel that stands on its tryIt step while the tests decide what its
// service callbacks answer. makeModel() replaces some of the fixture's services with lambdas that
// read members of this object, so a test can change states or loginEnabled after the model exists
// and the model gets the new value the next time it asks. The active provider goes in through
// settings, and calls to the host come out in host->calls. The delayed focus call is reached by
// advancing the scheduler.
class ReadyStepTest : public ::testing::Test, protected test::OnboardingFixture {
protected:
    ReadyStepTest() { installTranslations(); }

    std::unique_ptr<OnboardingViewModel> makeModel()
    {
        // Several lambdas below capture this, so the model must not outlive the fixture; the tests
        // keep it in a local, which goes first.
        OnboardingViewModel::Services s = services();
        s.readinessState = [this](Kind kind) {
            const auto found = states.find(kind);
            // A kind never checked counts as ready.
            return found == states.end() ? Readiness::ready() : found->second;
        };
        s.hasStoredKey = [this](Kind kind) { return presence.hasKey(kind); };
        s.launchAtLoginStatus = [this] { return loginEnabled; };
        // Returns the state in force after the attempt, not the one asked for: with loginRefused
        // set, a request for true leaves loginEnabled false and answers false.
        s.setLaunchAtLogin = [this](bool enabled) {
            if (!loginRefused)
                loginEnabled = enabled;
            return loginEnabled;
        };
        s.postFocusProvider = [this](Kind kind) { focused.emplace_back(kind, scheduler->pendingDelays().size()); };
        auto model = std::make_unique<OnboardingViewModel>(s);
        model->goToStep(OnboardingStep::tryIt);
        return model;
    }

    // The real cache over a reader of stored keys.
    void storeKey(Kind kind, QString key)
    {
        keys[kind] = std::move(key);
        QSignalSpy read(&presence, &ProviderKeyPresence::changed);
        presence.refresh(kind);
        // QSignalSpy::wait() counts only a signal that arrives while it waits, so changed has to
        // come from the event loop after refresh() has returned. On a timeout ASSERT leaves this
        // helper alone and the calling test goes on.
        ASSERT_TRUE(read.wait(5000));
    }

    // Declared before presence, whose reader looks in here, so it is destroyed after it.
    std::map<Kind, QString> keys;
    ProviderKeyPresence presence{[this](Kind kind) -> std::optional<QString> {
        const auto found = keys.find(kind);
        return found == keys.end() ? std::nullopt : std::optional<QString>(found->second);
    }};
    std::map<Kind, Readiness> states;
    bool loginEnabled = false;
    bool loginRefused = false;
    std::vector<std::pair<Kind, size_t>> focused;
};

TEST_F(ReadyStepTest, ReadinessTable)
{
    const struct {
        const char* why;
        Kind active;
        // An empty stored leaves states without an entry, so the callback answers ready. The first
        // row still expects setupNeeded, which means a missing key outweighs what the readiness
        // store says.
        std::optional<QString> key;
        std::optional<Readiness> stored;
        Readiness::Kind expected;
    } cases[] = {
        {"groq without a key", Kind::groq, std::nullopt, std::nullopt, Readiness::Kind::setupNeeded},
        {"groq with a key of blanks", Kind::groq, QStringLiteral("  \n\t "), std::nullopt, Readiness::Kind::setupNeeded},
        {"groq with a key", Kind::groq, QStringLiteral("gsk_made_up_for_the_test"), std::nullopt, Readiness::Kind::ready},
        {"ollama while checking", Kind::ollama, std::nullopt, Readiness::checking(), Readiness::Kind::checking},
        {"a local kind never checked", Kind::localopenai, std::nullopt, std::nullopt, Readiness::Kind::ready},
        {"ollama unreachable", Kind::ollama, std::nullopt,
         Readiness::unavailable(ProviderReadinessIssue::Kind::ollamaUnreachable), Readiness::Kind::unavailable},
    };
    for (const auto& c : cases) {
        states.clear();
        keys.clear();
        // presence lives through the whole table, and clearing keys does not change what it has
        // already read. Rows without a key therefore store an empty one, which makes the cache
        // read again.
        if (c.key)
            storeKey(c.active, *c.key);
        else
            storeKey(c.active, QString());
        if (c.stored)
            states.insert({c.active, *c.stored});
        settings.setActiveProvider(c.active);
        auto model = makeModel();
        EXPECT_EQ(model->activeProviderReadiness().kind(), c.expected) << c.why;
        if (c.expected == Readiness::Kind::setupNeeded) {
            // kind() compares only the category; this comparison pins the issue as well.
            EXPECT_EQ(model->activeProviderReadiness(), Readiness::setupNeeded(ProviderReadinessIssue::Kind::apiKeyMissing));
            EXPECT_TRUE(model->selectedProviderLine().contains(QStringLiteral("Groq"))) << c.why;
        }
        if (c.expected == Readiness::Kind::ready) {
            EXPECT_EQ(model->readyTitle(), quorvane::tr("onb.ready")) << c.why;
        }
    }
}

TEST_F(ReadyStepTest, PrimaryButtonFollowsTheState)
{
    // One model answers both presses. Only the map behind its callback changes in between, so the
    // readiness has to be read at the press and not kept from construction.
    settings.setActiveProvider(Kind::ollama);
    states.insert({Kind::ollama, Readiness::checking()});
    auto model = makeModel();
    model->readyPrimaryAction();
    EXPECT_EQ(model->step(), OnboardingStep::tryIt);
    EXPECT_TRUE(host->calls.isEmpty()) << "nothing while checking";

    states.erase(Kind::ollama);
    states.insert_or_assign(Kind::ollama, Readiness::setupNeeded(ProviderReadinessIssue::ollamaModelMissing(QStringLiteral("llama3"))));
    model->readyPrimaryAction();
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("settings")});
}

TEST_F(ReadyStepTest, TryItFinishesAndOpensThePanelWithTheSampleAsAReply)
{
    auto model = makeModel();
    bool closed = false;
    model->setCloseWindow([&closed] { closed = true; });
    model->tryAssistant();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    // The filter drops other host calls, so this fixes the panel call and how often it happens,
    // not its place among the rest.
    EXPECT_EQ(host->calls.filter(QStringLiteral("panel:")),
              QStringList{QStringLiteral("panel:thanks will reply properly tmrw:0:1")});
}

TEST_F(ReadyStepTest, LaunchAtLoginShowsWhatTheSystemDid)
{
    auto model = makeModel();
    loginRefused = true;
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(model->launchAtLogin()) << "refused: off";
    loginRefused = false;
    // Changed behind the model's back, as if outside the application; readyPaneShown() is what
    // makes the model ask launchAtLoginStatus again.
    loginEnabled = true;
    model->readyPaneShown();
    EXPECT_TRUE(model->launchAtLogin()) << "read again when shown";
}

TEST_F(ReadyStepTest, SetUpOpensSettingsAndFocusesTheKindReadBeforeTheDelay)
{
    settings.setActiveProvider(Kind::groq);
    auto model = makeModel();
    model->openProviderSettings();
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("settings")});
    // Switched while the focus call is still waiting. The kind was taken when the settings were
    // opened, so groq is focused and not claude.
    settings.setActiveProvider(Kind::claude);
    // The delay is 150 ms: nothing at 149, the call at 149 + 1.
    scheduler->advance(149ms);
    EXPECT_TRUE(focused.empty());
    scheduler->advance(1ms);
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused.front().first, Kind::groq);
    EXPECT_EQ(model->step(), OnboardingStep::tryIt);
}

TEST_F(ReadyStepTest, CheckAgainOnACloudKindChangesNothingByItself)
{
    settings.setActiveProvider(Kind::groq);
    auto model = makeModel();
    const Readiness before = model->activeProviderReadiness();
    // Drops what was recorded up to here, so the comparison below covers checkAgain() alone; a
    // second refresh or another kind would fail it.
    refreshed.clear();
    model->checkAgain();
    test::settleEvents();
    EXPECT_EQ(refreshed, std::vector<Kind>{Kind::groq});
    EXPECT_EQ(model->activeProviderReadiness(), before);
}

} // namespace
