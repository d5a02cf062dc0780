// Whether an action may run, starting it, and the request text kept per action.

#include "PanelTestWorld.h"
#include "foundation/Localization.h"

#include "records/TelemetryEvents.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::PanelWorld;

// One row of the gate table. setup changes the world and the model after the model was built, so
// the gate has to read its conditions when it is asked, not when it is constructed.
struct GateCase {
    const char* name;
    std::function<void(PanelWorld&, PanelViewModel&)> setup;
    PanelAction action;
    // With false, a blank free-form request passes the gate; with true, the same blank request
    // gives the enter_request text.
    bool requireFreeformInput;
    // With true, a missing message does not block a reply, since the run may look one up; with
    // false, the extractActions row answers select_email.
    bool allowLookup;
    // An empty value means the action may run; otherwise this is the exact text shown as the
    // reason.
    std::optional<QString> expected;
};

// Many rows break more than one condition at once, so they pin the order of the checks as well as
// their texts. The first row has streaming, delivery and a missing key together and expects the
// running text. The second drops streaming and gets the delivering text, still with no key.
TEST(PanelGating, ReasonDisabledRowsInOrder)
{
    const MailMessageRef message = test::sampleMessage(QStringLiteral("<a@x>"));
    // Captures the message by value, so the setup function can be copied into the table and called
    // later without depending on the local variable.
    const auto withMessage = [message](PanelWorld&, PanelViewModel& m) { m.setLiveMessage(message); };
    // The expected text comes from the same readiness state that the row puts into the world. The
    // row thus checks that the gate passes the provider's own words on, whatever they are.
    const QString checkingText = ProviderReadinessState::checking().localizedDetail(AIProviderKind::ollama);
    const std::vector<GateCase> cases = {
        {"streaming first", [](PanelWorld& w, PanelViewModel& m) { m.setIsStreaming(true); m.setIsDelivering(true); w.hasKey = false; },
         PanelAction::reply, true, true, tr("panel.disabled.running")},
        {"delivering", [](PanelWorld& w, PanelViewModel& m) { m.setIsDelivering(true); w.hasKey = false; },
         PanelAction::reply, true, true, tr("panel.disabled.delivering")},
        {"cloud without key, even offline", [](PanelWorld& w, PanelViewModel&) { w.hasKey = false; w.offline = true; w.mailAutomation = false; },
         PanelAction::summarize, true, true, tr("panel.disabled.add_key")},
        {"local provider checking",
         [](PanelWorld& w, PanelViewModel&) { w.provider = AIProviderKind::ollama; w.hasKey = false; w.readiness = ProviderReadinessState::checking(); },
         PanelAction::improveDraft, true, true, checkingText},
        {"the default nobody chose does not answer: choose a model",
         [](PanelWorld& w, PanelViewModel&) {
             // This row and the next have the same unreachable Ollama and differ only in
             // providerChosen. Without a choice by the user the gate asks for a model instead of
             // reporting a server that the user never picked.
             w.provider = AIProviderKind::ollama; w.hasKey = false; w.providerChosen = false;
             w.readiness = ProviderReadinessState::setupNeeded(ProviderReadinessIssue::Kind::ollamaUnreachable); },
         PanelAction::reply, true, true, tr("panel.disabled.choose_model")},
        {"Ollama chosen by the user and not running: its own words",
         [](PanelWorld& w, PanelViewModel&) {
             // hasKey is false here too, yet the answer is not add_key: for a local provider the
             // readiness state decides, not the key.
             w.provider = AIProviderKind::ollama; w.hasKey = false;
             w.readiness = ProviderReadinessState::setupNeeded(ProviderReadinessIssue::Kind::ollamaUnreachable); },
         PanelAction::reply, true, true,
         ProviderReadinessState::setupNeeded(ProviderReadinessIssue::Kind::ollamaUnreachable).localizedDetail(AIProviderKind::ollama)},
        {"improve needs accessibility", [](PanelWorld& w, PanelViewModel&) { w.accessibility = false; w.mailAutomation = false; },
         PanelAction::improveDraft, true, true, tr("panel.disabled.grant_accessibility")},
        {"reading actions need mail", [](PanelWorld& w, PanelViewModel&) { w.mailAutomation = false; w.accessibility = false; },
         PanelAction::translate, true, true, tr("panel.disabled.grant_mail")},
        {"freeform needs no permission", [](PanelWorld& w, PanelViewModel& m) { w.mailAutomation = false; w.accessibility = false; m.setCurrentAction(PanelAction::freeform); m.setInput(QStringLiteral("hi")); },
         PanelAction::freeform, true, true, std::nullopt},
        {"switched off remotely", [](PanelWorld& w, PanelViewModel&) { w.brokenReason = QStringLiteral("outage"); w.belowMinimumBuild = true; },
         PanelAction::reply, true, true, trFormat("error.provider_killswitched", QStringLiteral("outage"))},
        {"build too old", [](PanelWorld& w, PanelViewModel&) { w.belowMinimumBuild = true; w.offline = true; },
         PanelAction::reply, true, true, tr("error.build_below_minimum")},
        {"cloud offline", [](PanelWorld& w, PanelViewModel&) { w.offline = true; },
         PanelAction::reply, true, true, tr("error.offline")},
        {"local provider offline is fine", [](PanelWorld& w, PanelViewModel&) { w.provider = AIProviderKind::ollama; w.offline = true; },
         PanelAction::improveDraft, true, true, std::nullopt},
        {"blank free-form request", [](PanelWorld&, PanelViewModel& m) { m.setCurrentAction(PanelAction::freeform); m.setInput(QStringLiteral(" \n\t")); },
         PanelAction::freeform, true, true, tr("panel.disabled.enter_request")},
        {"free-form pill while typing is allowed", [](PanelWorld&, PanelViewModel&) {}, PanelAction::freeform, false, false, std::nullopt},
        {"improve ignores text and selection", [](PanelWorld&, PanelViewModel&) {}, PanelAction::improveDraft, true, false, std::nullopt},
        {"reply with a message", withMessage, PanelAction::reply, true, false, std::nullopt},
        {"reply, no message, run may look up", [](PanelWorld&, PanelViewModel&) {}, PanelAction::reply, true, true, std::nullopt},
        {"reply pill without a message", [](PanelWorld&, PanelViewModel&) {}, PanelAction::extractActions, false, false,
         tr("panel.disabled.select_email")},
    };
    for (const GateCase& c : cases) {
        // A fresh world and model for each row, because the setups leave flags behind that would
        // block the rows after them.
        PanelWorld world;
        auto model = test::makeModel(world);
        c.setup(world, *model);
        EXPECT_EQ(model->reasonDisabled(c.action, c.requireFreeformInput, c.allowLookup), c.expected) << c.name;
    }
}

