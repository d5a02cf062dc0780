// The root state: focus requests, the overdue advance and the badge's evaluations.
#include "WorkspaceTestSupport.h"

#include "shell/WindowNotifications.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using D = WorkspaceDestination;
using I = InboxResetRecoveryIndicator;

// Drives a WorkspaceViewModel with no window around it and checks how it reacts to notifications,
// raw names, ticks, journal writes and host requests. The fixture's environment() lends the model
// raw pointers to the clock, notification centre and stores, so each test keeps its model as a
// local that is gone before the fixture is torn down. Badge answers come from a pool thread and
// are waited for, while destinations and the first overdue advance are checked straight after the
// call. The host tests at the end go through the static WorkspaceHost, which holds no host unless
// a ScopedWorkspaceHost is alive.
class WorkspaceViewModelTest : public WorkspaceFixture {};

TEST_F(WorkspaceViewModelTest, FocusRequestsFollowTheSectionInTheUserInfoAndIgnoreAnythingElse)
{
    WorkspaceViewModel model(environment());
    EXPECT_EQ(model.destination(), D::today);
    const QString key = notifications::workspaceSectionKey;
    const struct {
        const char* name;
        QVariantMap userInfo;
        D expected;
    } steps[] = {
        {"scratchpad", {{key, QStringLiteral("scratchpad")}}, D::scratchpad},
        {"other letter case", {{key, QStringLiteral("Today")}}, D::scratchpad},
        {"shortened", {{key, QStringLiteral("wait")}}, D::scratchpad},
        {"empty", {{key, QString()}}, D::scratchpad},
        {"a number", {{key, 1}}, D::scratchpad},
        {"no user info", {}, D::scratchpad},
        {"inbox cleanup", {{key, QStringLiteral("inboxCleanup")}}, D::inboxCleanup},
    };
    // The steps share one model and depend on their order: a rejected request must leave the
    // destination of the step before it. "Today" follows scratchpad for that reason, since a match
    // that ignored case would move back to today and fail, whereas from today it would pass
    // unnoticed.
    for (const auto& step : steps) {
        centre.post(notifications::workspaceFocusTab, nullptr, step.userInfo);
        // Checked with no event processing in between, so the model has to handle the post before
        // post() returns.
        EXPECT_EQ(model.destination(), step.expected) << step.name;
    }
    // The raw value as the notification's object, the original poster's form, names nothing here.
    static const QString raw = QStringLiteral("activity");
    // Posted without user info, so the destination must still be inboxCleanup from the last step.
    centre.post(notifications::workspaceFocusTab, &raw);
    EXPECT_EQ(model.destination(), D::inboxCleanup);
}

TEST_F(WorkspaceViewModelTest, SelectChangesOnlyForAKnownRawName)
{
    WorkspaceViewModel model(environment());
    QSignalSpy changed(&model, &WorkspaceViewModel::destinationChanged);
    model.select(QStringLiteral("scratchpad"));
    model.select(QStringLiteral("Scratchpad"));
    model.select(QStringLiteral("scratchpad"));
    EXPECT_EQ(model.destinationRaw(), QStringLiteral("scratchpad"));
    // Three calls give one signal: the first moves from today to scratchpad, the second is an
    // unknown name, and the third names the current destination.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.pageUrl(), QUrl(WorkspaceViewModel::pageFolder + QStringLiteral("ScratchpadPage.qml")));
    model.select(QStringLiteral("activity"));
    EXPECT_EQ(model.pageUrl(), QUrl(WorkspaceViewModel::pageFolder + QStringLiteral("ActivityPage.qml")));
}

TEST_F(WorkspaceViewModelTest, OverdueFollowUpsAdvanceWhenFirstShownAndOnEveryTick)
{
    using S = FollowUpState;
    using M = FollowUpTrackingMode;
    // With the clock starting at 1000 both follow-ups lie ahead. Moving it to 1060 passes only the
    // first deadline, 1030, and moving it to 1100 passes 1090 as well.
    reopenFollowUps({FollowUp(fixedID(1), QStringLiteral("Budget"), {}, at(1030), at(900), S::pending, M::reminderOnly),
                     FollowUp(fixedID(2), QStringLiteral("Offsite"), {}, at(1090), at(900), S::pending, M::reminderOnly)});
    // Taken after reopenFollowUps(), because environment() captures the raw pointer of the store
    // that exists at that moment.
    WorkspaceViewModel::Environment env = environment();
    env.overdueInterval = std::chrono::milliseconds(20); // the minute, shortened
    WorkspaceViewModel model(std::move(env));

    clock.setNow(at(1060));
    // Gives any advance that was already queued the chance to run, so that the pending state below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(stateOf(1), S::pending) << "nothing moves before the root is shown";

    model.rootShown();
    EXPECT_EQ(stateOf(1), S::due) << "advanced at once when shown";
    EXPECT_EQ(stateOf(2), S::pending);

    clock.setNow(at(1100)); // the second comes due while the window is open
    // Two clocks are at work: a real timer fires the tick every 20 ms, while the fake clock
    // decides what is overdue. The wait ends as soon as the state changes, at the latest after two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stateOf(2) == S::due; }, 2000)) << "a tick advances it";
}

