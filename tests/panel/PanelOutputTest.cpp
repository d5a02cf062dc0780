// The answer area's decisions: what the box shows in each state of a run, the attribution
// warning, the edited label through the shown document, the streamed text reaching that
// document in appended pieces at most once per frame, the caret's phase, stop with a reply
// window opened ahead, the comparison and "More"; a flood shown over several frames.

#include "PanelFixture.h"
#include "foundation/Localization.h"
#include "panel/PanelOutput.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Checks the answer area's decisions without any QML: tests set the model's state or feed a fake
// language model piece by piece, then read PanelOutput and a plain text document attached to it.
// Text goes from the model to the document at a pace set by the fixture's scheduler, and from the
// document back to the model when a finished answer is edited. Two kinds of waiting meet here:
// spinUntil() turns the real event loop until a result has arrived, and scheduler.advance() moves
// the frame clock by hand. A streaming test first waits for the model to hold the text, then
// advances to let it into the document.
const QString A = QStringLiteral("<a@example.org>");

// The destructor lets go of the view and the model while the document still exists. Left to member
// order, the document would be destroyed first, with the view still attached to it.
struct OutputScene : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    QTextDocument document;

    // `streamed`: the model's own generation against the driven fake model.
    explicit OutputScene(bool streamed = false)
    {
        // A streamed scene has a message selected and the fake model under the test's control
        // before the view model is built. The other scenes set the model's state by hand and need
        // no run.
        if (streamed) {
            world.mail->select(sampleMessage(A));
            world.llm->driven = true;
            model = std::make_unique<PanelViewModel>(world.environment());
        } else {
            model = makeModel(world);
        }
        recordRefreshes(*model);
        view = std::make_unique<PanelView>(*model, viewEnvironment());
        // A shown document has a layout, and Qt reports the changes of only such a document.
        (void)document.documentLayout();
    }
    // The view refers to the model, so it goes first. Then the pool's threads finish, and the
    // events they queued are delivered here rather than in the next test.
    ~OutputScene()
    {
        view.reset();
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    PanelOutput& output() { return view->output(); }
    void startDriven(PanelAction action = PanelAction::reply)
    {
        // The run gets its writer some time after run() returns. Counting from the writers already
        // there makes this wait work for a second run in the same scene too.
        const std::size_t before = world.llm->writers.size();
        model->run(action);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(testing::spinUntil([&] { return world.llm->writers.size() == before + 1; }));
    }
    // Waits until the piece is in the model, not in the document. The expected text is built from
    // what the model holds now, so a piece still on its way would spoil it. False means the wait
    // ran out.
    bool feed(const QString& piece)
    {
        const QString expected = model->streamingOutput() + piece;
        world.llm->writer().yield(piece);
        return testing::spinUntil([&] { return model->streamingOutput() == expected; });
    }
    // The user types at the end of the shown document, or deletes its last `count` characters.
    void type(const QString& text)
    {
        // An edit through a cursor raises the same change signal as typing in an editor, without
        // any read-only flag in the way.
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    void erase(int count)
    {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        // A line break counts as one character, so erase(3) takes away all of "\nBo".
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, count);
        cursor.removeSelectedText();
    }
};

