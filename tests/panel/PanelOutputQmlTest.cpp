// The answer area on screen: each state of the box pictured, the caret only while streaming
// and hidden from screen readers, read-only while streaming and editable at once when done,
// typing reaching the model, a long answer drawn only where it is in view, stop, the comparison
// popover showing markup as text, and "More".

#include "Artifacts.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "panel/PanelOutput.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

// Drives the answer area's QML with real key and mouse events, against a model whose state the
// tests set by hand. The fixture builds the model, then the view, then loads the probe scene with
// the view as its `panelView`. Members are destroyed in reverse order, so the harness goes first
// and no binding outlives the view or the model. Tests put the model in a state with answer(),
// look items up by name and read their properties, and several end by checking that the scene gave
// no warnings.
struct OutputQmlScene : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    QmlHarness harness;

    OutputQmlScene()
    {
        registerDesignModule();
        // Simple mode is on from the start, so the "simpleMore" button is there for the last test
        // to press.
        settings->setPanelSimpleMode(true);
        model = makeModel(world);
        recordRefreshes(*model);
        view = std::make_unique<PanelView>(*model, viewEnvironment());
        // Set before the load: bindings are evaluated as the file loads and would find `panelView`
        // undefined.
        harness.setContextProperty(QStringLiteral("panelView"), view.get());
        // A constructor cannot use ASSERT, so after a failed load the test still goes on and its
        // own lookups fail too.
        EXPECT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/OutputProbe.qml"), {600, 640}));
    }
    QQuickItem* item(const char* name) { return harness.findItem(QString::fromLatin1(name)); }
    // An item that does not exist counts as not shown. isVisible() is the effective state, so an
    // item under a hidden parent is not shown either.
    bool shows(const char* name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    void picture(const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(name)));
    }
    // Both texts are set alike, so the answer starts out unedited. The text comes last, once the
    // action and the run's state are in place.
    void answer(PanelAction action, const QString& text, bool streaming, bool done)
    {
        model->setCurrentAction(action);
        model->setIsDone(done);
        model->setIsStreaming(streaming);
        model->setGeneratedOutput(text);
        model->setStreamingOutput(text);
    }
};

// The sender has a quoted name and an address, so the attribution line has a name to pick out.
MailMessageRef message(const QString& id, const QString& subject)
{
    MailMessageRef m = sampleMessage(id, subject);
    m.sender = QStringLiteral("\"Ann Lee\" <ann@example.org>");
    return m;
}

// The tags are part of the text, so a view that read them as markup would lose them.
const QString reply = QStringLiteral(
    "Hi Ann,\n\nThanks for the numbers. I looked through the <b>draft</b> and the totals match what we "
    "agreed on Monday. I'll bring the printed copies to the board meeting on Thursday.");

