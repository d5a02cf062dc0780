// The panel model's state, its reads of the mail program's selection, the prefetch on an
// explicit open, the message a run works on and the recent cues, over a scripted selection.

#include "PanelTestWorld.h"
#include "foundation/Cancellation.h"
#include "foundation/FileSystem.h"
#include "foundation/NotificationCenter.h"
#include "drafting/PanelNotifications.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvane {
namespace {

// Tests the panel model over a scripted mail program that logs its scripts and can hold or fail
// them. A selection read runs the identity script and, where needed, the metadata script, while a
// prefetch or a run starts with metadata and then hydrates the body. Slow work runs on the thread
// pool and its results come back through the event loop, so the tests spin until a state is
// reached or call drain() before they check that nothing more happened. The later tests cover the
// recent cues file and the commands for the reply window.
const QString A = QStringLiteral("<a@x>");
const QString B = QStringLiteral("<b@x>");
using Script = test::FakeMailSelection::Script;

// Builds the identity the model remembers for a message id, for example "rfc:<a@x>" for A.
QString rfc(const QString& id)
{
    return QStringLiteral("rfc:") + id;
}

// The order matters: workers post their results while the pool empties, and the events are
// delivered after that. Work started by those events is not waited for, so a longer chain needs a
// second call.
void drain()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(PanelState, PublishedFieldsInOrderWithTheirSignalsAndInitialValues)
{
    test::PanelWorld world;
    PanelViewModel model(world.environment());
    const QStringList published = {
        "indexerStatus", "indexerStatusColor", "liveMessage", "pinnedMessage", "contextError", "replyAllSelected",
        "voiceIndexedForSelection", "accountResolvedForSelection", "voiceAccountLabel", "voiceSampleCount",
        "messageShortened", "voiceLearnedAnywhere", "showMyStyleDefaultNote", "runtimeMessage", "input",
        "currentInputMayPersist", "tone", "length",
        "currentAction", "streamingOutput", "outputGenerationID", "generatedOutput", "outputWasEdited", "isStreaming",
        "isDelivering", "lastError", "lastErrorRecovery", "isDone", "providerFailureEvent", "regenerateCount",
        "showClaudeNudge", "recentCues", "dictating", "followUpDueCount",
    };
    const QMetaObject& meta = PanelViewModel::staticMetaObject;
    QStringList names;
    // Starting at propertyOffset() leaves out the properties inherited from QObject. The names are
    // gathered in declaration order, so the comparison below also fails when two properties swap
    // places.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        names.append(QString::fromLatin1(property.name()));
        EXPECT_TRUE(property.hasNotifySignal()) << property.name();
        // Each signal is named after its property, such as toneChanged for tone.
        EXPECT_EQ(property.notifySignal().name(), QByteArray(property.name()) + "Changed");
    }
    EXPECT_EQ(names, published);
    EXPECT_TRUE(meta.property(meta.indexOfProperty("indexerStatusColor")).isEnumType());

    // Published initial values.
    EXPECT_EQ(model.indexerStatus(), QStringLiteral("idle"));
    EXPECT_EQ(model.indexerStatusColor(), IndexerStatusColor::gray);
    // Joining the values with "or" under one EXPECT_FALSE requires every one of them to be unset
    // or false.
    EXPECT_FALSE(model.liveMessage() || model.pinnedMessage() || model.runtimeMessage() || model.contextError());
    EXPECT_FALSE(model.replyAllSelected() || model.voiceIndexedForSelection() || model.accountResolvedForSelection());
    EXPECT_EQ(model.voiceAccountLabel(), std::nullopt);
    EXPECT_EQ(model.voiceSampleCount(), 0);
    EXPECT_FALSE(model.messageShortened() || model.voiceLearnedAnywhere());
    EXPECT_FALSE(model.showMyStyleDefaultNote() || model.dictating() || model.isStreaming() || model.isDone());
    EXPECT_TRUE(model.input().isEmpty());
    EXPECT_TRUE(model.currentInputMayPersist());
    EXPECT_EQ(model.tone(), PanelTone::auto_);
    EXPECT_EQ(model.length(), PanelLength::auto_);
    EXPECT_EQ(model.currentAction(), PanelAction::reply);
    EXPECT_TRUE(model.recentCues().isEmpty());
    // Unpublished initial values.
    EXPECT_EQ(model.prewarmState(), PrewarmReplyState::idle());
    EXPECT_FALSE(model.prewarmTargetMessage() || model.runtimeDraft || model.generationActivityID);
    EXPECT_FALSE(model.lastSeenSelectionIdentity() || model.replyAllContextIdentity() || model.lastInvokedAction());
    EXPECT_FALSE(model.contextRefreshInFlight() || model.hasStreamTask() || model.hasStatusObserver());
    EXPECT_EQ(model.runGeneration(), 0);