TEST(PanelOutputTest, TheBoxFollowsTheRun)
{
    const QString text = QStringLiteral("Thanks, Ann.");
    // The rules behind the table: the box grows from 56 to 140, and gains its row of actions, once
    // there is text or the run is done. The comparison needs all of a finished run, the improve
    // action, a draft and a non-empty answer. The empty state is for actions that need a message
    // when none is selected.
    const struct {
        const char* name;
        bool streaming;
        bool done;
        QString output;
        PanelAction action;
        bool message;
        bool draft;
        const char* content;
        int minimumHeight;
        bool compare;
        bool actionsRow;
    } cases[] = {
        {"idle, no message, reply", false, false, "", PanelAction::reply, false, false, "emptyState", 56, false, false},
        {"idle, no message, improve", false, false, "", PanelAction::improveDraft, false, false, "placeholder", 56, false, false},
        {"idle, no message, freeform", false, false, "", PanelAction::freeform, false, false, "placeholder", 56, false, false},
        {"idle, message, reply", false, false, "", PanelAction::reply, true, false, "placeholder", 56, false, false},
        {"streaming, nothing yet", true, false, "", PanelAction::reply, true, false, "text", 56, false, false},
        {"streaming with text", true, false, text, PanelAction::reply, true, false, "text", 140, false, true},
        {"streaming action items", true, false, text, PanelAction::extractActions, true, false, "actionItems", 140, false, true},
        {"streaming improve", true, false, text, PanelAction::improveDraft, false, true, "text", 140, false, true},
        {"done with text", false, true, text, PanelAction::reply, true, false, "editor", 140, false, true},
        {"done action items stay read-only", false, true, text, PanelAction::extractActions, true, false, "actionItems", 140, false, true},
        {"done with empty text", false, true, "", PanelAction::reply, true, false, "placeholder", 140, false, true},
        {"done empty, no message", false, true, "", PanelAction::summarize, false, false, "emptyState", 140, false, true},
        {"done improve with draft", false, true, text, PanelAction::improveDraft, false, true, "editor", 140, true, true},
        {"done improve without draft", false, true, text, PanelAction::improveDraft, false, false, "editor", 140, false, true},
        {"done improve, empty answer", false, true, "", PanelAction::improveDraft, false, true, "placeholder", 140, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputScene s;
        s.model->setCurrentAction(c.action);
        if (c.message)
            s.model->setLiveMessage(sampleMessage(A));
        if (c.draft)
            s.model->runtimeDraft = MailDraftRef{QStringLiteral("Re: plan"), {}, QStringLiteral("I can come.")};
        s.model->setStreamingOutput(c.output);
        s.model->setIsStreaming(c.streaming);
        s.model->setIsDone(c.done);
        PanelOutput& out = s.output();
        // No document is attached here, so a finished answer opens as the editor at once. With one
        // attached it would first have to be fully shown.
        EXPECT_EQ(out.content(), QString::fromLatin1(c.content));
        EXPECT_EQ(out.editable(), out.content() == u"editor");
        EXPECT_EQ(out.minimumHeight(), c.minimumHeight);
        EXPECT_EQ(out.streaming(), c.streaming); // the stop control and the caret
        EXPECT_EQ(out.showCompare(), c.compare);
        EXPECT_EQ(out.showActionsRow(), c.actionsRow);
        // The generated text is still empty while the shown text may not be. That difference alone
        // does not make an answer count as edited.
        EXPECT_FALSE(out.showEditedLabel());
    }
}

TEST(PanelOutputTest, TheWarningNamesTheMessageTheAnswerWasWrittenFor)
{
    // The subject has angle brackets, which must come through in the warning unchanged.
    MailMessageRef written = sampleMessage(QStringLiteral("<w@x>"), QStringLiteral("Budget <draft>"));
    written.sender = QStringLiteral("\"Ann Lee\" <ann@example.org>");
    // The warning needs three things together: some output, a selected message, and an id other
    // than that of the message written for. Each of the last three cases takes one of them away.
    const struct {
        const char* name;
        std::optional<QString> liveID;
        QString output;
        bool shown;
    } cases[] = {
        {"another message selected", QStringLiteral("<other@x>"), "Hi", true},
        {"the same message", QStringLiteral("<w@x>"), "Hi", false},
        {"no output", QStringLiteral("<other@x>"), "", false},
        {"nothing selected", std::nullopt, "Hi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputScene s;
        s.model->setRuntimeMessage(written);
        if (c.liveID)
            s.model->setLiveMessage(sampleMessage(*c.liveID));
        s.model->setStreamingOutput(c.output);
        EXPECT_EQ(s.output().showAttribution(), c.shown);
        if (c.shown) {
            // The name appears without its quotes and without the address.
            EXPECT_EQ(s.output().attributionText(), trFormat("panel.attribution_warning", QStringLiteral("Ann Lee"),
                                                             QStringLiteral("Budget <draft>")));
        }
    }
}

TEST(PanelOutputTest, TheNoteOfAShortenedMessageShowsWithItsAnswer)
{
    // The note waits for the first text: a shortened message with an empty answer shows none yet.
    const struct {
        const char* name;
        bool shortened;
        bool streaming;
        QString output;
        bool shown;
    } cases[] = {
        {"shortened, streaming text", true, true, "Hi", true},
        {"shortened, nothing written yet", true, true, "", false},
        {"not shortened", false, true, "Hi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputScene s;
        s.model->setIsStreaming(c.streaming);
        s.model->setStreamingOutput(c.output);
        s.model->setMessageShortened(c.shortened);
        EXPECT_EQ(s.output().showShortened(), c.shown);
    }
    OutputScene s;
    EXPECT_EQ(s.output().shortenedText(), quorvane::tr("panel.message_shortened"));
    // Comparing with tr() would also pass if both sides were the bare key, so that is ruled out
    // here.
    EXPECT_NE(s.output().shortenedText(), QStringLiteral("panel.message_shortened"));
}

TEST(PanelOutputTest, EditsOfTheFinishedAnswerGoToTheModelAndTypingBackClearsTheLabel)
{
    OutputScene s;
    // Both texts are the same, so the later edit is measured against the generated answer.
    s.model->setGeneratedOutput(QStringLiteral("See you at 3."));
    s.model->setStreamingOutput(QStringLiteral("See you at 3."));
    s.model->setIsDone(true);
    // Attaching fills the document with the current text at once; no frame has to pass for a short
    // finished answer.
    s.output().attachTextDocument(&s.document);
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("See you at 3."));

    // The line break becomes a new block in the document and must reach the model as "\n" again.
    s.type(QStringLiteral("\nBo"));
    EXPECT_EQ(s.model->streamingOutput(), QStringLiteral("See you at 3.\nBo"));
    EXPECT_TRUE(s.output().showEditedLabel());
    // Taking the three characters back restores the generated text, which clears the label without
    // a separate reset.
    s.erase(3);
    EXPECT_EQ(s.model->streamingOutput(), QStringLiteral("See you at 3."));
    EXPECT_FALSE(s.output().showEditedLabel());
}

TEST(PanelOutputTest, AStreamingAnswerCannotBeEdited)
{
    OutputScene s;
    s.model->setStreamingOutput(QStringLiteral("Partial"));
    s.model->setIsStreaming(true);
    s.output().attachTextDocument(&s.document);
    // This changes the document directly, past the read-only flag of an editor on screen. The
    // output has to undo it by putting the model's text back, so both sides read "Partial" right
    // after.
    s.type(QStringLiteral(" typed"));
    EXPECT_EQ(s.model->streamingOutput(), QStringLiteral("Partial"));
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("Partial"));
    EXPECT_FALSE(s.model->outputWasEdited());
}

TEST(PanelOutputTest, StreamedPiecesAreAppendedAtMostOncePerFrame)
{
    OutputScene s(true);
    s.output().attachTextDocument(&s.document);
    struct Change {
        int position;
        int removed;
        int added;
    };
    QList<Change> changes;
    // The signal gives the position, the characters removed and the characters added, which is
    // enough to tell an append from a rewrite.
    QObject::connect(&s.document, &QTextDocument::contentsChange, [&](int position, int removed, int added) {
        changes.append({position, removed, added});
    });
    s.startDriven();
    // Starting a run may itself write to the document, so the counts begin after it.
    const int writesBefore = s.output().documentWrites();
    changes.clear();

    ASSERT_TRUE(s.feed(QStringLiteral("Hello")));
    EXPECT_EQ(s.document.toPlainText(), QString()); // not before the event loop's next turn
    // Advancing by zero runs what is already due without letting any frame time pass.
    s.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("Hello"));

    // Pieces within the same frame wait for its end, then land as one.
    for (const char* piece : {" there,", "\nAnn", " <b>"})
        ASSERT_TRUE(s.feed(QString::fromUtf8(piece)));
    // "Hello" was written at this very moment, so its frame is still running and a turn of the
    // loop must bring nothing new.
    s.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("Hello"));
    s.scheduler.advance(PanelOutput::frameInterval);
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("Hello there,\nAnn <b>"));
    // One write for "Hello" and one for the three later pieces together.
    EXPECT_EQ(s.output().documentWrites() - writesBefore, 2);
    // Nothing may be removed, and each change must start where the one before ended: "Hello" adds
    // 5 at position 0, so the next must begin at 5. A rewrite of the whole text would fail both
    // checks.
    int end = 0;
    for (const Change& change : changes) {
        EXPECT_EQ(change.removed, 0);
        EXPECT_EQ(change.position, end);
        end += change.added;
    }

    // A run that ends mid-frame: the rest goes out at the frame's end, and only then does the
    // answer open as the editor.
    ASSERT_TRUE(s.feed(QStringLiteral(" ok")));
    s.world.llm->writer().finish();
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->isDone(); }));
    // The model is done, but " ok" is not in the document yet. An editor opened now would let the
    // user edit an incomplete text.
    EXPECT_FALSE(s.output().editable());
    s.scheduler.advance(PanelOutput::frameInterval);
    EXPECT_EQ(s.document.toPlainText(), s.model->streamingOutput());
    EXPECT_TRUE(s.output().editable());
}