TEST_F(WorkspaceViewModelTest, BadgeIsReadWhenShownActivatedAndWhenTheJournalFileChanges)
{
    WorkspaceViewModel::Environment env = environment();
    // The file does not exist yet, so the model has to notice its creation as well as later
    // changes.
    env.journalPath = temp.file(QStringLiteral("data/inbox_reset_intents.json"));
    WorkspaceViewModel model(std::move(env));
    EXPECT_FALSE(model.badgeShown());
    EXPECT_EQ(*indicator.reads, 0) << "nothing is read before the window shows";

    // Set before the trigger, since the reader may run on its pool thread as soon as rootShown()
    // asks for it.
    indicator.set(I::review);
    model.rootShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.badgeShown(); }, 2000));
    EXPECT_EQ(model.badgeColor(), QColor(0xff, 0x95, 0x00));
    EXPECT_EQ(model.badgeLabel(), quorvane::tr("menu.inbox_reset_review_pending"));

    indicator.set(I::verification);
    model.windowActivated();
    // Waits for the colour and not for badgeShown(), which is already true from the review state
    // and would end the wait before the new answer arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.badgeColor() == QColor(0xff, 0x3b, 0x30); }, 2000));

    // The journal written (a new file in its folder, then a rewrite) is noticed by itself.
    indicator.set(I::none);
    // The fake indicator supplies the answer, so the text written here is never parsed for it; the
    // write only has to set off another read.
    temp.write(QStringLiteral("data/inbox_reset_intents.json"), "[]");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.badgeShown(); }, 5000));
    EXPECT_TRUE(model.badgeLabel().isEmpty());
    indicator.set(I::review);
    temp.write(QStringLiteral("data/inbox_reset_intents.json"), "[ ]");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.badgeShown(); }, 5000));
}

TEST_F(WorkspaceViewModelTest, TheOpenAssistantButtonReachesTheHostAndNothingHappensWithoutOne)
{
    WorkspaceViewModel model(environment());
    model.openAssistant(); // no host installed: nothing, and no crash
    // Its destructor installs a null host again, which keeps this recorder from leaking into later
    // tests.
    ScopedWorkspaceHost scoped;
    model.openAssistant();
    EXPECT_EQ(scoped.host->calls, QStringList{QStringLiteral("panel")});
}

TEST(WorkspaceHostTest, EveryRequestReachesTheInstalledHostAndNoneWithout)
{
    const QUuid id = fixedID(7);
    // The cue case passes persist as true and asReply as false, recorded as "1 0"; swapped
    // arguments would be recorded as "0 1" and fail.
    const struct {
        std::function<void()> request;
        QString recorded;
    } cases[] = {
        {[] { WorkspaceHost::requestPanel(); }, QStringLiteral("panel")},
        {[] { WorkspaceHost::requestCue(QStringLiteral("Reply yes"), true, false); }, QStringLiteral("cue Reply yes 1 0")},
        {[id] { WorkspaceHost::requestTemplate(id); }, QStringLiteral("template ") + id.toString()},
        {[] { WorkspaceHost::requestInboxReset(); }, QStringLiteral("inboxReset")},
        {[] { WorkspaceHost::requestReindex(); }, QStringLiteral("reindex")},
        {[] { WorkspaceHost::requestReindexStop(); }, QStringLiteral("reindexStop")},
    };
    // Has to run before the scoped host exists, as this is the half that covers requests made with
    // none installed.
    for (const auto& c : cases)
        c.request(); // no host: nothing happens
    ScopedWorkspaceHost scoped;
    for (const auto& c : cases) {
        // Cleared for each case so that the list must equal exactly one entry; a request that
        // reached the host twice would fail.
        scoped.host->calls.clear();
        c.request();
        EXPECT_EQ(scoped.host->calls, QStringList{c.recorded});
    }
}

} // namespace
} // namespace quorvane::test
