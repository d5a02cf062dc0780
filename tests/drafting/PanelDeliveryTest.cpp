// Delivering the panel's answer: the reply window, the open draft and the clipboard over a
// scripted mail program, the failure table, the reply window opened ahead, and the Return key.

#include "PanelTestWorld.h"
#include "composebridge/ComposeErrors.h"
#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "records/TelemetryEvents.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Message ids, compared with their angle brackets in the recorded replies, archived messages and
// closed windows.
const QString A = QStringLiteral("<a@example.org>");
const QString B = QStringLiteral("<b@example.org>");
const QString Answer = QStringLiteral("Yes, Friday works.");
const QString Typed = QStringLiteral("i think we can ship on friday, lets talk tomorow");
const QString Rewrite = QStringLiteral("I think we can ship on Friday. Let's talk tomorrow.");
// Differs from Rewrite only by a web address that Typed does not have, which is enough for the
// rewrite to be refused unless the user has edited it.
const QString Unsafe = QStringLiteral("I think we can ship on Friday, see https://example.com. Let's talk tomorrow.");

// Notes the calls in order, so a test can tell hide before show, and an empty list proves that the
// panel was never hidden.
struct CountingWindow : PanelWindowHook {
    QStringList calls;
    void hideForInsertion() override { calls << QStringLiteral("hide"); }
    void showAfterInsertion() override { calls << QStringLiteral("show"); }
};

using Record = std::pair<QString, QuorvaneActivityStatus>;