    PanelViewModel other(world.environment());
    EXPECT_FALSE(model.outputGenerationID().isNull());
    // Each model starts with an output id of its own, so one model's output cannot be taken for
    // another's.
    EXPECT_NE(model.outputGenerationID(), other.outputGenerationID());

    // A change signals once; an equal value does not.
    QSignalSpy labels(&model, &PanelViewModel::voiceAccountLabelChanged);
    model.setVoiceAccountLabel(QStringLiteral("Work"));
    model.setVoiceAccountLabel(QStringLiteral("Work"));
    EXPECT_EQ(labels.count(), 1);
}

TEST(PanelState, DestroyingTheModelRemovesTheObserverAndLeavesTheRunGoing)
{
    test::PanelWorld world;
    std::optional<CancellationToken> runToken;
    auto model = std::make_unique<PanelViewModel>(world.environment());
    // The replaced body keeps the run's token and returns at once, so the test can look at the
    // token after the model is gone.
    model->setGenerationBody([&](QPointer<PanelViewModel>, PanelAction, qint64, PanelViewModel::FirstTokenCell,
                                 AIProviderKind, QDateTime, CancellationToken token) -> QCoro::Task<> {
        runToken = token;
        co_return;
    });
    model->start();
    model->setInput(QStringLiteral("Thanks"));
    model->setLiveMessage(test::sampleMessage(A));
    model->run(PanelAction::reply);
    ASSERT_TRUE(runToken.has_value());
    model.reset();
    // The kept token is a copy that shares its state with the run, so a cancel by the destructor
    // would show here.
    EXPECT_FALSE(runToken->isCancelled());
    // A status posted afterwards reaches no one.
    NotificationCenter::defaultCenter().post(QStringLiteral("styleIndexerStatus"), nullptr,
                                             {{QStringLiteral("status"), QStringLiteral("Ready")}});
    // A delivery still queued for the destroyed model would run now, while the test can notice it.
    drain();
}

// ---- Selection reads ----

class PanelSelection : public ::testing::Test {
protected:
    void SetUp() override { model = std::make_unique<PanelViewModel>(world.environment()); }
    void TearDown() override
    {
        // A script that is still held would keep its worker busy and make drain() wait for ever,
        // so the scripts are let go first.
        world.mail->releaseAll();
        drain();
    }
    // A request stopped by a gate is never in flight, so this returns true for it at once. True
    // means that no read is running, not that one took place.
    bool refresh(bool force)
    {
        model->refreshContext(force);
        return testing::spinUntil([&] { return !model->contextRefreshInFlight(); });
    }
    std::optional<QString> liveID() const
    {
        return model->liveMessage() ? std::optional<QString>(model->liveMessage()->id) : std::nullopt;
    }

    test::PanelWorld world;
    // Declared after the world and so destroyed before it, while the objects behind its
    // environment still exist.
    std::unique_ptr<PanelViewModel> model;
};

