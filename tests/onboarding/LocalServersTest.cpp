// Onboarding with a model on this computer: the connect step's local servers against
// loopback fakes (an Ollama-like one and an OpenAI-compatible one), the first start's look
// for a running server, and the ready step following the active provider as it changes.
#include "onboarding/OnboardingViewModel.h"

#include "ConnectFakes.h"
#include "LoopbackServer.h"
#include "OnboardingFixture.h"
#include "foundation/Localization.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/LoopbackModelDiscovery.h"
#include "settings/ProviderChoice.h"

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Kind = aiprovider::AIProviderKind;
using Step = OnboardingStep;
using quorvane::testing::LoopbackServer;

namespace {

// Yields an address where a server was running a moment ago and has stopped, so a probe there
// should find nobody. The address is taken before the stop, while the server still has it.
QString closedAddress()
{
    LoopbackServer gone;
    gone.start();
    const QString address = gone.url(QString()).toString();
    gone.stop();
    return address;
}

// Looks up one kind in the list that the connect step shows. A kind that is not listed gives an
// empty map, whose values read as false or as an empty string.
QVariantMap server(const OnboardingViewModel& model, Kind kind)
{
    for (const QVariant& entry : model.localServers()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("kind")).toString() == rawValue(kind))
            return map;
    }
    return {};
}

// The base classes are built before the members, so the settings exist when the store is bound to
// them, and the store is gone again before they are. The readiness checks use real HTTP, while the
// model's own delays stay on the fixture's virtual timeline.
class LocalServersTest : public ::testing::Test, protected test::OnboardingFixture, protected test::ConnectFakes {
protected:
    LocalServersTest()
    {
        installTranslations();
        ollama.get("/api/tags", [](auto&, auto& r, int) {
            r.set_content(R"({"models":[{"name":"qwen2.5:0.5b"}]})", "application/json");
        });
        openAI.get("/v1/models", [](auto&, auto& r, int) {
            r.set_content(R"({"data":[{"id":"local-model"}]})", "application/json");
        });
        // The routes are registered before the servers start. These are EXPECTs because
        // googletest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(ollama.start());
        EXPECT_TRUE(openAI.start());
        // Nothing of the test reaches the machine's own servers on the usual ports.
        settings.setOllamaBaseURL(closed);
        settings.setLocalOpenAIBaseURL(closed);
    }

    // The model over the real readiness store and its real probes.
    std::unique_ptr<OnboardingViewModel> makeModel(bool withDiscovery = false)
    {
        OnboardingViewModel::Services s = services();
        // Runs before the assignments below, so that the entries backed by the real store replace
        // whatever the fakes have put in the same places.
        install(s);
        s.refreshReadiness = [this](Kind kind) -> QCoro::Task<> {
            // The store's result is not passed on. The model gets it through readinessState, which
            // reads the same store after the refresh.
            QCoro::Task<ProviderReadinessState> refreshing = store.refresh(kind, true);
            co_await std::move(refreshing);
        };
        s.readinessState = [this](Kind kind) { return store.state(kind); };
        // The on-device kind is ruled out, so it can never pass for a ready provider in these
        // tests.
        s.isReady = [this](Kind kind) { return kind != Kind::apple && store.state(kind).isReady(); };
        // Read at call time and answered alike for all kinds, so a test can make a key appear
        // while the model is alive.
        s.hasStoredKey = [this](Kind) { return cloudKey; };
        s.observeProviderState = [this](QObject* context, std::function<void()> changed) {
            // The caller's object is the connection's context, so the callback stops with that
            // object and cannot reach a destroyed model.
            QObject::connect(&store, &LocalProviderReadinessStore::statesChanged, context, changed);
        };
        if (withDiscovery)
            s.discoverLocalModel = [this](CancellationToken token) -> QCoro::Task<std::optional<LoopbackModelDiscovery::Found>> {
                // Parks the search before it touches the network until the test finishes the gate.
                // That opens a window in which a user's choice can come first.
                if (holdDiscovery) {
                    QFuture<void> released = discoveryGate->future();
                    co_await released;
                }
                QCoro::Task<std::optional<LoopbackModelDiscovery::Found>> looking
                    = LoopbackModelDiscovery::discover(candidates, {}, token);
                std::optional<LoopbackModelDiscovery::Found> found = co_await std::move(looking);
                // Set once the search has its result but before the model receives it. Tests that
                // wait for the flag therefore still settle events before judging what the model
                // did.
                discoveryFinished = true;
                co_return found;
            };
        return std::make_unique<OnboardingViewModel>(s);
    }