// A model over a scripted mail program, its window hook installed.
struct Scene {
    Scene()
    {
        // With opening ahead switched off no reply window is prepared in the background; a test
        // that needs such a state sets it by hand.
        world.prewarmEnabled = false;
        world.mail->select(test::sampleMessage(A));
        MailDraftRef draft;
        draft.subject = QStringLiteral("Re: Quarterly plan");
        draft.fromAccount = QStringLiteral("Work");
        // The typed text is followed by a blank line and a quote, so replacing the draft has to
        // leave the part below alone. A test that wants a draft without a quote changes this
        // content first.
        draft.content = Typed + QStringLiteral("\n\nOn Mon, Ada wrote:\n> Ship?\n");
        world.openDraft = draft;
        // Built after the world is filled. Tests still change the world afterwards, for example
        // its accessibility, and the model sees those changes.
        model = std::make_unique<PanelViewModel>(world.environment());
        model->setWindowHook(window);
    }
    ~Scene()
    {
        // The model goes first, then the pool's running work is waited for, and last the events
        // posted by it are handled. The world that this work may use is still alive all the while,
        // as members are destroyed only after this body.
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // A finished generation of the action, its answer shown.
    void answered(PanelAction action)
    {
        // The whole answer comes as one chunk; which text is sent depends on whether a draft is
        // being improved.
        world.llm->chunks = {action == PanelAction::improveDraft ? Rewrite : Answer};
        model->run(action);
        // These ASSERTs leave only this helper. The test that called it goes on, with the failure
        // recorded.
        ASSERT_TRUE(testing::spinUntil([&] { return !model->isStreaming(); }));
        ASSERT_TRUE(model->isDone()) << describeOptional(model->lastError());
    }
    // Runs a delivery to its end on this thread's event loop. An exception that the delivery lets
    // out is thrown again here.
    std::optional<PanelDeliveryOutcome> insert(bool andArchive = false)
    {
        return test::awaited(model->performInsertIntoMail(andArchive));
    }
    // The delivery's records, oldest first (the generation's own left out).
    QList<Record> deliveryRecords() const
    {
        QList<Record> records;
        // The activity list has its newest record first, so prepending turns it round to oldest
        // first. A generation's record is known by its title, which is compared with the title for
        // each panel action.
        for (const QuorvaneActivityRecord& r : world.activity->records())
            if (std::none_of(allPanelActions.begin(), allPanelActions.end(), [&](PanelAction a) {
                    return r.title == trFormat("activity.generation", label(a));
                }))
                records.prepend({r.title, r.status});
        return records;
    }

    // Declared before the model, and so destroyed after it.
    test::PanelWorld world;
    std::shared_ptr<CountingWindow> window = std::make_shared<CountingWindow>();
    std::unique_ptr<PanelViewModel> model;
};

// Inheriting from Scene lets the tests use its members by name, and gives each test a new Scene
// that is torn down with the fixture.
class PanelDelivery : public ::testing::Test, protected Scene {};

// In each row an answer is generated normally, then one thing is spoilt and the delivery is tried.
// The rows fix which failures leave a record, which offer a recovery and which still count as
// delivered.
TEST(PanelDeliveryTable, TenFailures)
{
    struct Case {
        const char* name;
        PanelAction action;
        bool andArchive;
        // Runs after the answer is shown, so it disturbs the delivery and not the generation.
        std::function<void(test::PanelWorld&, PanelViewModel&)> setup;
        // Nothing means that the model may hold no error at all afterwards.
        std::optional<QString> error;
        std::optional<PanelErrorRecovery> recovery;
        QList<Record> records;
        std::optional<PanelDeliveryOutcome> result;
        // True only where the row itself set the flag: a refused call must not clear the mark of
        // the delivery that is still running.
        bool deliveringAfter = false;
    };
    // Blank text is refused silently. An error set beforehand has to survive, which shows that the
    // delivery neither reported nor cleared anything.
    const QString earlier = QStringLiteral("an earlier error");
    // These errors are both thrown by the fake delivery and used to build the expected message, so
    // the two cannot drift apart.
    const MailBridgeError noWindow = MailBridgeError::scriptError(QStringLiteral("no reply window"));
    const MailBridgeError changed = MailBridgeError::draftChanged();
    using S = QuorvaneActivityStatus;
    // Three outcomes can be told apart. A delivery refused for lack of text, context, trust or a
    // free turn, or by the clipboard, leaves no record. A reply or draft that could not be written
    // leaves a failed record and offers copyResult. An archive that fails after the reply still
    // returns a result, without an error but with two records, because the reply is already in
    // place. The unsafe row sets generated and shown text alike, so the text counts as not edited.
    const std::vector<Case> cases = {
        {"blank text", PanelAction::reply, false,
         [&](test::PanelWorld&, PanelViewModel& m) { m.setStreamingOutput(QStringLiteral(" \n ")); m.setLastError(earlier); },
         earlier, std::nullopt, {}, std::nullopt},
        {"a delivery is running", PanelAction::reply, false, [](test::PanelWorld&, PanelViewModel& m) { m.setIsDelivering(true); },
         tr("panel.disabled.delivering"), std::nullopt, {}, std::nullopt, true},
        {"clipboard refused", PanelAction::summarize, false, [](test::PanelWorld& w, PanelViewModel&) { w.copyAccepted = false; },
         tr("panel.error.copy_failed"), std::nullopt, {}, std::nullopt},
        {"no message for the reply", PanelAction::reply, false,
         [](test::PanelWorld&, PanelViewModel& m) { m.setRuntimeMessage(std::nullopt); },
         tr("panel.error.lost_context"), std::nullopt, {}, std::nullopt},
        {"no accessibility trust", PanelAction::reply, false, [](test::PanelWorld& w, PanelViewModel&) { w.accessibility = false; },
         tr("panel.error.access_clipboard"), std::nullopt, {}, std::nullopt},
        {"reply window not filled", PanelAction::reply, false,
         [&](test::PanelWorld& w, PanelViewModel&) { w.delivery.replyError = std::make_exception_ptr(noWindow); },
         trFormat("panel.error.insert_failed", noWindow.errorDescription()), PanelErrorRecovery::copyResult,
         {{tr("activity.reply_insert_failed"), S::failed}}, std::nullopt},
        {"archive failed after the reply", PanelAction::reply, true,
         [](test::PanelWorld& w, PanelViewModel&) { w.delivery.archiveError = std::make_exception_ptr(MailBridgeError::mailTimeout(5)); },
         std::nullopt, std::nullopt,
         {{tr("activity.reply_inserted"), S::succeeded}, {tr("activity.archive_failed"), S::failed}},
         PanelDeliveryOutcome::insertedArchiveFailed()},
        {"no open draft", PanelAction::improveDraft, false, [](test::PanelWorld&, PanelViewModel& m) { m.runtimeDraft.reset(); },
         tr("panel.error.lost_context"), std::nullopt, {}, std::nullopt},
        {"unsafe untouched rewrite", PanelAction::improveDraft, false,
         [](test::PanelWorld&, PanelViewModel& m) { m.setGeneratedOutput(Unsafe); m.setStreamingOutput(Unsafe); },
         trFormat("panel.error.replace_failed", DraftRewriteSafetyError::unsafeOutput().errorDescription()),
         PanelErrorRecovery::copyResult, {{tr("activity.draft_replace_failed"), S::failed}}, std::nullopt},
        {"draft not written", PanelAction::improveDraft, false,
         [&](test::PanelWorld& w, PanelViewModel&) { w.delivery.draftError = std::make_exception_ptr(changed); },
         trFormat("panel.error.replace_failed", changed.errorDescription()), PanelErrorRecovery::copyResult,
         {{tr("activity.draft_replace_failed"), S::failed}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new Scene for each row, so that neither an error nor a record is carried over.
        Scene s;
        s.answered(c.action);
        c.setup(s.world, *s.model);
        EXPECT_EQ(s.insert(c.andArchive), c.result) << c.name;
        EXPECT_EQ(s.model->lastError(), c.error) << c.name;
        EXPECT_EQ(s.model->lastErrorRecovery(), c.recovery) << c.name;
        EXPECT_EQ(s.deliveryRecords(), c.records) << c.name;
        EXPECT_EQ(s.model->isDelivering(), c.deliveringAfter) << c.name;
        // A delivery leaves the answer as it was, ready to deliver again or copy.
        EXPECT_TRUE(s.model->isDone()) << c.name;
    }
}

TEST_F(PanelDelivery, ReplyRoadInsertsAndArchives)
{
    answered(PanelAction::reply);
    // The edit changes the wording and adds white space around it. The body that arrives is
    // trimmed, and the record notes the user's edit.
    model->editOutput(QStringLiteral("  Yes, Friday works!\n"));
    EXPECT_EQ(insert(), PanelDeliveryOutcome::inserted());
    ASSERT_EQ(world.delivery.replies.size(), 1);
    EXPECT_EQ(world.delivery.replies[0].messageID, A);
    EXPECT_EQ(world.delivery.replies[0].body, QStringLiteral("Yes, Friday works!"));
    // The panel is hidden for the insertion and shown again afterwards, once each and in that
    // order.
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("hide"), QStringLiteral("show")}));
    EXPECT_EQ(world.events.last(), TelemetryEvents::outputInserted(QStringLiteral("reply")));
    // The newest record comes first.
    const QuorvaneActivityRecord inserted = world.activity->records().first();
    EXPECT_EQ(inserted.title, tr("activity.reply_inserted"));
    EXPECT_EQ(inserted.detail, tr("activity.edited_by_user"));
    EXPECT_EQ(inserted.target, QStringLiteral("Ada Lovelace — Quarterly plan"));
    EXPECT_EQ(inserted.destination, QuorvaneActivityDestination::none);