// A refused run must leave the panel as it was. The test fills the request and the output with
// known values, lets run() refuse, and compares everything that a started run would have changed.
TEST(PanelGating, RefusedRunChangesOnlyTheError)
{
    struct Refusal {
        const char* name;
        std::function<void(PanelWorld&, PanelViewModel&)> setup;
        QString expected;
    };
    // The two rows stop at different conditions, a missing key and the daily cap, but must look
    // the same from outside: one error text and nothing else.
    const std::vector<Refusal> refusals = {
        {"gate", [](PanelWorld& w, PanelViewModel&) { w.hasKey = false; }, tr("panel.disabled.add_key")},
        {"daily cap", [](PanelWorld& w, PanelViewModel&) { w.overDailyCap = true; }, tr("panel.error.daily_cap")},
    };
    for (const Refusal& r : refusals) {
        PanelWorld world;
        QList<PanelAction> started;
        // The model appends to started when a generation begins, so an empty list proves that the
        // refusal came before that point.
        auto model = test::makeModel(world, &started);
        model->setInput(QStringLiteral("keep it short"));
        model->setStreamingOutput(QStringLiteral("old answer"));
        r.setup(world, *model);
        // Taken after the setup and just before run(), so a difference afterwards can only come
        // from the refused run.
        const QUuid output = model->outputGenerationID();
        model->run(PanelAction::summarize);
        EXPECT_EQ(model->lastError(), r.expected) << r.name;
        // reply is the action the model had before; a refused summarize must not become the
        // current action.
        EXPECT_EQ(model->currentAction(), PanelAction::reply) << r.name;
        EXPECT_EQ(model->input(), QStringLiteral("keep it short")) << r.name;
        EXPECT_EQ(model->streamingOutput(), QStringLiteral("old answer")) << r.name;
        EXPECT_EQ(model->outputGenerationID(), output) << r.name;
        EXPECT_EQ(model->runGeneration(), 0) << r.name;
        EXPECT_TRUE(world.events.isEmpty()) << r.name;
        EXPECT_TRUE(started.isEmpty()) << r.name;
        // The request "keep it short" would be saved as a cue if the run had started, so the empty
        // list shows that saving comes after the gate.
        EXPECT_TRUE(model->recentCues().isEmpty()) << r.name;
    }
}

