// The generation run driven through run(): a scripted model stream fed chunk by chunk, the
// published states, post-processing, the failure handler and what each run records.

#include "PanelTestWorld.h"
#include "composebridge/ComposeErrors.h"
#include "drafting/ThreadBudget.h"
#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "providers/HTTP.h"
#include "providers/ProviderFailure.h"
#include "records/TelemetryEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The ID of the message most tests select. It is also the first half of the time-saved key, which
// reads as this ID followed by "|reply".
const QString A = QStringLiteral("<a@example.org>");

// Holds one world and one model per test. A run is either driven, with the test feeding chunks
// through a writer, or scripted, with the fake model sending the chunks it was given. The helpers
// wait on the model's published state because runs finish asynchronously.
class PanelGeneration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The message is selected before the model exists, so a run finds it without further
        // setup.
        world.mail->select(test::sampleMessage(A));
        model = std::make_unique<PanelViewModel>(world.environment());
    }
    void TearDown() override
    {
        // The order matters: the model goes first, then the pool finishes its tasks, then the
        // events they posted are delivered. All of that happens while the world, whose fakes those
        // tasks may read, is still alive.
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Starts a driven run and waits until the model was asked.
    void startDriven(PanelAction action)
    {
        world.llm->driven = true;
        // Counts relative to the writers already there, so the helper can be called several times
        // in one test, as the loop over provider failures does.
        const std::size_t before = world.llm->writers.size();
        model->run(action);
        ASSERT_TRUE(testing::spinUntil([&] { return world.llm->writers.size() == before + 1; }));
    }
    // Sends one chunk and waits until the visible text has grown by exactly that chunk. The
    // expected text is built before the chunk is sent, or a fast delivery would count it twice. It
    // does not suit improveDraft, which shows nothing before its end.
    bool feed(const QString& chunk)
    {
        const QString expected = model->streamingOutput() + chunk;
        world.llm->writer().yield(chunk);
        return testing::spinUntil([&] { return model->streamingOutput() == expected; });
    }
    // Only says that streaming ended, which holds after success, failure and stop alike, so the
    // tests check isDone() or the error separately.
    bool finished() { return testing::spinUntil([&] { return !model->isStreaming(); }); }
    // Finds a record by the title built from the action. Records are listed newest first, so after
    // repeated runs of one action this returns the latest; without a match the result is empty.
    std::optional<QuorvaneActivityRecord> generationRecord(PanelAction action) const
    {
        const QString title = trFormat("activity.generation", label(action));
        for (const QuorvaneActivityRecord& record : world.activity->records())
            if (record.title == title)
                return record;
        return std::nullopt;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const TelemetryEvent& event : world.events)
            names << event.name;
        return names;
    }

    // Declared before the model, so it is destroyed after it; the model uses the environment this
    // world supplies.
    test::PanelWorld world;
    std::unique_ptr<PanelViewModel> model;
};