    world.delivery.archiveMailbox = QStringLiteral("Projects");
    // The same answer is delivered a second time without a new generation, which works because a
    // delivery leaves the model done.
    EXPECT_EQ(insert(true), PanelDeliveryOutcome::insertedAndArchived(QStringLiteral("Projects")));
    EXPECT_EQ(world.delivery.archived, QStringList{A});
    EXPECT_EQ(world.activity->records().first().title, tr("activity.archive_after_insert"));
    EXPECT_EQ(world.activity->records().first().detail, trFormat("activity.archive_from", QStringLiteral("Projects")));
    // One check for each of the two inserts, both with false. The refused delivery in the next
    // test makes a further check with true.
    EXPECT_EQ(world.trustChecks, (QList<bool>{false, false}));
}

TEST_F(PanelDelivery, WithoutTrustTheAnswerGoesToTheClipboardAndThePanelStays)
{
    answered(PanelAction::reply);
    world.accessibility = false;
    // No outcome is returned although the answer was copied: the clipboard is only a fallback here
    // and does not count as a delivery.
    EXPECT_EQ(insert(), std::nullopt);
    EXPECT_EQ(world.copied, QStringList{Answer});
    // The second check, with true, may come after insert() has returned, so the test waits for it.
    EXPECT_TRUE(testing::spinUntil([&] { return world.trustChecks == QList<bool>{false, true}; }));
    EXPECT_TRUE(window->calls.isEmpty());
    EXPECT_TRUE(world.delivery.replies.isEmpty());
}

