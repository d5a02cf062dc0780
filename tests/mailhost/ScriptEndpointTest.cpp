#include "SampleStoreFixture.h"

#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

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

// Counts its runs, so a test can tell whether work ever started.
class CountingFamily : public ScriptFamily {
public:
    explicit CountingFamily(std::shared_ptr<std::atomic<int>> runs) : m_runs(std::move(runs)) {}
    QString name() const override { return QStringLiteral("test-count"); }
    QString run(const nlohmann::json&, ScriptContext&) override
    {
        ++*m_runs;
        return QStringLiteral("counted");
    }

private:
    std::shared_ptr<std::atomic<int>> m_runs;
};

// Announces that it runs, then waits for work on the main thread (as the reply and scan
// families do), noting whether that work ever ran.
class MainThreadFamily : public ScriptFamily {
public:
    struct Probe {
        std::atomic<bool> entered{false};
        std::atomic<bool> mainWorkRan{false};
    };
    explicit MainThreadFamily(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    QString name() const override { return QStringLiteral("test-main-thread"); }
    QString run(const nlohmann::json&, ScriptContext& ctx) override
    {
        m_probe->entered = true;
        ctx.onMainThread([probe = m_probe] { probe->mainWorkRan = true; });
        return QStringLiteral("ran");
    }

private:
    std::shared_ptr<Probe> m_probe;
};

class ScriptEndpointTest : public test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        SampleStoreFixture::SetUp();
        endpoint->addFamily(std::make_unique<MoveFamily>());
        endpoint->addFamily(std::make_unique<CountingFamily>(counted));
        endpoint->addFamily(std::make_unique<MainThreadFamily>(mainThread));
    }
    // Whatever the endpoint answers to the raw request.
    ScriptResult send(const QString& request, double budget = 5)
    {
        std::optional<ScriptResult> result;
        endpoint->run(request, budget, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(ScriptResult{Kind::ScriptError, QStringLiteral("no answer")});
    }
    std::shared_ptr<std::atomic<int>> counted = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<MainThreadFamily::Probe> mainThread = std::make_shared<MainThreadFamily::Probe>();
};

QString echoWithParams(const QString& paramsJson)
{
    return QStringLiteral(R"({"family":"echo","params":%1})").arg(paramsJson);
}

// Params holding `levels` arrays inside one another, as text: {"text":"x","n":[[...]]}.
QString nestedParams(int levels)
{
    return QStringLiteral(R"({"text":"deep","n":%1%2})").arg(QString(levels, u'['), QString(levels, u']'));
}

} // namespace