// The counterpart of the refused run: stale error, recovery and output are planted first, and a
// started run must clear all three while it keeps the request text.
TEST(PanelGating, RunStartsOneGenerationWithTheKeptRequest)
{
    PanelWorld world;
    QList<PanelAction> started;
    auto model = test::makeModel(world, &started);
    model->setLastError(QStringLiteral("old"));
    model->setLastErrorRecovery(PanelErrorRecovery::copyResult);
    model->setInput(QStringLiteral("  say yes  "));
    model->setStreamingOutput(QStringLiteral("old answer"));
    model->run(PanelAction::replyStyled);

    EXPECT_EQ(started, QList<PanelAction>{PanelAction::replyStyled});
    EXPECT_EQ(model->currentAction(), PanelAction::replyStyled);
    // The composer keeps the text as typed, spaces included, while the cue taken from it is
    // trimmed. "  say yes  " therefore stays in input() and becomes "say yes" both behind the
    // output and in the recent cues.
    EXPECT_EQ(model->input(), QStringLiteral("  say yes  "));
    EXPECT_EQ(model->cueBehindVisibleOutput(), QStringLiteral("say yes"));
    EXPECT_TRUE(model->isStreaming());
    EXPECT_TRUE(model->hasStreamTask());
    EXPECT_TRUE(model->streamingOutput().isEmpty());
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(model->lastErrorRecovery(), std::nullopt);
    EXPECT_EQ(model->recentCues(), QStringList{QStringLiteral("say yes")});
    // A fatal check, because the next line reads the first event and would go out of range on an
    // empty list.
    ASSERT_EQ(world.events.size(), 1);
    EXPECT_EQ(world.events[0], TelemetryEvents::actionInvoked(QStringLiteral("replyStyled"), QStringLiteral("claude"),
                                                              defaultModel(AIProviderKind::claude)));

    // While it streams, a second run is refused and the first keeps going.
    const qint64 generation = model->runGeneration();
    // The refusal replaces the error text but must not touch the generation number, or the running
    // stream would no longer match the current run.
    model->run(PanelAction::reply);
    EXPECT_EQ(model->lastError(), tr("panel.disabled.running"));
    EXPECT_EQ(model->runGeneration(), generation);
    EXPECT_EQ(started.size(), 1);

    // Regenerating while streaming still counts and records before the refusal.
    model->regenerate();
    // The count goes up although no second generation starts, so it measures how often the user
    // asked, not how many runs took place.
    EXPECT_EQ(model->regenerateCount(), 1);
    EXPECT_EQ(world.events.last().name, QStringLiteral("action.regenerated"));
    EXPECT_EQ(started.size(), 1);

    model->cancelActiveStream();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_FALSE(model->hasStreamTask());
    // Stopping moves the generation on by exactly one, even though no new run begins.
    EXPECT_EQ(model->runGeneration(), generation + 1);
}