TEST_F(PanelDelivery, ClipboardAndDraftRoads)
{
    // A summary has no place in the mail program, so the clipboard is its regular road and
    // copied() is a success, without hiding the panel.
    answered(PanelAction::summarize);
    EXPECT_EQ(insert(), PanelDeliveryOutcome::copied());
    EXPECT_EQ(world.copied, QStringList{Answer});
    EXPECT_EQ(world.events.last(), TelemetryEvents::outputInserted(QStringLiteral("summarize")));
    EXPECT_TRUE(window->calls.isEmpty());

    // Above a quote only the typed text is replaced.
    answered(PanelAction::improveDraft);
    EXPECT_EQ(insert(), PanelDeliveryOutcome::draftReplaced());
    ASSERT_EQ(world.delivery.draftWrites.size(), 1);
    // The first value is the length to replace. Typed's own length leaves the blank line and the
    // quote after it untouched; the -1 further down stands for the whole body.
    EXPECT_EQ(world.delivery.draftWrites[0].first, Typed.size());
    EXPECT_TRUE(world.delivery.draftWrites[0].second.startsWith(Rewrite));
    EXPECT_EQ(world.activity->records().first().title, tr("activity.draft_replaced"));
    EXPECT_EQ(world.activity->records().first().kind, QuorvaneActivityKind::draftRewrite);
    EXPECT_EQ(world.activity->records().first().target, QStringLiteral("Re: Quarterly plan"));

    // Without a quote the body is replaced; the user's own edit is written as it stands.
    world.openDraft->content = Typed;
    // The draft is changed before this generation, so the delivery works from the content without
    // a quote.
    answered(PanelAction::improveDraft);
    // The same text is refused in the failure table when it comes straight from the model. Set as
    // an edit it is accepted, and written without any change.
    model->editOutput(Unsafe);
    EXPECT_EQ(insert(), PanelDeliveryOutcome::draftReplaced());
    ASSERT_EQ(world.delivery.draftWrites.size(), 2);
    EXPECT_EQ(world.delivery.draftWrites[1], (std::pair<qsizetype, QString>{-1, Unsafe}));
    EXPECT_EQ(world.activity->records().first().detail, tr("activity.edited_by_user"));
    EXPECT_TRUE(window->calls.isEmpty());
}

// A window opened ahead is used only when it is ready and both its message and its scope match.
// Otherwise the reply opens without it.
TEST_F(PanelDelivery, AWindowOpenedAheadIsReusedOnlyForItsMessageAndScope)
{
    struct Case {
        const char* name;
        PrewarmReplyState before;
        bool prewarmed;
        QStringList closed;
    };
    // The scope of the insert is false. A window for the same message with scope true cannot be
    // used and is closed, while one for another message is neither used nor closed by this
    // delivery.
    const std::vector<Case> cases = {
        {"ready for the same message and scope", PrewarmReplyState::ready(A, false), true, {}},
        {"ready for the other scope", PrewarmReplyState::ready(A, true), false, {A}},
        {"ready for another message", PrewarmReplyState::ready(B, false), false, {}},
        {"still pending", PrewarmReplyState::pending(A, false), false, {}},
    };
    // One generation serves all rows, since the answer can be delivered again after each insert.
    answered(PanelAction::reply);
    for (const Case& c : cases) {
        world.delivery.replies.clear();
        // Puts the state in place directly, with an empty second part, so the row starts from it
        // without any window having been opened.
        model->applyPrewarmTransition({c.before, {}});
        EXPECT_EQ(insert(), PanelDeliveryOutcome::inserted()) << c.name;
        ASSERT_EQ(world.delivery.replies.size(), 1) << c.name;
        EXPECT_EQ(world.delivery.replies[0].windowPrewarmed, c.prewarmed) << c.name;
        // The state ends as consumed even where the window was not used, so a later insert cannot
        // take it up.
        EXPECT_EQ(model->prewarmState(), PrewarmReplyState::consumed()) << c.name;
        // Closing may run on the pool. Waiting for it first matters for the rows that expect no
        // closing: their condition is true from the start, and a closing still under way would be
        // missed.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(testing::spinUntil([&] { return world.windows->closedNow() == c.closed; }, std::chrono::milliseconds(300))) << c.name;
        // The list is shared with pool threads, so it is cleared under its lock. The guard is
        // released at the end of each turn, before the next insert can need it.
        QMutexLocker guard(&world.windows->lock);
        world.windows->closed.clear();
    }
}

