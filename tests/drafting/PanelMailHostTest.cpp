// The panel's reply window opened ahead and the archive undo, against the real mail host on a
// bus of the test's own with its sample mailbox.

#include "PanelTestWorld.h"
#include "foundation/Localization.h"
#include "mail/MailHostTest.h"
#include "mail/BodyCache.h"
#include "mail/MessageActions.h"
#include "mail/SelectedMessage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

using nlohmann::json;

// Runs a PanelViewModel against the mail host from the base fixture, while the rest of its
// environment, such as the activity records, comes from a PanelWorld. The host is started and
// indexed before the model exists, since the tests find messages by asking the host for its
// mailboxes. A test then sets the selection through the host's control calls, lets the model read
// it through the bridge, and checks the model's state beside what the host reports about folders
// and compose windows. Teardown runs in the reverse order.
class PanelMailHost : public test::MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        host->start();
        host->waitUntilIndexed();
        world.emplace();
        PanelEnvironment env = world->environment();
        const PanelEnvironment real = PanelEnvironment::system();
        test::useRealMailReads(env);
        // Window opening, window closing and unarchiving are taken from the system environment, so
        // their effects can be seen on the host. Activity still goes to the world, where
        // activityTitles() reads it.
        env.prewarmOpen = real.prewarmOpen;
        env.prewarmClose = real.prewarmClose;
        env.unarchive = real.unarchive;
        model = std::make_unique<PanelViewModel>(std::move(env));
    }
    void TearDown() override
    {
        model.reset();
        world.reset(); // gives the XDG folders back before the fixture does
        MailHostTest::TearDown();
    }

    QString call(const QString& method, const QVariantList& arguments = {}) { return host->control(method, arguments); }
    // The id list is wrapped in one QVariant, so the host gets a single argument holding a list,
    // not one argument for each id.
    void select(qint64 id) { call(QStringLiteral("SetSelection"), {QVariant::fromValue(QList<qlonglong>{id})}); }
    // Searches INBOX before Archive in each account and returns the first match with its numeric
    // id. An unknown message gives -1 and an empty box, which is why callers assert an id of at
    // least 0.
    std::pair<qint64, QString> locate(const QString& messageId)
    {
        for (const json& account : json::parse(call(QStringLiteral("Accounts")).toStdString()))
            for (const char* box : {"INBOX", "Archive"})
                for (const json& m : json::parse(
                         call(QStringLiteral("Messages"),
                              {QString::fromStdString(account["id"].get<std::string>()), QString::fromLatin1(box)})
                             .toStdString()))
                    if (m["messageId"] == messageId.toStdString())
                        return {m["id"].get<qint64>(), QString::fromLatin1(box)};
        return {-1, QString()};
    }
    int windowsWithSubject(const QString& subject)
    {
        int count = 0;
        for (const json& w : json::parse(call(QStringLiteral("ComposeWindows")).toStdString()))
            count += w["subject"] == subject.toStdString() ? 1 : 0;
        return count;
    }

    std::optional<test::PanelWorld> world;
    std::unique_ptr<PanelViewModel> model;
};

TEST_F(PanelMailHost, ReplyWindowOpensAheadAndClosesWhenTheSelectionMoves)
{
    const auto [invoice, invoiceBox] = locate(QStringLiteral("inv-4471@supplier.example"));
    const auto [other, otherBox] = locate(QStringLiteral("cw-212@cloudweekly.example"));
    ASSERT_GE(invoice, 0);
    ASSERT_GE(other, 0);

    select(invoice);
    const MailMessageRef selected = MailBridge::selectedMessageMetadata();
    // The window is recognised by its subject, so the expected one is worked out before the
    // selection moves on.
    const QString subject = MailBridge::expectedReplySubject(selected.subject);
    model->setLiveMessage(selected);
    model->reconcileSelectionIdentityDependents();
    // The window is opened for the runtime message, so that has to be set before the prewarm is
    // asked for.
    model->setRuntimeMessage(selected);
    model->startPrewarmIfNeeded(PanelAction::reply);
    ASSERT_TRUE(testing::spinUntil([&] { return model->prewarmState() == PrewarmReplyState::ready(selected.id, false); }));
    EXPECT_EQ(windowsWithSubject(subject), 1);

    select(other);
    model->setLiveMessage(MailBridge::selectedMessageMetadata());
    model->reconcileSelectionIdentityDependents();
    // The state is idle as soon as the reconcile returns, but the close itself finishes later. The
    // windows are therefore counted after the close has been recorded.
    EXPECT_EQ(model->prewarmState(), PrewarmReplyState::idle());
    ASSERT_TRUE(testing::spinUntil([&] {
        return world->activityTitles().contains(tr("activity.prewarm_closed"));
    }));
    EXPECT_EQ(windowsWithSubject(subject), 0);
    EXPECT_EQ(world->activityTitles(), (QStringList{tr("activity.prewarm_opened"), tr("activity.prewarm_closed")}));
}

