/*
 * Checks telemetry from a recorded event to the HTTP request that carries it. Events enter a queue
 * and an audit history, each with its own JSON file; records go out in batches of up to 50 and
 * leave the queue once the endpoint has accepted them. LoopbackEndpoint is a real server on its
 * own thread that can hold back an answer, which lets a test act while a batch is on its way. Time
 * is faked, so the tests call flush() in place of a timer tick, and the Qt event loop has to turn
 * for queued sends to start.
 */
#include "records/Telemetry.h"
#include "records/TelemetryEvents.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/Json.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <httplib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

using test::TempDir;
using nlohmann::json;

// A telemetry endpoint on the loopback interface: records every POST to /events and answers
// with the status it is told; can hold an answer back until released.
class LoopbackEndpoint {
public:
    // One POST as received, kept so that a test can look at it after the exchange is over.
    struct Request {
        json body;
        std::string contentType;
    };

    LoopbackEndpoint()
    {
        // Runs on a thread of the server, while the tests read and set the same members from
        // theirs; m_mutex guards them on both sides.
        m_server.Post("/events", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // Parsing with exceptions off stores a malformed body as a discarded value instead of
            // throwing inside the server. The request is stored before the wait, so count()
            // already includes it while its answer is held back; the in-flight tests rely on that.
            m_requests.push_back({json::parse(request.body, nullptr, false), request.get_header_value("Content-Type")});
            m_changed.notify_all();
            // Waiting gives up the mutex, so release(), setStatus() and requests() work in the
            // meantime. The ten seconds bound the wait if no release comes.
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holding; });
            // Read after the wait, so a status set during a hold applies to the held answer.
            response.status = m_status;
            response.set_content("ignored", "text/plain");
        });
        // Binding before the thread starts means url() is valid as soon as the constructor
        // returns. The system picks a free port, so parallel runs do not collide.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop runs would be lost.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackEndpoint()
    {
        // A handler still holding its answer would delay the shutdown, so it is let go first. The
        // join must come last and cannot be left out: destroying a joinable thread terminates the
        // process.
        release();
        m_server.stop();
        m_thread.join();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/events").arg(m_port)); }
    void setStatus(int status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        // Changed under the mutex so that a handler cannot miss the notification between testing
        // the flag and going to sleep.
        m_holding = false;
        m_changed.notify_all();
    }
    std::vector<Request> requests() const
    {
        // Returns a copy, so the caller can read it without the lock while further requests
        // arrive.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    size_t count() const { return requests().size(); }
    // Names of the records of one request, in order.
    std::vector<std::string> names(size_t request) const
    {
        // at() throws for a request that has not arrived, so tests check count() beforehand. The
        // body is copied because the list from requests() is a temporary.
        std::vector<std::string> out;
        const json body = requests().at(request).body;
        for (const json& record : body)
            out.push_back(record.at("props").value("kind", std::string()));
        return out;
    }

private:
    httplib::Server m_server;
    // Started in the constructor's body, when all members are ready, including the mutex declared
    // below it.
    std::thread m_thread;
    int m_port = 0;
    // Guards m_requests, m_status and m_holding; mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
    int m_status = 200;
    bool m_holding = false;
};

// Both ends are included: kinds(1, 50) gives 50 names, "k1" to "k50", in the form that names()
// returns.
std::vector<std::string> kinds(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back("k" + std::to_string(i));
    return out;
}

// Starts opted in, with a faked clock and a fresh folder. The settings and the endpoint belong to
// the fixture and so outlive each Telemetry that a test creates.
class TelemetryTest : public ::testing::Test {
protected:
    TelemetryTest() : sleeper(clock), time(clock, sleeper), settings(defaults) { settings.setTelemetryOptedIn(true); }

    std::unique_ptr<Telemetry> open(const QUrl& url = {})
    {
        auto telemetry = std::make_unique<Telemetry>(settings, dir.path(), url.isEmpty() ? endpoint.url() : url);
        // A QPointer turns null when its object is destroyed, so written() does not wait on an
        // instance that has gone.
        opened = telemetry.get();
        return telemetry;
    }
    // Each event a second after the last, so every record has its own identity.
    void record(Telemetry& telemetry, int n)
    {
        clock.advance(std::chrono::seconds(1));
        telemetry.record(TelemetryEvents::outputInserted(QStringLiteral("k%1").arg(n)));
    }
    // The files as the last telemetry opened has written them so far.
    QByteArray written(const char* file)
    {
        // Writes may still be under way when record() or flush() returns; without the wait a test
        // could read the previous content.
        if (opened)
            opened->waitForWrites();
        return dir.read(file);
    }
    QList<TelemetryRecord> storedQueue() { return decodeJson<QList<TelemetryRecord>>(written("telemetry_queue.json")); }
    QList<TelemetryRecord> storedAudit() { return decodeJson<QList<TelemetryRecord>>(written("telemetry_audit.json")); }
    static QStringList queueKinds(const QList<TelemetryRecord>& records)
    {
        // A record without a kind gives an empty string, so positions still line up with the
        // records.
        QStringList out;
        for (const auto& r : records)
            out << QString::fromStdString(json::parse(r.propsJSON.toStdString()).value("kind", std::string()));
        return out;
    }
    // Lets queued flushes run until nothing is on its way.
    static void settle(Telemetry& telemetry)
    {
        // Starts the sends that record() or start() queued. Without it isSending() could still be
        // false and the wait would end before anything began. A failed assertion leaves settle()
        // but not the calling test.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !telemetry.isSending(); }, 5000));
        QCoreApplication::processEvents();
    }
    // Stored records as a file from an earlier run, one second apart.
    void writeQueueFile(int count, const char* file = "telemetry_queue.json")
    {
        // The names run from k1 to the count, so a test can tell from the kinds which records were
        // sent, kept or dropped.
        QList<TelemetryRecord> records;
        for (int i = 1; i <= count; ++i)
            records << TelemetryRecord{QStringLiteral("output.inserted"), clock.now().addSecs(i),
                                       QStringLiteral("{\"kind\":\"k%1\"}").arg(i), QStringLiteral("ID"),
                                       QStringLiteral("90"), QStringLiteral("os"), std::nullopt};
        dir.write(file, encodeJson(records));
    }

    TempDir dir;
    FakeClock clock;
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    DefaultsStore defaults;
    AppSettings settings;
    LoopbackEndpoint endpoint;
    QPointer<Telemetry> opened;
};

TEST_F(TelemetryTest, NothingIsRecordedSentOrScheduledWhileOptedOut)
{
    // Three records from an earlier run: the queue must keep them, and with no audit file present
    // the audit history is filled from them as well.
    writeQueueFile(3);
    auto telemetry = open();
    settings.setTelemetryOptedIn(false);

    telemetry->record(TelemetryEvents::appLaunched());
    EXPECT_EQ(telemetry->queue().size(), 3);
    EXPECT_EQ(telemetry->auditHistory().size(), 3);
    // The record was turned away before anything was stored, so not even the file for the history
    // copied at load was created.
    EXPECT_FALSE(QFile::exists(dir.file("telemetry_audit.json")));

    telemetry->start();
    EXPECT_FALSE(telemetry->isRunning());
    QCoro::waitFor(telemetry->flush());
    EXPECT_EQ(endpoint.count(), 0u);

    // Running, then opted out without clearing: a timer tick sends nothing.
    settings.setTelemetryOptedIn(true);
    // With the answer held back, the test sees the first request arrive and then lets it finish
    // before it goes on.
    endpoint.hold();
    telemetry->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.count() == 1; }, 5000));
    endpoint.release();
    settle(*telemetry);
    // Queued while opted in, so it is accepted. After the opt-out it is not sent but stays in the
    // queue.
    record(*telemetry, 4);
    settings.setTelemetryOptedIn(false);
    QCoro::waitFor(telemetry->flush());
    EXPECT_EQ(endpoint.count(), 1u);
    EXPECT_EQ(queueKinds(telemetry->queue()), QStringList{QStringLiteral("k4")});
}