// Follows one successful run from start to end. Raw chunks are visible while it streams, and at
// the end the cleaned answer replaces them, the record closes as succeeded and the telemetry gets
// its durations.
TEST_F(PanelGeneration, ARunStreamsChunkByChunkThenPublishesTheCleanAnswer)
{
    QSignalSpy grew(model.get(), &PanelViewModel::streamingOutputChanged);
    startDriven(PanelAction::reply);
    EXPECT_TRUE(model->isStreaming());
    EXPECT_FALSE(model->isDone());
    EXPECT_TRUE(model->hasStreamTask());
    ASSERT_TRUE(model->generationActivityID);
    EXPECT_EQ(model->runtimeMessage()->id, A);

    // The clock stands still unless the test moves it. 1200 ms pass before the first chunk and
    // 1800 ms before the end, which gives the 3000 ms total and the 1200 ms to first text in the
    // completion event.
    world.now = world.now.addMSecs(1200);
    // Drops the signals from starting the run, so the count below covers the two chunks alone.
    grew.clear();
    ASSERT_TRUE(feed(QStringLiteral("Hi Ada,\n\n**Yes**, Friday")));
    ASSERT_TRUE(feed(QStringLiteral(" works.\n\nBest regards,\nMe")));
    EXPECT_EQ(grew.count(), 2); // each chunk is published as it comes
    // The generated answer is set at the end, not chunk by chunk, so raw text is never taken for
    // the final answer.
    EXPECT_TRUE(model->generatedOutput().isEmpty());

    world.now = world.now.addMSecs(1800);
    world.llm->writer().finish();
    ASSERT_TRUE(finished());
    // The bold marks are gone and so is the closing with its name; the greeting and the blank line
    // after it stay.
    const QString answer = QStringLiteral("Hi Ada,\n\nYes, Friday works.");
    EXPECT_EQ(model->streamingOutput(), answer);
    EXPECT_EQ(model->generatedOutput(), answer);
    EXPECT_TRUE(model->isDone());
    EXPECT_FALSE(model->outputWasEdited());
    EXPECT_EQ(model->lastError(), std::nullopt);
    // The ID marks a record still in progress, so it has to be empty once the run has closed its
    // record.
    EXPECT_FALSE(model->generationActivityID);

    const std::optional<QuorvaneActivityRecord> record = generationRecord(PanelAction::reply);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(record->detail, trFormat("activity.generation_complete", displayName(AIProviderKind::claude)));
    EXPECT_EQ(record->kind, QuorvaneActivityKind::compose);
    EXPECT_EQ(record->destination, QuorvaneActivityDestination::today);
    EXPECT_EQ(record->target, QStringLiteral("Ada Lovelace — Quarterly plan"));
    EXPECT_EQ(record->account, QStringLiteral("Work"));

    EXPECT_EQ(world.events.last(), TelemetryEvents::actionCompleted(QStringLiteral("reply"), QStringLiteral("claude"), 3000, 1200));
    // A reply's session stays open until the answer is used.
    EXPECT_EQ(model->timeSaved.key(), A + QStringLiteral("|reply"));
    // One attempt in the open session, and the next check says it did not fail. A later use of the
    // answer can then still be credited to it.
    ASSERT_EQ(model->timeSaved.attempts().size(), 1);
    EXPECT_TRUE(model->timeSaved.attempts().first().outcome != TimeSavedEstimator::Outcome::failed);

    // What the model was asked: the action's prompts as one user message.
    ASSERT_EQ(world.llm->requests.size(), 1);
    EXPECT_EQ(world.llm->requests.first().size(), 1);
    EXPECT_EQ(world.llm->requests.first().first().role, AIMessage::Role::user);
}

// Both texts are cut at 300 characters. The target starts with "Ada Lovelace — " (15 characters)
// and the subject's newline and space (2), which leaves 283 of the 400 letters. The account loses
// 50 of its 350 letters, and the spaces after them.
TEST_F(PanelGeneration, TheRecordCutsLongTextsTo300Characters)
{
    MailMessageRef message = test::sampleMessage(A, QStringLiteral("\n ") + QString(400, u's'));
    message.account = QString(350, u'w') + QStringLiteral("  ");
    // Replaces the selection made in SetUp, because a changed copy of the message does not reach
    // the mail fake by itself.
    world.mail->select(message);
    model->run(PanelAction::summarize);
    ASSERT_TRUE(finished());
    const std::optional<QuorvaneActivityRecord> record = generationRecord(PanelAction::summarize);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->target, (QStringLiteral("Ada Lovelace — \n ") + QString(400, u's')).left(300));
    EXPECT_EQ(record->account, QString(300, u'w'));
}

// Markdown is removed for all three actions, but the sign-off goes only from the reply. In a
// summary it may be part of what was asked for, and the leading list dash stays as well.
TEST_F(PanelGeneration, PostProcessingByAction)
{
    struct Case {
        const char* name;
        PanelAction action;
        // The chunks are joined before cleaning. In the first row the heading mark arrives in one
        // chunk and the bold text with the sign-off in the next, and the result is the single line
        // "Thanks, done.".
        QStringList chunks;
        QString shown;
    };
    const QString signOff = QStringLiteral("\n\nBest regards,\nAnn");
    const std::vector<Case> cases = {
        {"reply loses sign-off and markdown", PanelAction::reply, {QStringLiteral("## Thanks,"), QStringLiteral(" **done**.") + signOff},
         QStringLiteral("Thanks, done.")},
        {"summary keeps its sign-off", PanelAction::summarize, {QStringLiteral("- __Budget__ approved") + signOff},
         QStringLiteral("- Budget approved") + signOff},
        {"translation loses markdown", PanelAction::translate, {QStringLiteral("**Hallo**")}, QStringLiteral("Hallo")},
    };
    for (const Case& c : cases) {
        // The same model runs all rows one after another, so each row also shows that nothing of
        // the previous answer is left over.
        world.llm->chunks = c.chunks;
        model->run(c.action);
        ASSERT_TRUE(finished()) << c.name;
        EXPECT_EQ(model->generatedOutput(), c.shown) << c.name;
        EXPECT_TRUE(model->isDone()) << c.name;
    }
}