TEST(PanelOutputTest, AFloodIsShownOverFramesAndOpensAsTheEditorOnceAllOfItIsShown)
{
    OutputScene s(true);
    s.output().attachTextDocument(&s.document);
    s.startDriven();
    // Keeps the largest number of characters added by one change, to be held against the budget at
    // the end.
    qsizetype largestWrite = 0;
    QObject::connect(&s.document, &QTextDocument::contentsChange,
                     [&](int, int, int added) { largestWrite = std::max<qsizetype>(largestWrite, added); });

    // Several frames' worth at once, with a surrogate pair across the first frame's end.
    const qsizetype budget = PanelOutput::charactersPerFrame;
    // The emoji takes two UTF-16 units, at indexes budget - 1 and budget, so a cut at exactly the
    // budget would split it. The first frame therefore stops one unit early. The words add 5 x
    // budget units, which makes 6 x budget + 1 in all.
    const QString flood = QString(budget - 1, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("word ").repeated(int(budget));
    ASSERT_TRUE(s.feed(flood));
    s.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(s.document.toPlainText(), flood.left(budget - 1));
    s.world.llm->writer().finish();
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->isDone(); }));
    // Done in the model is not yet done on screen: until the rest is written the answer stays
    // plain text.
    EXPECT_FALSE(s.output().editable());
    EXPECT_EQ(s.output().content(), QStringLiteral("text"));

    // After the first write 5 x budget + 2 units are left, which is six more frames at the full
    // budget. The limit of ten ends the loop if the text never arrives.
    for (int frame = 0; frame < 10 && s.document.toPlainText() != s.model->streamingOutput(); ++frame)
        s.scheduler.advance(PanelOutput::frameInterval);
    EXPECT_EQ(s.document.toPlainText(), s.model->streamingOutput());
    EXPECT_LE(largestWrite, budget);
    EXPECT_TRUE(s.output().editable());
    EXPECT_EQ(s.output().content(), QStringLiteral("editor"));
}

