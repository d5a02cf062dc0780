/*
 * Drives a ComposeSidebarModel through scripted callbacks and a fake clock, and checks which
 * buttons work, what the status area shows, what is announced and when polling runs. A test sets
 * `stored`, `filed` or `retried`, calls the model, then compares the logged calls, the status or
 * the recorded announcements. The callbacks look these values up when they are called, so a test
 * can change them after the model is built. Except for the polling test, the tests start from
 * showing(), which gives a model that already shows a status, no longer polls and has empty logs.
 */
#include "extension/ComposeSidebarModel.h"

#include "foundation/Localization.h"
#include "platform/announcer/Announcer.h"
#include "support/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvane;
using P = ComposeActionPhase;
using C = ComposeActionFailureCode;
using Status = ComposeActionStatusEnvelope;

namespace {

const QString kSession = QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567");

// The sidebar over scripted operations: `stored` is what a read answers; every operation
// is logged.
class SidebarModelTest : public ::testing::Test {
protected:
    SidebarModelTest()
    {
        installTranslations();
        stored = make(P::idle, QString());
    }

    // Stamps the envelope with the fake clock's present time. Two calls with the same arguments
    // and no advance between them give equal envelopes, which the tests rely on when they compare
    // whole statuses or feed the same read twice.
    Status make(P phase, QString requestID = QStringLiteral("R1"), QString action = QStringLiteral("improve"),
                std::optional<C> code = std::nullopt) const
    {
        return {2, requestID, kSession, action, phase, clock.now(), code};
    }
    // The callbacks capture the fixture and the model gets pointers to its announcer and clock, so
    // a model must not outlive the fixture. Tests keep it in a local variable, which is gone
    // before the members are.
    std::unique_ptr<ComposeSidebarModel> model()
    {
        ComposeSidebarModel::Actions actions;
        // Logs and answers `filed` without touching `stored`, so a read after a press would still
        // give the old status. Tests check the result of a press before any tick().
        actions.onAction = [this](const QString& action) {
            calls << QStringLiteral("file ") + action;
            return filed;
        };
        actions.onRetry = [this](const Status& s) {
            calls << QStringLiteral("retry ") + s.requestID;
            return retried;
        };
        actions.read = [this] { return stored; };
        // Gives its input back, so the status after a press stays equal to `filed`. The phase is
        // logged to show which status was handed over.
        actions.launchIfNeeded = [this](const Status& s) {
            calls << QStringLiteral("launch ") + toString(s.phase);
            return s;
        };
        actions.openActivated = [this](const Status& s) {
            calls << QStringLiteral("open ") + s.requestID;
            Status opening = s;
            // Only a status with a request moves on to openingHost. One without comes back as it
            // was, which lets a test see that opening leaves such a status alone.
            if (!s.requestID.isEmpty())
                opening.phase = P::openingHost;
            return opening;
        };
        return std::make_unique<ComposeSidebarModel>(kSession, actions, &announcer, &clock);
    }
    // A model showing `shown` (read on appearance), with the calls and announcements so far
    // forgotten.
    std::unique_ptr<ComposeSidebarModel> showing(const Status& shown)
    {
        stored = shown;
        auto m = model();
        m->appear();
        m->disappear();
        // Cleared last, because appear() itself reads and announces. The status read there stays
        // in the model after disappear().
        calls.clear();
        announcer.clear();
        return m;
    }
    QStringList announced() const
    {
        QStringList out;
        for (const auto& a : announcer.announcements())
            out << a.text;
        return out;
    }

