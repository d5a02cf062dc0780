// The insert button, the row under the answer, the action-item list and the review popover
// on screen, each loaded on its own: what shows in each state, pictured; the review cannot be
// dismissed while it exports, and Ctrl+Shift+R does nothing while the answer streams.

#include "Artifacts.h"
#include "PostOutputFixture.h"
#include "QmlHarness.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace Qt::StringLiterals;

// Adds a real QML window to the delivery fixture. The harness belongs to the derived part and is
// destroyed before the base's view and model, so the loaded items never outlive the objects they
// are bound to.
struct PostOutputScene : PostOutputWorld {
    QmlHarness harness;

    explicit PostOutputScene(bool simple = false, QSize size = {640, 150})
    {
        // Everything up to the load call is preparation the QML depends on: the design module, the
        // layout setting and the panelView property have to be in place when the items are created
        // and their bindings first run.
        registerDesignModule();
        settings->setPanelSimpleMode(simple);
        harness.setContextProperty(u"panelView"_s, view.get());
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor.
        EXPECT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PostOutputProbe.qml"), size));
    }
    // By name anywhere in the window, popups included.
    QQuickItem* item(const QString& name) { return find(harness.view().contentItem(), name); }
    // Searches depth first through the visual tree and returns the first match below the given
    // item, or null. Visual children are followed instead of QObject children because an open
    // popup's content hangs in the window's overlay, away from the item that declares it.
    static QQuickItem* find(QQuickItem* under, const QString& name)
    {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // An item that does not exist counts as not shown. isVisible() includes the ancestors but not
    // the opacity, so a fully transparent item still counts as shown.
    bool shows(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Checks that the picture could be taken and written; it is not compared with a reference
    // image.
    void picture(const QString& name) { EXPECT_TRUE(harness.grabToPng(testing::artifactPath(name))); }
};

// Takes one button through ready, disabled, delivering and ready again, so each step also shows
// that the previous state was left completely.
TEST(PostOutputQmlTest, TheInsertButtonReadyDisabledAndDelivering)
{
    PostOutputScene s(true, {420, 70});
    s.answer(PanelAction::reply, u"Friday works for me."_s);
    QQuickItem* capsule = s.item(u"insertCapsule"_s);
    ASSERT_TRUE(capsule);
    EXPECT_TRUE(capsule->isEnabled());
    EXPECT_DOUBLE_EQ(capsule->opacity(), 1.0);
    EXPECT_EQ(s.item(u"insertCapsuleLabel"_s)->property("text").toString(), quorvane::tr("panel.insert_reply"));
    EXPECT_TRUE(s.shows(u"insertCapsuleGradient"_s));
    // The simple layout shows the button alone.
    EXPECT_FALSE(s.shows(u"copyButton"_s));
    s.picture(u"deliver-capsule-ready.png"_s);

    // The answer is still marked as done; blank text alone is enough to disable the button.
    s.model->setStreamingOutput(u" \n "_s);
    EXPECT_FALSE(capsule->isEnabled());
    EXPECT_DOUBLE_EQ(capsule->opacity(), 0.6);
    s.picture(u"deliver-capsule-disabled.png"_s);

    s.model->setStreamingOutput(u"Friday works for me."_s);
    // Holding the reply stops the delivery halfway, which keeps the in-between state on screen
    // long enough to examine.
    s.world.delivery.holdReplies();
    QCoro::Task<> delivering = s.post().performInsert(false);
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->isDelivering(); }));
    EXPECT_FALSE(capsule->isEnabled());
    EXPECT_TRUE(s.shows(u"insertCapsuleProgress"_s));
    EXPECT_FALSE(s.shows(u"insertCapsuleGradient"_s));
    EXPECT_EQ(s.item(u"insertCapsuleLabel"_s)->property("text").toString(), quorvane::tr("panel.inserting_reply"));
    // The spinner fades in before it is pictured.
    QQuickItem* spinner = s.item(u"insertCapsuleProgress"_s)->property("contentItem").value<QQuickItem*>();
    EXPECT_TRUE(testing::spinUntil([&] { return spinner && qFuzzyCompare(spinner->opacity(), 1.0); }));
    s.picture(u"deliver-capsule-delivering.png"_s);
    s.world.delivery.release();
    // Runs the insertion to its end before the scene goes away; otherwise the coroutine could
    // resume on destroyed objects.
    awaited(std::move(delivering));
    EXPECT_TRUE(capsule->isEnabled());
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