// A stop by the user is neither success nor failure: the partial text stays, no error appears, the
// record is dismissed, and neither a completed nor a failed event is sent.
TEST_F(PanelGeneration, StopKeepsWhatArrivedAndRecordsNoCompletion)
{
    startDriven(PanelAction::reply);
    ASSERT_TRUE(feed(QStringLiteral("Hi Ada")));
    model->cancelActiveStream();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_FALSE(model->isDone());
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(model->streamingOutput(), QStringLiteral("Hi Ada"));
    const std::optional<QuorvaneActivityRecord> record = generationRecord(PanelAction::reply);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, QuorvaneActivityStatus::dismissed);
    EXPECT_EQ(record->detail, tr("activity.generation_stopped"));

    // The stopped stream's late words and end change nothing.
    world.llm->writer().yield(QStringLiteral(" and more"));
    // An HTTP 500 would normally raise an error and a provider failure, so silence afterwards
    // shows that the model no longer listens to this stream.
    world.llm->writer().fail(std::make_exception_ptr(AIError::http(500, QStringLiteral("late"))));
    // There is no state to wait for, since nothing should change. Delivering events, emptying the
    // pool and delivering events again gives late work every chance to arrive before the checks.
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->streamingOutput(), QStringLiteral("Hi Ada"));
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(model->providerFailureEvent(), std::nullopt);
    EXPECT_FALSE(eventNames().contains(QStringLiteral("action.completed")));
    EXPECT_FALSE(eventNames().contains(QStringLiteral("action.failed")));
}

// The partial text stays visible after a failure but never becomes the generated answer, and the
// provider failure is announced once, not once per chunk or per handler.
TEST_F(PanelGeneration, AStreamFailingAfterChunksReportsTheProviderOnce)
{
    QSignalSpy failures(model.get(), &PanelViewModel::providerFailureEventChanged);
    startDriven(PanelAction::reply);
    ASSERT_TRUE(feed(QStringLiteral("Hi Ada, ")));
    const AIError busy = AIError::http(503, QStringLiteral("overloaded"));
    // The writer takes an exception pointer, the form in which the failure reaches the model at
    // the end of the stream.
    world.llm->writer().fail(std::make_exception_ptr(busy));
    ASSERT_TRUE(finished());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(model->providerFailureEvent()->provider, AIProviderKind::claude);
    EXPECT_EQ(model->lastError(), QStringLiteral("Claude has a problem on its side (HTTP 503). Try again later."));
    EXPECT_EQ(model->streamingOutput(), QStringLiteral("Hi Ada, "));
    EXPECT_TRUE(model->generatedOutput().isEmpty());
    EXPECT_FALSE(model->isDone());
    EXPECT_EQ(generationRecord(PanelAction::reply)->status, QuorvaneActivityStatus::failed);
    // The error class is "http" followed by the status code; the body text "overloaded" is not
    // part of it.
    EXPECT_EQ(world.events.last(),
              TelemetryEvents::actionFailed(QStringLiteral("reply"), QStringLiteral("claude"), QStringLiteral("http503")));
    // Unlike a stopped preparation, a stream that broke off leaves its attempt in the session,
    // marked as failed.
    ASSERT_EQ(model->timeSaved.attempts().size(), 1);
    EXPECT_FALSE(model->timeSaved.attempts().first().outcome != TimeSavedEstimator::Outcome::failed);
}

