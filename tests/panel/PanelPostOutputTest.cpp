// Turning a finished answer into an effect: each delivery outcome's toast, its seconds and
// undo, the insert count and the send hint, the archive's undo, the insert button's labels
// and the row's controls per action and state.

#include "PostOutputFixture.h"
#include "mail/MailBridgeError.h"
#include "settings/SettingsTab.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Checks what follows a finished answer: the toast, its lifetime and undo, the stored insert
// count, the layout offer, and the labels and controls of the row. Delivery puts an answer into
// the model, arranges the errors its fake delivery raises and runs performInsert to its end; the
// tests then read the results from the view, the model and the defaults store. Toasts run on a
// scheduler advanced by hand, so their lifetimes are checked to the millisecond. A Road names one
// way a delivery can go.
enum class Road { insert, insertArchive, archiveFails, improve, copy, fails };

struct Delivery : PostOutputWorld {
    using PostOutputWorld::PostOutputWorld;

    // Prepares the answer the road delivers and delivers it.
    void deliver(Road road)
    {
        // Tests call deliver() several times on one world, so an error left from an earlier road
        // would spoil the next one.
        world.delivery.replyError = nullptr;
        world.delivery.archiveError = nullptr;
        switch (road) {
        case Road::insert:
        case Road::insertArchive:
        case Road::fails:
            answer(PanelAction::reply, u"Friday works for me."_s);
            if (road == Road::fails)
                world.delivery.replyError = std::make_exception_ptr(MailBridgeError::noSelection());
            break;
        case Road::archiveFails:
            answer(PanelAction::reply, u"Friday works for me."_s);
            world.delivery.archiveError = std::make_exception_ptr(MailBridgeError::noSelection());
            break;
        case Road::improve: {
            // The last argument leaves the answer without a message; this road works on the draft
            // set below instead.
            answer(PanelAction::improveDraft, u"Hello Ann, the plan is ready."_s, false);
            MailDraftRef draft;
            draft.content = u"hi ann plan ready"_s;
            draft.subject = u"Plan"_s;
            model->runtimeDraft = draft;
            // The user's own edit goes in as it stands.
            model->setGeneratedOutput(u"Hello Ann"_s);
            break;
        }
        case Road::copy:
            answer(PanelAction::summarize, u"Ann asks for the plan by Friday."_s);
            break;
        }
        // archiveFails asks for the archive as well, so the reply goes through and only the second
        // step throws.
        const bool archive = road == Road::insertArchive || road == Road::archiveFails;
        awaited(post().performInsert(archive));
    }
    qint64 count() const { return defaults.integer(PanelPostOutput::insertCountKey); }
};

