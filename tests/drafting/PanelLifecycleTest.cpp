// Following the mail program's selection, the panel's lifecycle, follow-ups and archive undo.

#include "PanelTestWorld.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "mail/FollowUpIdentity.h"
#include "mail/MailBridgeError.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

const QString A = QStringLiteral("<a@x>");
const QString B = QStringLiteral("<b@x>");

// Both helpers normalize first and remove duplicates afterwards, so spellings that differ only in
// case, padding or brackets collapse into one entry. The first appearance decides the order.
TEST(FollowUpIdentity, Normalizations)
{
    EXPECT_EQ(FollowUpIdentity::normalizedAddresses({QStringLiteral(" Ada <ADA@Example.org> "),
                                                     QStringLiteral("ada@example.org"), QString(),
                                                     QStringLiteral("bob@example.org")}),
              (QStringList{QStringLiteral("ada@example.org"), QStringLiteral("bob@example.org")}));
    // "<>" has nothing left once its brackets go, so it is dropped like an empty string. An id
    // without brackets, such as x@y, is accepted as it is.
    EXPECT_EQ(FollowUpIdentity::normalizedMessageIDs({QStringLiteral(" <ABC@Host> "), QStringLiteral("abc@host"),
                                                      QStringLiteral("<>"), QStringLiteral("x@y")}),
              (QStringList{QStringLiteral("abc@host"), QStringLiteral("x@y")}));
}

// The model runs against the fake world, with its selection refresh replaced by a recorder. Tests
// can therefore tell a refresh that was started from one that was skipped.
class PanelLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = test::makeModel(world);
        // The body itself has to clear the in-flight flag. While the flag stays set,
        // refreshContext drops further calls, so holdRefresh imitates a slow refresh simply by
        // returning early. The force value is recorded before that check, so a held refresh is
        // still listed.
        model->setSelectionRefreshBody([this](QPointer<PanelViewModel> m, bool force, bool) -> QCoro::Task<> {
            refreshes.append(force);
            if (holdRefresh)
                co_return; // stays in flight
            if (m)
                m->setContextRefreshInFlight(false);
        });
    }
    void TearDown() override
    {
        // Pool work ends first, then the events it queued for the main thread are handled, all
        // while the fixture's members still exist. In the opposite order, a late result would stay
        // queued past the test.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Declared before the model, so it is destroyed after it: the model is built on this world and
    // must not outlive it.
    test::PanelWorld world;
    std::unique_ptr<PanelViewModel> model;
    // One entry for each refresh that reached the body, holding its force flag. Skipped calls
    // leave no entry.
    QList<bool> refreshes;
    bool holdRefresh = false;
};

TEST_F(PanelLifecycle, StartObservesOnceAndRefreshesWithForce)
{
    // Due in one hour, which is inside the window, so start() alone has to bring the due count to
    // 1.
    world.followUps.stored = {{FollowUpState::waiting, world.now.addSecs(3600)}};
    world.dir.write(QStringLiteral("recent_cues.json"), QByteArrayLiteral(R"(["first"])"));
    model->start();
    // Polled rather than checked at once, since the cues need not have arrived when start()
    // returns.
    ASSERT_TRUE(testing::spinUntil([&] { return model->recentCues() == QStringList{QStringLiteral("first")}; }));
    EXPECT_EQ(model->followUpDueCount(), 1);
    // A later start only refreshes: the cues file is not read again.
    world.dir.write(QStringLiteral("recent_cues.json"), QByteArrayLiteral(R"(["second"])"));
    model->start();
    // Draining the pool and the event queue gives a second read the time to show up. Without this,
    // the check for "first" could pass merely because it ran too early.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->recentCues(), QStringList{QStringLiteral("first")});
    EXPECT_EQ(refreshes, (QList<bool>{true, true}));
    EXPECT_TRUE(model->hasStatusObserver());

    struct StatusCase {
        QVariantMap info;
        QString status;
        IndexerStatusColor color;
    };
    // The rows run in order on one model, so each starts from the state the previous one left.
    // Purple comes after green yet gives gray: an unknown color falls back to gray instead of
    // keeping the last one. A post without a status still reads "Learning".
    const std::vector<StatusCase> cases = {
        {{{QStringLiteral("status"), QStringLiteral("Learning")}, {QStringLiteral("color"), QStringLiteral("yellow")}},
         QStringLiteral("Learning"), IndexerStatusColor::yellow},
        {{{QStringLiteral("color"), QStringLiteral("green")}}, QStringLiteral("Learning"), IndexerStatusColor::green},
        {{{QStringLiteral("color"), QStringLiteral("purple")}}, QStringLiteral("Learning"), IndexerStatusColor::gray},
        {{{QStringLiteral("status"), QStringLiteral("Ready")}}, QStringLiteral("Ready"), IndexerStatusColor::gray},
    };
    for (const StatusCase& c : cases) {
        NotificationCenter::defaultCenter().post(QStringLiteral("styleIndexerStatus"), nullptr, c.info);
        // Lets a delivery queued for the main thread run before the status is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(model->indexerStatus(), c.status);
        EXPECT_EQ(model->indexerStatusColor(), c.color);
    }

    // Gone with the model: a later status reaches nobody.
    model.reset();
    // There is nothing left to compare here. The check is that the post does not reach the
    // destroyed model.
    NotificationCenter::defaultCenter().post(QStringLiteral("styleIndexerStatus"), nullptr,
                                             {{QStringLiteral("status"), QStringLiteral("x")}});
}