// The first delivery is held in the middle of its reply, so the second one meets a model that is
// truly busy instead of a flag set by hand.
TEST_F(PanelDelivery, ASecondInsertWhileOneRunsIsRefused)
{
    answered(PanelAction::reply);
    world.delivery.holdReplies();
    std::optional<PanelDeliveryOutcome> first;
    bool firstEnded = false;
    // The coroutine reaches its captures through the closure object, so the lambda is kept in a
    // named variable that lives until the coroutine has ended.
    auto inserting = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<PanelDeliveryOutcome>> task = model->performInsertIntoMail(false);
        first = co_await std::move(task);
        firstEnded = true;
    };
    QCoro::Task<> running = inserting();
    // Both conditions are needed: the flag shows that the delivery has begun, and the one window
    // call that it has got as far as hiding the panel.
    ASSERT_TRUE(testing::spinUntil([&] { return model->isDelivering() && window->calls.size() == 1; }));
    EXPECT_EQ(insert(), std::nullopt);
    EXPECT_EQ(model->lastError(), tr("panel.disabled.delivering"));
    // The refused call must not have harmed the first one, which now runs to its normal end and
    // clears the flag.
    world.delivery.release();
    ASSERT_TRUE(testing::spinUntil([&] { return firstEnded; }));
    EXPECT_EQ(first, PanelDeliveryOutcome::inserted());
    EXPECT_FALSE(model->isDelivering());
}

TEST_F(PanelDelivery, AnUnexpectedErrorStillEndsTheDelivery)
{
    PanelEnvironment env = world.environment();
    // Summaries are delivered through copyText, so this exception, which is not one of the mail
    // errors, is thrown inside the delivery itself.
    env.copyText = [](const QString&) -> bool { throw std::runtime_error("clipboard gone"); };
    // The environment is changed before the model is built from it, so the fixture's model is
    // replaced. The new one has no window hook, which the clipboard road does not use.
    model = std::make_unique<PanelViewModel>(env);
    answered(PanelAction::summarize);
    EXPECT_EQ(insert(), std::nullopt);
    // If the flag stayed set, each later insert would be refused as already running.
    EXPECT_FALSE(model->isDelivering());
    EXPECT_TRUE(model->lastError());
}

TEST(PanelDeliveryTable, ReturnInsertsAndMarksTheTimeSavedOnlyWhenDelivered)
{
    for (const bool fails : {false, true}) {
        Scene s;
        s.model->setInput(QStringLiteral("say yes"));
        s.answered(PanelAction::reply);
        if (fails)
            s.world.delivery.replyError = std::make_exception_ptr(MailBridgeError::mailNotRunning());
        // The call says only that the key was taken. The delivery goes on by itself, so its end
        // has to be waited for.
        ASSERT_TRUE(s.model->handleComposerReturn(false));
        // Success shows as a recorded reply and failure as an error, so waiting for either one
        // ends the loop in both runs.
        ASSERT_TRUE(testing::spinUntil([&] { return !s.world.delivery.replies.isEmpty() || s.model->lastError(); }));
        // The reply is recorded before the delivery has finished, so the steps after it get a turn
        // of the event loop.
        QCoreApplication::processEvents();
        // A delivered answer closes the session as used; a failed one leaves it open.
        EXPECT_EQ(s.model->timeSaved.key().has_value(), fails) << fails;
        EXPECT_FALSE(s.model->isDelivering()) << fails;
    }
}

// The arguments are the original draft, the text now shown and the text as generated. The safety
// check applies only while the last two are equal.
TEST(PanelDeliveryRules, DraftTextForInsertion)
{
    const QString original = Typed;
    EXPECT_THROW(PanelViewModel::draftTextForInsertion(original, QStringLiteral(" \n"), QString()), AIError);
    // The space in front is trimmed from what gets written, so the result is exactly Rewrite.
    EXPECT_EQ(PanelViewModel::draftTextForInsertion(original, QStringLiteral(" ") + Rewrite, Rewrite), Rewrite);
    EXPECT_THROW(PanelViewModel::draftTextForInsertion(original, Unsafe, Unsafe), DraftRewriteSafetyError);
    // The answer as generated is compared untrimmed: any difference is the user's edit.
    EXPECT_EQ(PanelViewModel::draftTextForInsertion(original, Unsafe, Unsafe + QStringLiteral("\n")), Unsafe);
}

} // namespace
} // namespace quorvane