TEST_F(TelemetryTest, BacklogGoesOutInBatchesOf50ThenWaitsForTheTick)
{
    // Two full batches and a rest: 120 less 50 leaves 70, which is enough for another 50, and the
    // remaining 20 are too few to be sent before the next tick.
    writeQueueFile(120);
    auto telemetry = open();
    ASSERT_EQ(telemetry->queue().size(), 120);

    telemetry->start();
    EXPECT_TRUE(telemetry->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->queue().size() == 20; }, 5000));
    settle(*telemetry);
    ASSERT_EQ(endpoint.count(), 2u);
    EXPECT_EQ(endpoint.names(0), kinds(1, 50));
    EXPECT_EQ(endpoint.names(1), kinds(51, 100));

    QCoro::waitFor(telemetry->flush()); // the next tick
    ASSERT_EQ(endpoint.count(), 3u);
    EXPECT_EQ(endpoint.names(2), kinds(101, 120));
    EXPECT_TRUE(telemetry->queue().isEmpty());
    EXPECT_TRUE(storedQueue().isEmpty());

    // The audit history (the last 100 queued at load) is marked sent at the flush time.
    ASSERT_EQ(telemetry->auditHistory().size(), 100);
    // The clock stands still in this test, so all three sends carry the same time and one
    // comparison fits each record.
    for (const TelemetryRecord& r : telemetry->auditHistory())
        EXPECT_EQ(r.sentAt, clock.now());
    EXPECT_EQ(telemetry->lastFlushedAt(), clock.now());
    EXPECT_EQ(storedAudit(), telemetry->auditHistory());
}