TEST(PanelOutputTest, AChangedAnswerIsWrittenAgainOnlyWhereItDiffers)
{
    OutputScene s;
    // 500 lines of 14 characters and 10 more make 7010, so a rewrite from the start would stand
    // out clearly from a change at the end.
    const QString answer = QStringLiteral("See you at 3.\n").repeated(500) + QStringLiteral("Best, Bo\n\n");
    s.model->setStreamingOutput(answer);
    s.model->setIsDone(true);
    s.output().attachTextDocument(&s.document);
    for (int frame = 0; frame < 10 && s.document.toPlainText() != answer; ++frame)
        s.scheduler.advance(PanelOutput::frameInterval);
    ASSERT_EQ(s.document.toPlainText(), answer);

    // Connected after the first fill, so that just the later change is recorded.
    QList<int> changedFrom;
    QObject::connect(&s.document, &QTextDocument::contentsChange, [&](int position, int, int) { changedFrom.append(position); });
    // Drops the two line breaks and adds a letter, so the ending becomes "Best, Bob". The first
    // difference is at position 7008.
    const QString trimmed = answer.chopped(2) + QStringLiteral("b");
    s.model->setStreamingOutput(trimmed);
    EXPECT_EQ(s.document.toPlainText(), trimmed);
    // Without a recorded change the loop below would pass having checked nothing.
    ASSERT_FALSE(changedFrom.isEmpty());
    for (int position : changedFrom)
        EXPECT_GE(position, answer.size() - 3);
}