// The insert, regenerate, copy and log buttons belong to each of these actions. A reply adds
// archiving and follow-up, and extracted actions add the review button and the list.
TEST(PostOutputQmlTest, TheRowPerAction)
{
    struct Case {
        PanelAction action;
        QString text;
        QStringList shown;
        QStringList hidden;
        QString picture;
        QSize size;
    };
    const QStringList always{u"insertCapsule"_s, u"regenerateButton"_s, u"copyButton"_s, u"requestLogButton"_s};
    const Case cases[] = {
        {PanelAction::reply, u"Friday works for me."_s, always + QStringList{u"insertArchiveMenu"_s, u"followUpMenu"_s},
         {u"actionReviewButton"_s, u"probeList"_s}, u"deliver-row-reply.png"_s, {640, 70}},
        {PanelAction::summarize, u"Ann asks for the plan by Friday."_s, always,
         {u"insertArchiveMenu"_s, u"followUpMenu"_s, u"actionReviewButton"_s}, u"deliver-row-summary.png"_s, {640, 70}},
        {PanelAction::extractActions, u"- Send the deck to Ann\n- Book the room for <b>Friday</b>\n3. Pay the invoice"_s,
         always + QStringList{u"actionReviewButton"_s, u"probeList"_s}, {u"insertArchiveMenu"_s, u"followUpMenu"_s},
         u"deliver-row-actionitems.png"_s, {640, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.toStdString());
        PostOutputScene s(false, c.size);
        s.answer(c.action, c.text);
        for (const QString& name : c.shown)
            EXPECT_TRUE(s.shows(name)) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(s.shows(name)) << name.toStdString();
        s.picture(c.picture);
        EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
    }
}

// The sample has a dash item, a blank line and an indented star item. It must give exactly two
// rows, numbered 0 and 1, with the list markers removed.
TEST(PostOutputQmlTest, TheListShowsLinesAsPlainSelectableText)
{
    PostOutputScene s(false, {640, 170});
    s.answer(PanelAction::extractActions, u"- Book the room for <b>Friday</b>\n\n  * Pay"_s);
    // The list lays its rows out with the next frame.
    ASSERT_TRUE(testing::spinUntil([&] { return s.shows(u"actionItemLine.1"_s); }));
    QQuickItem* first = s.item(u"actionItemLine.0"_s);
    ASSERT_TRUE(first);
    QQuickItem* text = first->findChild<QQuickItem*>(u"actionItemText"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), u"Book the room for <b>Friday</b>"_s);
    // Plain text keeps the tags from the answer visible as typed; a rich text format would render
    // "Friday" in bold and hide them.
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(text->property("readOnly").toBool());
    EXPECT_TRUE(text->property("selectByMouse").toBool());
    EXPECT_TRUE(s.shows(u"actionItemLine.1"_s));
    EXPECT_FALSE(s.item(u"actionItemLine.2"_s));
}

// One export is held by the fake calendar so the locked review can be tried, then released to see
// what remains of the three items.
TEST(PostOutputQmlTest, TheReviewAtRestAndDuringAnExportWhichCannotBeDismissed)
{
    PostOutputScene s(false, {640, 420});
    s.answer(PanelAction::extractActions, u"- Send the deck to Ann\n- Book the room\n- Pay the invoice"_s);
    s.post().presentReview();
    ASSERT_TRUE(s.view->showActionReview());
    ASSERT_TRUE(testing::spinUntil([&] { return s.shows(u"actionItemReviewView"_s); }));
    EXPECT_TRUE(s.shows(u"actionReviewItem.2"_s));
    // A calendar item without a date cannot be exported: it stays for a retry.
    s.items().setItemDestination(1, u"calendar"_s);
    s.picture(u"deliver-review-rest.png"_s);

    // Set before the click so that the first save already waits at the gate.
    s.calendar->hold();
    // The key presses below need an active window to reach the popover.
    s.harness.view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.harness.view()));
    QQuickItem* exportButton = s.item(u"actionReviewExport"_s);
    ASSERT_TRUE(exportButton && exportButton->isEnabled());
    QMetaObject::invokeMethod(exportButton, "clicked");
    // The fake counts a call before it waits, so a count of 1 means the export is under way and
    // stuck on its first item.
    ASSERT_TRUE(testing::spinUntil([&] { return s.calendar->started == 1; }));
    ASSERT_TRUE(testing::spinUntil([&] { return s.shows(u"actionReviewProgress"_s); }));
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(s.item(u"actionReviewClose"_s)->isEnabled());
    s.picture(u"deliver-review-exporting.png"_s);

    // Escape and a click outside leave it open.
    QTest::keyClick(&s.harness.view(), Qt::Key_Escape);
    QTest::mouseClick(&s.harness.view(), Qt::LeftButton, {}, QPoint(5, 5));
    // Lets a close that was only queued take effect before the popover is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.view->showActionReview());
    EXPECT_TRUE(s.shows(u"actionItemReviewView"_s));

    // Releasing also removes the gate, so the saves that follow the first one do not wait.
    s.calendar->release();
    ASSERT_TRUE(testing::spinUntil([&] { return !s.items().isExporting(); }));
    EXPECT_TRUE(s.view->showActionReview());
    // The first and third items are saved, which gives the 2. The calendar item without a date is
    // the 1 that needs attention.
    EXPECT_EQ(s.model->lastError(), trFormat("actions.export_attention", 2, 0, 1));
    // The saved items are gone and the remaining one has moved up from index 1 to index 0.
    EXPECT_TRUE(s.shows(u"actionReviewItem.0"_s));
    EXPECT_FALSE(s.shows(u"actionReviewItem.1"_s));

    // Now it may be dismissed.
    QTest::keyClick(&s.harness.view(), Qt::Key_Escape);
    EXPECT_TRUE(testing::spinUntil([&] { return !s.view->showActionReview(); }));
    EXPECT_TRUE(testing::spinUntil([&] { return !s.shows(u"actionItemReviewView"_s); }));
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

// Presses the same keys twice, and the second press proves that the shortcut works at all, so the
// first cannot have passed merely because the keys went nowhere.
TEST(PostOutputQmlTest, RegenerateShortcutIsInertWhileStreaming)
{
    PostOutputScene s;
    s.answer(PanelAction::reply, u"Friday works."_s);
    s.harness.view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.harness.view()));
    // The id changes when a run starts, so comparing it reveals a new run without waiting for any
    // output.
    const QUuid shown = s.model->outputGenerationID();
    // Sets the state alone, with no run behind it, so a changed id could come only from the
    // shortcut.
    s.model->setIsStreaming(true);
    QTest::keyClick(&s.harness.view(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.model->outputGenerationID(), shown);
    s.model->setIsStreaming(false);
    QTest::keyClick(&s.harness.view(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // A new run started.
    EXPECT_NE(s.model->outputGenerationID(), shown);
}

} // namespace
} // namespace quorvane::test