TEST_F(PanelLifecycle, RefreshIsSkippedWhenHiddenOrInFlight)
{
    bool hidden = true;
    // The hook captures the flag by reference, so changing hidden below changes the answer without
    // installing a new hook.
    model->setPanelHiddenHook([&] { return hidden; });
    model->refreshContext(true);
    EXPECT_TRUE(refreshes.isEmpty());
    hidden = false;
    holdRefresh = true;
    model->refreshContext(false);
    // Force does not get past the in-flight guard, just as it did not get past the hidden panel
    // above. Only the first visible call is recorded, hence the single false.
    model->refreshContext(true);
    EXPECT_EQ(refreshes, QList<bool>{false});
    EXPECT_TRUE(model->contextRefreshInFlight());
}

TEST_F(PanelLifecycle, MailNotRunningForgetsTheSelectionUnlessPinnedOrStreaming)
{
    world.mailRunning = false;
    model->setLiveMessage(test::sampleMessage(A));
    model->setContextError(QStringLiteral("old"));
    model->setLastSeenSelectionIdentity(QStringLiteral("rfc:") + A);
    // With Mail not running, one unforced refresh drops the message, the old error and the last
    // seen identity together, and leaves no refresh in flight.
    model->refreshContext(false);
    EXPECT_EQ(model->liveMessage(), std::nullopt);
    EXPECT_EQ(model->contextError(), std::nullopt);
    EXPECT_EQ(model->lastSeenSelectionIdentity(), std::nullopt);
    EXPECT_FALSE(model->contextRefreshInFlight());

    model->setLiveMessage(test::sampleMessage(A));
    // Mail is still not running, but a stream is working on this message, so the same refresh has
    // to leave it in place.
    model->setIsStreaming(true);
    model->refreshContext(false);
    EXPECT_TRUE(model->liveMessage().has_value());
}

TEST_F(PanelLifecycle, PinAndUnpin)
{
    // With no live message there is nothing to pin, so the toggle has no effect.
    model->togglePin();
    EXPECT_EQ(model->pinnedMessage(), std::nullopt);
    model->setLiveMessage(test::sampleMessage(A));
    model->togglePin();
    EXPECT_EQ(model->pinnedMessage(), model->liveMessage());
    EXPECT_EQ(model->replyAllContextIdentity(), QStringLiteral("rfc:") + A);
    // Pinning starts no refresh. Unpinning below starts exactly one, and it is forced.
    EXPECT_TRUE(refreshes.isEmpty());
    model->togglePin();
    EXPECT_EQ(model->pinnedMessage(), std::nullopt);
    EXPECT_EQ(refreshes, QList<bool>{true});
}

TEST_F(PanelLifecycle, SelectionIdentityPrefersTheStableLocator)
{
    MailMessageRef message = test::sampleMessage(A);
    // Without a library id and mailbox, the identity is the message id behind a prefix, here
    // "rfc:<a@x>". Once both are set, the message's stable cache identity takes over. No message
    // gives no identity.
    EXPECT_EQ(PanelViewModel::selectionIdentity(message), QStringLiteral("rfc:") + A);
    message.libraryID = 42;
    message.mailboxName = QStringLiteral("INBOX");
    EXPECT_EQ(PanelViewModel::selectionIdentity(message), message.stableCacheIdentity());
    EXPECT_EQ(PanelViewModel::selectionIdentity(std::nullopt), std::nullopt);
}

