// The selected message and the message actions end to end: the bridge's programs run by
// the real mail host (on a private bus) over its sample mailbox.
#include "mail/BodyCache.h"
#include "mail/MessageActions.h"
#include "mail/ScriptRunner.h"
#include "mail/SelectedMessage.h"
#include "mail/SentMailHarvest.h"

#include "MailHostTest.h"
#include "foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using nlohmann::json;

namespace {

// Tests on this fixture use two routes to the same mailbox: MailBridge, which is under test, and
// the host's control calls, which set up a state or check the result without the bridge.
class MailHostMessages : public MailHostTest {
protected:
    void SetUp() override
    {
        // The base creates the host object but does not start it, so it has to run before the next
        // line uses the pointer.
        MailHostTest::SetUp();
        host->start();
        // Tests look up messages by Message-ID right away, and a lookup before indexing is
        // complete could miss them.
        host->waitUntilIndexed();
        // The cache is shared by the whole process. A body left by an earlier test could answer a
        // read that is meant to reach the host.
        BodyCache::shared().clear();
    }
    void TearDown() override
    {
        MailHostTest::TearDown();
        // Cleared last, because the base lets a request still with the host finish, and whatever
        // that stores must not reach the next test.
        BodyCache::shared().clear();
    }

    QString call(const QString& method, const QVariantList& arguments = {}) { return host->control(method, arguments); }
    // The ids travel as one list argument, so an empty list is still one argument and not a call
    // without any.
    void select(const QList<qlonglong>& ids) { call(QStringLiteral("SetSelection"), {QVariant::fromValue(ids)}); }
    // The id and mailbox of a sample message, by Message-ID.
    std::pair<qint64, QString> locate(const QString& messageId)
    {
        // Searches the four boxes of each account in the order given and returns the first match.
        // Sent mail is not searched.
        for (const json& account : json::parse(call(QStringLiteral("Accounts")).toStdString()))
            for (const char* box : {"INBOX", "Archive", "Junk", "Trash"})
                for (const json& m : json::parse(
                         call(QStringLiteral("Messages"),
                              {QString::fromStdString(account["id"].get<std::string>()), QString::fromLatin1(box)})
                             .toStdString()))
                    if (m["messageId"] == messageId.toStdString())
                        return {m["id"].get<qint64>(), QString::fromLatin1(box)};
        // No match gives an empty box name, so the callers' check for "INBOX" fails at once
        // instead of letting the test go on with the id -1.
        return {-1, QString()};
    }
    // Compares by translated text, which works because the base's SetUp has installed the
    // translations before a test body calls this.
    static MailBridgeError keyed(const char* key) { return MailBridgeError::scriptError(qtTrId(key)); }
};

} // namespace

