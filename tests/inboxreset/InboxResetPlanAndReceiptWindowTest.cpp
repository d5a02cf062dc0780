// The plan bar, the plan review sheet and the receipts on screen, in the Inbox Reset window over
// the fake service: their keys, their narrow layouts, and a picture of every state.

#include "Artifacts.h"
#include "InboxResetViewModelFixture.h"
#include "WarningRecorder.h"
#include "inboxreset/InboxResetPlanReview.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetWindowController.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace quorvane::test {
namespace {

using Action = InboxResetAction;
using Status = InboxResetApplyStatus;

// The first item named `name` that is on screen, searched through the visual tree (popups
// included).
QQuickItem* shownItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    // A hidden item with the right name does not end the search: its children and siblings are
    // still tried. A null result therefore means that nothing visible has this name, which tests
    // use to check that something is absent.
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = shownItem(child, name))
            return found;
    return nullptr;
}

// Runs the real window and view model on the fake service of `ViewModelTest`. A test moves the
// view model on by waiting for a request to show up in `fake`, answering it, and waiting for the
// state that follows.
class InboxResetPlanAndReceiptWindowTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        InboxResetWindowController::Environment env;
        env.watchMailHost = false;
        // The controller takes over `model`, so from here on tests must reach the view model
        // through `vm()`.
        controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
        window = controller->window();
        // The root object is null when the QML did not load. A fatal failure in SetUp keeps the
        // test body from running on it.
        ASSERT_TRUE(window && window->rootObject());
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when `window` may still be null. The pointer
        // comes from the controller and must not be used once that is reset.
        if (window)
            window->hide();
        controller.reset();
        ViewModelTest::TearDown();
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
    void show()
    {
        controller->prepareForShowing();
        window->show();
        // Key presses, clicks and grabs below need a window that is really on screen. In this and
        // the other helpers a failed ASSERT leaves only the helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem* item(const char* name) const { return shownItem(window->contentItem(), QLatin1String(name)); }
    void picture(const QString& name)
    {
        QCoreApplication::processEvents();
        // The second round handles events that were posted while the first one ran, so the grab
        // shows the settled layout.
        QCoreApplication::processEvents();
        // This checks only that the picture could be written. Its content is not compared with
        // anything.
        EXPECT_TRUE(window->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("irrec-%1.png").arg(name))));
    }
    void resize(QSize size)
    {
        // Lowers the window's own minimum so that it does not hold back the narrow sizes. The
        // lower limit stays for the rest of the test.
        window->setMinimumSize(QSize(100, 100));
        window->resize(size);
        QCoreApplication::processEvents();
    }
    // The preferred width, then a narrow window.
    void pictures(const QString& name, QSize narrow = QSize(560, 600))
    {
        const QSize size = window->size();
        picture(name);
        resize(narrow);
        picture(name + QStringLiteral("-narrow"));
        resize(size);
    }
    void answerSelection()
    {
        // `fake.scopes` keeps the answered requests as well. Testing the last one for `answered`
        // makes a second scan wait for its new request instead of answering the old one again.
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
    }
    // Expects the view model at its start with a mailbox request sent or about to be sent.
    // `show()`, `restart()`, or `reset()` followed by `prepareForPresentation()` brings it there.
    void reachResults(const QList<InboxResetMessage>& messages)
    {
        answerSelection();
        vm().startScan();
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty() && !fake.scans.back()->answered; }));
        fake.scans.back()->succeed(snapshotOf(messages));
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::results; }));
    }
    void restart()
    {
        // The pending receipt goes first, because `prepareForPresentation()` would pick it up and
        // open the recovery receipt instead of the start screen.
        fake.pending.reset();
        if (vm().phase() != Phase::start)
            vm().reset();
        ASSERT_EQ(vm().phase(), Phase::start);
        vm().prepareForPresentation();
    }
    void forgetPlatformNotes(WarningRecorder& warnings)
    {
        // Removes this one exact text, which the platform plugin prints about window sizes, and
        // leaves other warnings recorded. Tests call it at their end, after the last resize.
        warnings.warnings().removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    }
    static QList<InboxResetMessage> inboxOf(int count)
    {
        static const char* const senders[] = {"\"Ann Lee\" <ann@x.example>", "Shop <news@shop.example>",
                                              "bob@x.example", "Dev Ops <alerts@ops.example>"};
        QList<InboxResetMessage> messages;
        // Counting starts at 1, so message i is at index i - 1 and its sender is entry i % 4. The
        // shop thus sends the messages at indexes 0, 4 and 8, and Ann Lee the one at index 3.
        for (int i = 1; i <= count; ++i) {
            InboxResetMessage m = mail(i, QString::fromLatin1(senders[i % 4]), i % 3 != 0, 10 + i);
            m.senderAddress = m.sender.section(u'<', 1).section(u'>', 0, 0);
            if (m.senderAddress.isEmpty())
                m.senderAddress = m.sender;
            // The fourth message has a subject of spaces only, so the lists also have to show a
            // row without a readable subject.
            m.subject = i == 4 ? QStringLiteral("   ") : QStringLiteral("Your order %1 has shipped").arg(1000 + i);
            messages.append(m);
        }
        return messages;
    }

    std::unique_ptr<InboxResetWindowController> controller;
    QQuickView* window = nullptr;
};