TEST_F(TelemetryTest, The50thQueuedRecordStartsASend)
{
    // Two below the threshold: record 49 must not start a send and record 50 must.
    writeQueueFile(48);
    auto telemetry = open();
    record(*telemetry, 49);
    settle(*telemetry);
    EXPECT_EQ(endpoint.count(), 0u);

    record(*telemetry, 50);
    // Nothing has run the event loop since the record, so a request seen here would mean that
    // record() had sent it directly.
    EXPECT_EQ(endpoint.count(), 0u) << "the send starts after record() returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->queue().isEmpty(); }, 5000));
    ASSERT_EQ(endpoint.count(), 1u);
    EXPECT_EQ(endpoint.names(0), kinds(1, 50));
    EXPECT_EQ(endpoint.requests().at(0).contentType, "application/json");
}

TEST_F(TelemetryTest, AFailedSendKeepsEverything)
{
    struct Case {
        const char* name;
        int status;
        bool unreachable;
    };
    const Case cases[] = {
        // (No 1xx row: a client may legitimately wait past or resend after an interim status.)
        {"redirect 300", 300, false}, {"not found 404", 404, false},
        {"server error 500", 500, false}, {"no one listening", 0, true},
    };
    // A port with nothing behind it.
    QUrl closed;
    {
        // Its port is released when the block ends, while the address copied from it remains for
        // the unreachable row.
        LoopbackEndpoint gone;
        closed = gone.url();
    }
    for (const Case& c : cases) {
        // Each round begins from files of its own, not from what the last instance stored.
        QFile::remove(dir.file("telemetry_queue.json"));
        QFile::remove(dir.file("telemetry_audit.json"));
        // Sixty makes one batch and ten more, so a wrong batch size or a lost record shows in the
        // counts.
        writeQueueFile(60);
        auto telemetry = open(c.unreachable ? closed : endpoint.url());
        endpoint.setStatus(c.status);
        // The endpoint serves all the rows and keeps its requests, so counts are taken relative to
        // this one.
        const size_t before = endpoint.count();
        // Copied before the flush so that whole records are compared, including the time of
        // sending that a failure must leave unset.
        const QList<TelemetryRecord> queue = telemetry->queue();
        const QList<TelemetryRecord> audit = telemetry->auditHistory();

        QCoro::waitFor(telemetry->flush());
        EXPECT_EQ(endpoint.count(), before + (c.unreachable ? 0 : 1)) << c.name;
        EXPECT_EQ(telemetry->queue(), queue) << c.name;
        EXPECT_EQ(telemetry->auditHistory(), audit) << c.name;
        EXPECT_EQ(telemetry->lastFlushedAt(), std::nullopt) << c.name;
        EXPECT_FALSE(telemetry->isSending()) << c.name;

        // The next flush sends the same first 50.
        if (!c.unreachable) {
            endpoint.setStatus(200);
            QCoro::waitFor(telemetry->flush());
            const auto requests = endpoint.requests();
            ASSERT_EQ(requests.size(), before + 2) << c.name;
            // The failed request and its repeat must match in full, which shows that the failure
            // changed neither the records nor their order.
            EXPECT_EQ(requests[before].body, requests[before + 1].body) << c.name;
            // Sixty less the 50 delivered; ten are too few to start another batch.
            EXPECT_EQ(telemetry->queue().size(), 10) << c.name;
        }
    }
}