// Each case moves from message A to B with a finished reply on display. The reply-all choice, the
// prewarmed state and A's window go in every case; the output, its runtime message and its cue go
// only when neither streaming nor delivery is under way.
TEST_F(PanelLifecycle, NewSelectionResetsWhatBelongedToTheOldOne)
{
    struct Case {
        const char* name;
        bool streaming;
        bool delivering;
        QString inputAfterOutput; // empty: the cue stays in the field
        bool cleared;
        QString expectedInput;
    };
    const std::vector<Case> cases = {
        {"finished output cleared with its cue", false, false, QString(), true, QString()},
        {"a request typed afterwards stays", false, false, QStringLiteral("say no"), true, QStringLiteral("say no")},
        {"streaming protects", true, false, QString(), false, QStringLiteral("say yes")},
        {"delivering protects", false, true, QString(), false, QStringLiteral("say yes")},
    };
    for (const Case& c : cases) {
        test::PanelWorld w;
        auto m = test::makeModel(w);
        m->setLiveMessage(test::sampleMessage(A));
        // Reconciling with A first gives the later call an old identity to compare B with.
        m->reconcileSelectionIdentityDependents();
        m->setInput(QStringLiteral("say yes"));
        // Running and cancelling makes "say yes" the cue of a real request. The finished output is
        // then set by hand, so no stream has to complete.
        m->run(PanelAction::reply);
        m->cancelActiveStream();
        m->setRuntimeMessage(m->liveMessage());
        m->applyPrewarmTransition({PrewarmReplyState::ready(A, true), {}});
        m->setReplyAllSelected(true);
        m->setStreamingOutput(QStringLiteral("Yes!"));
        m->setIsDone(true);
        if (!c.inputAfterOutput.isEmpty())
            m->setInput(c.inputAfterOutput);
        m->setIsStreaming(c.streaming);
        m->setIsDelivering(c.delivering);

        m->setLiveMessage(test::sampleMessage(B));
        m->reconcileSelectionIdentityDependents();
        EXPECT_FALSE(m->replyAllSelected()) << c.name;
        EXPECT_EQ(m->prewarmState(), PrewarmReplyState::idle()) << c.name;
        // The window is closed asynchronously, so the test waits for it. Exactly one close, for A,
        // is expected even while streaming or delivering.
        EXPECT_TRUE(testing::spinUntil([&] { return w.windows->closedNow() == QStringList{A}; })) << c.name;
        EXPECT_EQ(m->streamingOutput().isEmpty(), c.cleared) << c.name;
        EXPECT_EQ(m->runtimeMessage().has_value(), !c.cleared) << c.name;
        // The cue leaves together with the output it produced: "say yes" becomes empty. "say no",
        // typed after the output, survives although the output is cleared.
        EXPECT_EQ(m->input(), c.expectedInput) << c.name;
        // The close's record is written on the main thread after the script: let it land
        // while this world (and its activity store) still lives.
        for (int hop = 0; hop < 3; ++hop) {
            // Repeated because an event handled on the main thread can start more pool work, which
            // a single wait would miss.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(PanelLifecycle, ClosingWhileDeliveringKeepsTheWindow)
{
    model->setLiveMessage(test::sampleMessage(A));
    model->setRuntimeMessage(model->liveMessage());
    model->applyPrewarmTransition({PrewarmReplyState::ready(A, false), {}});
    model->setIsDelivering(true);
    // A close during delivery must not discard the prepared reply for A. It does not use up the
    // cleanup either: the same call after delivery has ended resets the state to idle.
    model->panelDidClose();
    EXPECT_EQ(model->prewarmState(), PrewarmReplyState::ready(A, false));
    model->setIsDelivering(false);
    model->panelDidClose();
    EXPECT_EQ(model->prewarmState(), PrewarmReplyState::idle());
}

TEST_F(PanelLifecycle, FollowUpAnchorFromTheAnsweredMessage)
{
    // The result has two layers: the outer value shows that the task finished, the inner one is
    // what it returned. With no message, the task finishes with nothing and writes no activity
    // record.
    const auto none = testing::await(model->scheduleFollowUp(3600));
    ASSERT_TRUE(none.value);
    EXPECT_EQ(*none.value, std::nullopt);
    EXPECT_TRUE(world.activity->records().isEmpty());

    struct Case {
        const char* name;
        std::function<void(MailMessageRef&)> edit;
        QString accountID;
        QStringList recipients;
    };
    const std::vector<Case> cases = {
        {"address", [](MailMessageRef&) {}, QStringLiteral("acct-1"), {QStringLiteral("ada@example.org")}},
        {"sender text when no address", [](MailMessageRef& m) { m.senderAddress.clear(); m.sender = QStringLiteral("Bob <BOB@x.org>"); },
         QStringLiteral("acct-1"), {QStringLiteral("bob@x.org")}},
        {"no account id", [](MailMessageRef& m) { m.accountID.reset(); }, QString(), {QStringLiteral("ada@example.org")}},
        {"padded account id", [](MailMessageRef& m) { m.accountID = QStringLiteral(" acct-2\n"); }, QStringLiteral("acct-2"),
         {QStringLiteral("ada@example.org")}},
    };
    for (const Case& c : cases) {
        test::PanelWorld w;
        auto m = test::makeModel(w);
        MailMessageRef message = test::sampleMessage(QStringLiteral("<ID@Host>"));
        c.edit(message);
        m->setLiveMessage(message);
        const auto scheduled = testing::await(m->scheduleFollowUp(3600));
        ASSERT_TRUE(scheduled.value && *scheduled.value) << c.name;
        ASSERT_EQ(w.followUps.anchors.size(), 1) << c.name;
        const FollowUpPendingAnchor& anchor = w.followUps.anchors.first();
        EXPECT_EQ(anchor.accountID, c.accountID) << c.name;
        EXPECT_EQ(anchor.accountName, QStringLiteral("Work")) << c.name;
        EXPECT_EQ(anchor.senderAddress, std::nullopt) << c.name;
        EXPECT_EQ(anchor.recipientAddresses, c.recipients) << c.name;
        EXPECT_EQ(anchor.subject, QStringLiteral("Quarterly plan")) << c.name;
        // Compared with the world's own time, so the result does not depend on when the test runs.
        EXPECT_EQ(anchor.createdAt, w.now) << c.name;
        // The id is normalized on its way into the anchor: <ID@Host> is stored as id@host.
        EXPECT_EQ(anchor.threadMessageIDs, QStringList{QStringLiteral("id@host")}) << c.name;
    }
}

TEST_F(PanelLifecycle, FollowUpOutcomeGivesDetailAndStatus)
{
    const QString tracking = tr("activity.waiting_on_reply_aware");
    struct Case {
        const char* name;
        bool persisted;
        FollowUpNotificationDelivery delivery;
        QuorvaneActivityStatus status;
        QString detailTail; // after the tracking text and a line break
        const char* title;
    };
    // Whether the follow-up was saved decides first: an unsaved one fails even with its
    // notification scheduled. Once saved, a denied or failed notification lowers the result to
    // partial success, while notRequested still counts as full success.
    const std::vector<Case> cases = {
        {"scheduled", true, FollowUpNotificationDelivery::scheduled, QuorvaneActivityStatus::succeeded, QString(),
         "activity.waiting_on_added"},
        {"denied", true, FollowUpNotificationDelivery::denied, QuorvaneActivityStatus::partiallySucceeded,
         QStringLiteral("panel.followup_notifications_denied"), "activity.waiting_on_added"},
        {"already due: nothing to request, scheduled", true, FollowUpNotificationDelivery::notRequested,
         QuorvaneActivityStatus::succeeded, QString(), "activity.waiting_on_added"},
        {"failed", true, FollowUpNotificationDelivery::failed, QuorvaneActivityStatus::partiallySucceeded,
         QStringLiteral("panel.followup_notification_failed"), "activity.waiting_on_added"},
        {"not saved", false, FollowUpNotificationDelivery::scheduled, QuorvaneActivityStatus::failed, QString(),
         "activity.waiting_on_save_failed"},
    };
    for (const Case& c : cases) {
        test::PanelWorld w;
        auto m = test::makeModel(w);
        m->setLiveMessage(test::sampleMessage(A));
        // A stale error, so that the lastError check below also proves that full success clears
        // it.
        m->setLastError(QStringLiteral("old"));
        w.followUps.next.persisted = c.persisted;
        w.followUps.next.notificationDelivery = c.delivery;
        w.followUps.next.trackingMode = FollowUpTrackingMode::replyAware;
        w.followUps.stored = {{FollowUpState::waiting, w.now.addSecs(7200)}};
        const auto scheduled = testing::await(m->scheduleFollowUp(7200));
        ASSERT_TRUE(scheduled.value && *scheduled.value) << c.name;
        ASSERT_EQ(w.activity->records().size(), 1) << c.name;
        const QuorvaneActivityRecord& record = w.activity->records().first();
        EXPECT_EQ(record.title, tr(c.title)) << c.name;
        EXPECT_EQ(record.kind, QuorvaneActivityKind::waitingOn) << c.name;
        EXPECT_EQ(record.destination, QuorvaneActivityDestination::waitingOn) << c.name;
        EXPECT_EQ(record.status, c.status) << c.name;
        EXPECT_EQ(record.affectedCount, c.persisted ? 1 : 0) << c.name;
        // An empty tail means the detail is the tracking text and nothing more. Otherwise the text
        // must go on after a line break and contain 2026, which shows that a date was filled in.
        const QString detail = record.detail.value_or(QString());
        if (!c.persisted)
            EXPECT_EQ(detail, tr("panel.followup_save_failed")) << c.name;
        else if (c.detailTail.isEmpty())
            EXPECT_EQ(detail, tracking) << c.name;
        else
            EXPECT_TRUE(detail.startsWith(tracking + u'\n')
                        && detail.contains(QStringLiteral("2026")))
                << c.name << ": " << detail.toStdString();
        EXPECT_EQ(m->lastError().has_value(), c.status != QuorvaneActivityStatus::succeeded) << c.name;
        // Nothing here calls start() or refreshFollowUps(), so scheduling itself has to update the
        // count. It comes from the stored list, which is why the unsaved case also gives 1.
        EXPECT_EQ(m->followUpDueCount(), 1) << c.name;
    }
}

TEST_F(PanelLifecycle, DueCountWindow)
{
    // Both state and time matter: three of these seven entries count. The last one lies exactly on
    // the edge of the window, so switching that comparison between strict and inclusive would
    // change the total by one.
    world.followUps.stored = {
        {FollowUpState::pending, world.now.addSecs(47 * 3600)},
        {FollowUpState::waiting, world.now.addSecs(49 * 3600)},
        {FollowUpState::waiting, world.now.addSecs(-3600)},
        {FollowUpState::due, world.now},
        {FollowUpState::replied, world.now},
        {FollowUpState::dismissed, world.now},
        {FollowUpState::waiting, world.now.addSecs(PanelViewModel::followUpDueWindowSeconds)},
    };
    model->refreshFollowUps();
    EXPECT_EQ(model->followUpDueCount(), 3);
}

TEST_F(PanelLifecycle, UndoArchive)
{
    const MailMessageRef message = test::sampleMessage(A);
    model->setLastError(QStringLiteral("kept"));
    EXPECT_EQ(testing::await(model->undoArchive(message, QStringLiteral("INBOX"))).value, true);
    // A successful undo leaves an earlier error alone, unlike a successful follow-up, which clears
    // it.
    EXPECT_EQ(model->lastError(), QStringLiteral("kept"));
    ASSERT_EQ(world.activity->records().size(), 1);
    EXPECT_EQ(world.activity->records().first().status, QuorvaneActivityStatus::undone);
    EXPECT_EQ(world.activity->records().first().title, tr("activity.archive_undone"));
    EXPECT_EQ(world.activity->records().first().detail, trFormat("activity.archive_undone_detail", QStringLiteral("INBOX")));
    EXPECT_EQ(world.activity->records().first().target, QStringLiteral("Ada Lovelace — Quarterly plan"));

    world.unarchive = [](MailMessageRef, QString) -> QCoro::Task<> {
        throw MailBridgeError::scriptError(QStringLiteral("The message moved."));
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // returned task and surfaces when that task is awaited, not during the call itself.
        co_return;
    };
    EXPECT_EQ(testing::await(model->undoArchive(message, QStringLiteral("INBOX"))).value, false);
    EXPECT_EQ(model->lastError(), MailBridgeError::scriptError(QStringLiteral("The message moved.")).errorDescription());
    ASSERT_EQ(world.activity->records().size(), 2);
    // The newest record comes first, so first() is now the failure and not the earlier success.
    const QuorvaneActivityRecord& failed = world.activity->records().first();
    EXPECT_EQ(failed.status, QuorvaneActivityStatus::failed);
    EXPECT_EQ(failed.title, tr("activity.archive_undo_failed"));
    // The script's own wording goes to lastError only; the activity record must not repeat it.
    EXPECT_FALSE(failed.detail.value_or(QString()).contains(QStringLiteral("moved")));
}

} // namespace
} // namespace quorvane