TEST_F(InboxResetPlanAndReceiptWindowTest, ThePlanBarOpensTheReviewWhichCancelsOnEscapeAndAppliesOnReturn)
{
    WarningRecorder warnings;
    show();
    reachResults(inboxOf(9));
    QQuickItem* bar = item("planBar");
    ASSERT_TRUE(bar);
    pictures(QStringLiteral("plan-bar-nothing"));
    QTest::keyClick(window, Qt::Key_Return);
    // A wait for a condition cannot prove that nothing happens, so the key press is given time to
    // be handled before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm().isReviewingPlan()) << "nothing staged: Return does nothing";

    // This copy stays usable after the later `reset()`. The second scan is built by `inboxOf(9)`
    // too, so these messages still match it.
    const QList<InboxResetMessage> m = vm().messages();
    vm().setAction(Action::keep, QList<InboxResetMessage>{m[0], m[1], m[2], m[3]});
    pictures(QStringLiteral("plan-bar-keeps-only"));
    // The four kept messages are given new actions here. In the end eight messages carry a change
    // and the ninth is kept, with each action staged at least once.
    vm().setAction(Action::archive, QList<InboxResetMessage>{m[0], m[1]});
    vm().setAction(Action::archiveAndMarkRead, QList<InboxResetMessage>{m[2], m[3], m[4]});
    vm().setAction(Action::junk, m[5]);
    vm().setAction(Action::trash, m[6]);
    vm().setAction(Action::markRead, m[7]);
    vm().setAction(Action::keep, m[8]);
    EXPECT_FALSE(bar->property("stacked").toBool());
    pictures(QStringLiteral("plan-bar-mixed"), QSize(380, 600));
    resize(QSize(380, 600));
    EXPECT_TRUE(bar->property("stacked").toBool()) << "a narrow bar puts the button under the summary";
    resize(QSize(1020, 790));

    // The review button opens the sheet; Escape cancels it.
    QQuickItem* review = item("reviewPlan");
    ASSERT_TRUE(review);
    // The click position is in window coordinates, so the middle of the button is mapped from the
    // item to the scene.
    QTest::mouseClick(window, Qt::LeftButton, {}, review->mapToScene(QPointF(review->width() / 2, review->height() / 2)).toPoint());
    ASSERT_TRUE(settle([&] { return vm().isReviewingPlan() && item("planReviewSheet"); }));
    // The rows are waited for separately, as they can appear later than the sheet that holds them.
    ASSERT_TRUE(settle([&] { return item("planRow") != nullptr; }));
    QQuickItem* sheet = item("planReviewSheet");
    // The sheet is sized from the window less 40 in each direction: a root of 1020 by 790 leaves
    // 980 by 750.
    const QSizeF room = window->rootObject()->size() - QSizeF(40, 40);
    EXPECT_EQ(sheet->size().toSize(), inboxResetPlanSheetSize(room.toSize()));
    pictures(QStringLiteral("plan-review-mixed"), QSize(520, 600));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !vm().isReviewingPlan(); }));
    EXPECT_TRUE(fake.applyCalls.isEmpty());

    // A plan of keeps only lists nothing and cannot be applied, not even by Return.
    vm().clearReviewState(vm().messages());
    vm().setAction(Action::keep, QList<InboxResetMessage>{m[0], m[1]});
    vm().setReviewingPlan(true);
    ASSERT_TRUE(settle([&] { return item("planReviewSheet") != nullptr; }));
    EXPECT_FALSE(item("planRow"));
    EXPECT_FALSE(item("applyPlan")->isEnabled());
    picture(QStringLiteral("plan-review-keep-only"));
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.applyCalls.isEmpty());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !vm().isReviewingPlan(); }));

    // A remembered choice for the shop's sender proposes archiving its read messages; the review
    // marks them. Return opens the review, and Return again applies.
    store.remember(Action::archive, InboxResetViewModel::senderKey(m[0]), now.addDays(-3));
    vm().reset();
    vm().prepareForPresentation();
    reachResults(inboxOf(9));
    // Without a proposal the badge below could not appear, and the count of decisions would prove
    // little.
    ASSERT_FALSE(vm().automaticSelectionIDs().isEmpty());
    // These two come from bob and Dev Ops, so they cannot overlap with the shop's proposals. That
    // is why the plan must hold exactly two decisions more than the automatic ones.
    vm().setAction(Action::trash, QList<InboxResetMessage>{m[5], m[6]});
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().isReviewingPlan() && item("automaticBadge"); }));
    picture(QStringLiteral("plan-review-automatic"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !fake.applyCalls.isEmpty(); }));
    EXPECT_EQ(fake.applyCalls.back().decisions.size(), 2 + vm().automaticSelectionIDs().size());
    EXPECT_FALSE(vm().isReviewingPlan());
    fake.applies.back()->succeed({});
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));
    forgetPlatformNotes(warnings);
}