// A cue is saved when three conditions hold: the action is not translate, the request may persist,
// and something is left after trimming. Each of the last three rows breaks one of them, and the
// first shows that the trailing newline is cut before saving.
TEST(PanelGating, CuesAreSavedOnlyForPersistingNonTranslateRequests)
{
    struct CueCase {
        const char* name;
        PanelAction action;
        bool mayPersist;
        QString input;
        QStringList expected;
    };
    const std::vector<CueCase> cases = {
        {"reply saves", PanelAction::reply, true, QStringLiteral("thank them\n"), {QStringLiteral("thank them")}},
        {"translate never", PanelAction::translate, true, QStringLiteral("into German"), {}},
        {"not persisting", PanelAction::reply, false, QStringLiteral("secret"), {}},
        {"spaces only", PanelAction::summarize, true, QStringLiteral(" \t "), {}},
    };
    for (const CueCase& c : cases) {
        PanelWorld world;
        auto model = test::makeModel(world);
        model->setInput(c.input);
        model->setCurrentInputMayPersist(c.mayPersist);
        model->run(c.action);
        EXPECT_EQ(model->recentCues(), c.expected) << c.name;
    }
}

// Ten cues go in, cue 0 to cue 9, and eight remain, 9 down to 2. Adding "  cue 5 " then trims it
// and moves the existing entry to the front, giving 5, 9, 8, 7, 6, 4, 3, 2.
TEST(PanelGating, RecentCuesKeepEightNewestFirstAndReachTheFile)
{
    PanelWorld world;
    auto model = test::makeModel(world);
    for (int i = 0; i < 10; ++i)
        model->persistCue(QStringLiteral("cue %1").arg(i));
    model->persistCue(QStringLiteral("  cue 5 "));
    ASSERT_EQ(model->recentCues().size(), 8);
    EXPECT_EQ(model->recentCues().first(), QStringLiteral("cue 5"));
    // The size alone would also be eight if a second copy had pushed out cue 2, so the single
    // occurrence is checked separately.
    EXPECT_EQ(model->recentCues().count(QStringLiteral("cue 5")), 1);
    // The file is written in the background, so the test polls until the stored array equals the
    // list in memory, order included.
    EXPECT_TRUE(testing::spinUntil([&] {
        const QJsonDocument stored = QJsonDocument::fromJson(world.dir.read(QStringLiteral("recent_cues.json")));
        return stored.array().toVariantList() == QVariant(model->recentCues()).toList();
    }));

    // A second model over the same world stands for the next launch: it shares the directory but
    // not the first model's memory, so its cues can only come from the file, after start().
    auto reloaded = test::makeModel(world);
    world.mailRunning = false;
    reloaded->start();
    EXPECT_TRUE(testing::spinUntil([&] { return reloaded->recentCues() == model->recentCues(); }));
}

// With the on-device provider the nudge appears at the third regeneration and not again at the
// fourth, so it is tied to the count being exactly three, not to three or more.
TEST(PanelGating, NudgeOnceAtTheThirdRegenerationOnDevice)
{
    PanelWorld world;
    world.provider = AIProviderKind::apple;
    auto model = test::makeModel(world);
    model->setLiveMessage(test::sampleMessage(QStringLiteral("<a@x>")));
    model->run(PanelAction::reply);
    QList<bool> nudges;
    for (int i = 0; i < 4; ++i) {
        // Stops the run from the previous round first, because a regeneration during streaming is
        // counted but its run is refused.
        model->cancelActiveStream();
        // Lowers the flag by hand, so the value read after regenerate() belongs to this round.
        // Otherwise the third round's true would still be standing in the fourth.
        model->setShowClaudeNudge(false);
        model->regenerate();
        nudges.append(model->showClaudeNudge());
    }
    EXPECT_EQ(nudges, (QList<bool>{false, false, true, false}));
    EXPECT_EQ(model->regenerateCount(), 4);

    model->cancelActiveStream();
    model->run(PanelAction::summarize);
    // A new run of another action starts the count over, whereas the four regenerations before it
    // kept adding up.
    EXPECT_EQ(model->regenerateCount(), 0);
}