TEST_F(PanelSelection, DecisionRows)
{
    struct Case {
        const char* name;
        bool force;
        std::optional<QString> last;    // identity read before
        std::optional<QString> live;    // live message shown
        std::optional<QString> selected;
        QStringList scripts;
        std::optional<QString> liveAfter;
        std::optional<QString> lastAfter;
    };
    const QStringList identityOnly = {QStringLiteral("identity")};
    const QStringList both = {QStringLiteral("identity"), QStringLiteral("metadata")};
    // A plain read stops after the identity script when nothing has changed and a message is
    // shown. With the same identity but nothing shown, the metadata is still read to fill the gap.
    // When there was no selection before and there is none now, a message already shown stays,
    // whereas a selection that has just gone clears it.
    const std::vector<Case> cases = {
        {"forced, a selection", true, rfc(A), A, A, both, A, rfc(A)},
        {"forced, no selection", true, rfc(A), A, std::nullopt, identityOnly, std::nullopt, std::nullopt},
        {"first selection", false, std::nullopt, std::nullopt, A, both, A, rfc(A)},
        {"same selection shown", false, rfc(A), A, A, identityOnly, A, rfc(A)},
        {"same selection, none shown", false, rfc(A), std::nullopt, A, both, A, rfc(A)},
        {"another selection", false, rfc(A), A, B, both, B, rfc(B)},
        {"selection gone", false, rfc(A), A, std::nullopt, identityOnly, std::nullopt, std::nullopt},
        {"still nothing, one shown", false, std::nullopt, A, std::nullopt, identityOnly, A, std::nullopt},
        {"still nothing, none shown", false, std::nullopt, std::nullopt, std::nullopt, identityOnly, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh model keeps one row's state out of the next. The script log belongs to the
        // shared world and has to be cleared separately.
        model = std::make_unique<PanelViewModel>(world.environment());
        world.mail->scripts.clear();
        model->setLastSeenSelectionIdentity(c.last);
        if (c.live)
            model->setLiveMessage(test::sampleMessage(*c.live));
        // An older error is planted to show which reads clear it.
        model->setContextError(QStringLiteral("earlier"));
        world.mail->select(c.selected ? std::optional(test::sampleMessage(*c.selected)) : std::nullopt);
        ASSERT_TRUE(refresh(c.force)) << c.name;
        EXPECT_EQ(world.mail->scriptsNow(), c.scripts) << c.name;
        EXPECT_EQ(liveID(), c.liveAfter) << c.name;
        EXPECT_EQ(model->lastSeenSelectionIdentity(), c.lastAfter) << c.name;
        // The planted error survives in two rows, "same selection shown" and "still nothing, one
        // shown", where the read changed nothing. In "still nothing, none shown" the state is
        // unchanged too, but the error goes because no message is on display.
        const bool untouched = c.scripts == identityOnly && c.liveAfter == c.live && c.lastAfter == c.last
                               && c.live.has_value();
        EXPECT_EQ(model->contextError().has_value(), untouched) << c.name;
    }
}

TEST_F(PanelSelection, GatesRunNoScriptWhenHiddenOrWhenTheMailProgramQuit)
{
    bool hidden = true;
    model->setPanelHiddenHook([&] { return hidden; });
    model->refreshContext(true);
    // Being hidden wins even over a forced request, which does not go in flight at all.
    EXPECT_FALSE(model->contextRefreshInFlight());
    hidden = false;
    world.mailRunning = false;
    model->setLiveMessage(test::sampleMessage(A));
    ASSERT_TRUE(refresh(false));
    // With the mail program stopped, the live message is cleared without asking for the selection,
    // so the script log stays empty.
    EXPECT_EQ(model->liveMessage(), std::nullopt);
    EXPECT_TRUE(world.mail->scriptsNow().isEmpty());
}

TEST_F(PanelSelection, OneReadAtATimeAndAForcedRequestRunsAfterIt)
{
    world.mail->select(test::sampleMessage(A));
    world.mail->hold[Script::identity] = true;
    model->refreshContext(false);
    // A plain request made during a read is dropped. If it had been queued, a further identity
    // script would appear in the log.
    model->refreshContext(false);
    EXPECT_TRUE(model->contextRefreshInFlight());
    world.mail->release(Script::identity);
    ASSERT_TRUE(testing::spinUntil([&] { return !model->contextRefreshInFlight(); }));
    EXPECT_EQ(world.mail->scriptsNow(), (QStringList{"identity", "metadata"}));

    world.mail->scripts.clear();
    model->refreshContext(false);
    model->refreshContext(true); // remembered, not dropped
    // Identity scripts are still held, so each of the two reads needs its own release. The plain
    // read finds A already shown and stops after identity, and the remembered forced read then
    // runs both scripts, which gives three in all.
    world.mail->release(Script::identity);
    world.mail->release(Script::identity);
    ASSERT_TRUE(testing::spinUntil([&] { return world.mail->scriptsNow().size() == 3 && !model->contextRefreshInFlight(); }));
    EXPECT_EQ(world.mail->scriptsNow(), (QStringList{"identity", "identity", "metadata"}));
}

TEST_F(PanelSelection, AMoveBetweenTheScriptsPublishesNothingUntilTheNextRead)
{
    model->setLiveMessage(test::sampleMessage(A));
    model->setLastSeenSelectionIdentity(rfc(A));
    world.mail->select(test::sampleMessage(A));
    // The selection moves to B once the identity of A has been read, so the metadata would
    // describe another message than the identity.
    world.mail->selectAfterIdentity = std::optional(test::sampleMessage(B));
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(liveID(), A);
    // The old identity must stay as well. If B had been remembered here without being shown, the
    // next plain read could take it for something already handled.
    EXPECT_EQ(model->lastSeenSelectionIdentity(), rfc(A));
    ASSERT_TRUE(refresh(false));
    EXPECT_EQ(liveID(), B);
}

TEST_F(PanelSelection, StreamsPinsAndHydratedBodies)
{
    // A body a run already fetched stays.
    MailMessageRef hydrated = test::sampleMessage(A);
    hydrated.content = QStringLiteral("Full body");
    hydrated.hasLoadedContent = true;
    model->setLiveMessage(hydrated);
    world.mail->select(test::sampleMessage(A));
    ASSERT_TRUE(refresh(true));
    // The forced read brings metadata without a body. Comparing the whole value shows that neither
    // the content nor the loaded flag was overwritten for the same message.
    EXPECT_EQ(model->liveMessage(), hydrated);

    // During a stream the live message stays while the identity moves.
    model->setIsStreaming(true);
    world.mail->select(test::sampleMessage(B));
    ASSERT_TRUE(refresh(false));
    EXPECT_EQ(liveID(), A);
    // The identity moves on during the stream, although the message on display does not.
    EXPECT_EQ(model->lastSeenSelectionIdentity(), rfc(B));
    // Once the stream stopped, a plain refresh shows what is selected now.
    model->setIsStreaming(false);
    // The remembered identity is already B at this point, so comparing identities alone would
    // leave A on display. The refresh has to notice that the live message is behind.
    ASSERT_TRUE(refresh(false));
    EXPECT_EQ(liveID(), B);

    // An empty selection clears the live message; the pin stays the effective one.
    model->togglePin();
    // Toggling the pin starts a refresh, which has to end before the selection is emptied.
    drain();
    world.mail->select(std::nullopt);
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(model->liveMessage(), std::nullopt);
    ASSERT_TRUE(model->pinnedMessage());
    EXPECT_EQ(model->pinnedMessage()->id, B);
}

TEST_F(PanelSelection, ScriptFailures)
{
    struct Case {
        const char* name;
        MailBridgeError error;
        // True when the error text means that automation was denied, which must be reported once.
        // A timeout or an ordinary script error must not count as a denial.
        bool refused;
    };
    const std::vector<Case> cases = {
        {"-1743", MailBridgeError::scriptError(QStringLiteral("Mail got an error (-1743).")), true},
        {"not authorized, any case", MailBridgeError::scriptError(QStringLiteral("NOT Authorized to send")), true},
        {"not permitted", MailBridgeError::scriptError(QStringLiteral("Operation not permitted")), true},
        {"automation", MailBridgeError::scriptError(QStringLiteral("Automation is off")), true},
        {"timeout", MailBridgeError::mailTimeout(2), false},
        {"plain error", MailBridgeError::scriptError(QStringLiteral("Can't get message 3.")), false},
    };
    for (const Case& c : cases) {
        // The world outlives each row, so the permission and the count of denials are put back
        // before the next error.
        world.mailAutomation = true;
        world.automationDenials = 0;
        model->setLiveMessage(test::sampleMessage(A));
        model->setLastSeenSelectionIdentity(rfc(A));
        world.mail->identityError = c.error;
        ASSERT_TRUE(refresh(true)) << c.name;
        EXPECT_EQ(model->contextError(), c.error.errorDescription()) << c.name;
        EXPECT_EQ(world.automationDenials, c.refused ? 1 : 0) << c.name;
        // A failed read shows its error but keeps the last message and identity, since it says
        // nothing about what is selected now.
        EXPECT_EQ(liveID(), A) << c.name;
        EXPECT_EQ(model->lastSeenSelectionIdentity(), rfc(A)) << c.name;
    }
    // An empty selection reported by the metadata script is no error.
    world.mail->identityError.reset();
    // The identity script still finds B, and the metadata script then reports that nothing is
    // selected. The model treats this like an empty selection and clears the live message, without
    // showing an error.
    world.mail->metadataError = MailBridgeError::noSelection();
    world.mail->select(test::sampleMessage(B));
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(model->contextError(), std::nullopt);
    EXPECT_EQ(model->liveMessage(), std::nullopt);
}

// ---- The prefetch on an explicit open ----

TEST_F(PanelSelection, PrefetchPicksTheDefaultReplyAction)
{
    struct Case {
        const char* name;
        bool pinned;
        qint64 samples; // learned for acct-1
        // A stored choice of reply action, which takes precedence over what the sample count
        // suggests.
        std::optional<QString> override;
        PanelAction current;
        bool done;
        PanelAction expected;
        bool note;
    };
    // Without an override, 12 samples turn reply into replyStyled and 0 samples turn replyStyled
    // back into reply. The note is expected where the model moved to the styled reply by itself,
    // so an override to styled shows none. A finished answer or a summary keeps its action, though
    // the account is still looked up.
    const std::vector<Case> cases = {
        {"learned account", false, 12, std::nullopt, PanelAction::reply, false, PanelAction::replyStyled, true},
        {"unlearned account", false, 0, std::nullopt, PanelAction::replyStyled, false, PanelAction::reply, false},
        {"override keeps the reply", false, 12, QStringLiteral("reply"), PanelAction::reply, false,
         PanelAction::reply, false},
        {"override to styled", false, 0, QStringLiteral("replyStyled"), PanelAction::reply, false,
         PanelAction::replyStyled, false},
        {"pinned message decides", true, 12, std::nullopt, PanelAction::reply, false, PanelAction::replyStyled, true},
        {"a finished answer stays", false, 12, std::nullopt, PanelAction::reply, true, PanelAction::reply, false},
        {"summarize stays", false, 12, std::nullopt, PanelAction::summarize, false, PanelAction::summarize, false},
    };
    for (const Case& c : cases) {
        model = std::make_unique<PanelViewModel>(world.environment());
        world.mail->scripts.clear();
        world.learnedSamples = {{QStringLiteral("acct-1"), c.samples}};
        world.replyOverride = c.override;
        model->selectAction(c.current);
        model->setIsDone(c.done);
        // The selected message belongs to acct-2, which has no samples. The pinned row can
        // therefore pass only when the account of the pinned message is used.
        MailMessageRef other = test::sampleMessage(B);
        other.accountID = QStringLiteral("acct-2");
        world.mail->select(c.pinned ? other : test::sampleMessage(A));
        if (c.pinned)
            model->setPinnedMessage(test::sampleMessage(A));
        model->prefetchForExplicitOpen();
        // The resolved account marks the point where the account fields can be read. The models
        // are new for each row, so this flag cannot be left over from the row before.
        ASSERT_TRUE(testing::spinUntil([&] { return model->accountResolvedForSelection(); })) << c.name;
        EXPECT_EQ(model->currentAction(), c.expected) << c.name;
        EXPECT_EQ(model->showMyStyleDefaultNote(), c.note) << c.name;
        EXPECT_EQ(model->voiceIndexedForSelection(), c.samples > 0) << c.name;
        EXPECT_EQ(model->voiceSampleCount(), c.samples) << c.name;
        EXPECT_EQ(model->voiceAccountLabel(), QStringLiteral("Work")) << c.name;
        // A pinned message is already known, so its row skips the metadata script and goes
        // straight to the body.
        const QStringList reads = c.pinned ? QStringList{"hydrate " + A} : QStringList{"metadata", "hydrate " + A};
        EXPECT_EQ(world.mail->scriptsNow(), reads) << c.name;
    }
    // Each open warms up once, so the seven rows leave seven entries.
    EXPECT_EQ(world.warmed.size(), qsizetype(cases.size()));
}

TEST_F(PanelSelection, PrefetchLabelsFailuresAndAStoppedMailProgram)
{
    // A note already seen is not shown again; a blank account name gives way to the id.
    world.noteSeen = true;
    world.learnedSamples = {{QStringLiteral("acct-1"), 3}};
    MailMessageRef blankName = test::sampleMessage(A);
    blankName.account = QStringLiteral("  \t");
    world.mail->select(blankName);
    model->prefetchForExplicitOpen();
    ASSERT_TRUE(testing::spinUntil([&] { return model->currentAction() == PanelAction::replyStyled; }));
    // A name made of blanks counts as missing, so the label falls back to the account id.
    EXPECT_EQ(model->voiceAccountLabel(), QStringLiteral("acct-1"));
    EXPECT_FALSE(model->showMyStyleDefaultNote());

    // A failed read is silent: no account, the plain reply.
    world.mail->metadataError = MailBridgeError::mailTimeout(5);
    model->prefetchForExplicitOpen();
    // The first prefetch left the account resolved, so waiting for the flag to drop shows that the
    // failed read has been handled.
    ASSERT_TRUE(testing::spinUntil([&] { return !model->accountResolvedForSelection(); }));
    // The styled reply chosen before is taken back, because no account with samples is known any
    // more.
    EXPECT_EQ(model->currentAction(), PanelAction::reply);
    EXPECT_EQ(model->voiceAccountLabel(), std::nullopt);
    EXPECT_EQ(model->voiceSampleCount(), 0);
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(model->contextError(), std::nullopt);

    // Mail not running: only the warm-up.
    world.mail->scripts.clear();
    world.mailRunning = false;
    world.mail->metadataError.reset();
    model->prefetchForExplicitOpen();
    drain();
    // The first pass delivers the results of the first workers, and the second one covers work
    // those results may have started. An unexpected script would be in the log by then.
    drain();
    EXPECT_TRUE(world.mail->scriptsNow().isEmpty());
    // Three opens were made on this world, and the one with the mail program stopped still warmed
    // up.
    EXPECT_EQ(world.warmed.size(), 3);
    EXPECT_FALSE(model->accountResolvedForSelection());
}

// ---- The message a run works on ----

TEST_F(PanelSelection, RuntimeMessagePaths)
{
    // Summarize with nothing selected or pinned: noSelection, only the draft is cleared.
    model->runtimeDraft = MailDraftRef{};
    model->setRuntimeMessage(test::sampleMessage(B));
    // prepareRuntime returns the exception that ended the preparation, or null when it succeeded.
    const std::exception_ptr error = test::prepareRuntime(*model, PanelAction::summarize);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), MailBridgeError);
    EXPECT_FALSE(model->runtimeDraft);
    // The failed summary drops the old draft but leaves the runtime message of the earlier work in
    // place.
    EXPECT_EQ(model->runtimeMessage()->id, B);

    // Free-form runs no script and works on no message.
    ASSERT_FALSE(test::prepareRuntime(*model, PanelAction::freeform));
    EXPECT_EQ(model->runtimeMessage(), std::nullopt);
    // The single metadata script is the one from the failed summary above, so the free-form run
    // added none.
    EXPECT_TRUE(world.mail->scriptsNow() == QStringList{"metadata"});

    // The live path hydrates the selection and publishes it as both.
    world.mail->select(test::sampleMessage(A));
    ASSERT_FALSE(test::prepareRuntime(*model, PanelAction::reply));
    ASSERT_TRUE(model->runtimeMessage());
    EXPECT_TRUE(model->runtimeMessage()->hasLoadedContent);
    EXPECT_EQ(model->liveMessage(), model->runtimeMessage());
    // A run's own read also updates the remembered identity, in step with the live message it
    // publishes.
    EXPECT_EQ(model->lastSeenSelectionIdentity(), rfc(A));

    // Pinned: the pin is hydrated and worked on; the live message follows the other selection.
    model->setPinnedMessage(test::sampleMessage(A));
    world.mail->select(test::sampleMessage(B));
    ASSERT_FALSE(test::prepareRuntime(*model, PanelAction::reply));
    EXPECT_EQ(model->runtimeMessage()->id, A);
    EXPECT_TRUE(model->runtimeMessage()->hasLoadedContent);
    // The hydrated body is stored in the pin as well as in the runtime message.
    EXPECT_EQ(model->pinnedMessage(), model->runtimeMessage());
    EXPECT_EQ(liveID(), B);
    // The first three scripts are the summary's metadata and the live reply's metadata and
    // hydrate. What follows belongs to the pinned run, which reads just the metadata of the
    // selected B and hydrates A.
    EXPECT_EQ(world.mail->scriptsNow().mid(3), (QStringList{"metadata", "hydrate " + A}));
}

