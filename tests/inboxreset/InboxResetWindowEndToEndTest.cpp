// The Inbox Reset window end to end, driven with keys and clicks: the real mail host on a
// private bus over a generated inbox, the real service and journal; scan, stage, review the
// plan, apply, read the receipt, undo, read the undo receipt, and every message back in the
// Maildir as it was.

#include "Artifacts.h"
#include "GeneratedInbox.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetService.h"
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

constexpr int inboxSize = 24;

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

class InboxResetWindowEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), inboxSize);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        host->waitUntilIndexed();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        InboxResetService::Options options;
        options.journalPath = temp.file(QStringLiteral("journal/Quorvane/inbox_reset_intents.json"));
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);
        InboxResetViewModel::Options vm;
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
        if (controller && controller->window())
            controller->window()->hide();
        controller.reset();
        service.reset();
        MailHostTest::TearDown();
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
    QQuickView* window() { return controller->window(); }
    QQuickItem* item(const char* name) { return shownItem(window()->contentItem(), QLatin1String(name)); }
    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        ASSERT_TRUE(target->isEnabled()) << name;
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void picture(const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(window()->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("irrec-e2e-%1.png").arg(name))));
    }
    QString shownText(const char* name)
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The Maildir folder holding generated message n and the file's flags, found by its own
    // Message-ID header (a reply names its parent's id too).
    std::pair<QString, QString> whereIs(int n) const
    {
        const QByteArray header = "Message-ID: <" + GeneratedInbox::messageId(n).toUtf8() + ">";
        for (const QString& box : {QString(), QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Trash")}) {
            const QString folder = box.isEmpty() ? inbox.root : inbox.root + QStringLiteral("/.") + box;
            for (const char* sub : {"cur", "new"}) {
                const QDir dir(folder + u'/' + QLatin1String(sub));
                for (const QString& file : dir.entryList(QDir::Files)) {
                    QFile f(dir.filePath(file));
                    if (f.open(QIODevice::ReadOnly) && f.read(4096).contains(header))
                        return {box.isEmpty() ? QStringLiteral("INBOX") : box, file.section(QStringLiteral(":2,"), 1)};
                }
            }
        }
        return {};
    }
    QList<std::pair<QString, QString>> maildir() const
    {
        QList<std::pair<QString, QString>> places;
        for (int n = 0; n < inboxSize; ++n)
            places.append(whereIs(n));
        return places;
    }
    QList<InboxResetMessage> numbered(const QList<int>& numbers)
    {
        QList<InboxResetMessage> found;
        for (int n : numbers)
            for (const InboxResetMessage& m : vm().messages())
                if (m.rfcMessageID == GeneratedInbox::messageId(n))
                    found << m;
        EXPECT_EQ(found.size(), numbers.size());
        return found;
    }

    GeneratedInbox inbox;
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<InboxResetService> service;
    std::unique_ptr<InboxResetWindowController> controller;
};

TEST_F(InboxResetWindowEndToEnd, ScanStageReviewApplyUndoPutsEveryMessageBack)
{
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
    ASSERT_EQ(vm().messages().size(), inboxSize);
    picture(QStringLiteral("results"));

    // 3 and 9 are unread, 17 is read and flagged.
    const QList<InboxResetMessage> chosen = numbered({3, 9, 17, 4, 7});
    const InboxResetAction actions[] = {InboxResetAction::archiveAndMarkRead, InboxResetAction::markRead,
                                        InboxResetAction::junk, InboxResetAction::trash, InboxResetAction::archive};
    for (int i = 0; i < chosen.size(); ++i)
        vm().setAction(actions[i], chosen[i]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("planTitle") == trFormat("inbox_reset.plan.staged", 5); }, 2000));
    picture(QStringLiteral("staged"));

    click("reviewPlan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("planReviewSheet") && item("planRow"); }, 2000));
    EXPECT_EQ(shownText("applyPlan"), trFormat("inbox_reset.plan.apply", 5));
    picture(QStringLiteral("review"));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::receipt; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("receiptTitle") == tr("inbox_reset.receipt.title"); }, 2000))
        << shownText("receiptTitle").toStdString();
    picture(QStringLiteral("receipt"));
    EXPECT_EQ(whereIs(4).first, QStringLiteral("Trash"));
    EXPECT_EQ(whereIs(7).first, QStringLiteral("Archive"));
    EXPECT_EQ(whereIs(17).first, QStringLiteral("Junk"));
    EXPECT_EQ(whereIs(3), std::make_pair(QStringLiteral("Archive"), QStringLiteral("FS"))) << "archived and marked read";
    EXPECT_TRUE(whereIs(9).second.contains(u'S')) << "marked read";
    EXPECT_NE(maildir(), before);

    click("receipt-undo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::receipt && vm().hasUndoResult(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("receiptTitle") == tr("inbox_reset.undo.complete_title"); }, 2000));
    picture(QStringLiteral("undo-receipt"));
    EXPECT_EQ(vm().undoResult()->restoredCount(), 5);
    EXPECT_EQ(maildir(), before) << "every message back in the inbox with its flags";
}

} // namespace
