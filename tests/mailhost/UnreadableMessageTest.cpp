// A message whose file cannot be read: every family that answers with its body fails
// with the reason instead of answering an empty body that a client would keep.
#include "mailhost/core/HarvestFamilies.h"
#include "mailhost/core/MessageFamilies.h"
#include "mailhost/core/RuleStore.h"

#include "SampleStoreFixture.h"

#include <QDir>
#include <QFile>

using namespace quorvane::mailhost;
using nlohmann::json;
using Kind = ScriptResult::Kind;

namespace {

// Puts the message and harvest families on the sample store's endpoint, so a test can spoil a
// message's file on disk and then ask for its body by family name. The store's records stay as
// they were, so a lookup succeeds and only the reading of the file fails.
class UnreadableMessage : public test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        SampleStoreFixture::SetUp();
        addMessageFamilies(*endpoint, std::make_shared<RuleStore>(dir.path() + QStringLiteral("/rules.json")),
                           [](qint64) {});
        addHarvestFamilies(*endpoint);
    }
    // A folder where the file was: it is still there, but reading it fails.
    void makeUnreadable(const MessageRecord& m)
    {
        const QString path = store->filePath(m);
        // The file has to go first, because mkdir fails where a file already has the name. A
        // directory cannot be read as a file whatever rights the user running the tests has, which
        // taking away read permission would not ensure for root.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
    }
    ScriptResult send(const QString& family, const json& params)
    {
        std::optional<ScriptResult> result;
        endpoint->run(QString::fromStdString(json{{"family", family.toStdString()}, {"params", params}}.dump()), 10,
                      [&](const ScriptResult& r) { result = r; });
        // The answer comes through the callback, so the event loop runs until it is there, for ten
        // seconds at most. With no answer the expectation fails and a Timeout result goes back,
        // instead of an empty optional being read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(ScriptResult{Kind::Timeout, {}});
    }
};

} // namespace

TEST_F(UnreadableMessage, BodyFamiliesFailWithTheReason)
{
    const MessageRecord invoice = test::sampleMessage(*store, config, QStringLiteral("inv-4471@supplier.example"));
    const Account& work = config.accounts.first();
    const MessageRecord sent = store->messages(work.id, QStringLiteral("Sent")).first();
    makeUnreadable(invoice);
    makeUnreadable(sent);
    selection.setFromViewer({invoice.id});

    struct Case {
        QString family;
        json params;
    };
    // The three ways to name a message: by its own ids, by the viewer's selection, and by a range
    // of positions in a mailbox. In the last, one unreadable message in the range is expected to
    // fail the whole batch.
    const Case cases[] = {
        {QStringLiteral("hydrateMessage"),
         {{"libraryId", invoice.id}, {"id", invoice.messageId.toStdString()}, {"accountId", invoice.accountId.toStdString()},
          {"account", work.name.toStdString()}, {"mailbox", "INBOX"}, {"subject", invoice.subject.toStdString()},
          {"sender", invoice.from.toStdString()}}},
        {QStringLiteral("selectedMessageMetadata"), json::object()},
        {QStringLiteral("sentBatch"),
         {{"accountID", work.id.toStdString()}, {"mailboxName", "Sent"}, {"firstIndex", 1}, {"lastIndex", 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        const ScriptResult r = send(c.family, c.params);
        EXPECT_EQ(r.kind, Kind::ScriptError) << r.text.toStdString();
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("The message file cannot be read"))) << r.text.toStdString();
    }
}