// A reply to a 200 KB message sends a request within the provider kind's budget, and the
// model says the message went shortened; the next run over a short message says nothing.
TEST_F(PanelGeneration, ALongMessageGoesShortenedAndTheModelSaysSo)
{
    QString body = QStringLiteral("Hi Ana,\nThe minutes are below.\n");
    // Adds whole lines until the body has at least 200,000 characters, well past the budget, so
    // that shortening cannot be avoided.
    while (body.size() < 200'000)
        body += QStringLiteral("A line of the minutes, long enough to add up quickly.\n");
    world.mail->body = body;
    world.provider = AIProviderKind::ollama;
    model->run(PanelAction::reply);
    ASSERT_TRUE(finished());
    ASSERT_EQ(world.llm->requests.size(), 1);
    const QString sent = world.llm->requests.first().first().text;
    // The budget covers the thread text; the extra 1000 characters leave room for the instructions
    // sent around it.
    EXPECT_LE(sent.size(), ThreadBudget::forProvider(AIProviderKind::ollama) + 1000);
    EXPECT_TRUE(sent.contains(ThreadBudget::marker));
    EXPECT_TRUE(model->messageShortened());
    EXPECT_TRUE(model->isDone());

    world.mail->body = QStringLiteral("Short and sweet.");
    model->run(PanelAction::summarize);
    // Waits for the second request first, so the flag checked below belongs to the run over the
    // short message.
    ASSERT_TRUE(testing::spinUntil([&] { return world.llm->requests.size() == 2; }));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(model->messageShortened());
}

TEST_F(PanelGeneration, AProviderFailureSaysWhatHappenedAndStaysUntilARequestSucceeds)
{
    // Every transport error carries the same text, "Connection closed". The differing messages in
    // the table can therefore come only from the code.
    const auto transport = [](TransportError::Code code) {
        return std::make_exception_ptr(TransportError(code, QStringLiteral("Connection closed")));
    };
    // The body is an empty JSON object, so the wording must follow from the status alone: 401 and
    // 403 speak of the key, 429 of limits, 500 of the provider's side.
    const auto status = [](int code) { return std::make_exception_ptr(AIError::http(code, QStringLiteral("{}"))); };
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString error;
    } cases[] = {
        {"name lookup", transport(TransportError::Code::dnsLookupFailed),
         QStringLiteral("Could not reach Claude: the server's name could not be found.")},
        {"refused", transport(TransportError::Code::cannotConnectToHost),
         QStringLiteral("Could not reach Claude: the connection was refused.")},
        {"time-out", transport(TransportError::Code::timedOut),
         QStringLiteral("Could not reach Claude: the server took too long to answer.")},
        {"server stopped mid-answer", transport(TransportError::Code::networkConnectionLost),
         QStringLiteral("Could not reach Claude: the connection was closed before the answer ended.")},
        {"401", status(401), QStringLiteral("Claude did not accept this key (HTTP 401). Check the key, or make a new one.")},
        {"403", status(403), QStringLiteral("Claude did not accept this key (HTTP 403). Check the key, or make a new one.")},
        {"429", status(429), QStringLiteral("Claude is limiting requests right now (HTTP 429). Wait a moment and try again.")},
        {"500", status(500), QStringLiteral("Claude has a problem on its side (HTTP 500). Try again later.")},
    };
    // One model goes through all rows without a success in between, so each failure has to replace
    // the trouble left by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDriven(PanelAction::reply);
        // Feeds a chunk before failing, so every row covers a connection that breaks in the middle
        // of an answer, even where the code describes a failed connect.
        ASSERT_TRUE(feed(QStringLiteral("Hi Ada, ")));
        world.llm->writer().fail(c.failure);
        ASSERT_TRUE(finished());
        EXPECT_EQ(model->lastError(), c.error);
        ASSERT_TRUE(model->providerTrouble());
        EXPECT_EQ(model->providerTrouble()->provider, AIProviderKind::claude);
        // Classifies the same exception again and compares, so the stored trouble must keep the
        // kind of failure and not just its text.
        EXPECT_EQ(model->providerTrouble()->failure, ProviderFailure::classify(c.failure));
    }

    // The next request that succeeds ends the trouble.
    startDriven(PanelAction::reply);
    ASSERT_TRUE(feed(QStringLiteral("Hi Ada, thanks.")));
    world.llm->writer().finish();
    // Waits for isDone() rather than for the end of streaming, because only a successful run sets
    // it.
    ASSERT_TRUE(testing::spinUntil([&] { return model->isDone(); }));
    EXPECT_FALSE(model->providerTrouble());
}

