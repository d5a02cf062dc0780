// The reply window opened ahead of an insert: the pure transitions, and the model carrying
// out their commands against a mail program whose scripts can be held.

#include "PanelTestWorld.h"
#include "foundation/Localization.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Cmd = PrewarmReplyCommand;
using State = PrewarmReplyState;

// Checks the reply window's life in two layers. PrewarmReplyMachine maps a state and an event to
// the next state and a list of commands, and the tables test it without a model. The PanelPrewarm
// tests let the model apply such transitions: the state changes at once, the opens and closes run
// on the thread pool, and their results come back through the event loop. That gap is why the
// tests check states directly but wait for windows and activity records.
const QString A = QStringLiteral("<a@x>");
const QString B = QStringLiteral("<b@x>");

TEST(PrewarmReplyMachine, GenerationStartTable)
{
    struct Case {
        const char* name;
        bool eligible;
        State from;
        PrewarmReplyTransition expected;
    };
    // The generation's target is B for a plain reply in each row. A ready window for A gives
    // close(A) and then open(B), while a pending open for A goes to idle with no command, because
    // there is no window to close yet and a second open is not started beside it. The same id with
    // the other reply-all scope counts as a different target.
    const std::vector<Case> cases = {
        {"not eligible, ready closes", false, State::ready(A, true), {State::idle(), {Cmd::close(A)}}},
        {"not eligible, pending", false, State::pending(A, false), {State::idle(), {}}},
        {"idle opens", true, State::idle(), {State::pending(B, false), {Cmd::open(B, false)}}},
        {"consumed opens", true, State::consumed(), {State::pending(B, false), {Cmd::open(B, false)}}},
        {"pending for the target", true, State::pending(B, false), {State::pending(B, false), {}}},
        {"pending for another id", true, State::pending(A, false), {State::idle(), {}}},
        {"pending for another scope", true, State::pending(B, true), {State::idle(), {}}},
        {"ready for the target", true, State::ready(B, false), {State::ready(B, false), {}}},
        {"ready for another", true, State::ready(A, false),
         {State::pending(B, false), {Cmd::close(A), Cmd::open(B, false)}}},
        {"ready for another scope", true, State::ready(B, true),
         {State::pending(B, false), {Cmd::close(B), Cmd::open(B, false)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrewarmReplyMachine::generationStarted(c.from, c.eligible, B, false), c.expected) << c.name;
}

// Both events start from the same states, so one table holds both results. A release ends in idle
// and an insert in consumed, whatever the state was before. From ready(A, false), an insert for A
// reuses the window, while from ready(A, true) it closes it, as the recipients would differ.
TEST(PrewarmReplyMachine, ReleaseAndInsertTables)
{
    struct Case {
        const char* name;
        State from;
        PrewarmReplyTransition released;
        PrewarmReplyTransition inserted; // insert for (A, false)
    };
    const std::vector<Case> cases = {
        {"idle", State::idle(), {State::idle(), {}}, {State::consumed(), {}}},
        {"pending", State::pending(A, false), {State::idle(), {}}, {State::consumed(), {}}},
        {"consumed", State::consumed(), {State::idle(), {}}, {State::consumed(), {}}},
        {"ready, same", State::ready(A, false), {State::idle(), {Cmd::close(A)}},
         {State::consumed(), {Cmd::reuseFastPath(A)}}},
        {"ready, other scope", State::ready(A, true), {State::idle(), {Cmd::close(A)}},
         {State::consumed(), {Cmd::close(A)}}},
        {"ready, other message", State::ready(B, false), {State::idle(), {Cmd::close(B)}},
         {State::consumed(), {Cmd::close(B)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrewarmReplyMachine::released(c.from), c.released) << c.name;
        EXPECT_EQ(PrewarmReplyMachine::insertRequested(c.from, A, false), c.inserted) << c.name;
    }
}

class PanelPrewarm : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.mail->select(test::sampleMessage(A));
        model = std::make_unique<PanelViewModel>(world.environment());
        // The model's live message is set to the one the mail program has selected, so the first
        // run starts with the two in agreement.
        model->setLiveMessage(test::sampleMessage(A));
    }
    // A whole generation: the window is asked for once its message is prepared.
    bool runToEnd(PanelAction action)
    {
        model->run(action);
        return settle([&] { return !model->isStreaming(); });
    }
    void TearDown() override
    {
        // Opens still held by a failed test would block waitForDone() for good, so permits are
        // handed out first. The results are then delivered while the model and the world are
        // alive.
        world.windows->openGate.release(8);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    bool settle(std::function<bool()> done) { return testing::spinUntil(std::move(done)); }
    int titled(const char* key) const { return int(world.activityTitles().count(tr(key))); }

    test::PanelWorld world;
    std::unique_ptr<PanelViewModel> model;
};

TEST_F(PanelPrewarm, SettingOffOpensNothingAndClosesAReadyWindow)
{
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    // The flag is changed after the model was built and must count from the next run. That run is
    // not eligible, so ready(A, false) becomes idle with a close, and no second open follows.
    world.prewarmEnabled = false;
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    EXPECT_EQ(model->prewarmState(), State::idle());
    ASSERT_TRUE(settle([&] { return world.windows->closedNow() == QStringList{A}; }));
    EXPECT_EQ(world.windows->openedNow(), QStringList{A});
}

TEST_F(PanelPrewarm, TwoGenerationsForOneTargetOpenOnce)
{
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    ASSERT_TRUE(runToEnd(PanelAction::replyStyled));
    // An empty pool shows that no second open is still on its way, which the unchanged state alone
    // would not prove.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(model->prewarmState(), State::ready(A, false));
    EXPECT_EQ(world.windows->openedNow(), QStringList{A});
    EXPECT_EQ(titled("activity.prewarm_opened"), 1);
    const auto records = world.activity->records();
    // The record is looked up by title, so the check does not depend on its place in the list.
    const auto opened = std::find_if(records.begin(), records.end(), [](const QuorvaneActivityRecord& r) {
        return r.title == tr("activity.prewarm_opened");
    });
    ASSERT_NE(opened, records.end());
    const QuorvaneActivityRecord& record = *opened;
    EXPECT_EQ(record.target, QStringLiteral("Ada Lovelace — Quarterly plan"));
    EXPECT_EQ(record.account, QStringLiteral("Work"));
    EXPECT_EQ(record.kind, QuorvaneActivityKind::compose);
    EXPECT_EQ(record.status, QuorvaneActivityStatus::succeeded);
}

TEST_F(PanelPrewarm, ReplyAllSwitchedWhileReadyClosesThenReopensForAll)
{
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    model->setReplyAll(true);
    // Switching the scope closes the window but opens no new one. The window for all recipients
    // waits for the next run, and the log marks it with the suffix "+all".
    EXPECT_EQ(model->prewarmState(), State::idle());
    ASSERT_TRUE(settle([&] { return world.windows->closedNow() == QStringList{A}; }));
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, true); }));
    EXPECT_EQ(world.windows->openedNow(), (QStringList{A, A + QStringLiteral("+all")}));
}