// reply and replyStyled share one slot, while summarize has its own. The permission to persist
// travels with the text: a fresh slot starts empty and persisting, and going back to a reply
// action restores both the text and the false flag. If the flag were lost, a private request could
// end up among the recent cues.
TEST(PanelRequests, EachSlotKeepsItsRequest)
{
    PanelWorld world;
    auto model = test::makeModel(world);
    model->setInput(QStringLiteral("be brief"));
    model->setCurrentInputMayPersist(false);
    model->selectAction(PanelAction::summarize);
    EXPECT_EQ(model->input(), QString());
    EXPECT_TRUE(model->currentInputMayPersist());
    // inputValue() reads the slot of an action that is not selected, so the parked text must be
    // found there under both reply actions.
    EXPECT_EQ(model->inputValue(PanelAction::reply), QStringLiteral("be brief"));
    EXPECT_EQ(model->inputValue(PanelAction::replyStyled), QStringLiteral("be brief"));
    model->selectAction(PanelAction::replyStyled);
    EXPECT_EQ(model->input(), QStringLiteral("be brief"));
    EXPECT_FALSE(model->currentInputMayPersist());
    EXPECT_EQ(model->inputValue(PanelAction::summarize), QString());
}

// Changing the action normally clears the output, with two exceptions: returning to the action
// that was run last, and a stream still in progress. Text, output ID and runtime message are kept
// or dropped together.
TEST(PanelRequests, OutputStaysOnlyForTheLastRunActionUnlessStreaming)
{
    struct Case {
        const char* name;
        bool streaming;
        PanelAction next;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"back to the last run action", false, PanelAction::summarize, true},
        {"another action clears", false, PanelAction::translate, false},
        {"streaming keeps", true, PanelAction::translate, true},
    };
    for (const Case& c : cases) {
        PanelWorld world;
        auto model = test::makeModel(world);
        model->setLiveMessage(test::sampleMessage(QStringLiteral("<a@x>")));
        // Makes summarize the last run action; the cancel that follows ends streaming so that the
        // selections below are judged without it.
        model->run(PanelAction::summarize);
        model->cancelActiveStream();
        // Moves away from summarize, so that choosing it again in the first row is a real change.
        // The output is set afterwards because this selection would have cleared it.
        model->selectAction(PanelAction::reply);
        model->setRuntimeMessage(model->liveMessage());
        model->setStreamingOutput(QStringLiteral("summary"));
        model->setIsStreaming(c.streaming);
        model->setIsDone(!c.streaming);
        const QUuid before = model->outputGenerationID();
        model->selectAction(c.next);
        EXPECT_EQ(model->streamingOutput() == QStringLiteral("summary"), c.kept) << c.name;
        EXPECT_EQ(model->outputGenerationID() == before, c.kept) << c.name;
        EXPECT_EQ(model->runtimeMessage().has_value(), c.kept) << c.name;
    }
}

// The Return key in the composer can do three things: nothing of its own, insert the finished
// answer, or start a draft. Which one depends on the action, on Shift, on the run's state, and on
// whether the trimmed request still equals the one behind the visible output.
TEST(PanelRequests, ReturnKeyRows)
{
    struct Case {
        const char* name;
        PanelAction action;
        bool shift;
        bool done;
        bool streaming;
        QString input;
        // True means the key was used up. While streaming it is used up with no effect, so a stray
        // Return neither inserts nor starts a run.
        bool consumed;
        int runs;
        int inserts;
    };
    const QString cue = QStringLiteral("say yes");
    const std::vector<Case> cases = {
        {"not a reply action", PanelAction::translate, false, true, false, cue, false, 0, 0},
        {"shift held", PanelAction::reply, true, true, false, cue, false, 0, 0},
        {"done, same request inserts", PanelAction::reply, false, true, false, QStringLiteral(" say yes "), true, 0, 1},
        {"done, cleared request inserts", PanelAction::replyStyled, false, true, false, QString(), true, 0, 1},
        {"done, changed request drafts again", PanelAction::reply, false, true, false, QStringLiteral("say no"), true, 1, 0},
        {"not done, empty", PanelAction::reply, false, false, false, QString(), false, 0, 0},
        {"streaming swallows", PanelAction::reply, false, false, true, QStringLiteral("other"), true, 0, 0},
        {"first draft", PanelAction::reply, false, false, false, QStringLiteral("other"), true, 1, 0},
    };
    for (const Case& c : cases) {
        PanelWorld world;
        QList<PanelAction> started;
        auto model = test::makeModel(world, &started);
        model->setLiveMessage(test::sampleMessage(QStringLiteral("<a@x>")));
        model->setInput(cue);
        // This first run ties the cue "say yes" to the output. Later " say yes " counts as the
        // same request and inserts, as does an emptied one, while "say no" starts a new draft.
        model->run(c.action);
        model->cancelActiveStream();
        // Forgets the preparatory run, so that runs counts just what the key press starts.
        started.clear();
        int inserts = 0;
        // Replaces the real insertion with a coroutine that counts its calls and reports a default
        // outcome, so no mail window is needed.
        model->setInsertBody([&inserts](QPointer<PanelViewModel>, bool) -> QCoro::Task<std::optional<PanelDeliveryOutcome>> {
            ++inserts;
            co_return PanelDeliveryOutcome{};
        });
        model->setInput(c.input);
        model->setIsDone(c.done);
        model->setIsStreaming(c.streaming);
        EXPECT_EQ(model->handleComposerReturn(c.shift), c.consumed) << c.name;
        EXPECT_EQ(started.size(), c.runs) << c.name;
        // Insertion runs as a coroutine and may finish after handleComposerReturn() has returned,
        // so the count is awaited for up to 200 ms.
        EXPECT_TRUE(testing::spinUntil([&] { return inserts == c.inserts; }, std::chrono::milliseconds(200))) << c.name;
    }
}