TEST(PanelOutputTest, ANewAnswerIsNotHeldBackByThePaceOfTheLastOne)
{
    OutputScene s(true);
    s.output().attachTextDocument(&s.document);
    s.startDriven();
    // The first write starts a frame. The scheduler's clock then stands still, so the second run
    // begins within that same frame.
    ASSERT_TRUE(s.feed(QStringLiteral("Hello")));
    s.scheduler.advance(std::chrono::milliseconds(0));
    ASSERT_EQ(s.document.toPlainText(), QStringLiteral("Hello"));
    s.world.llm->writer().finish();
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->isDone(); }));

    // Within the same frame as the last write: the new answer's first piece still goes out
    // with the next turn of the event loop.
    s.startDriven();
    ASSERT_TRUE(s.feed(QStringLiteral("Hi")));
    s.scheduler.advance(std::chrono::milliseconds(0));
    // The whole text is compared, so this also shows that "Hello" is gone rather than added to.
    EXPECT_EQ(s.document.toPlainText(), QStringLiteral("Hi"));
}

TEST(PanelOutputTest, AnAnswerShownAsActionItemsReachesTheTextOnlyWhenTextIsShown)
{
    OutputScene s(true);
    s.output().attachTextDocument(&s.document);
    s.startDriven(PanelAction::extractActions);
    const int writesBefore = s.output().documentWrites();
    for (const char* piece : {"- Send the deck\n", "- Call Ann"}) {
        ASSERT_TRUE(s.feed(QString::fromUtf8(piece)));
        // A full frame passes after each piece, so a write would have had its chance to happen.
        s.scheduler.advance(PanelOutput::frameInterval);
    }
    s.world.llm->writer().finish();
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->isDone(); }));
    EXPECT_EQ(s.output().content(), QStringLiteral("actionItems"));
    // Action items are shown elsewhere than in the text, so the hidden document is not written to
    // at all.
    EXPECT_EQ(s.output().documentWrites(), writesBefore);

    // Another action's view of the same answer: the editor opens on all of it.
    s.model->setCurrentAction(PanelAction::summarize);
    EXPECT_EQ(s.output().content(), QStringLiteral("editor"));
    // The switch brings the document up to date at once, with no frame advanced, so the editor
    // never opens on old text.
    EXPECT_EQ(s.document.toPlainText(), s.model->streamingOutput());
    // Rules out that the two texts above matched because both were empty.
    EXPECT_FALSE(s.model->streamingOutput().isEmpty());
}

TEST(PanelOutputTest, TheCaretShowsOnEvenPhases)
{
    // The phase is the seconds since this moment times 2.2, rounded down; even phases show the
    // caret, so it changes about every 0.45 s. At 455 ms that is 1.001, phase 1, hidden. Where the
    // product is whole, as with 11 at 5 s, a result a hair too low would give 10 and show the
    // caret. Before the reference the phase is negative, and in C++ -11 % 2 is -1, so a test for a
    // remainder of 1 would miss it.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const struct {
        qint64 ms;
        bool visible;
    } cases[] = {
        {0, true},        // 0
        {450, true},      // 0.99
        {455, false},     // 1.001
        {5000, false},    // 11 exactly
        {10000, true},    // 22 exactly
        {1000000, true},  // 2200 exactly
        {1005000, false}, // 2211 exactly
        {-5000, false},   // -11
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelOutput::caretVisibleAt(reference.addMSecs(c.ms)), c.visible) << c.ms;
}

TEST(PanelOutputTest, StopClosesAReadyReplyWindowAndLeavesAPendingOneAlone)
{
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready" : "pending");
        OutputScene s(true);
        // Holding the opening back keeps the reply window pending for as long as the test needs.
        s.world.windows->holdOpen = !ready;
        s.startDriven();
        const PrewarmReplyState expected =
            ready ? PrewarmReplyState::ready(A, false) : PrewarmReplyState::pending(A, false);
        // Stopping before this state is reached would test a different case.
        ASSERT_TRUE(testing::spinUntil([&] { return s.model->prewarmState() == expected; }));
        s.output().stop();
        EXPECT_FALSE(s.model->isStreaming());
        EXPECT_FALSE(s.output().streaming());
        EXPECT_EQ(s.model->prewarmState(), PrewarmReplyState::idle());
        if (ready) {
            // Closing finishes some time after stop() returns, while the state is idle at once.
            EXPECT_TRUE(testing::spinUntil([&] { return s.world.windows->closeFinished == 1; }));
            EXPECT_EQ(s.world.windows->closed, QStringList{A});
        } else {
            EXPECT_EQ(s.world.windows->closeFinished, 0);
            // The held opening is let go before the scene is torn down, since the destructor waits
            // for the pool's threads.
            s.world.windows->openGate.release();
        }
    }
}

