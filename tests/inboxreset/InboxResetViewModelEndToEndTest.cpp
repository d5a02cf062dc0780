// The view model over the real service and the real mail host on a private bus with a
// generated inbox: presentation, scan, lanes, proposals and a damaged journal.
#include "InboxResetTestSupport.h"

#include "GeneratedInbox.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetViewModel.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

namespace {

constexpr int inboxSize = 24;

// The sender of generated message n, as the generator picks it.
int senderOf(int n) { return GeneratedInbox::isNewsletter(n) ? 2 : n % 6; }

class InboxResetViewModelEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), inboxSize);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        host->waitUntilIndexed();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
    }
    void TearDown() override
    {
        model.reset();
        service.reset();
        MailHostTest::TearDown();
    }
    QString journal() const { return temp.file(QStringLiteral("journal/Quorvane/inbox_reset_intents.json")); }

    void start()
    {
        InboxResetService::Options options;
        options.journalPath = journal();
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);
        InboxResetViewModel::Options vm;
        vm.activity = activity.get();
        vm.correspondents = [](int) { return QStringList(); };
        model = std::make_unique<InboxResetViewModel>(InboxResetViewModelService::over(*service), store,
                                                      [](const QString&) {}, vm);
    }
    bool presentReady()
    {
        model->prepareForPresentation();
        return QTest::qWaitFor([&] { return model->mailboxSelectionState() != Selection::checking; }, 15000) &&
               model->mailboxSelectionState() == Selection::ready;
    }

    GeneratedInbox inbox;
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<InboxResetService> service;
    std::unique_ptr<InboxResetViewModel> model;
};

TEST_F(InboxResetViewModelEndToEnd, ScanSortsTheInboxAndProposesRememberedChoices)
{
    const InboxResetSenderKey bo{GeneratedInbox::accountID, QStringLiteral("bo.chen@example.org"),
                                 QStringLiteral("bo chen")};
    store.remember(InboxResetAction::archive, bo, QDateTime::currentDateTimeUtc());
    start();
    ASSERT_TRUE(presentReady()) << model->mailboxUnavailableReason().toStdString();
    EXPECT_EQ(model->phase(), Phase::start);
    const auto scope = *model->mailboxScope();
    EXPECT_EQ(scope.accountID, GeneratedInbox::accountID);

    model->startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::results; }, 15000))
        << model->errorMessage().value_or(QString()).toStdString();
    ASSERT_EQ(model->messages().size(), inboxSize);
    EXPECT_EQ(model->snapshot()->scopeTitle, scope.title);

    // Every generated message is over a month old and no subject is transactional.
    int senderCounts[6] = {};
    for (int n = 0; n < inboxSize; ++n)
        ++senderCounts[senderOf(n)];
    qsizetype act = 0, review = 0, clear = 0, proposals = 0;
    for (int n = 0; n < inboxSize; ++n) {
        const bool read = GeneratedInbox::isRead(n), junk = GeneratedInbox::isJunk(n);
        if (GeneratedInbox::isFlagged(n) || (!junk && !read && GeneratedInbox::isReply(n)))
            ++act;
        else if (junk || read || senderCounts[senderOf(n)] >= 3)
            ++clear;
        else
            ++review;
        proposals += senderOf(n) == 1 && read && !junk && !GeneratedInbox::isFlagged(n);
    }
    EXPECT_EQ(model->count(InboxResetLane::act), act);
    EXPECT_EQ(model->count(InboxResetLane::review), review);
    EXPECT_EQ(model->count(InboxResetLane::clear), clear);
    ASSERT_GT(proposals, 0);
    EXPECT_EQ(model->automaticSelectionIDs().size(), proposals);
    EXPECT_EQ(model->planCounts().archive, proposals);
    ASSERT_EQ(activity->records().size(), 1);
    EXPECT_EQ(activity->records().first().affectedCount, proposals);
}

TEST_F(InboxResetViewModelEndToEnd, ADamagedJournalBlocksScanningUntilMovedAside)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(journal()).path()));
    QFile damaged(journal());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not a journal");
    damaged.close();
    start();
    model->prepareForPresentation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasDamagedRecoveryJournal(); }, 15000));
    model->startScan();
    EXPECT_EQ(model->mailboxSelectionState(), Selection::unavailable);

    model->quarantineDamagedRecoveryJournal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mailboxSelectionState() == Selection::ready; }, 15000))
        << model->errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(model->hasDamagedRecoveryJournal());
    const QStringList aside = QFileInfo(journal()).dir().entryList({QStringLiteral("inbox_reset_intents.damaged-*")});
    EXPECT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();

    model->startScan();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::results; }, 15000));
}

} // namespace