TEST_F(TelemetryTest, ARecordAddedDuringASendSurvivesIt)
{
    auto telemetry = open();
    record(*telemetry, 1);
    record(*telemetry, 2);
    // Set before the flush, so the batch is caught between arrival and answer.
    endpoint.hold();
    auto sending = telemetry->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.count() == 1; }, 5000));
    EXPECT_TRUE(telemetry->isSending());

    record(*telemetry, 3);
    QCoro::waitFor(telemetry->flush()); // overlapping: returns at once
    EXPECT_EQ(endpoint.count(), 1u);

    endpoint.release();
    // Waits for the coroutine and not just for the answer, since the queue is updated after the
    // answer arrives.
    QCoro::waitFor(sending);
    EXPECT_EQ(queueKinds(telemetry->queue()), QStringList{QStringLiteral("k3")});
    EXPECT_EQ(queueKinds(storedQueue()), QStringList{QStringLiteral("k3")});
    const auto audit = telemetry->auditHistory();
    ASSERT_EQ(audit.size(), 3);
    // Only the two records that were in the batch are marked; the third was added to the history
    // while they were travelling.
    EXPECT_TRUE(audit[0].sentAt && audit[1].sentAt);
    EXPECT_FALSE(audit[2].sentAt);

    QCoro::waitFor(telemetry->flush());
    ASSERT_EQ(endpoint.count(), 2u);
    EXPECT_EQ(endpoint.names(1), std::vector<std::string>{"k3"});
}

TEST_F(TelemetryTest, ADeliveredBatchRemovesItsOwnRecordsNotTheFirstPlaces)
{
    auto telemetry = open();
    record(*telemetry, 1);
    record(*telemetry, 2);
    endpoint.hold();
    auto sending = telemetry->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.count() == 1; }, 5000));

    // Cleared while the batch is on its way: newer records now hold the first places.
    telemetry->stopAndClear();
    record(*telemetry, 3);
    record(*telemetry, 4);
    endpoint.release();
    QCoro::waitFor(sending);

    EXPECT_EQ(endpoint.names(0), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(queueKinds(telemetry->queue()), (QStringList{QStringLiteral("k3"), QStringLiteral("k4")}));
    EXPECT_EQ(queueKinds(storedQueue()), (QStringList{QStringLiteral("k3"), QStringLiteral("k4")}));
    // The history was cleared too, so it holds just k3 and k4, and the late success must not mark
    // them.
    for (const TelemetryRecord& r : telemetry->auditHistory())
        EXPECT_FALSE(r.sentAt) << "never sent: " << r.propsJSON.toStdString();
}