TEST(PanelOutputTest, TheComparisonUsesTheEditedAnswerAndOpensOnlyOnDemand)
{
    using Kind = DiffSegment::Kind;
    OutputScene s;
    s.model->setCurrentAction(PanelAction::improveDraft);
    s.model->runtimeDraft = MailDraftRef{QStringLiteral("Re: plan"), {}, QStringLiteral("I can come on monday.")};
    s.model->setGeneratedOutput(QStringLiteral("I can come on Tuesday."));
    s.model->setStreamingOutput(QStringLiteral("I can come on Tuesday."));
    s.model->setIsDone(true);
    ASSERT_TRUE(s.output().showCompare());
    // Nothing is compared until the popover is asked for, even though the button is already there.
    EXPECT_TRUE(s.output().diffSegments().isEmpty());

    s.output().toggleCompare();
    ASSERT_TRUE(s.view->showDraftDiff());
    // Reads the segments afresh at each call, as pairs that can be compared with a literal list.
    auto runs = [&] {
        QList<std::pair<Kind, QString>> list;
        for (const DiffSegment& segment : s.output().diffSegments())
            list.append({segment.kind, segment.text});
        return list;
    };
    // Words and punctuation are separate parts: "monday" gives way to "Tuesday" and the full stop
    // stays unchanged.
    EXPECT_EQ(runs(), (QList<std::pair<Kind, QString>>{{Kind::unchanged, "I can come on "}, {Kind::removed, "monday"},
                                                       {Kind::added, "Tuesday"}, {Kind::unchanged, "."}}));

    // Typing recomputes once the edits pause.
    s.model->editOutput(QStringLiteral("I can come on Friday."));
    s.model->editOutput(QStringLiteral("I can come on monday!"));
    // The index is that of the added word. It is still the old one, so neither edit has been
    // compared yet.
    EXPECT_EQ(runs()[2].second, QStringLiteral("Tuesday"));
    s.scheduler.advance(PanelOutput::diffDebounce);
    // The draft is compared with the edited answer, not the generated one. "monday" now matches
    // the draft again, and just the full stop turns into an exclamation mark.
    EXPECT_EQ(runs(), (QList<std::pair<Kind, QString>>{{Kind::unchanged, "I can come on monday"}, {Kind::removed, "."},
                                                       {Kind::added, "!"}}));

    s.output().toggleCompare();
    EXPECT_FALSE(s.view->showDraftDiff());
    // Closing drops the segments, so a later opening starts from the answer as it is then.
    EXPECT_TRUE(s.output().diffSegments().isEmpty());

    // A new run takes the button away, and the comparison with it.
    s.output().toggleCompare();
    s.model->setIsDone(false);
    EXPECT_FALSE(s.output().showCompare());
    EXPECT_FALSE(s.view->showDraftDiff());
}

TEST(PanelOutputTest, MoreRevealsTheFullLayoutForTheRestOfTheSession)
{
    OutputScene s;
    s.settings->setPanelSimpleMode(true);
    ASSERT_TRUE(s.view->usesSimpleLayout());
    s.output().revealFullLayout();
    EXPECT_FALSE(s.view->usesSimpleLayout());
    // The two footers stand for the two layouts, so exactly one of them may be present.
    EXPECT_TRUE(s.view->presentSections().contains(QStringLiteral("footer")));
    EXPECT_FALSE(s.view->presentSections().contains(QStringLiteral("simpleFooter")));
    // Revealing wins over the setting for this session; asking for simple mode again does not
    // bring the simple layout back.
    s.settings->setPanelSimpleMode(true);
    EXPECT_FALSE(s.view->usesSimpleLayout());
}

} // namespace
} // namespace quorvane::test