TEST_F(PanelSelection, AnOvertakenRunPublishesNothing)
{
    world.mail->select(test::sampleMessage(A));
    world.mail->hold[Script::hydrate] = true;
    bool cancelled = false;
    bool finished = false;
    // The coroutine reaches its captures through this closure, so the closure has to live until
    // the coroutine has finished. It is declared before the task for that reason.
    auto preparing = [&](qint64 generation) -> QCoro::Task<> {
        try {
            QCoro::Task<> task = model->prepareRuntimeMessage(PanelAction::reply, generation);
            co_await std::move(task);
        } catch (const CancelledError&) {
            cancelled = true;
        }
        finished = true;
    };
    // The run gets the generation that is current now. A later cancel ends that generation, and
    // the run has to find this out when its script returns.
    QCoro::Task<> first = preparing(model->runGeneration());
    // Two scripts in the log mean that the metadata has been read and the hydrate script is now
    // held, so the cancel below falls in the middle of the run.
    ASSERT_TRUE(testing::spinUntil([&] { return world.mail->scriptsNow().size() == 2; }));
    model->cancelActiveStream(); // a stop or a newer run
    world.mail->release(Script::hydrate);
    ASSERT_TRUE(testing::spinUntil([&] { return finished; }));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(model->runtimeMessage(), std::nullopt);
    // The live message stays empty too, although the metadata had been read before the cancel.
    // Nothing is published halfway.
    EXPECT_EQ(model->liveMessage(), std::nullopt);
}