TEST_F(TelemetryTest, StopAndClearEmptiesBothFilesAndTakesANewInstallId)
{
    auto telemetry = open();
    const QString firstId = telemetry->installId();
    EXPECT_EQ(defaults.string(QStringLiteral("telemetryInstallId")), firstId);
    // The length and the capitals fit a UUID written in its 36-character form with hyphens.
    EXPECT_EQ(firstId.size(), 36);
    EXPECT_EQ(firstId, firstId.toUpper());

    record(*telemetry, 1);
    telemetry->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->lastFlushedAt().has_value(); }, 5000));
    settle(*telemetry);
    const auto flushedAt = telemetry->lastFlushedAt();
    // The first record has already been delivered, so this one gives the clearing something to
    // remove from the queue.
    record(*telemetry, 2);

    settings.setTelemetryOptedIn(false);
    telemetry->stopAndClear();
    EXPECT_FALSE(telemetry->isRunning());
    EXPECT_TRUE(telemetry->queue().isEmpty());
    EXPECT_TRUE(telemetry->auditHistory().isEmpty());
    // The files are rewritten as empty arrays, so a later start does not load the old records
    // again.
    EXPECT_EQ(written("telemetry_queue.json"), "[]");
    EXPECT_EQ(written("telemetry_audit.json"), "[]");
    EXPECT_NE(telemetry->installId(), firstId);
    EXPECT_EQ(defaults.string(QStringLiteral("telemetryInstallId")), telemetry->installId());
    // Clearing takes away the records and the id but leaves the time of the last delivery.
    EXPECT_EQ(telemetry->lastFlushedAt(), flushedAt);

    // Opting in again: a new timer that sends at once, under the new id.
    settings.setTelemetryOptedIn(true);
    record(*telemetry, 3);
    telemetry->start();
    EXPECT_TRUE(telemetry->isRunning());
    // The first request carried k1, so the second is the one made after opting in again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.count() == 2; }, 5000));
    EXPECT_EQ(endpoint.requests().at(1).body.at(0).at("installId"), telemetry->installId().toStdString());

    // A later instance keeps the id.
    settle(*telemetry);
    // Another instance on the same settings and folder has to read the stored id instead of making
    // a new one.
    EXPECT_EQ(open()->installId(), telemetry->installId());
}

TEST_F(TelemetryTest, StartTwiceSendsOnlyOnce)
{
    auto telemetry = open();
    record(*telemetry, 1);
    // Keeps the first send unanswered while start() is called again.
    endpoint.hold();
    telemetry->start();
    telemetry->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.count() == 1; }, 5000));
    endpoint.release();
    settle(*telemetry);
    record(*telemetry, 2);
    // Telemetry is already running, so this call must not send k2 early; it stays queued for the
    // next tick.
    telemetry->start();
    settle(*telemetry);
    EXPECT_EQ(endpoint.count(), 1u);
    EXPECT_TRUE(telemetry->isRunning());
}

TEST_F(TelemetryTest, AuditHistoryKeepsTheLast100AndTheQueueKeepsAll)
{
    // The queue is above 50, so the new record starts a send. The refusal keeps that send from
    // emptying the queue whose size is checked below.
    endpoint.setStatus(500);
    writeQueueFile(100);
    writeQueueFile(100, "telemetry_audit.json");
    auto telemetry = open();
    record(*telemetry, 101);
    settle(*telemetry);
    EXPECT_EQ(telemetry->queue().size(), 101);
    ASSERT_EQ(telemetry->auditHistory().size(), 100);
    // 100 stored records and one new one make 101, so the history drops k1. The queue has no such
    // limit and keeps all 101.
    EXPECT_EQ(queueKinds(telemetry->auditHistory()).first(), QStringLiteral("k2"));
    EXPECT_EQ(queueKinds(storedAudit()).last(), QStringLiteral("k101"));
    EXPECT_EQ(storedAudit().size(), 100);
    EXPECT_EQ(storedQueue().size(), 101);
}