// These runs end without a usable answer for reasons other than a failed request, so none may
// raise a provider failure event. The record tells how far each one came: with nothing selected
// there is none yet, while the others already had one, which is closed as failed.
TEST_F(PanelGeneration, FailuresBeforeTheStream)
{
    struct Case {
        const char* name;
        PanelAction action;
        std::function<void(test::PanelWorld&)> setup;
        // None where the voice row says it instead (one notice, not two).
        std::optional<QString> error;
        std::optional<PanelErrorRecovery> recovery;
        QString errorClass;
        bool recorded; // the generation's record exists (as failed)
    };
    // Built once and used for both the thrown error and the expected text, so the panel must show
    // the error's own description unchanged.
    const AIError switchedOff = AIError::providerUnavailable(trFormat("error.provider_killswitched", QStringLiteral("outage")));
    const std::vector<Case> cases = {
        {"switched off by the remote document", PanelAction::reply,
         [&](test::PanelWorld& w) { w.routerError = std::make_exception_ptr(switchedOff); },
         switchedOff.errorDescription(), std::nullopt, QStringLiteral("providerUnavailable"), true},
        {"styled reply without a learned voice", PanelAction::replyStyled, [](test::PanelWorld& w) { w.styleBlock.clear(); },
         std::nullopt, std::nullopt, QStringLiteral("other"), true},
        {"styled reply for an unidentified account", PanelAction::replyStyled,
         [](test::PanelWorld& w) {
             // Also clears the account ID. The voice then cannot even be looked up, so this row
             // needs an error text, unlike the row above where the account is known.
             w.styleBlock.clear();
             MailMessageRef message = test::sampleMessage(A);
             message.accountID.reset();
             w.mail->select(message);
         },
         VoiceContextError::accountUnidentified().errorDescription(), std::nullopt, QStringLiteral("other"), true},
        {"nothing selected", PanelAction::summarize, [](test::PanelWorld& w) { w.mail->select(std::nullopt); },
         MailBridgeError::noSelection().errorDescription(), std::nullopt, QStringLiteral("other"), false},
        {"improve without an open draft", PanelAction::improveDraft, [](test::PanelWorld&) {},
         MailBridgeError::noOpenDraft().errorDescription(), std::nullopt, QStringLiteral("other"), true},
        {"nothing left of the answer", PanelAction::reply, [](test::PanelWorld& w) { w.llm->chunks = {QStringLiteral(" \n"), QStringLiteral("\t ")}; },
         AIError::decode().errorDescription(), std::nullopt, QStringLiteral("decode"), true},
    };
    for (const Case& c : cases) {
        // Each row has its own world and model, and the setup is applied before the model is
        // built. The fixture's world is not used here.
        test::PanelWorld w;
        w.prewarmEnabled = false;
        w.mail->select(test::sampleMessage(A));
        c.setup(w);
        PanelViewModel m(w.environment());
        QSignalSpy failures(&m, &PanelViewModel::providerFailureEventChanged);
        m.run(c.action);
        ASSERT_TRUE(testing::spinUntil([&] { return !m.isStreaming(); })) << c.name;
        EXPECT_EQ(m.lastError(), c.error) << c.name;
        EXPECT_EQ(m.lastErrorRecovery(), c.recovery) << c.name;
        // Without an error row, the voice row shows: the account is known, its voice is not.
        if (!c.error) {
            EXPECT_TRUE(m.accountResolvedForSelection()) << c.name;
            EXPECT_FALSE(m.voiceIndexedForSelection()) << c.name;
        }
        EXPECT_FALSE(m.isDone()) << c.name;
        // Counts zero for the switched-off provider and the undecodable answer too: both show an
        // error text, but neither is reported as provider trouble.
        EXPECT_EQ(failures.count(), 0) << c.name;
        EXPECT_EQ(w.events.last().properties.value(QStringLiteral("errorClass")).toString(), c.errorClass) << c.name;
        EXPECT_EQ(w.activityTitles().size(), c.recorded ? 1 : 0) << c.name;
        if (c.recorded) {
            EXPECT_EQ(w.activity->records().first().status, QuorvaneActivityStatus::failed) << c.name;
        }
        EXPECT_FALSE(m.generationActivityID) << c.name;
        // The voice look-up after the failure reads this world's fakes: it ends first.
        QThreadPool::globalInstance()->waitForDone();
    }
}

