// The Inbox Reset window end to end, driven with keys and clicks: the real mail host on a
// private bus over a generated inbox, the real service and journal; scan, stage through a
// card's menu and through rows' menus, review the plan, apply, read the receipt, undo, read
// the undo receipt, and every message back in the Maildir as it was.

#include "Artifacts.h"
#include "GeneratedInbox.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetViewModel.h"
#include "inboxreset/InboxResetWindowController.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

namespace {

// Number of messages written to the inbox. The scan must list exactly this many, and numberOf and
// maildir walk the same range, 0 to 23.
constexpr int inboxSize = 24;

// Depth-first search that returns the first visible item of that name, or null when there is none
// or the root is null. Callers can therefore poll with it while a menu or sheet is still being
// built.
QQuickItem* shownItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = shownItem(child, name))
            return found;
    return nullptr;
}

// Fixture that joins the mail host, service, view model and window over one temporary folder.
// Lookups go through the live item tree each time, so no helper depends on an item found earlier
// still existing.
class InboxResetWindowEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        // The inbox comes before the host because the host's arguments need its config path.
        // Waiting for the index keeps the later scan from seeing only part of the mail.
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), inboxSize);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        host->waitUntilIndexed();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        InboxResetService::Options options;
        options.journalPath = temp.file(QStringLiteral("journal/Quorvane/inbox_reset_intents.json"));
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);
        InboxResetViewModel::Options vm;
        // The view model gets a plain pointer, so the store stays owned by the fixture and has to
        // outlive the controller that takes the model over.
        vm.activity = activity.get();
        vm.correspondents = [](int) { return QStringList(); };
        auto model = std::make_unique<InboxResetViewModel>(InboxResetViewModelService::over(*service), store,
                                                           [](const QString&) {}, vm);
        InboxResetWindowController::Environment env;
        env.watchMailHost = false;
        controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early on a fatal failure, so the controller may
        // not exist yet.
        if (controller && controller->window())
            controller->window()->hide();
        // The controller goes first because its view model works over the service. The host is
        // torn down last, once nothing here can still call it.
        controller.reset();
        service.reset();
        MailHostTest::TearDown();
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
    QQuickView* window() { return controller->window(); }
    QQuickItem* item(const char* name) { return shownItem(window()->contentItem(), QLatin1String(name)); }
    void click(const char* name) { click(item(name), name); }
    // Clicks the centre of the item in scene coordinates: a 100 by 40 item at (20, 60) is clicked
    // at (70, 80). The asserts return from this helper only, so callers wait for the effect of the
    // click before they go on.
    void click(QQuickItem* target, const char* name)
    {
        ASSERT_TRUE(target) << name;
        ASSERT_TRUE(target->isEnabled()) << name;
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Every shown item of that name inside the window, in the order of the scene.
    QList<QQuickItem*> shownItems(const char* name)
    {
        // Taking from the front and appending children at the back makes the walk breadth-first:
        // shallower items come before deeper ones.
        QList<QQuickItem*> found, pending{window()->contentItem()};
        const QRectF inWindow(QPointF(0, 0), window()->size());
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            // Skipping a hidden item drops its whole subtree, which loses nothing, since children
            // of a hidden Qt Quick item are not visible either.
            if (!next->isVisible())
                continue;
            // The centre is the point that click uses, so an item counts only if a click on it
            // would land in the window.
            if (next->objectName() == QLatin1String(name) &&
                inWindow.contains(next->mapToScene(QPointF(next->width() / 2, next->height() / 2))))
                found.append(next);
            pending.append(next->childItems());
        }
        return found;
    }
    // A row not staged yet, shown whole, by its row map: its action menu and the message it
    // shows. The list scrolls on until one is in sight.
    std::pair<QQuickItem*, InboxResetMessage> unstagedRow()
    {
        QQuickItem* list = item("senderList");
        // The list's own area in scene coordinates. Being inside the window is not enough for a
        // row, as the list can cut it off at its edges.
        const QRectF inList = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // Bounded to 20 half-height steps, about ten list heights, so a list with no matching row
        // ends in a null menu instead of looping.
        for (int page = 0; page < 20; ++page) {
            for (QQuickItem* row : shownItems("messageRow")) {
                const QVariantMap map = row->property("row").toMap();
                if (map.value(QStringLiteral("handled")).toBool() ||
                    !inList.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))))
                    continue;
                // All rows' menus share one object name, so the right one is found by ancestry.
                // The row's index points into the snapshot's messages.
                for (QQuickItem* menu : shownItems("actionMenu"))
                    if (row->isAncestorOf(menu))
                        return {menu, vm().snapshot()->messages.at(map.value(QStringLiteral("index")).toInt())};
            }
            // Half a height per step lets the views overlap. In a list 600 high, a row at 580 to
            // 640 is cut off, but after a step of 300 it sits whole at 280 to 340.
            list->setProperty("contentY", list->property("contentY").toReal() + list->height() / 2);
            // Lets the list react to the new position before the rows are searched again.
            QCoreApplication::processEvents();
        }
        return {nullptr, {}};
    }
    // Opens a row's action menu with the mouse and picks the action.
    void stageThroughRow(const char* action, QList<std::pair<InboxResetMessage, QString>>& expected, const char* folder)
    {
        auto [menu, message] = unstagedRow();
        ASSERT_TRUE(menu) << "an unstaged row in sight";
        // The count before the click lets the wait below demand exactly one new staged action.
        const qsizetype before = vm().actions().size();
        click(menu, "actionMenu");
        const QByteArray entry = "menu-" + QByteArray(action);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(entry.constData()) != nullptr; }, 2000)) << entry.constData();
        picture(QStringLiteral("row-menu-%1").arg(QLatin1String(action)));
        click(entry.constData());
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm().actions().size() == before + 1; }, 2000)) << action;
        // Recorded only after the action is known to be staged, so the size of the list can serve
        // as the staged count.
        expected.append({message, QLatin1String(folder)});
    }
    // The generated number of a snapshot message.
    static int numberOf(const InboxResetMessage& message)
    {
        for (int n = 0; n < inboxSize; ++n)
            if (message.rfcMessageID == GeneratedInbox::messageId(n))
                return n;
        // No generated message has this id.
        return -1;
    }
    void picture(const QString& name)
    {
        // Pending updates are handled first so the picture shows the current state. A failed save
        // fails the test but does not stop it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window()->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("irrec-e2e-%1.png").arg(name))));
    }
    QString shownText(const char* name)
    {
        QQuickItem* found = item(name);
        // A missing item gives an empty text, so a wait on a title simply keeps polling until the
        // item appears.
        return found ? found->property("text").toString() : QString();
    }
    // The Maildir folder holding generated message n and the file's flags, found by its own
    // Message-ID header (a reply names its parent's id too).
    std::pair<QString, QString> whereIs(int n) const
    {
        const QByteArray header = "Message-ID: <" + GeneratedInbox::messageId(n).toUtf8() + ">";
        // The empty name stands for the inbox, which is the Maildir root itself; the others are
        // dot folders beneath it, such as ".Junk". The first match wins, with the inbox searched
        // first.
        for (const QString& box : {QString(), QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Trash")}) {
            const QString folder = box.isEmpty() ? inbox.root : inbox.root + QStringLiteral("/.") + box;
            // A message left in tmp is not found and gives an empty pair.
            for (const char* sub : {"cur", "new"}) {
                const QDir dir(folder + u'/' + QLatin1String(sub));
                for (const QString& file : dir.entryList(QDir::Files)) {
                    QFile f(dir.filePath(file));
                    // Only the first 4096 bytes are read, so the header has to lie within them.
                    // The flags are what follows ":2,": a name ending in ":2,FS" gives "FS", and
                    // one without that suffix gives an empty string.
                    if (f.open(QIODevice::ReadOnly) && f.read(4096).contains(header))
                        return {box.isEmpty() ? QStringLiteral("INBOX") : box, file.section(QStringLiteral(":2,"), 1)};
                }
            }
        }
        return {};
    }
    // Entry n belongs to message n, so two of these lists compare message by message, folder and
    // flags together.
    QList<std::pair<QString, QString>> maildir() const
    {
        QList<std::pair<QString, QString>> places;
        for (int n = 0; n < inboxSize; ++n)
            places.append(whereIs(n));
        return places;
    }
    GeneratedInbox inbox;
    // Declared before the store that is built from it; members are constructed in this order and
    // destroyed in reverse.
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<InboxResetService> service;
    std::unique_ptr<InboxResetWindowController> controller;
};