TEST_F(PanelSelection, ASecondRunSupersedesAStreamingOne)
{
    std::vector<CancellationToken> tokens;
    // The body returns without reporting an end, so the model goes on streaming until something
    // cancels it.
    model->setGenerationBody([&](QPointer<PanelViewModel>, PanelAction, qint64, PanelViewModel::FirstTokenCell,
                                 AIProviderKind, QDateTime, CancellationToken token) -> QCoro::Task<> {
        tokens.push_back(token);
        co_return;
    });
    model->setLiveMessage(test::sampleMessage(A));
    model->setInput(QStringLiteral("Say yes"));
    model->run(PanelAction::reply);
    ASSERT_TRUE(model->isStreaming());
    model->run(PanelAction::reply); // refused while streaming
    // The refused run must not start a body, so there is still just one token.
    EXPECT_EQ(tokens.size(), 1u);
    model->cancelActiveStream();
    model->run(PanelAction::reply);
    ASSERT_EQ(tokens.size(), 2u);
    // The kept copies share their state with the runs, so a cancel by the model can be seen
    // through them.
    EXPECT_TRUE(tokens[0].isCancelled());
    model->useExternalCue(QStringLiteral("Decline politely"), true, true);
    // Using a cue from outside stops the current stream, which leaves the model free for the third
    // run.
    EXPECT_TRUE(tokens[1].isCancelled());
    EXPECT_FALSE(model->isStreaming());
    model->run(PanelAction::reply);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(model->recentCues().first(), QStringLiteral("Decline politely"));
}