TEST_F(PanelPrewarm, SelectionMovedDuringTheOpenClosesTheLateWindow)
{
    world.windows->holdOpen = true;
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    EXPECT_EQ(model->prewarmState(), State::pending(A, false));

    world.mail->select(test::sampleMessage(B, QStringLiteral("Invoice")));
    model->setLiveMessage(test::sampleMessage(B, QStringLiteral("Invoice")));
    model->reconcileSelectionIdentityDependents();
    // The open for A is still held, so the release has no window to close and gives no command.
    // Closing is left to the moment the open reports back.
    EXPECT_EQ(model->prewarmState(), State::idle());
    // A generation for the new message moves the prewarm target away from the first one.
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    EXPECT_EQ(model->prewarmState(), State::pending(B, false));

    // One permit goes to each held open. If A finishes first, the state is pending(B) and A is
    // closed; if B finishes first, the state is ready(B) and A is closed as well. Both orders end
    // with B ready.
    world.windows->release();
    world.windows->release();
    ASSERT_TRUE(settle([&] {
        return titled("activity.prewarm_closed") == 1 && model->prewarmState() == State::ready(B, false);
    }));
    EXPECT_EQ(world.windows->closedNow(), QStringList{A});
    // The late window for A did open, so it is recorded as opened before its close is recorded.
    EXPECT_EQ(titled("activity.prewarm_opened"), 2);
    EXPECT_EQ(titled("activity.prewarm_closed"), 1);
    EXPECT_EQ(titled("activity.prewarm_left_open"), 0);
}

TEST_F(PanelPrewarm, FailedOpenReturnsToIdleWithoutARecord)
{
    world.windows->failOpen = true;
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    // Idle is also the state before any open, so the counter of finished opens is checked too, to
    // prove that the failure was reached.
    ASSERT_TRUE(settle([&] { return world.windows->openFinished == 1 && model->prewarmState() == State::idle(); }));
    EXPECT_EQ(titled("activity.prewarm_opened"), 0);
}

TEST_F(PanelPrewarm, SummarizeReleasesAReadyWindowWithOneClose)
{
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    model->run(PanelAction::summarize);
    // A summary needs no reply window. The release happens inside run(), so idle can be checked
    // without waiting for the stream.
    EXPECT_EQ(model->prewarmState(), State::idle());
    ASSERT_TRUE(settle([&] { return titled("activity.prewarm_closed") == 1; }));
    EXPECT_EQ(world.windows->closedNow(), QStringList{A});
}

TEST_F(PanelPrewarm, CloseThatLeavesTheWindowIsRecordedWithItsDetail)
{
    world.windows->closeOutcome = PrewarmCloseOutcome::leftOpen;
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    model->panelDidClose();
    ASSERT_TRUE(settle([&] { return titled("activity.prewarm_left_open") == 1; }));
    // The newest record comes first in records(), so this is the failed close and not the earlier
    // open. A window left open counts as partial success.
    EXPECT_EQ(world.activity->records().first().detail, tr("activity.prewarm_left_open_detail"));
    EXPECT_EQ(world.activity->records().first().status, QuorvaneActivityStatus::partiallySucceeded);
}

TEST_F(PanelPrewarm, FactoryResetStopsTheRecordsNotThePrewarm)
{
    world.activity->prepareForFactoryReset();
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(settle([&] { return model->prewarmState() == State::ready(A, false); }));
    model->panelDidClose();
    // No record will appear after the reset, so the wait uses the counter of finished closes. The
    // pool and the event loop are then emptied to give a late record its chance to show.
    ASSERT_TRUE(settle([&] { return world.windows->closeFinished == 1; }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.activity->records().isEmpty());
}

} // namespace
} // namespace quorvane