    FakeClock clock;
    RecordingAnnouncer announcer;
    Status stored;
    // What onAction answers. Set it before press(), or the model is given a default-constructed
    // envelope.
    Status filed;
    Status retried;
    QStringList calls;
};

TEST_F(SidebarModelTest, ButtonsWorkOnlyWhileNoRequestIsOnItsWay)
{
    for (P phase : {P::idle, P::succeeded, P::failed}) {
        // A fresh model for each phase, since the press below replaces the status. The failure
        // code is set for idle and succeeded too, so the buttons must work even with a code
        // present.
        auto m = showing(make(phase, QStringLiteral("R1"), QStringLiteral("improve"), C::offline));
        EXPECT_TRUE(m->actionsEnabled()) << toString(phase).toStdString();
        filed = make(P::queued, QStringLiteral("R2"), QStringLiteral("style"));
        m->press(QStringLiteral("style"));
        // The order matters: the action is filed first, and what filing returned is launched.
        // "launch queued" can only come from `filed`, as the shown status was idle, succeeded or
        // failed.
        EXPECT_EQ(calls, (QStringList{QStringLiteral("file style"), QStringLiteral("launch queued")}));
        EXPECT_EQ(m->status(), filed);
    }
    for (P phase : {P::openingHost, P::queued, P::working, P::takingLonger, P::hostUnavailable}) {
        auto m = showing(make(phase));
        EXPECT_FALSE(m->actionsEnabled()) << toString(phase).toStdString();
        // Made after showing(), so that signals from the first read are not counted.
        QSignalSpy changed(m.get(), &ComposeSidebarModel::statusChanged);
        m->press(QStringLiteral("improve"));
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(changed.isEmpty());
    }
}

TEST_F(SidebarModelTest, TheStatusAreaFollowsThePhase)
{
    struct Case {
        Status status;
        const char* kind;
        const char* title;
        const char* body; // the explanation's text id
        bool retry;
        bool open;
    };
    // Retry depends on more than the phase: failed with the offline code offers it, failed without
    // a code does not. hostUnavailable offers Open in each row, but Retry only when there is a
    // request, as with "R1".
    const Case cases[] = {
        {make(P::idle, QString()), "none", "", nullptr, false, false},
        {make(P::working), "progress", "", nullptr, false, false},
        {make(P::succeeded), "success", "", nullptr, false, false},
        {make(P::failed, QStringLiteral("R1"), QStringLiteral("improve"), C::offline), "recovery", "ext.compose.failed",
         "ext.compose.error_offline", true, false},
        {make(P::failed), "recovery", "ext.compose.failed", "ext.compose.failed_body", false, false},
        {make(P::failed, QString(), QString(), C::sharedContainerUnavailable), "recovery", "ext.compose.failed",
         "ext.compose.shared_unavailable", false, false},
        {make(P::hostUnavailable), "recovery", "ext.compose.host_unavailable", "ext.compose.host_unavailable_body", true,
         true},
        {make(P::hostUnavailable, QStringLiteral("R1"), QStringLiteral("improve"), C::hostLaunchFailed), "recovery",
         "ext.compose.host_unavailable", "ext.compose.open_failed", true, true},
        {make(P::hostUnavailable, QString()), "recovery", "ext.compose.host_unavailable",
         "ext.compose.host_unavailable_body", false, true},
    };
    for (const Case& c : cases) {
        auto m = showing(c.status);
        const std::string name = toString(c.status.phase).toStdString() + " " + c.status.requestID.toStdString();
        EXPECT_EQ(m->statusKind(), QLatin1String(c.kind)) << name;
        // An empty title in the table means that the model's title must be empty; it is not looked
        // up as a text id.
        EXPECT_EQ(m->recoveryTitle(), *c.title ? qtTrId(c.title) : QString()) << name;
        // Rows with a null body, such as idle, leave the detail unchecked.
        if (c.body) {
            EXPECT_EQ(m->failureDetail(), qtTrId(c.body)) << name;
        }
        EXPECT_EQ(m->showsRetry(), c.retry) << name;
        EXPECT_EQ(m->showsOpenButton(), c.open) << name;
    }
    EXPECT_EQ(showing(make(P::takingLonger))->progressText(), qtTrId("ext.compose.taking_longer"));
}

TEST_F(SidebarModelTest, TheSuccessSentenceNamesTheAction)
{
    // The action is matched exactly, and improve is the fallback: both the empty action and
    // "Style" with a capital give the improve sentence.
    const std::pair<const char*, const char*> rows[] = {
        {"style", "ext.compose.success_style"},
        {"expand", "ext.compose.success_expand"},
        {"improve", "ext.compose.success_improve"},
        {"", "ext.compose.success_improve"},
        {"Style", "ext.compose.success_improve"},
    };
    for (const auto& [action, key] : rows)
        EXPECT_EQ(showing(make(P::succeeded, QStringLiteral("R1"), QString::fromLatin1(action)))->successText(),
                  qtTrId(key))
            << action;
}

TEST_F(SidebarModelTest, EveryChangeOfPhaseIsAnnouncedOnce)
{
    auto m = showing(make(P::idle, QString()));
    // The steps run in order on one model, so each expectation depends on the step before. Working
    // is announced on its first read and not on the second; moving or removing a row changes what
    // its neighbours should expect.
    const std::pair<Status, QString> steps[] = {
        {make(P::queued), qtTrId("ext.compose.queued")},
        {make(P::working), qtTrId("ext.compose.working")},
        {make(P::working), QString()}, // the same read again
        {make(P::takingLonger), qtTrId("ext.compose.taking_longer")},
        {make(P::succeeded, QStringLiteral("R1"), QStringLiteral("expand")), qtTrId("ext.compose.success_expand")},
        {make(P::failed, QStringLiteral("R2"), QStringLiteral("improve"), C::offline), qtTrId("ext.compose.error_offline")},
        // A new request in the same phase redraws but says nothing.
        {make(P::failed, QStringLiteral("R3"), QStringLiteral("improve"), C::draftEmpty), QString()},
        {make(P::hostUnavailable, QStringLiteral("R4")), qtTrId("ext.compose.host_unavailable")},
        {make(P::openingHost, QStringLiteral("R4")), qtTrId("ext.compose.opening_host")},
        {make(P::idle, QString()), QString()},
    };
    for (const auto& [read, expected] : steps) {
        stored = read;
        // Emptied before each tick, so the list compared below holds this step's announcements
        // alone: one text, or none where the table has an empty string.
        announcer.clear();
        m->tick();
        // The whole envelope is compared, so a silent step must still be taken over: after the
        // draftEmpty row the model has to hold R3, not R2.
        EXPECT_EQ(m->status(), read);
        EXPECT_EQ(announced(), expected.isEmpty() ? QStringList() : QStringList{expected}) << toString(read.phase).toStdString();
    }
    for (const auto& a : announcer.announcements())
        EXPECT_EQ(a.priority, Announcer::Priority::high);
}

TEST_F(SidebarModelTest, AnUnchangedReadChangesNothing)
{
    auto m = showing(make(P::working));
    QSignalSpy changed(m.get(), &ComposeSidebarModel::statusChanged);
    m->tick();
    EXPECT_TRUE(changed.isEmpty());

    // A status read without an envelope is made "now" at every read: its time is no change.
    m = showing(make(P::idle, QString()));
    // Assigning `m` destroyed the earlier model, so the new one needs a spy of its own.
    QSignalSpy idle(m.get(), &ComposeSidebarModel::statusChanged);
    clock.advance(std::chrono::milliseconds(500));
    stored = make(P::idle, QString());
    m->tick();
    EXPECT_TRUE(idle.isEmpty());
    // With a request the time is part of the status.
    m = showing(make(P::queued));
    QSignalSpy queued(m.get(), &ComposeSidebarModel::statusChanged);
    clock.advance(std::chrono::milliseconds(500));
    stored = make(P::queued);
    m->tick();
    // Half a second later the same request gives one change signal, but no announcement, since the
    // phase is still queued.
    EXPECT_EQ(queued.size(), 1);
    EXPECT_TRUE(announced().isEmpty());
}

TEST_F(SidebarModelTest, RetryAndOpenActOnlyWhenTheyCan)
{
    // Not retryable: nothing.
    auto m = showing(make(P::failed, QStringLiteral("R1"), QStringLiteral("improve"), C::invalidRequest));
    // The phase is failed and there is a request, yet the code invalidRequest rules a retry out.
    // The same status with the offline code is re-sent below.
    m->retry();
    EXPECT_TRUE(calls.isEmpty());

    // Retryable: re-sent, then launched when queued.
    m = showing(make(P::failed, QStringLiteral("R1"), QStringLiteral("improve"), C::offline));
    // This value stays set for the rest of the test: the "open R5" further down comes from it.
    retried = make(P::queued, QStringLiteral("R5"));
    m->retry();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("retry R1"), QStringLiteral("launch queued")}));
    EXPECT_EQ(m->status().requestID, QStringLiteral("R5"));

    // Open on a retryable status re-sends first, then opens what that gave.
    m = showing(make(P::hostUnavailable));
    m->openQuorvane();
    // No "launch" is logged here: the re-sent request goes to openActivated instead, and the phase
    // openingHost comes from that callback.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("retry R1"), QStringLiteral("open R5")}));
    EXPECT_EQ(m->status().phase, P::openingHost);

    // Open without a request: the assistant is opened; the status stays.
    m = showing(make(P::hostUnavailable, QString()));
    m->openQuorvane();
    // The entry ends in a space because the request ID is empty. No "retry" comes before it, as
    // there is no request to send again.
    EXPECT_EQ(calls, QStringList{QStringLiteral("open ")});
    EXPECT_EQ(m->status().phase, P::hostUnavailable);
}

TEST_F(SidebarModelTest, PollingRunsWhileShown)
{
    auto m = model();
    EXPECT_FALSE(m->polling());
    // Set after the model was built and still seen, because appear() reads at once. Neither a tick
    // nor an event loop runs before the checks below.
    stored = make(P::working);
    m->appear();
    EXPECT_TRUE(m->polling());
    EXPECT_EQ(m->status().phase, P::working);
    EXPECT_EQ(announced(), QStringList{qtTrId("ext.compose.working")});
    m->disappear();
    EXPECT_FALSE(m->polling());
    EXPECT_EQ(m->identifier(), QStringLiteral("Quorvane.compose.session.") + kSession);
}

} // namespace