TEST_F(MailHostMessages, SelectReadArchiveUndoJunkAndRule)
{
    const QString invoiceId = QStringLiteral("inv-4471@supplier.example");
    const auto [libraryId, box] = locate(invoiceId);
    ASSERT_EQ(box, QStringLiteral("INBOX"));

    // Nothing has been selected yet, and that is an empty answer, not an error.
    EXPECT_FALSE(MailBridge::selectedMessageIdentity());
    select({libraryId});
    const std::optional<QString> key = MailBridge::selectedMessageIdentity();
    const MailMessageRef m = MailBridge::selectedMessageMetadata();
    ASSERT_TRUE(key);
    // The identity asked for alone has to equal the one computed from the metadata, as it serves
    // as the key of the body cache.
    EXPECT_EQ(m.stableCacheIdentity(), key);
    EXPECT_EQ(m.id, invoiceId);
    EXPECT_EQ(m.senderAddress, QStringLiteral("accounts@supplier.example"));
    EXPECT_EQ(m.mailboxName, QStringLiteral("INBOX"));
    EXPECT_EQ(m.libraryID, libraryId);

    const MailMessageRef full = MailBridge::hydratedMessage(m);
    EXPECT_TRUE(full.content.startsWith(QStringLiteral("Dear customer,")));

    // Archive and back: the same library id, home again.
    EXPECT_EQ(MailBridge::archiveOriginal(m), QStringLiteral("INBOX"));
    // archiveOriginal answers with the mailbox the message came from, and that name is what
    // unarchiveOriginal needs to put it back.
    EXPECT_EQ(locate(invoiceId), std::make_pair(libraryId, QStringLiteral("Archive")));
    MailBridge::unarchiveOriginal(m, QStringLiteral("INBOX"));
    EXPECT_EQ(locate(invoiceId), std::make_pair(libraryId, QStringLiteral("INBOX")));

    // Another message selected since: junk refuses.
    const auto [otherId, otherBox] = locate(QStringLiteral("cw-212@cloudweekly.example"));
    // m still describes the invoice while the selection is now the newsletter. Junking works on
    // the selection, so without this check the wrong message would go.
    select({otherId});
    EXPECT_EQ(awaitError(MailBridge::markSelectedAsJunkAsync(m)), keyed("action.selection_changed"));

    // Moved behind our back: every action fails closed, nothing else is touched.
    call(QStringLiteral("MoveMessage"), {qlonglong(libraryId), QStringLiteral("Trash")});
    // The body was read above, so a cached copy could hide the move. With the cache empty,
    // hydratedMessage has to look for the message in INBOX, where m places it.
    BodyCache::shared().clear();
    EXPECT_EQ(errorOf([&] { MailBridge::hydratedMessage(m); }), keyed("panel.error.lost_context"));
    EXPECT_EQ(errorOf([&] { MailBridge::archiveOriginal(m); }), keyed("inbox_reset.error.message_missing"));
    EXPECT_EQ(locate(invoiceId).second, QStringLiteral("Trash"));
    // The right message is selected this time, with the same library id, but it lies in Trash
    // while m says INBOX. A matching id alone is not enough.
    select({libraryId});
    EXPECT_EQ(awaitError(MailBridge::markSelectedAsJunkAsync(m)), keyed("action.selection_changed"));

    // With mailbox and selection both as m describes them, the same call succeeds, which shows
    // that the refusals came from the mismatch.
    call(QStringLiteral("MoveMessage"), {qlonglong(libraryId), QStringLiteral("INBOX")});
    select({libraryId});
    EXPECT_FALSE(awaitError(MailBridge::markSelectedAsJunkAsync(m)));
    EXPECT_EQ(locate(invoiceId).second, QStringLiteral("Junk"));

    // The expected answer is an empty string, so the variable starts with other text. A run that
    // never stored an answer would otherwise pass.
    QString ruleAnswer = QStringLiteral("<none>");
    // The captured references live in the lambda object, not in the coroutine. That object lasts
    // until waitFor returns, so they stay valid across the co_await. Errors are caught inside
    // because waitFor does not pass them on.
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            QString answer = co_await MailBridge::runScriptAsync(
                MailBridge::spamRuleScript(m.senderAddress, QStringLiteral("Junk from ") + m.senderAddress),
                MailBridge::kSpamRuleBudget, true);
            ruleAnswer = answer;
        } catch (const MailBridgeError& e) {
            ruleAnswer = e.errorDescription();
        }
    }());
    EXPECT_EQ(ruleAnswer, QString());
    // Reads the host's own file, so the check covers what was stored and not just the answer to
    // the script.
    QFile rules(host->dataDir() + QStringLiteral("/rules.json"));
    ASSERT_TRUE(rules.open(QIODevice::ReadOnly));
    const json stored = json::parse(rules.readAll().toStdString());
    // Stops the test here if the count is wrong, because indexing a missing element of a const
    // json array is undefined behaviour.
    ASSERT_EQ(stored["rules"].size(), 1u);
    EXPECT_EQ(stored["rules"][0]["conditions"][0]["expression"], "accounts@supplier.example");
}

TEST_F(MailHostMessages, AMessageThatCannotBeReadIsAnErrorAndNothingIsCached)
{
    const QString invoiceId = QStringLiteral("inv-4471@supplier.example");
    const auto [libraryId, box] = locate(invoiceId);
    ASSERT_EQ(box, QStringLiteral("INBOX"));
    select({libraryId});
    // Taken while the file is still intact, so that only the later read of the body meets the
    // damage.
    const MailMessageRef m = MailBridge::selectedMessageMetadata();
    ASSERT_TRUE(m.stableCacheIdentity());

    // A folder takes the place of the message file (and of a sent one): the names are
    // still there, the bytes cannot be read.
    auto breakFileOf = [](const QString& folder, const QByteArray& marker) {
        // Breaks the first file that contains the marker and no other. The result is false when
        // none matches, so the assertions below notice a setup that damaged nothing.
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile f(folder + u'/' + name);
            if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains(marker))
                continue;
            f.close();
            // The file has to go first, since mkdir fails while the name is taken.
            return f.remove() && QDir().mkdir(folder + u'/' + name);
        }
        return false;
    };
    const QString root = host->firstSampleAccountRoot();
    ASSERT_TRUE(breakFileOf(root + QStringLiteral("/cur"), "Message-ID: <" + invoiceId.toUtf8() + ">"));
    // The marker names no particular message here: one unreadable sent message is enough for the
    // harvest check.
    ASSERT_TRUE(breakFileOf(root + QStringLiteral("/.Sent/cur"), "Message-ID:"));

    const auto hydrate = errorOf([&] { MailBridge::hydratedMessage(m); });
    ASSERT_TRUE(hydrate);
    EXPECT_EQ(hydrate->kind(), MailBridgeError::Kind::scriptError);
    EXPECT_TRUE(hydrate->message().contains(QStringLiteral("cannot be read"))) << hydrate->message().toStdString();
    // An entry stored on failure would be served by later reads as if it were the body.
    EXPECT_FALSE(BodyCache::shared().value(*m.stableCacheIdentity()));

    // One unreadable message fails the whole harvest, so the caller does not mistake a shortened
    // list for a complete one.
    const auto harvest = errorOf([] { MailBridge::sentMessages(100, std::nullopt); });
    ASSERT_TRUE(harvest);
    EXPECT_TRUE(harvest->message().contains(QStringLiteral("cannot be read"))) << harvest->message().toStdString();
}