// ---- Recent cues ----

class PanelCues : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.cuesPath = world.dir.file(QStringLiteral("data/Quorvane/recent_cues.json"));
        model = std::make_unique<PanelViewModel>(env);
    }
    void TearDown() override { drain(); }
    QByteArray fileBytes()
    {
        drain();
        QFile file(env.cuesPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    test::PanelWorld world;
    // A copy the tests may change. They point it at another path and build further models from it,
    // without touching the model from SetUp.
    PanelEnvironment env = world.environment();
    std::unique_ptr<PanelViewModel> model;
};

TEST_F(PanelCues, StoringRules)
{
    struct Case {
        const char* name;
        QStringList stored;
        QStringList expected;
    };
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine.append(QStringLiteral("cue %1").arg(i));
    // Storing a, b, a gives [a], then [b, a], then [a, b], so a repeated cue moves to the front
    // and is not listed twice. At most eight are kept: after "cue 1" to "cue 9" the list runs from
    // "cue 9" down to "cue 2". Blank cues are dropped, and the others lose their outer white
    // space.
    const std::vector<Case> cases = {
        {"duplicate to the front", {"a", "b", "a"}, {"a", "b"}},
        {"case-sensitive", {"Thanks", "thanks"}, {"thanks", "Thanks"}},
        {"the ninth evicts", nine, QStringList(nine.rbegin(), nine.rbegin() + 8)},
        {"blank and trimmed", {"  ", "\n\t", "  keep me \n"}, {"keep me"}},
    };
    for (const Case& c : cases) {
        // The model is shared by the rows, so the list is emptied before each one.
        model->setRecentCues({});
        for (const QString& cue : c.stored)
            model->persistCue(cue);
        EXPECT_EQ(model->recentCues(), c.expected) << c.name;
    }
}

TEST_F(PanelCues, TheFileLoadsWholeAndIsWrittenOwnerOnlyWithEscapedSlashes)
{
    QStringList twelve;
    // The blanks around each number and the count of twelve both break the storing rules, which
    // shows that loading applies neither trimming nor the limit.
    for (int i = 1; i <= 12; ++i)
        twelve.append(QStringLiteral(" %1 ").arg(i));
    QDir().mkpath(QFileInfo(env.cuesPath).absolutePath());
    world.dir.write(QStringLiteral("data/Quorvane/recent_cues.json"),
                    QJsonDocument(QJsonArray::fromStringList(twelve)).toJson());
    model->start();
    ASSERT_TRUE(testing::spinUntil([&] { return model->recentCues() == twelve; }));
    model->persistCue(QStringLiteral("new"));
    // The first stored cue brings the limit into force: "new" and seven of the loaded twelve
    // remain.
    EXPECT_EQ(model->recentCues().size(), 8);
    drain(); // the write of the eight must land before the file is replaced below

    // An object is ignored at start and replaced by the first stored cue.
    world.dir.write(QStringLiteral("data/Quorvane/recent_cues.json"), R"({"cues":["x"]})");
    // A new model is needed to read the file again at start, because the first one already has its
    // list.
    auto fresh = std::make_unique<PanelViewModel>(env);
    fresh->start();
    // Nothing is expected to change, so there is no state to spin for. Draining gives the load its
    // chance to finish before the list is checked.
    drain();
    EXPECT_TRUE(fresh->recentCues().isEmpty());
    fresh->persistCue(QStringLiteral("a/b"));
    fresh->persistCue(QStringLiteral("b"));
    // The newest cue comes first, and the slash in "a/b" is written as "\/". The exact bytes are
    // compared, so added white space would fail as well.
    EXPECT_EQ(fileBytes(), QByteArrayLiteral(R"(["b","a\/b"])"));

    // Written owner-only, in a folder made owner-only on the way.
    env.cuesPath = world.dir.file(QStringLiteral("owner/Quorvane/recent_cues.json"));
    // The temporary model is destroyed at the end of this statement, so the queued write has to
    // finish without it.
    PanelViewModel(env).persistCue(QStringLiteral("mine"));
    drain();
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(env.cuesPath).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(env.cuesPath).absolutePath()).constData(), &folder), 0);
    // The mask removes the file type bits and leaves the permissions. Owner read and write is
    // 0600, and the folder needs the search bit too, which makes 0700.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Refuses to delete but inherits all else, so a wipe has to fall back on emptying the file.