// The second run fails while fetching the message, before a session of its own begins. The first
// answer's session must therefore survive with its key, its single attempt and its good outcome,
// since that answer may still be used.
TEST_F(PanelGeneration, AFailedPreparationLeavesThePreviousSessionAlone)
{
    model->run(PanelAction::reply);
    ASSERT_TRUE(finished());
    ASSERT_EQ(model->timeSaved.attempts().size(), 1);
    // Set after the first run has finished, so only the second one meets it.
    world.mail->hydrateError = MailBridgeError::mailNotRunning();
    model->run(PanelAction::reply);
    ASSERT_TRUE(finished());
    ASSERT_TRUE(model->lastError());
    EXPECT_EQ(model->timeSaved.key(), A + QStringLiteral("|reply"));
    ASSERT_EQ(model->timeSaved.attempts().size(), 1);
    EXPECT_TRUE(model->timeSaved.attempts().first().outcome != TimeSavedEstimator::Outcome::failed);
}

// A summary is used by reading it, so its session ends with the run. A reply's session, by
// contrast, keeps its key.
TEST_F(PanelGeneration, SummariesCloseTheirSessionAtOnce)
{
    model->run(PanelAction::summarize);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(model->isDone());
    EXPECT_EQ(model->timeSaved.key(), std::nullopt);
}

// A rewrite is checked as a whole before any of it is shown, because a half-arrived text cannot be
// judged. So the output stays empty during the stream, and a refused rewrite leaves nothing on
// screen.
TEST_F(PanelGeneration, ImproveShowsOnlyTheValidatedRewrite)
{
    MailDraftRef draft;
    draft.subject = QStringLiteral("Re: Quarterly plan");
    // The draft has the user's own text above a quoted message. The expected rewrite covers the
    // user's part and contains no quote.
    draft.content = QStringLiteral("i think we can ship on friday, lets talk tomorow\n\nOn Mon, Ada wrote:\n> Ship?");
    world.openDraft = draft;

    startDriven(PanelAction::improveDraft);
    // Writes to the stream directly instead of through feed(), which would wait for visible text
    // that must not appear yet.
    world.llm->writer().yield(QStringLiteral("I think we can ship on Friday. "));
    world.llm->writer().yield(QStringLiteral("Let's talk tomorrow."));
    // Lets delivered chunks reach the model, so that the empty output is a result and not just a
    // matter of timing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->streamingOutput().isEmpty());
    world.llm->writer().finish();
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->generatedOutput(), QStringLiteral("I think we can ship on Friday. Let's talk tomorrow."));
    EXPECT_EQ(generationRecord(PanelAction::improveDraft)->kind, QuorvaneActivityKind::draftRewrite);
    // The draft is read after the run's record and session began: neither names it.
    EXPECT_EQ(generationRecord(PanelAction::improveDraft)->target, std::nullopt);
    EXPECT_EQ(model->timeSaved.key(), QStringLiteral("no-target|improveDraft"));

    // A rewrite that invents a link is refused and nothing of it is shown.
    world.llm->driven = false;
    world.llm->chunks = {QStringLiteral("I think we can ship on Friday, see https://example.com. Let's talk tomorrow.")};
    model->run(PanelAction::improveDraft);
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->lastError(), DraftRewriteSafetyError::unsafeOutput().errorDescription());
    // Also proves that the accepted rewrite of the first run is gone, so it cannot be mistaken for
    // the result of the refused one.
    EXPECT_TRUE(model->streamingOutput().isEmpty());
    EXPECT_TRUE(model->generatedOutput().isEmpty());
}