TEST_F(InboxResetWindowEndToEnd, ScanStageReviewApplyUndoPutsEveryMessageBack)
{
    // Read from disk before the window does anything; the last check compares against it.
    const auto before = maildir();
    for (const auto& [box, flags] : before)
        ASSERT_EQ(box, QStringLiteral("INBOX"));

    controller->prepareForShowing();
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().mailboxSelectionState() == Selection::ready; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("scan") && item("scan")->isEnabled(); }, 5000));
    click("scan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::results; }, 20000));
    // The list comes in over a few frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->screen().results().list().waitingEntries() == 0; }, 5000));
    ASSERT_EQ(vm().messages().size(), inboxSize);
    picture(QStringLiteral("results"));

    // A whole sender to Junk through its card's menu, then single messages through their rows'
    // menus: all chosen with the mouse.
    QList<std::pair<InboxResetMessage, QString>> expected;
    QQuickItem* more = item("moreActions");
    ASSERT_TRUE(more);
    click(more, "moreActions");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("junk") != nullptr; }, 2000));
    picture(QStringLiteral("card-menu"));
    click("junk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm().actions().isEmpty(); }, 2000));
    // The test does not know which sender the first card shows, so the expected moves are taken
    // from what was staged, by message id.
    for (auto it = vm().actions().cbegin(); it != vm().actions().cend(); ++it) {
        ASSERT_EQ(*it, InboxResetAction::junk);
        for (const InboxResetMessage& m : vm().messages())
            if (m.id() == it.key())
                expected.append({m, QStringLiteral("Junk")});
    }
    // Every staged id must have found its message in the scan.
    ASSERT_EQ(expected.size(), vm().actions().size());
    stageThroughRow("archiveAndMarkRead", expected, "Archive");
    // Has to be read before the next call appends another entry.
    const InboxResetMessageLocator archivedAndRead = expected.last().first.id();
    stageThroughRow("trash", expected, "Trash");
    stageThroughRow("archive", expected, "Archive");
    // The sender's messages plus three single ones: a sender with four gives seven. The plan
    // title, the apply button and the undo count must all agree with it.
    const qint64 staged = expected.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("planTitle") == trCount("inbox_reset.plan.staged", staged); }, 2000))
        << shownText("planTitle").toStdString();
    picture(QStringLiteral("staged"));

    click("reviewPlan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("planReviewSheet") && item("planRow"); }, 2000));
    EXPECT_EQ(shownText("applyPlan"), trCount("inbox_reset.plan.apply", staged));
    picture(QStringLiteral("review"));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::receipt; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("receiptTitle") == tr("inbox_reset.receipt.title"); }, 2000))
        << shownText("receiptTitle").toStdString();
    picture(QStringLiteral("receipt"));
    for (const auto& [message, folder] : expected) {
        const auto [box, flags] = whereIs(numberOf(message));
        EXPECT_EQ(box, folder) << message.subject.toStdString();
        if (message.id() == archivedAndRead) {
            EXPECT_TRUE(flags.contains(u'S')) << "archived and marked read";
        }
    }
    // Without a real change on disk, the final comparison would prove nothing about the undo.
    EXPECT_NE(maildir(), before);

    click("receipt-undo");
    // The phase is already receipt before the click, so the undo result is what shows that the
    // undo has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::receipt && vm().hasUndoResult(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("receiptTitle") == tr("inbox_reset.undo.complete_title"); }, 2000));
    picture(QStringLiteral("undo-receipt"));
    EXPECT_EQ(vm().undoResult()->restoredCount(), staged);
    // Covers the messages that were never staged as well.
    EXPECT_EQ(maildir(), before) << "every message back in the inbox with its flags";
}

} // namespace