TEST(PanelPostOutputTest, EachOutcomeHasItsToastSecondsUndoAndCount)
{
    struct Case {
        const char* name;
        Road road;
        // Empty leaves the key unwritten, which is a different start from a stored 0.
        std::optional<qint64> countBefore;
        QString toast;
        std::chrono::milliseconds shownFor;
        bool undo;
        qint64 countAfter;
    };
    const QString inserted = quorvane::tr("panel.toast_inserted");
    const QString hinted = inserted + u' ' + quorvane::tr("panel.toast.send_hint");
    // The send hint goes with counts of 0 to 2 before the insert and lengthens the toast from 2000
    // to 3500 ms; a count of 3 gets the plain text. Only a successful archive offers undo. A
    // failed archive leaves the count at 5 although the reply was delivered, and replacing a draft
    // or copying does not count either.
    const Case cases[] = {
        {"first insert, no count yet", Road::insert, std::nullopt, hinted, 3500ms, false, 1},
        {"second insert", Road::insert, 1, hinted, 3500ms, false, 2},
        {"third insert", Road::insert, 2, hinted, 3500ms, false, 3},
        {"fourth insert", Road::insert, 3, inserted, 2000ms, false, 4},
        {"insert and archive", Road::insertArchive, 0, quorvane::tr("panel.toast_inserted_archived"), 6000ms, true, 1},
        {"archive failed", Road::archiveFails, 5, quorvane::tr("panel.toast_archive_failed"), 5000ms, false, 5},
        {"draft replaced", Road::improve, 5, quorvane::tr("panel.toast_draft_replaced"), 2000ms, false, 5},
        {"copied", Road::copy, 5, quorvane::tr("panel.toast_copied"), 2000ms, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery t([&](DefaultsStore& d) {
            if (c.countBefore)
                d.setInteger(PanelPostOutput::insertCountKey, *c.countBefore);
        });
        t.deliver(c.road);
        // Holds for the failed archive too: it is told by its toast alone and not as a model
        // error.
        EXPECT_EQ(t.model->lastError(), std::nullopt);
        EXPECT_EQ(t.toast(), c.toast);
        EXPECT_EQ(t.view->toastHasUndo(), c.undo);
        EXPECT_EQ(t.count(), c.countAfter);
        // Tests both sides of the limit: a 3500 ms toast is still there at 3499 and gone at 3500.
        t.scheduler.advance(c.shownFor - 1ms);
        EXPECT_TRUE(t.toast().has_value());
        t.scheduler.advance(1ms);
        EXPECT_FALSE(t.toast().has_value());
    }
}

TEST(PanelPostOutputTest, AFailedDeliveryIsNotToastedOrCounted)
{
    for (bool withMessage : {true, false}) {
        SCOPED_TRACE(withMessage ? "the mail program failed" : "no message to reply to");
        // Starting from 1 lets a wrong increment and a wrong reset both show.
        Delivery t([](DefaultsStore& d) { d.setInteger(PanelPostOutput::insertCountKey, 1); });
        if (withMessage) {
            t.deliver(Road::fails);
        } else {
            // No reply error is arranged on this branch; the failure comes from answering without
            // a message.
            t.answer(PanelAction::reply, u"Friday works."_s, false);
            awaited(t.post().performInsert(true));
        }
        EXPECT_TRUE(t.model->lastError().has_value());
        EXPECT_EQ(t.toast(), std::nullopt);
        EXPECT_EQ(t.count(), 1);
        EXPECT_FALSE(t.view->toastHasUndo());
    }
}

TEST(PanelPostOutputTest, UndoMovesTheMessageBackToItsMailbox)
{
    Delivery t;
    QList<std::pair<QString, QString>> movedBack;
    // The parameters are taken by value because a coroutine's frame keeps its own copies, while
    // references could dangle once it suspends.
    t.world.unarchive = [&](MailMessageRef message, QString mailbox) -> QCoro::Task<> {
        movedBack.append({message.id, mailbox});
        co_return;
    };
    // The mailbox the archive reports as the message's origin; the undo has to hand the same name
    // back.
    t.world.delivery.archiveMailbox = u"Projects"_s;
    t.deliver(Road::insertArchive);
    // The selection moves meanwhile; the undo acts on the message replied to.
    t.model->setRuntimeMessage(sampleMessage(u"m2"_s));
    // One millisecond before the 6000 ms toast ends, the undo must still be on offer.
    t.scheduler.advance(5999ms);
    ASSERT_TRUE(t.view->toastHasUndo());
    t.view->runToastUndo();
    ASSERT_TRUE(testing::spinUntil([&] { return t.toast().has_value(); }));
    // m1 is the message that was answered; m2, selected since, must not be the one moved.
    EXPECT_EQ(movedBack, (QList<std::pair<QString, QString>>{{u"m1"_s, u"Projects"_s}}));
    EXPECT_EQ(t.toast(), trFormat("panel.toast_unarchived", u"Projects"_s));
    // The undo's own toast gets a fresh 2000 ms, counted from when it appears.
    t.scheduler.advance(1999ms);
    EXPECT_TRUE(t.toast().has_value());
    t.scheduler.advance(1ms);
    EXPECT_FALSE(t.toast().has_value());

    // A failed undo is the model's error, never a toast.
    t.world.unarchive = [](MailMessageRef, QString) -> QCoro::Task<> {
        throw MailBridgeError::noSelection();
        // Never reached, but it makes the lambda a coroutine, so the exception is carried by the
        // task and surfaces when that is awaited instead of leaving the call itself.
        co_return;
    };
    t.deliver(Road::insertArchive);
    t.view->runToastUndo();
    ASSERT_TRUE(testing::spinUntil([&] { return t.model->lastError().has_value(); }));
    EXPECT_EQ(t.toast(), std::nullopt);
}

TEST(PanelPostOutputTest, ReturnsInsertShowsNoToastAndLeavesTheCountAndTheOfferAlone)
{
    // One counted insert short of the offer: Return's insert must not bring it.
    Delivery t([](DefaultsStore& d) { d.setInteger(PanelPostOutput::insertCountKey, 4); });
    // The offer does appear in this mode at the end of the test, which gives its absence before
    // that a meaning.
    t.settings->setPanelSimpleMode(true);
    t.answer(PanelAction::reply, u"Friday works for me."_s);
    ASSERT_TRUE(t.model->handleComposerReturn(false));
    // Return hands back no task to await, so the test waits until the fake delivery has recorded
    // the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.world.delivery.replies.size() == 1; }, 5000));
    // Whatever the insert's end queued has run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(t.toast(), std::nullopt);
    EXPECT_EQ(t.count(), 4);
    EXPECT_FALSE(t.view->showGraduationOffer());

    // The insert button's road counts, and the offer follows the count.
    t.deliver(Road::insert);
    EXPECT_EQ(t.count(), 5);
    EXPECT_TRUE(t.toast().has_value());
    EXPECT_TRUE(t.view->showGraduationOffer());
}

TEST(PanelPostOutputTest, TheFifthCountedInsertOffersTheFullLayout)
{
    // The count goes from 3 to 4 with the first insert, stays at 4 through the failed archive and
    // reaches 5 with the last delivery, which brings the offer.
    Delivery t([](DefaultsStore& d) { d.setInteger(PanelPostOutput::insertCountKey, 3); });
    t.settings->setPanelSimpleMode(true);
    t.deliver(Road::insert);
    EXPECT_FALSE(t.view->showGraduationOffer());
    t.deliver(Road::archiveFails);
    EXPECT_FALSE(t.view->showGraduationOffer());
    t.deliver(Road::insertArchive);
    EXPECT_EQ(t.count(), 5);
    EXPECT_TRUE(t.view->showGraduationOffer());
}

TEST(PanelPostOutputTest, LabelsAndControlsFollowTheAction)
{
    struct Case {
        PanelAction action;
        const char* label;
        const char* delivering;
        bool archive;
        bool review;
        bool followUp;
    };
    // Replies can be archived and followed up, extracted actions can be reviewed, and the other
    // actions have only the insert button, which replaces the draft or copies.
    const Case cases[] = {
        {PanelAction::reply, "panel.insert_reply", "panel.inserting_reply", true, false, true},
        {PanelAction::replyStyled, "panel.insert_reply", "panel.inserting_reply", true, false, true},
        {PanelAction::improveDraft, "panel.replace_draft", "panel.replacing_draft", false, false, false},
        {PanelAction::summarize, "panel.copy_label", "panel.copying", false, false, false},
        {PanelAction::translate, "panel.copy_label", "panel.copying", false, false, false},
        {PanelAction::freeform, "panel.copy_label", "panel.copying", false, false, false},
        {PanelAction::extractActions, "panel.copy_label", "panel.copying", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.action).toStdString());
        Delivery t;
        t.answer(c.action, u"An answer."_s);
        EXPECT_EQ(t.post().insertLabel(), quorvane::tr(c.label));
        EXPECT_EQ(t.post().archiveShown(), c.archive);
        EXPECT_EQ(t.post().reviewShown(), c.review);
        EXPECT_EQ(t.post().followUpShown(), c.followUp);
        // The same button changes to its progress text as soon as the flag is set; no real
        // delivery is needed.
        t.model->setIsDelivering(true);
        EXPECT_EQ(t.post().insertLabel(), quorvane::tr(c.delivering));
    }
}