TEST_F(TelemetryTest, LoadsTheStoredState)
{
    // 150 queued, no audit file: the audit history is the last 100 of the queue.
    writeQueueFile(150);
    {
        // The block destroys this instance before the next file is written, so the two do not work
        // on the folder at the same time.
        auto telemetry = open();
        EXPECT_EQ(telemetry->queue().size(), 150);
        ASSERT_EQ(telemetry->auditHistory().size(), 100);
        // The first 50 of 150 are left out, so the history starts at k51.
        EXPECT_EQ(queueKinds(telemetry->auditHistory()).first(), QStringLiteral("k51"));
        EXPECT_EQ(telemetry->lastFlushedAt(), std::nullopt);
    }

    // An audit file: its last 100 records; lastFlushedAt is the latest sentAt in it.
    QList<TelemetryRecord> audit;
    for (int i = 0; i < 105; ++i)
        audit << TelemetryRecord{QStringLiteral("app.launched"), clock.now().addSecs(i), QStringLiteral("{}")};
    audit[3].sentAt = clock.now().addDays(9); // dropped with the oldest five
    // The later time sits at the earlier position, so taking the time from the last marked record
    // would give one day where two are expected.
    audit[50].sentAt = clock.now().addDays(2);
    audit[80].sentAt = clock.now().addDays(1);
    dir.write("telemetry_audit.json", encodeJson(audit));
    {
        auto telemetry = open();
        // The queue file still holds its 150 records, but an existing audit file takes precedence
        // over them.
        EXPECT_EQ(telemetry->auditHistory(), audit.mid(5));
        EXPECT_EQ(telemetry->lastFlushedAt(), clock.now().addDays(2));
    }

    // A record without "propsJSON" makes the whole file unreadable: start empty, and the
    // next write replaces it.
    dir.write("telemetry_queue.json", R"([{"name":"a","timestamp":1},{"name":"b","timestamp":2}])");
    dir.write("telemetry_audit.json", "not json");
    auto telemetry = open();
    EXPECT_TRUE(telemetry->queue().isEmpty());
    EXPECT_TRUE(telemetry->auditHistory().isEmpty());
    record(*telemetry, 1);
    // The one record on disk shows that the unreadable content was replaced and not appended to.
    EXPECT_EQ(storedQueue().size(), 1);
}

TEST_F(TelemetryTest, RecordsAndTheirWireForm)
{
    auto telemetry = open();
    // The 750 milliseconds show that the wire form drops the fraction: the time goes out as
    // 07:08:09Z.
    clock.setNow(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 750), Qt::UTC));
    telemetry->record(TelemetryEvents::actionCompleted(QStringLiteral("reply"), QStringLiteral("claude"), 1234));
    clock.advance(std::chrono::seconds(1));
    telemetry->record(TelemetryEvents::appLaunched());
    clock.advance(std::chrono::seconds(1));
    telemetry->record(
        TelemetryEvents::actionCompleted(QStringLiteral("summarize"), QStringLiteral("ollama"), 2000, 150));
    clock.advance(std::chrono::seconds(1));
    telemetry->record(TelemetryEvents::settingToggled(QStringLiteral("maskPersonalDetails"), true));

    // A copy taken before the flush, so that the sent records can still be compared once the queue
    // has been emptied.
    const auto queue = telemetry->queue();
    ASSERT_EQ(queue.size(), 4);
    const TelemetryRecord& completed = queue[0];
    EXPECT_EQ(completed.name, QStringLiteral("action.completed"));
    // Compared as parsed JSON, so the order of the keys does not matter. Equality also shows that
    // no ttftMs appears when the fourth argument is left out.
    EXPECT_EQ(json::parse(completed.propsJSON.toStdString()),
              json::parse(R"({"kind":"reply","provider":"claude","durationMs":1234})"));
    EXPECT_FALSE(completed.propsJSON.contains(QLatin1Char(' ')));
    EXPECT_EQ(completed.installId, telemetry->installId());
    EXPECT_EQ(completed.build, AppSettings::currentBuild());
    EXPECT_EQ(completed.os, Telemetry::operatingSystemVersion());
    EXPECT_EQ(completed.sentAt, std::nullopt);
    EXPECT_EQ(queue[1].propsJSON, QStringLiteral("{}"));
    EXPECT_EQ(json::parse(queue[2].propsJSON.toStdString()).at("ttftMs"), 150);
    EXPECT_EQ(json::parse(queue[3].propsJSON.toStdString()).at("value"), true);

    const QString preview = telemetry->wirePreview(completed);
    const std::string id = telemetry->installId().toStdString();
    const std::string build = AppSettings::currentBuild().toStdString();
    const std::string os = Telemetry::operatingSystemVersion().toStdString();
    // The JSON library sorts object keys, so the dump runs from build to ts. The stored properties
    // are text, but they go out as a nested object and not as a quoted string.
    EXPECT_EQ(preview.toStdString(),
              json({{"build", build}, {"installId", id}, {"name", "action.completed"}, {"os", os},
                    {"props", {{"durationMs", 1234}, {"kind", "reply"}, {"provider", "claude"}}},
                    {"ts", "2024-05-06T07:08:09Z"}})
                  .dump());
    EXPECT_FALSE(preview.contains(QLatin1Char('\n')));
    EXPECT_TRUE(preview.startsWith(QStringLiteral("{\"build\":")));
    EXPECT_EQ(json::parse(telemetry->wirePreview(queue[1]).toStdString()).at("props"), json::object());

    // Records of older files: missing values are filled with the current ones; props that
    // are not an object go out empty.
    const TelemetryRecord old{QStringLiteral("x"), clock.now(), QStringLiteral("[1,2]")};
    // This record has a name, a time and properties only, as its id, build and system were left
    // unset.
    const json wire = json::parse(telemetry->wirePreview(old).toStdString());
    EXPECT_EQ(wire.at("installId"), id);
    EXPECT_EQ(wire.at("build"), build);
    EXPECT_EQ(wire.at("os"), os);
    EXPECT_EQ(wire.at("props"), json::object());

    // What is sent is the wire form of each record, in queue order.
    QCoro::waitFor(telemetry->flush());
    ASSERT_EQ(endpoint.count(), 1u);
    const json body = endpoint.requests().at(0).body;
    ASSERT_EQ(body.size(), 4u);
    for (size_t i = 0; i < body.size(); ++i)
        EXPECT_EQ(body[i], json::parse(telemetry->wirePreview(queue[int(i)]).toStdString()));
}