// Two ways of stopping the first run are tried, a cancel and an outside request, and both must
// isolate it from the second. Late text and a late error from the first stream must not reach the
// second run's answer.
TEST_F(PanelGeneration, ASecondRunStopsTheFirst)
{
    for (const bool byCue : {false, true}) {
        test::PanelWorld w;
        w.prewarmEnabled = false;
        w.mail->select(test::sampleMessage(A));
        w.llm->driven = true;
        PanelViewModel m(w.environment());
        m.run(PanelAction::reply);
        ASSERT_TRUE(testing::spinUntil([&] { return w.llm->writers.size() == 1; }));
        w.llm->writers[0].yield(QStringLiteral("first"));
        ASSERT_TRUE(testing::spinUntil([&] { return m.streamingOutput() == QStringLiteral("first"); }));
        if (byCue)
            m.useExternalCue(QStringLiteral("say no"), true, true);
        else
            m.cancelActiveStream();
        m.run(PanelAction::reply);
        ASSERT_TRUE(testing::spinUntil([&] { return w.llm->writers.size() == 2; }));
        // The old stream speaks up only after the second one exists, the moment at which a mix-up
        // would show: " late" in the answer or an offline error.
        w.llm->writers[0].yield(QStringLiteral(" late"));
        w.llm->writers[0].fail(std::make_exception_ptr(AIError::offline()));
        w.llm->writers[1].yield(QStringLiteral("second"));
        w.llm->writers[1].finish();
        ASSERT_TRUE(testing::spinUntil([&] { return m.isDone(); }));
        EXPECT_EQ(m.generatedOutput(), QStringLiteral("second"));
        EXPECT_EQ(m.lastError(), std::nullopt);
        EXPECT_EQ(m.providerFailureEvent(), std::nullopt);
        QList<QuorvaneActivityStatus> statuses;
        for (const QuorvaneActivityRecord& record : w.activity->records())
            statuses << record.status;
        // Newest first: the second run succeeded and the first was dismissed. Two entries in all,
        // so the late failure neither added a record nor changed the first one.
        EXPECT_EQ(statuses, (QList{QuorvaneActivityStatus::succeeded, QuorvaneActivityStatus::dismissed})) << byCue;
    }
}

// While a factory reset is being prepared the history takes no records. The run must still finish,
// and its activity ID stays empty because there is no record to point to.
TEST_F(PanelGeneration, RunsWorkWhileTheHistoryIsBlocked)
{
    world.activity->prepareForFactoryReset();
    model->run(PanelAction::reply);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(model->isDone());
    EXPECT_TRUE(world.activity->records().isEmpty());
    EXPECT_FALSE(model->generationActivityID);
}

// HTTP errors become "http" plus their status, some other provider errors and cancellation have
// names of their own, and a mail error falls back to "other". The message text never enters the
// class, as the two HTTP rows with and without a body show.
TEST(PanelGenerationRules, ErrorClasses)
{
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(AIError::http(503, QStringLiteral("busy"))), QStringLiteral("http503")},
        {std::make_exception_ptr(AIError::http(429, QString())), QStringLiteral("http429")},
        {std::make_exception_ptr(AIError::providerUnavailable(QStringLiteral("x"))), QStringLiteral("providerUnavailable")},
        {std::make_exception_ptr(AIError::missingKey()), QStringLiteral("missingKey")},
        {std::make_exception_ptr(AIError::decode()), QStringLiteral("decode")},
        {std::make_exception_ptr(AIError::offline()), QStringLiteral("offline")},
        {std::make_exception_ptr(CancelledError()), QStringLiteral("cancelled")},
        {std::make_exception_ptr(MailBridgeError::noSelection()), QStringLiteral("other")},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(PanelViewModel::errorClass(error), expected) << expected.toStdString();
}

TEST(PanelGenerationRules, ManualPicksAndInputClearing)
{
    // Goes through all actions, so a newly added one is covered as well. Only the two reply
    // actions are stored as the reply override, under their raw names; picking another leaves it
    // unset.
    for (const PanelAction action : allPanelActions) {
        test::PanelWorld world;
        PanelViewModel model(world.environment());
        model.noteManualActionPick(action);
        const bool reply = action == PanelAction::reply || action == PanelAction::replyStyled;
        EXPECT_EQ(world.replyOverride, reply ? std::optional<QString>(rawValue(action)) : std::nullopt) << rawValue(action).toStdString();
    }
    struct Case {
        QString input;
        QString cue;
        bool clears;
    };
    // The input is cleared only if it still equals the cue after trimming, so " say yes\n" goes
    // but a request changed in the meantime stays. Blank input is never cleared, not even when the
    // cue is empty too and the two would match.
    const std::vector<Case> cases = {
        {QStringLiteral(" say yes\n"), QStringLiteral("say yes"), true},
        {QStringLiteral("say yes"), QStringLiteral("say yes"), true},
        {QStringLiteral("say no"), QStringLiteral("say yes"), false},
        {QString(), QString(), false},
        {QStringLiteral(" \n\t"), QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelViewModel::shouldClearInput(c.input, c.cue), c.clears) << c.input.toStdString();
}

} // namespace
} // namespace quorvane
