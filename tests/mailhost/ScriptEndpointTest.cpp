#include "SampleStoreFixture.h"

#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane::mailhost;
using Kind = ScriptResult::Kind;

namespace {

// Moves the message a request names, after re-finding it: the shape every
// message-changing family follows.
class MoveFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("test-move"); }
    QString run(const nlohmann::json& p, ScriptContext& ctx) override
    {
        const MessageRecord r = ctx.refind(p.at("libraryId").get<qint64>(), QString::fromStdString(p.at("messageId").get<std::string>()));
        QString error;
        if (!ctx.store()->move(r.id, QString::fromStdString(p.at("to").get<std::string>()), &error))
            throw ScriptFailure(error);
        return QStringLiteral("moved");
    }
};

class ScriptEndpointTest : public test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        SampleStoreFixture::SetUp();
        endpoint->addFamily(std::make_unique<MoveFamily>());
    }
    // Whatever the endpoint answers to the raw request.
    ScriptResult send(const QString& request, double budget = 5)
    {
        std::optional<ScriptResult> result;
        endpoint->run(request, budget, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(ScriptResult{Kind::ScriptError, QStringLiteral("no answer")});
    }
};

} // namespace

TEST_F(ScriptEndpointTest, AnswersOrRefusesEachRequest)
{
    struct Case {
        const char* request;
        double budget;
        Kind kind;
        QString text;
    };
    const Case cases[] = {
        {R"({"family":"echo","params":{"text":"héllo \"quoted\" <<<|FIELD|>>>"}})", 5, Kind::Answer,
         QStringLiteral("héllo \"quoted\" <<<|FIELD|>>>")},
        {R"({"family":"echo","params":{}})", 5, Kind::ScriptError, QStringLiteral("echo needs a text parameter")},
        {R"({"family":"nope"})", 5, Kind::InvalidRequest, QStringLiteral("Unknown script family \"nope\".")},
        {R"({"params":{}})", 5, Kind::InvalidRequest, QStringLiteral("The request names no script family.")},
        {R"({"family":)", 5, Kind::InvalidRequest, QStringLiteral("The request is not valid JSON.")},
        {R"({"family":"echo","params":{"text":"x"}})", 0, Kind::InvalidRequest, {}},
        {R"({"family":"echo","params":{"text":"x"}})", 601, Kind::InvalidRequest, {}},
        {R"({"family":"echo","params":{"text":"x"}})", std::nan(""), Kind::InvalidRequest, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const ScriptResult r = send(QString::fromUtf8(c.request), c.budget);
        EXPECT_EQ(r.kind, c.kind);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(r.text, c.text);
        }
    }
}

TEST_F(ScriptEndpointTest, ABudgetThatRunsOutAnswersAtOnceAndSkipsTheQueuedWork)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<ScriptResult> slow, queued;
    endpoint->run(QStringLiteral(R"({"family":"echo","params":{"text":"late","delayMs":3000}})"), 0.2,
                  [&](const ScriptResult& r) { slow = r; });
    // Queued behind the slow one with a budget that ends while it waits.
    endpoint->run(QStringLiteral(R"({"family":"test-move","params":{"libraryId":1,"messageId":"x","to":"Trash"}})"), 0.1,
                  [&](const ScriptResult& r) { queued = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow && queued; }, 5000));
    EXPECT_EQ(slow->kind, Kind::Timeout);
    EXPECT_EQ(queued->kind, Kind::Timeout);
    EXPECT_LT(clock.elapsed(), 1500);
    // The script thread is free again for the next request.
    EXPECT_EQ(send(QStringLiteral(R"({"family":"echo","params":{"text":"next"}})")).text, QStringLiteral("next"));
}

TEST_F(ScriptEndpointTest, MessageRequestsReFindTheirMessageFirst)
{
    const auto inbox = store->messages(config.accounts[0].id, QStringLiteral("INBOX"));
    const MessageRecord target = inbox.first();
    auto request = [&](qint64 id, const QString& messageId) {
        return QString::fromStdString(nlohmann::json{{"family", "test-move"},
                                                     {"params", {{"libraryId", id}, {"messageId", messageId.toStdString()}, {"to", "Archive"}}}}
                                          .dump());
    };
    EXPECT_EQ(send(request(target.id, QStringLiteral("someone-else@x"))).text, QStringLiteral("identity_mismatch"));
    EXPECT_EQ(send(request(987654, target.messageId)).text, QStringLiteral("not_found"));
    EXPECT_EQ(store->message(target.id)->mailbox, QStringLiteral("INBOX"));
    EXPECT_EQ(send(request(target.id, target.messageId)).text, QStringLiteral("moved"));
    EXPECT_EQ(store->message(target.id)->mailbox, QStringLiteral("Archive"));
}

TEST(ConsentGate, AsksOncePerClientAndRemembers)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/consent.json");
    ConsentStore store(path);
    ConsentGate gate(&store);
    QList<ConsentGate::Answer> pending;
    int asked = 0;
    gate.setPrompter([&](const QString&, const ClientIdentity&, ConsentGate::Answer a) {
        ++asked;
        pending << a;
    });
    const ClientIdentity app{QStringLiteral("/usr/bin/quorvane"), QStringLiteral("quorvane")};
    QList<bool> answers;
    gate.request(ConsentStore::kAutomation, app, [&](bool g) { answers << g; });
    gate.request(ConsentStore::kAutomation, app, [&](bool g) { answers << g; });
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(answers.isEmpty());
    pending.takeFirst()(true);
    EXPECT_EQ(answers, (QList<bool>{true, true}));
    gate.request(ConsentStore::kAutomation, app, [&](bool g) { answers << g; });
    EXPECT_EQ(asked, 1);

    // Remembered across restarts, per service and per client.
    ConsentStore reloaded(path);
    EXPECT_EQ(reloaded.decision(ConsentStore::kAutomation, app.id), ConsentDecision::Granted);
    EXPECT_EQ(reloaded.decision(ConsentStore::kAccessibility, app.id), ConsentDecision::Undetermined);
    EXPECT_EQ(reloaded.decision(ConsentStore::kAutomation, QStringLiteral("/usr/bin/other")), ConsentDecision::Undetermined);

    // A client the bus could not name is refused without a question.
    bool unnamed = true;
    gate.request(ConsentStore::kAutomation, ClientIdentity{}, [&](bool g) { unnamed = g; });
    EXPECT_FALSE(unnamed);
    EXPECT_EQ(asked, 1);

    // Resetting brings the question back.
    store.reset();
    gate.request(ConsentStore::kAutomation, app, [&](bool g) { answers << g; });
    EXPECT_EQ(asked, 2);
    pending.takeFirst()(false);
    EXPECT_EQ(answers.last(), false);
    EXPECT_EQ(store.decision(ConsentStore::kAutomation, app.id), ConsentDecision::Denied);
}