InboxResetUndoItem undoItem(const InboxResetMessage& message, Action action, bool uncertain, std::optional<bool> accepted)
{
    InboxResetUndoItem i;
    i.originalMessage = message;
    // The locator starts as the message's own place. For an action that moves mail the mailbox
    // becomes "Archive", whatever the action, so trashed and junked test items point there too.
    i.currentLocator = message.id();
    if (inboxResetActionMoves(action))
        i.currentLocator.mailboxName = QStringLiteral("Archive");
    i.action = action;
    i.outcomeUncertain = uncertain;
    i.commandAccepted = accepted;
    return i;
}

TEST_F(InboxResetPlanAndReceiptWindowTest, EveryRecoveryReceipt)
{
    WarningRecorder warnings;
    const QList<InboxResetMessage> m = inboxOf(5);
    // The order matters, because the cases cut items off the front. The full list has an uncertain
    // item, `mid(1)` still has two accepted ones, and `mid(3)` has neither. Each case therefore
    // loses the condition that gave the one before it its title.
    const QList<InboxResetUndoItem> items{undoItem(m[0], Action::archive, true, true),
                                          undoItem(m[1], Action::archive, false, true),
                                          undoItem(m[2], Action::trash, false, true),
                                          undoItem(m[3], Action::junk, false, std::nullopt),
                                          undoItem(m[4], Action::markRead, false, std::nullopt)};
    const struct {
        const char* name;
        QList<InboxResetUndoItem> items;
        QString title;
    } cases[] = {
        {"recovery-uncertain", items, tr("inbox_reset.receipt.attention_title")},
        {"recovery-verification-pending", items.mid(1), tr("inbox_reset.receipt.accepted_title")},
        {"recovery-settled", items.mid(3), tr("inbox_reset.receipt.title")},
    };
    bool shown = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The receipt must be pending before the window is prepared, since that is when the view
        // model finds it and starts the recovery flow. The first case does this through `show()`,
        // the later ones by preparing again.
        fake.pending = InboxResetUndoReceipt{QUuid::createUuid(), now, c.items};
        if (!shown) {
            show();
            shown = true;
        } else {
            vm().prepareForPresentation();
        }
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt && vm().isRecoveryFlow(); }));
        // The title is waited for as well as the phase, so that the picture is not taken while the
        // text of the previous case is still shown.
        ASSERT_TRUE(settle([&] { return item("receiptTitle") && item("receiptTitle")->property("text").toString() == c.title; }));
        pictures(QString::fromLatin1(c.name));
        // The last case keeps its receipt, which is undone below. The index has to follow when a
        // case is added at the end.
        if (&c != &cases[2]) {
            fake.pending.reset();
            vm().reset();
        }
    }

    // Undone with one message left behind: the undo summary, its stats and the skipped section.
    vm().undo();
    ASSERT_TRUE(settle([&] { return !fake.undos.isEmpty(); }));
    fake.pending.reset();
    InboxResetUndoResult undone;
    // One outcome for each of the two items in the last case. The skipped one carries a detail
    // text, so the picture includes a reason.
    undone.outcomes = {{items[3], InboxResetUndoStatus::restored, std::nullopt},
                       {items[4], InboxResetUndoStatus::skipped, QStringLiteral("The message is no longer in Archive.")}};
    fake.undos.back()->succeed(undone);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt && vm().hasUndoResult(); }));
    ASSERT_TRUE(settle([&] { return item("receiptTitle")->property("text").toString() == tr("inbox_reset.undo.complete_title"); }));
    pictures(QStringLiteral("recovery-undone"));
    EXPECT_FALSE(item("receipt-rescan")) << "a message left behind keeps the receipt unresolved";
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetPlanAndReceiptWindowTest, EveryApplyReceiptAndTheUndoReceipt)
{
    WarningRecorder warnings;
    const QList<InboxResetMessage> m = inboxOf(8);
    const auto outcome = [&](int i, Action action, Status status, std::optional<QString> detail = std::nullopt) {
        return InboxResetApplyOutcome{m[i].id(), action, status, std::move(detail)};
    };
    // The two cases with a single unverified outcome differ only in `uncertain`. The flag ends up
    // in the undo item, and it alone decides between the attention title and the ordinary one.
    const struct {
        const char* name;
        QList<InboxResetApplyOutcome> outcomes;
        bool uncertain;
        QString title;
    } cases[] = {
        {"apply-all-done", {outcome(0, Action::archive, Status::applied), outcome(1, Action::trash, Status::applied)}, false,
         tr("inbox_reset.receipt.title")},
        {"apply-nothing-applied", {outcome(0, Action::archive, Status::skipped)}, false, tr("inbox_reset.receipt.nothing_applied")},
        {"apply-uncertain", {outcome(0, Action::archive, Status::unverified)}, true, tr("inbox_reset.receipt.attention_title")},
        {"apply-unverified-certain", {outcome(0, Action::archive, Status::unverified)}, false, tr("inbox_reset.receipt.title")},
        {"apply-partial",
         {outcome(0, Action::archive, Status::applied), outcome(1, Action::junk, Status::accepted),
          outcome(2, Action::trash, Status::unverified), outcome(3, Action::archive, Status::skipped, QStringLiteral("The message changed after the scan."))},
         false, tr("inbox_reset.receipt.partial_title")},
    };
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reachResults(m);
        // The same four messages are staged for archiving in each case. The outcomes come from the
        // table and need not match this plan: the first case reports a trashed message.
        vm().setAction(Action::archive, m.mid(0, 4));
        vm().applyPlan();
        ASSERT_TRUE(settle([&] { return !fake.applies.isEmpty() && !fake.applies.back()->answered; }));
        InboxResetApplyResult result{c.outcomes, std::nullopt};
        QList<InboxResetUndoItem> items;
        // Skipped messages were not changed and get no undo item. The library IDs count from 1, so
        // ID 3 belongs to `m[2]`.
        for (const InboxResetApplyOutcome& o : c.outcomes)
            if (o.status != Status::skipped)
                items.append(undoItem(m[int(o.messageID.libraryID) - 1], o.action, c.uncertain, o.status == Status::accepted));
        // When everything was skipped there is no receipt, and `fake.pending` is emptied as well,
        // as there is nothing to undo.
        if (!items.isEmpty())
            result.receipt = InboxResetUndoReceipt{QUuid::createUuid(), now, items};
        fake.pending = result.receipt;
        fake.applies.back()->succeed(result);
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));
        ASSERT_TRUE(settle([&] { return item("receiptTitle") && item("receiptTitle")->property("text").toString() == c.title; }));
        pictures(QString::fromLatin1(c.name));
        if (&c != &cases[std::size(cases) - 1])
            restart(); // the last, partial, receipt is undone below
    }

    // The undo button on the partial receipt, then the undo receipt.
    QQuickItem* undo = item("receipt-undo");
    ASSERT_TRUE(undo);
    QTest::mouseClick(window, Qt::LeftButton, {}, undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
    ASSERT_TRUE(settle([&] { return !fake.undos.isEmpty(); }));
    // Cleared before the undo is answered, so the service no longer reports a receipt that has
    // been dealt with.
    fake.pending.reset();
    InboxResetUndoResult undone;
    const InboxResetUndoItem first = undoItem(m[0], Action::archive, false, std::nullopt);
    // The skipped message has no detail text here, unlike in the recovery test. The title is the
    // completed one although a message was left behind.
    undone.outcomes = {{first, InboxResetUndoStatus::restored, std::nullopt},
                       {undoItem(m[1], Action::junk, false, true), InboxResetUndoStatus::skipped, std::nullopt}};
    fake.undos.back()->succeed(undone);
    ASSERT_TRUE(settle([&] { return vm().hasUndoResult() && vm().phase() == Phase::receipt; }));
    ASSERT_TRUE(settle([&] { return item("receiptTitle")->property("text").toString() == tr("inbox_reset.undo.complete_title"); }));
    pictures(QStringLiteral("undo-receipt"));
    forgetPlatformNotes(warnings);
}

} // namespace
} // namespace quorvane::test