TEST_F(TelemetryTest, PropertiesThatAreNotTextNumbersOrBooleansRecordAnEmptyObject)
{
    auto telemetry = open();
    // A list is not an accepted value. The event itself is still queued, with its properties
    // reduced to an empty object.
    telemetry->record(TelemetryEvent{QStringLiteral("odd"), {{QStringLiteral("list"), QVariantList{1, 2}}}});
    ASSERT_EQ(telemetry->queue().size(), 1);
    EXPECT_EQ(telemetry->queue()[0].propsJSON, QStringLiteral("{}"));
}

TEST_F(TelemetryTest, BecomesTheSettingsRecorderOfProviderChanges)
{
    auto telemetry = open();
    // The test never calls record(): creating Telemetry on these settings is enough for the change
    // to arrive. The wait allows it to come through the event loop.
    settings.setActiveProvider(AIProviderKind::claude);
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->queue().size() == 1; }, 5000));
    EXPECT_EQ(telemetry->queue()[0].name, QStringLiteral("provider.changed"));
    EXPECT_EQ(json::parse(telemetry->queue()[0].propsJSON.toStdString()),
              json::parse(R"({"from":"ollama","to":"claude"})"));
    // One function takes the names as text and the other takes provider kinds; they must build
    // equal events.
    EXPECT_EQ(TelemetryEvents::providerChanged(QStringLiteral("ollama"), QStringLiteral("claude")),
              TelemetryEvent::providerChanged(AIProviderKind::ollama, AIProviderKind::claude));
}

TEST(TelemetryEndpointTest, OnlyHttpsOrLoopback)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://telemetry.example.com/events", true}, {"http://127.0.0.1:8080/events", true},
        {"http://[::1]:8080/events", true},             {"http://localhost/events", true},
        {"http://telemetry.example.com/events", false}, {"http://10.0.0.1/events", false},
        {"ftp://127.0.0.1/events", false},              {"https:///events", false},
    };
    for (const auto& [url, accepted] : cases)
        EXPECT_EQ(Telemetry::isAcceptableEndpoint(QUrl(QString::fromLatin1(url))), accepted) << url;

    const QUrl standard = Telemetry::defaultEndpoint();
    EXPECT_EQ(standard.scheme(), QStringLiteral("https"));
    EXPECT_EQ(standard.path(), QStringLiteral("/events"));
}

} // namespace
} // namespace quorvane