TEST_F(ScriptEndpointTest, AnswersOrRefusesEachRequest)
{
    struct Case {
        QString request;
        double budget;
        Kind kind;
        QString text;
    };
    // The request object and params are two levels: 62 more make 64, the deepest allowed.
    const QString deepest = echoWithParams(nestedParams(62));
    const QString tooDeep = echoWithParams(nestedParams(63));
    // 20,000 levels in about 40 KB: once enough to overflow the stack.
    const QString hostile = echoWithParams(QStringLiteral("[") + QString(20000, u'[') + QString(20001, u']'));
    const QString huge = echoWithParams(QStringLiteral(R"({"text":"%1"})").arg(QString(1024 * 1024, u'x')));
    const QString bracketsInText = echoWithParams(QStringLiteral(R"({"text":"%1\"%2"})").arg(QString(100, u'['), QString(100, u'{')));
    const Case cases[] = {
        {QStringLiteral(R"({"family":"echo","params":{"text":"héllo \"quoted\" <<<|FIELD|>>>"}})"), 5, Kind::Answer,
         QStringLiteral("héllo \"quoted\" <<<|FIELD|>>>")},
        {QStringLiteral(R"({"family":"echo","params":{}})"), 5, Kind::ScriptError, QStringLiteral("echo needs a text parameter")},
        {QStringLiteral(R"({"family":"nope"})"), 5, Kind::InvalidRequest, QStringLiteral("Unknown script family \"nope\".")},
        {QStringLiteral(R"({"params":{}})"), 5, Kind::InvalidRequest, QStringLiteral("The request names no script family.")},
        {QStringLiteral(R"({"family":)"), 5, Kind::InvalidRequest, QStringLiteral("The request is not valid JSON.")},
        {QStringLiteral(R"({"family":"echo","params":{"text":"x"}})"), 0, Kind::InvalidRequest, {}},
        {QStringLiteral(R"({"family":"echo","params":{"text":"x"}})"), 601, Kind::InvalidRequest, {}},
        {QStringLiteral(R"({"family":"echo","params":{"text":"x"}})"), std::nan(""), Kind::InvalidRequest, {}},
        // Hostile shapes are refused before any work; brackets inside text are only text.
        {deepest, 5, Kind::Answer, QStringLiteral("deep")},
        {tooDeep, 5, Kind::InvalidRequest, QStringLiteral("The request is nested too deeply (more than 64 levels).")},
        {hostile, 5, Kind::InvalidRequest, QStringLiteral("The request is nested too deeply (more than 64 levels).")},
        {huge, 5, Kind::InvalidRequest, QStringLiteral("The request is too large (more than 1048576 bytes).")},
        {bracketsInText, 5, Kind::Answer, QString(100, u'[') + u'"' + QString(100, u'{')},
        // The bus cannot carry U+0000: such an answer is refused, never cut short.
        {QStringLiteral(R"({"family":"echo","params":{"text":"a\u0000b"}})"), 5, Kind::ScriptError,
         QStringLiteral("The answer holds a NUL character (U+0000), which cannot be sent.")},
        {QStringLiteral(R"({"family":"a\u0000b"})"), 5, Kind::InvalidRequest,
         QStringLiteral("Unknown script family \"a\\u0000b\".")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(120).toStdString());
        const ScriptResult r = send(c.request, c.budget);
        EXPECT_EQ(r.kind, c.kind) << r.text.left(200).toStdString();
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
    endpoint->run(QStringLiteral(R"({"family":"test-count"})"), 0.1, [&](const ScriptResult& r) { queued = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow && queued; }, 5000));
    EXPECT_EQ(slow->kind, Kind::Timeout);
    EXPECT_EQ(queued->kind, Kind::Timeout);
    EXPECT_LT(clock.elapsed(), 1500);
    // The script thread is free again for the next request, and has passed the queued
    // one by then without running it.
    EXPECT_EQ(send(QStringLiteral(R"({"family":"echo","params":{"text":"next"}})")).text, QStringLiteral("next"));
    EXPECT_EQ(counted->load(), 0);
    EXPECT_EQ(send(QStringLiteral(R"({"family":"test-count"})")).text, QStringLiteral("counted"));
    EXPECT_EQ(counted->load(), 1);
}

TEST_F(ScriptEndpointTest, QuittingWhileARequestWaitsForTheMainThreadAnswersAndEndsTheWorker)
{
    std::optional<ScriptResult> running, queued;
    endpoint->run(QStringLiteral(R"({"family":"test-main-thread"})"), 30, [&](const ScriptResult& r) { running = r; });
    endpoint->run(QStringLiteral(R"({"family":"test-count"})"), 30, [&](const ScriptResult& r) { queued = r; });
    // The main thread handles no events from here on, as when the host quits.
    QElapsedTimer waited;
    waited.start();
    while (!mainThread->entered && waited.elapsed() < 5000)
        std::this_thread::yield();
    ASSERT_TRUE(mainThread->entered);

    // A host that hangs here never quits: the watchdog turns that into a failure.
    std::promise<void> ended;
    std::thread watchdog([future = ended.get_future()] {
        if (future.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            std::fprintf(stderr, "quitting hung while a request waited for the main thread\n");
            std::_Exit(1);
        }
    });
    endpoint.reset();
    ended.set_value();
    watchdog.join();

    // Both callers heard at once; neither the main-thread work nor the queued one ran.
    ASSERT_TRUE(running && queued);
    for (const ScriptResult& r : {*running, *queued}) {
        EXPECT_EQ(r.kind, Kind::ScriptError);
        EXPECT_TRUE(r.text.contains(QStringLiteral("quitting"))) << r.text.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(mainThread->mainWorkRan);
    EXPECT_EQ(counted->load(), 0);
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