// Editing is ignored during streaming, and copying has three outcomes: accepted, silently declined
// for blank text, and an error when the clipboard refuses.
TEST(PanelRequests, EditAndCopy)
{
    PanelWorld world;
    auto model = test::makeModel(world);
    model->setGeneratedOutput(QStringLiteral("Hello"));
    model->setStreamingOutput(QStringLiteral("Hello"));
    model->setIsStreaming(true);
    model->editOutput(QStringLiteral("Changed"));
    EXPECT_EQ(model->streamingOutput(), QStringLiteral("Hello"));
    model->setIsStreaming(false);
    model->editOutput(QStringLiteral("Changed"));
    EXPECT_TRUE(model->outputWasEdited());
    // The edited mark is a comparison with the generated answer, not a memory of typing: putting
    // the original text back removes it.
    model->editOutput(QStringLiteral("Hello"));
    EXPECT_FALSE(model->outputWasEdited());

    EXPECT_TRUE(model->copyToClipboard());
    EXPECT_EQ(world.copied, QStringList{QStringLiteral("Hello")});

    model->setStreamingOutput(QStringLiteral("  \n "));
    EXPECT_FALSE(model->copyToClipboard());
    // Blank output is not a failure of the clipboard, so it returns false without an error text.
    EXPECT_EQ(model->lastError(), std::nullopt);

    world.copyAccepted = false;
    model->setStreamingOutput(QStringLiteral("Hello"));
    EXPECT_FALSE(model->copyToClipboard());
    EXPECT_EQ(model->lastError(), tr("panel.error.copy_failed"));
}

// Taking over a request from outside ends the running stream, switches to free-form and gives up
// the prewarmed reply window, since that window belonged to the reply just abandoned.
TEST(PanelRequests, ExternalCueStopsTheRunAndReleasesTheWindow)
{
    PanelWorld world;
    auto model = test::makeModel(world);
    model->setLiveMessage(test::sampleMessage(QStringLiteral("<a@x>")));
    model->setRuntimeMessage(model->liveMessage());
    // Puts the prewarm state to ready by hand for this message, so there is a window to release.
    model->applyPrewarmTransition({PrewarmReplyState::ready(QStringLiteral("<a@x>"), false), {}});
    model->run(PanelAction::reply);
    model->useExternalCue(QStringLiteral(" follow up "), false, false);
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->currentAction(), PanelAction::freeform);
    // The text goes into the composer untrimmed; trimming belongs to the cue, not to the input.
    EXPECT_EQ(model->input(), QStringLiteral(" follow up "));
    EXPECT_FALSE(model->currentInputMayPersist());
    EXPECT_EQ(model->prewarmState(), PrewarmReplyState::idle());
    // The window closes asynchronously. Comparing the whole list also rules out a second close or
    // the wrong window.
    EXPECT_TRUE(testing::spinUntil([&] { return world.windows->closedNow() == QStringList{QStringLiteral("<a@x>")}; }));
}

} // namespace
} // namespace quorvane