TEST(PanelOutputQmlTest, EachStateOfTheBoxIsPicturedWithoutAWarning)
{
    OutputQmlScene s;
    EXPECT_TRUE(s.shows("inboxResetEmptyState"));
    EXPECT_FALSE(s.shows("output.actionsSlot"));
    s.picture(QStringLiteral("answer-empty-state.png"));

    // Freeform needs no message, so the placeholder takes the place of the empty state though
    // nothing is selected.
    s.model->setCurrentAction(PanelAction::freeform);
    EXPECT_TRUE(s.shows("output.placeholder"));
    s.picture(QStringLiteral("answer-placeholder.png"));

    s.model->setLiveMessage(message(QStringLiteral("<m1>"), QStringLiteral("Quarterly plan")));
    s.answer(PanelAction::reply, QString(), true, false);
    EXPECT_TRUE(s.shows("streamingCaret"));
    EXPECT_TRUE(s.shows("output.stop"));
    EXPECT_FALSE(s.shows("output.actionsSlot"));
    s.picture(QStringLiteral("answer-streaming-empty.png"));

    // The answer's message is now <m0> while <m1> is selected. That difference, together with some
    // text, brings up the attribution.
    s.model->setRuntimeMessage(message(QStringLiteral("<m0>"), QStringLiteral("Board numbers")));
    s.answer(PanelAction::reply, reply.left(120), true, false);
    EXPECT_TRUE(s.shows("output.attribution"));
    EXPECT_TRUE(s.shows("output.actionsSlot"));
    EXPECT_TRUE(s.item("output.text")->property("readOnly").toBool());
    EXPECT_TRUE(s.item("output.text")->property("selectByMouse").toBool());
    s.picture(QStringLiteral("answer-streaming.png"));

    s.model->setRuntimeMessage(std::nullopt);
    s.answer(PanelAction::reply, reply, false, true);
    // answer() made both texts equal, so the flag is set by hand to get the label into the
    // picture.
    s.model->setOutputWasEdited(true);
    EXPECT_FALSE(s.shows("streamingCaret"));
    EXPECT_FALSE(s.shows("output.stop"));
    EXPECT_FALSE(s.item("output.text")->property("readOnly").toBool());
    EXPECT_TRUE(s.shows("output.edited"));
    EXPECT_EQ(s.item("output.text")->property("text").toString(), reply);
    s.picture(QStringLiteral("answer-done-edited.png"));

    s.answer(PanelAction::extractActions, QStringLiteral("- Send the board numbers"), false, true);
    EXPECT_TRUE(s.shows("probeItems"));
    EXPECT_FALSE(s.shows("output.scroll"));
    s.picture(QStringLiteral("answer-action-items.png"));

    s.answer(PanelAction::reply, QString(), false, true);
    EXPECT_TRUE(s.shows("output.placeholder"));
    // The box keeps its larger minimum height once a run is done, even with an empty answer.
    EXPECT_GE(s.item("output.box")->height(), 140);
    // Taken at the end, so that a warning from any of the states above fails the test.
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

TEST(PanelOutputQmlTest, TheCaretIsThereExactlyWhileStreamingAndScreenReadersSkipIt)
{
    OutputQmlScene s;
    QQuickItem* caret = s.item("streamingCaret");
    ASSERT_TRUE(caret);
    // `Accessible` is an attached property, which a plain property() call cannot read.
    // QQmlProperty needs the item's QML context to resolve the name.
    EXPECT_TRUE(QQmlProperty(caret, QStringLiteral("Accessible.ignored"), qmlContext(caret)).read().toBool());
    EXPECT_EQ(caret->width(), 7);
    EXPECT_EQ(caret->height(), 14);
    s.answer(PanelAction::reply, QStringLiteral("Hi"), true, false);
    EXPECT_TRUE(caret->isVisible());
    s.model->cancelActiveStream();
    EXPECT_FALSE(caret->isVisible());
}

TEST(PanelOutputQmlTest, TypingIntoTheFinishedAnswerReachesTheModel)
{
    OutputQmlScene s;
    s.answer(PanelAction::reply, QStringLiteral("See you at 3."), false, true);
    QQuickItem* editor = s.item("output.text");
    ASSERT_TRUE(editor);
    // Key events go to the item with focus, so without this the keys would not reach the editor.
    editor->forceActiveFocus();
    // Ctrl+End puts the cursor after the last character, so the typed text is appended wherever
    // the cursor was.
    QTest::keyClick(&s.harness.view(), Qt::Key_End, Qt::ControlModifier);
    for (char c : {' ', 'B', 'o'})
        QTest::keyClick(&s.harness.view(), c);
    EXPECT_EQ(s.model->streamingOutput(), QStringLiteral("See you at 3. Bo"));
    EXPECT_TRUE(s.shows("output.edited"));
    // Three backspaces take " Bo" away again. The label goes because the text equals the generated
    // one, not because nothing was typed.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&s.harness.view(), Qt::Key_Backspace);
    EXPECT_EQ(s.model->streamingOutput(), QStringLiteral("See you at 3."));
    EXPECT_FALSE(s.shows("output.edited"));
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

TEST(PanelOutputQmlTest, ALongAnswerIsDrawnOnlyWhereItIsInView)
{
    OutputQmlScene s;
    QQuickItem* text = s.item("output.text");
    ASSERT_TRUE(text);
    // 22 characters times 600 make 13,200, long enough to be written over several frames, hence
    // the bounded loop below.
    const QString longAnswer = QStringLiteral("A line of the answer.\n").repeated(600);
    s.answer(PanelAction::reply, longAnswer, false, true);
    for (int frame = 0; frame < 20 && text->property("text").toString() != longAnswer; ++frame)
        s.scheduler.advance(PanelOutput::frameInterval);
    EXPECT_EQ(text->property("text").toString(), longAnswer);
    // With this flag Qt tells the item which part of it is in view; the short answer below must
    // clear it again.
    EXPECT_TRUE(text->flags().testFlag(QQuickItem::ItemObservesViewport));

    s.answer(PanelAction::reply, QStringLiteral("See you at 3."), false, true);
    EXPECT_FALSE(text->flags().testFlag(QQuickItem::ItemObservesViewport));
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

TEST(PanelOutputQmlTest, TheComparisonPopoverShowsMarkupAsText)
{
    OutputQmlScene s;
    // Draft and answer differ inside the tags, so the comparison has to carry the markup itself.
    s.model->runtimeDraft = MailDraftRef{QStringLiteral("Re: plan"), {},
                                         QStringLiteral("Hi Ann, i can come on monday with the <b>draft</b> numbers.")};
    s.answer(PanelAction::improveDraft,
             QStringLiteral("Hi Ann, I can come on Tuesday with the <b>final</b> numbers and the room booked."), false, true);
    ASSERT_TRUE(s.shows("output.compare"));
    QTest::mouseClick(&s.harness.view(), Qt::LeftButton, {},
                      s.item("output.compare")->mapToScene(QPointF(10, 8)).toPoint());
    ASSERT_TRUE(s.view->showDraftDiff());
    QQuickItem* diff = s.item("inlineDiffView");
    // The popover may take some turns of the event loop to appear, so its visibility is waited
    // for.
    ASSERT_TRUE(testing::spinUntil([&] { return diff && diff->isVisible(); }));
    EXPECT_TRUE(diff->property("text").toString().contains(QStringLiteral("<b>final</b>")));
    // A popup's items sit in the window's overlay, outside the probe's root item, so the search
    // starts at the window's content item.
    QQuickItem* popover = s.harness.rootItem()->window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("compareScroll"));
    ASSERT_TRUE(popover);
    EXPECT_GE(popover->height(), 180);
    EXPECT_LE(popover->height(), 420);
    s.picture(QStringLiteral("answer-compare-popover.png"));

    QTest::mouseClick(&s.harness.view(), Qt::LeftButton, {},
                      s.item("compareClose")->mapToScene(QPointF(8, 8)).toPoint());
    // Closing by the button must also reset the view's flag, or the view would still count the
    // popover as open.
    EXPECT_FALSE(s.view->showDraftDiff());
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

TEST(PanelOutputQmlTest, StopAndMoreActOnTheView)
{
    OutputQmlScene s;
    s.answer(PanelAction::reply, QStringLiteral("Hi"), true, false);
    QQuickItem* stop = s.item("output.stopButton");
    ASSERT_TRUE(stop && stop->isVisible());
    // Mouse events take window coordinates, so the button's centre is mapped to the scene first.
    QTest::mouseClick(&s.harness.view(), Qt::LeftButton, {},
                      stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
    EXPECT_FALSE(s.model->isStreaming());

    ASSERT_TRUE(s.view->usesSimpleLayout());
    QQuickItem* more = s.item("simpleMore");
    QTest::mouseClick(&s.harness.view(), Qt::LeftButton, {},
                      more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    EXPECT_FALSE(s.view->usesSimpleLayout());
}

} // namespace
} // namespace quorvane::test