struct RemovalRefused : FileSystem {
    bool remove(const QString&) override { return false; }
};

TEST_F(PanelCues, WipeRemovesTheFileOrEmptiesItAndSaysWhenItCannot)
{
    int posted = 0;
    NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        notifications::panelClearRecentCues, nullptr, NotificationDelivery::PostingThread,
        [&](const Notification&) { ++posted; });

    // A write still queued when the wipe comes never brings the cues back.
    model->persistCue(QStringLiteral("private request"));
    EXPECT_TRUE(PanelViewModel::clearAllRecentCues(FileSystem::real(), env.cuesPath));
    // Reading drains the pool first, so a write that slipped in after the removal would be found
    // here.
    EXPECT_EQ(fileBytes(), QByteArray("<none>"));
    EXPECT_EQ(posted, 1);

    model->setRecentCues({}); // what the panel does on the notification
    model->persistCue(QStringLiteral("again"));
    ASSERT_EQ(fileBytes(), QByteArrayLiteral(R"(["again"])"));
    RemovalRefused refusing;
    // A file that cannot be removed but can be emptied still counts as wiped, and what remains is
    // a valid empty list.
    EXPECT_TRUE(PanelViewModel::clearAllRecentCues(refusing, env.cuesPath));
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("[]"));

    // Neither removable nor writable (a folder stands where the file should be).
    const QString blocked = world.dir.file(QStringLiteral("blocked/recent_cues.json"));
    // Creating a folder below the path turns the path itself into a folder, which cannot be
    // overwritten as a file.
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    EXPECT_FALSE(PanelViewModel::clearAllRecentCues(refusing, blocked));
    // The third wipe failed and was announced all the same, so open panels drop their cues even
    // when the file could not be cleared.
    EXPECT_EQ(posted, 3);
}