TEST_F(PanelMailHost, RefreshPublishesTheSelectionAndAPinnedRunKeepsItsMessage)
{
    const auto [invoice, invoiceBox] = locate(QStringLiteral("inv-4471@supplier.example"));
    const auto [other, otherBox] = locate(QStringLiteral("cw-212@cloudweekly.example"));
    ASSERT_GE(invoice, 0);
    ASSERT_GE(other, 0);

    select(invoice);
    model->refreshContext(false);
    ASSERT_TRUE(testing::spinUntil([&] { return model->liveMessage() && !model->contextRefreshInFlight(); }));
    const MailMessageRef shown = *model->liveMessage();
    EXPECT_EQ(shown.id, QStringLiteral("inv-4471@supplier.example"));
    EXPECT_FALSE(shown.sender.isEmpty());
    EXPECT_FALSE(shown.subject.isEmpty());
    EXPECT_EQ(model->contextError(), std::nullopt);

    model->togglePin();
    ASSERT_TRUE(testing::spinUntil([&] { return !model->contextRefreshInFlight(); }));
    select(other);
    model->refreshContext(false);
    ASSERT_TRUE(testing::spinUntil([&] {
        return model->liveMessage() && model->liveMessage()->id != shown.id && !model->contextRefreshInFlight();
    }));
    // prepareRuntime hands back the exception of a failed preparation, so a null result means
    // success. With the pin set, the run must take the pinned invoice although the live message
    // has moved to the other one.
    ASSERT_FALSE(test::prepareRuntime(*model, PanelAction::reply));
    ASSERT_TRUE(model->runtimeMessage());
    EXPECT_EQ(model->runtimeMessage()->id, shown.id);
    EXPECT_TRUE(model->runtimeMessage()->hasLoadedContent);
    EXPECT_FALSE(model->runtimeMessage()->content.isEmpty());
    EXPECT_EQ(model->liveMessage()->id, QStringLiteral("cw-212@cloudweekly.example"));
}

TEST_F(PanelMailHost, AnExplicitOpenCachesTheSelectedBody)
{
    const auto [invoice, invoiceBox] = locate(QStringLiteral("inv-4471@supplier.example"));
    ASSERT_GE(invoice, 0);
    select(invoice);
    const MailMessageRef selected = MailBridge::selectedMessageMetadata();
    const std::optional<QString> key = selected.stableCacheIdentity();
    ASSERT_TRUE(key);
    // Emptying the shared cache first means a body found under this key was put there by the
    // prefetch.
    BodyCache::shared().clear();
    model->prefetchForExplicitOpen();
    ASSERT_TRUE(testing::spinUntil([&] { return BodyCache::shared().value(*key).has_value(); }));
    EXPECT_FALSE(BodyCache::shared().value(*key)->isEmpty());
    EXPECT_TRUE(testing::spinUntil([&] { return model->accountResolvedForSelection(); }));
}

TEST_F(PanelMailHost, UndoArchiveBringsTheMessageHome)
{
    const QString invoiceId = QStringLiteral("inv-4471@supplier.example");
    const auto [invoice, box] = locate(invoiceId);
    select(invoice);
    const MailMessageRef message = MailBridge::selectedMessageMetadata();
    ASSERT_EQ(MailBridge::archiveOriginal(message), QStringLiteral("INBOX"));
    ASSERT_EQ(locate(invoiceId).second, QStringLiteral("Archive"));

    EXPECT_EQ(testing::await(model->undoArchive(message, QStringLiteral("INBOX"))).value, true);
    // Comparing the whole pair also checks that the message kept its numeric id through the
    // archive and back.
    EXPECT_EQ(locate(invoiceId), std::make_pair(invoice, QStringLiteral("INBOX")));
    // The archiving went straight through the bridge, so the undo is the model's one record.
    EXPECT_EQ(world->activityTitles(), QStringList{tr("activity.archive_undone")});
}

} // namespace
} // namespace quorvane