    // Processes events for up to five real seconds and reports whether the condition came true.
    // Moving the virtual scheduler cannot replace this, since replies from the loopback servers
    // arrive in real time.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    LoopbackServer ollama;
    LoopbackServer openAI;
    const QString closed = closedAddress();
    LocalProviderReadinessStore store{settings};
    bool cloudKey = false;
    // Tried by the search as they stand when it runs, so a test may fill the list after
    // construction but before the model appears.
    QList<LoopbackModelDiscovery::Candidate> candidates;
    bool holdDiscovery = false;
    bool discoveryFinished = false;
    // The promise is started at once, so that finish() later on is enough to release a coroutine
    // waiting on its future.
    std::shared_ptr<QPromise<void>> discoveryGate = [] {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        return gate;
    }();
};

TEST_F(LocalServersTest, TheConnectStepConnectsAnOllamaLikeOrAnOpenAICompatibleServer)
{
    const struct {
        Kind kind;
        LoopbackServer* fake;
        QString model;
    } cases[] = {
        {Kind::ollama, &ollama, QStringLiteral("qwen2.5:0.5b")},
        {Kind::localopenai, &openAI, QStringLiteral("auto")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        // Both rounds share one defaults store. Without this the second round would begin with the
        // provider that the first one chose.
        defaults.remove(QStringLiteral("activeProvider"));
        auto model = makeModel();
        model->viewAppeared();
        model->goToStep(Step::connect);
        ASSERT_TRUE(waitFor([&] { return server(*model, c.kind).value(QStringLiteral("state")) != QStringLiteral("checking"); }));
        // Both configured addresses point at the stopped server, so a finished check must not
        // offer to make either kind active.
        EXPECT_FALSE(server(*model, c.kind).value(QStringLiteral("canMakeActive")).toBool()) << "nothing answers there";

        // The address is typed; it is checked once the typing pauses, and the line follows.
        const QString address = c.fake->url(QString()).toString();
        model->setLocalServerAddress(rawValue(c.kind), address);
        // The check of a typed address waits on the virtual scheduler. Advancing by exactly the
        // delay is enough, because a step due at the end of the interval still runs.
        scheduler->advance(OnboardingViewModel::addressSettleDelay);
        ASSERT_TRUE(waitFor([&] { return server(*model, c.kind).value(QStringLiteral("canMakeActive")).toBool(); }));
        EXPECT_EQ(server(*model, c.kind).value(QStringLiteral("baseURL")).toString(), address);

        model->makeLocalServerActive(rawValue(c.kind));
        ASSERT_TRUE(waitFor([&] { return hasChosenProvider(settings) && settings.activeProvider() == c.kind; }));
        if (c.kind == Kind::ollama) {
            // The settings now name the one model that the fake lists, qwen2.5:0.5b.
            EXPECT_EQ(settings.model(Kind::ollama), c.model) << "the configured model was not there: its first one";
        }
        ASSERT_TRUE(waitFor([&] { return store.state(c.kind).isReady(); }));
        EXPECT_TRUE(server(*model, c.kind).value(QStringLiteral("active")).toBool());

        // Moving on keeps it, and the ready step says all is set without a further check.
        model->goToStep(Step::tryIt);
        // Gives the step change time to do its work, so that a provider overwritten on the way
        // would be noticed by the next line.
        test::settleEvents();
        EXPECT_EQ(settings.activeProvider(), c.kind);
        ASSERT_TRUE(waitFor([&] { return model->activeProviderReadiness().isReady(); }));
        EXPECT_EQ(model->readyTitle(), quorvane::tr("onb.ready"));
    }
}

TEST_F(LocalServersTest, TheFirstStartFindsARunningServerAndMakesItTheProvider)
{
    // Two dead candidates come before the one that answers, and one of them has the same kind. The
    // search has to go past both and report the address that replied, not just the kind.
    candidates = {{Kind::ollama, closed}, {Kind::localopenai, closed}, {Kind::localopenai, openAI.url(QString()).toString()}};
    auto model = makeModel(true);
    model->viewAppeared();
    ASSERT_TRUE(waitFor([&] { return hasChosenProvider(settings); }));
    EXPECT_EQ(settings.activeProvider(), Kind::localopenai);
    EXPECT_EQ(settings.localOpenAIBaseURL(), openAI.url(QString()).toString());
    // The name comes from the fake's /v1/models reply, so finding a server also settles which
    // model is used.
    EXPECT_EQ(settings.model(Kind::localopenai), QStringLiteral("local-model"));
    EXPECT_EQ(model->foundServerLine(),
              QStringLiteral("Found Local (OpenAI-compatible) running at %1. Quorvane will use its model local-model.")
                  .arg(openAI.url(QString()).toString()));
    ASSERT_TRUE(waitFor([&] { return model->activeProviderReadiness().isReady(); }));
    EXPECT_FALSE(model->readyNeedsModelChoice());
}

TEST_F(LocalServersTest, WhenNothingAnswersTheReadyStepAsksForAModelInsteadOfBlamingOllama)
{
    candidates = {{Kind::ollama, closed}, {Kind::localopenai, closed}};
    auto model = makeModel(true);
    model->viewAppeared();
    model->goToStep(Step::tryIt);
    // Waits for Ollama's check to fail although nobody chose Ollama. Only then do the wording
    // checks below mean something, since a failure is at hand that the step could wrongly put in
    // front of the user.
    ASSERT_TRUE(waitFor([&] {
        return store.state(Kind::ollama).kind() == ProviderReadinessState::Kind::setupNeeded;
    }));
    test::settleEvents();
    EXPECT_FALSE(hasChosenProvider(settings)) << "nothing found, nothing stored";
    EXPECT_TRUE(model->foundServerLine().isEmpty());
    EXPECT_TRUE(model->readyNeedsModelChoice());
    EXPECT_EQ(model->readyTitle(), QStringLiteral("Choose a model"));
    EXPECT_FALSE(model->readyDetail().contains(QStringLiteral("Ollama")));
    EXPECT_FALSE(model->selectedProviderLine().contains(QStringLiteral("Ollama")));
    model->readyPrimaryAction();
    EXPECT_EQ(model->step(), Step::connect) << "the button leads to the connect step";

    // A stored cloud key is a model chosen enough: the usual setup words return.
    cloudKey = true;
    // No event is needed in between: the answer is worked out from the stored key at the moment of
    // asking.
    EXPECT_FALSE(model->readyNeedsModelChoice());
}

TEST_F(LocalServersTest, AChoiceMadeWhileLookingAlwaysWins)
{
    candidates = {{Kind::localopenai, openAI.url(QString()).toString()}};
    holdDiscovery = true;
    auto model = makeModel(true);
    model->viewAppeared();
    // Lets the search start and reach the gate, so that the choice below really falls in the
    // middle of it.
    test::settleEvents();
    settings.setActiveProvider(Kind::groq); // chosen in the settings window meanwhile
    discoveryGate->finish();
    ASSERT_TRUE(waitFor([&] { return discoveryFinished; }));
    // The result is on its way to the model when the flag is set. Without this pause the
    // expectations could pass before the model had a chance to overwrite the choice.
    test::settleEvents();
    EXPECT_EQ(settings.activeProvider(), Kind::groq);
    EXPECT_TRUE(model->foundServerLine().isEmpty());
    // Dropping the result has to cover the address too, not only the active provider.
    EXPECT_NE(settings.localOpenAIBaseURL(), openAI.url(QString()).toString());
}

TEST_F(LocalServersTest, TheReadyStepFollowsTheActiveProviderAndItsReadinessLive)
{
    // Chosen openly, with its address still on the stopped server. The step therefore starts from
    // a real setup problem and not from the question of which model to use.
    settings.setActiveProvider(Kind::ollama);
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::tryIt);
    ASSERT_TRUE(waitFor([&] { return model->activeProviderReadiness().kind() == ProviderReadinessState::Kind::setupNeeded; }));
    const QString before = model->readyTitle();
    EXPECT_NE(before, quorvane::tr("onb.ready"));
    // Attached after the first state has arrived, so it counts only signals caused by the changes
    // below.
    QSignalSpy changed(model.get(), &OnboardingViewModel::readinessChanged);

    // A working server is made active in the settings window: the step follows by itself.
    settings.setLocalOpenAIBaseURL(openAI.url(QString()).toString());
    // The address is stored first, so that the check set off by the switch already finds the
    // working server.
    settings.setActiveProvider(Kind::localopenai);
    ASSERT_TRUE(waitFor([&] { return model->readyTitle() == quorvane::tr("onb.ready"); }));
    EXPECT_GT(changed.count(), 0);

    // The server goes away and is checked again: the step says so, again by itself.
    openAI.stop();
    // The store is asked directly and the task is not awaited here; the check completes while
    // waitFor() processes events. The model is told nothing by the test and has to learn of it
    // from the store's signal.
    QCoro::Task<ProviderReadinessState> refreshing = store.refresh(Kind::localopenai, true);
    (void)refreshing;
    ASSERT_TRUE(waitFor([&] { return model->readyTitle() != quorvane::tr("onb.ready"); }));
}

} // namespace