// ---- The reply window opened ahead ----

TEST(PanelPrewarmTable, OpenFinishedRows)
{
    using State = PrewarmReplyState;
    using Cmd = PrewarmReplyCommand;
    struct Case {
        const char* name;
        State from;
        bool succeeded;
        PrewarmReplyTransition expected; // for the open of (A, false)
    };
    // Success and failure are matched differently. A window that opened is kept only for the exact
    // id and scope, so with pending(A, true) the window for (A, false) is closed and the wait goes
    // on. A failure is matched by id alone, so it ends pending(A, true) as well. States for B are
    // left as they are in both cases.
    const std::vector<Case> cases = {
        {"exact pending becomes ready", State::pending(A, false), true, {State::ready(A, false), {}}},
        {"other scope closes", State::pending(A, true), true, {State::pending(A, true), {Cmd::close(A)}}},
        {"released closes", State::idle(), true, {State::idle(), {Cmd::close(A)}}},
        {"consumed closes", State::consumed(), true, {State::consumed(), {Cmd::close(A)}}},
        {"ready for another closes", State::ready(B, false), true, {State::ready(B, false), {Cmd::close(A)}}},
        {"failure ends its pending", State::pending(A, true), false, {State::idle(), {}}},
        {"failure leaves another pending", State::pending(B, false), false, {State::pending(B, false), {}}},
        {"failure leaves ready", State::ready(B, false), false, {State::ready(B, false), {}}},
        {"failure leaves idle", State::idle(), false, {State::idle(), {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrewarmReplyMachine::openFinished(c.from, A, false, c.succeeded), c.expected) << c.name;
}

TEST(PanelPrewarmTable, CommandsForMessagesNoLongerKnownOrAStoppedMailProgram)
{
    test::PanelWorld world;
    PanelViewModel model(world.environment());
    // The runtime message is where an open command finds the message for its id, so A is the one
    // id that can be opened here.
    model.setRuntimeMessage(test::sampleMessage(A));
    // An open for an id that is not the runtime message's: no script, its pending ends.
    model.applyPrewarmTransition({PrewarmReplyState::pending(B, false), {PrewarmReplyCommand::open(B, false)}});
    // Without this step the state would stay pending for a window that nobody is opening.
    EXPECT_EQ(model.prewarmState(), PrewarmReplyState::idle());
    // Insert while the open runs: consumed, and the late window is closed.
    world.windows->holdOpen = true;
    model.startPrewarmIfNeeded(PanelAction::reply);
    EXPECT_EQ(model.prewarmState(), PrewarmReplyState::pending(A, false));
    // An insert during a pending open gives consumed and no command, because there is no window to
    // reuse or close yet.
    model.applyPrewarmTransition(PrewarmReplyMachine::insertRequested(model.prewarmState(), A, false));
    EXPECT_EQ(model.prewarmState(), PrewarmReplyState::consumed());
    world.windows->release();
    // The open reports back to a consumed state, and the machine answers with close(A).
    ASSERT_TRUE(testing::spinUntil([&] { return world.windows->closedNow() == QStringList{A}; }));
    // The window log changes before the records do. Waiting for both titles, opened and closed,
    // keeps the count below from depending on timing.
    ASSERT_TRUE(testing::spinUntil([&] { return world.activityTitles().size() == 2; }));
    EXPECT_EQ(world.windows->openedNow(), QStringList{A});
    EXPECT_EQ(model.prewarmState(), PrewarmReplyState::consumed());

    // A stopped mail program counts as closed, with no script.
    world.windows->holdOpen = false;
    world.mailRunning = false;
    // The close is run directly, without a transition, to test the stopped mail program by itself.
    model.executePrewarmClose(A);
    ASSERT_TRUE(testing::spinUntil([&] { return world.activityTitles().size() == 3; }));
    // The log still holds the one earlier close, so the third record was made without a script.
    EXPECT_EQ(world.windows->closedNow(), QStringList{A});
    EXPECT_EQ(world.activityTitles(),
              (QStringList{tr("activity.prewarm_opened"), tr("activity.prewarm_closed"), tr("activity.prewarm_closed")}));
    // Work still under way is finished here, before the model and the world go out of scope.
    drain();
}

} // namespace
} // namespace quorvane