TEST(PanelPostOutputTest, WhatEachStateEnables)
{
    struct Case {
        const char* name;
        bool streaming;
        bool delivering;
        QString output;
        bool message;
        bool exporting;
        // insert, archive, review, follow-up, regenerate, copy, request log
        std::array<bool, 7> enabled;
    };
    // Blank and empty output differ: whitespace blocks only the insert, while an empty text also
    // disables review, copy and the request log. Archive and follow-up depend on the message and
    // not on the text. Without a message the insert stays enabled, and it is the delivery that
    // then reports the error. An export in progress blocks only the review.
    const Case cases[] = {
        {"done", false, false, u"Text"_s, true, false, {true, true, true, true, true, true, true}},
        {"streaming", true, false, u"Te"_s, true, false, {false, false, false, false, false, false, true}},
        {"delivering", false, true, u"Text"_s, true, false, {false, false, false, false, false, false, false}},
        {"blank output", false, false, u" \n\t"_s, true, false, {false, true, true, true, true, true, true}},
        {"empty output", false, false, u""_s, true, false, {false, true, false, true, true, false, false}},
        {"no message", false, false, u"Text"_s, false, false, {true, false, true, false, true, true, true}},
        {"exporting", false, false, u"Text"_s, true, true, {true, true, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery t;
        t.answer(PanelAction::reply, c.output, c.message);
        t.model->setIsStreaming(c.streaming);
        t.model->setIsDelivering(c.delivering);
        // Keeps the unfinished export alive while the controls are read.
        std::optional<QCoro::Task<>> exporting;
        if (c.exporting) {
            t.items().setReviewItems(ActionItemReviewBuilder::makeDrafts(u"- Call Ann"_s, t.world.now));
            // The held calendar stops the export midway; otherwise it could finish before its
            // state is looked at.
            t.calendar->hold();
            exporting.emplace(t.items().exportReviewedActionItems());
            ASSERT_TRUE(testing::spinUntil([&] { return t.calendar->started == 1; }));
        }
        PanelPostOutput& p = t.post();
        // The order must match the one noted at the field in Case, since the arrays are compared
        // position by position.
        const std::array<bool, 7> enabled{p.insertEnabled(),   p.archiveEnabled(), p.reviewEnabled(),
                                          p.followUpEnabled(), p.regenerateEnabled(), p.copyEnabled(),
                                          p.requestLogEnabled()};
        EXPECT_EQ(enabled, c.enabled);
        // An export does not count as busy; only streaming and delivering do.
        EXPECT_EQ(p.busy(), c.streaming || c.delivering);
        if (exporting) {
            // The export uses objects owned by t, so it is released and awaited before t is
            // destroyed at the end of the pass.
            t.calendar->release();
            awaited(std::move(*exporting));
        }
    }
}

TEST(PanelPostOutputTest, TheRowsActions)
{
    Delivery t;
    t.answer(PanelAction::reply, u"Friday works."_s);
    t.post().openRequestLog();
    EXPECT_EQ(t.delegate->settingsOpened, (QList<std::optional<SettingsTab>>{SettingsTab::privacy}));

    // Prepares the result the fake scheduler will return: saved, with its notification scheduled.
    t.world.followUps.next.persisted = true;
    t.world.followUps.next.notificationDelivery = FollowUpNotificationDelivery::scheduled;
    // Takes the second choice on offer, whose 604800 seconds are 7 days of 86400; the date in the
    // toast below is worked out from the same number.
    t.post().scheduleFollowUp(PanelPostOutput::followUpChoices().at(1).toMap().value(u"seconds"_s).toDouble());
    ASSERT_TRUE(testing::spinUntil([&] { return t.toast().has_value(); }));
    EXPECT_EQ(t.world.followUps.anchors.size(), 1);
    EXPECT_EQ(t.toast(), trFormat("panel.followup_scheduled", abbreviatedDate(t.world.now.addSecs(604800))));

    t.post().copy();
    EXPECT_EQ(t.world.copied, QStringList{u"Friday works."_s});
    // The copy's toast takes the place of the follow-up's at once, without the scheduler moving.
    EXPECT_EQ(t.toast(), quorvane::tr("panel.toast_copied"));

    // Regenerate is inert while streaming or delivering: no new run starts.
    const QUuid shown = t.model->outputGenerationID();
    // Each flag is set alone, so that either one is shown to be enough to block a new run.
    for (auto [streaming, delivering] : {std::pair(true, false), std::pair(false, true)}) {
        t.model->setIsStreaming(streaming);
        t.model->setIsDelivering(delivering);
        t.post().regenerate();
        EXPECT_EQ(t.model->outputGenerationID(), shown);
    }
    t.model->setIsStreaming(false);
    t.model->setIsDelivering(false);
    // With both flags cleared the same call gets through: a new generation id and streaming
    // switched on mark the new run.
    t.post().regenerate();
    EXPECT_NE(t.model->outputGenerationID(), shown);
    EXPECT_TRUE(t.model->isStreaming());
}

TEST(PanelPostOutputTest, CopyingBlankOutputIsSilent)
{
    Delivery t;
    // Whitespace is not empty, so the copy button stays enabled; it is copy() itself that then
    // does nothing, with no toast, error or clipboard write.
    t.answer(PanelAction::summarize, u"  \n "_s);
    EXPECT_FALSE(t.post().insertEnabled());
    EXPECT_TRUE(t.post().copyEnabled());
    t.post().copy();
    EXPECT_EQ(t.toast(), std::nullopt);
    EXPECT_EQ(t.model->lastError(), std::nullopt);
    EXPECT_TRUE(t.world.copied.isEmpty());
}

} // namespace
} // namespace quorvane::test
