/*
 * Exercises the HTTP functions for JSON posts, JSON gets and event streams over real loopback
 * sockets, while the clock and the retry waits are faked. Handlers run on server threads and
 * record what arrived; the test thread awaits each call and then compares the outcome, the
 * recorded requests and the waits asked for. Together the tests fix one policy: up to three
 * attempts for posts, with waits of 1000 ms and 2000 ms, none for gets, and none for a stream once
 * its body has begun. Cancellation always surfaces as CancelledError here, apart from transport
 * and HTTP errors. A flag passed by the caller, not the address, decides whether a request counts
 * as loopback.
 */
#include "TransportFixture.h"

#include "foundation/Json.h"
#include "providers/AIError.h"
#include "settings/AppSettings.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;

namespace {

// Sets the status before the body and labels both successes and failures as JSON, so the tests
// vary only status and text.
void answer(httplib::Response& response, int status, const std::string& body)
{
    response.status = status;
    response.set_content(body, "application/json");
}

// The status of the AIError::http an outcome failed with; -1 for anything else.
template <typename T>
int httpStatus(const Outcome<T>& outcome)
{
    // An error of another type, or an AIError of another kind, gives -1, which can never equal an
    // expected status. A request that succeeded gives -1 as well.
    const auto error = errorAs<AIError>(outcome.error);
    return error && error->kind() == AIError::Kind::http ? error->statusCode() : -1;
}

// The mail part appears only for a version that is not empty: "16.0" adds " Mail/16.0" after the
// app's own version.
std::string expectedAgent(const QString& mail = {})
{
    QString agent = QStringLiteral("Quorvane/") + AppSettings::currentBundleVersion();
    if (!mail.isEmpty())
        agent += QStringLiteral(" Mail/") + mail;
    return agent.toStdString();
}

} // namespace

TEST_F(TransportTest, RequestsCarryCompactJsonAndTheTransportsOwnHeaders)
{
    server.post("/post", [](auto&, auto& response, int) { answer(response, 200, R"({"ok":true})"); });
    server.post("/sse", [](auto&, auto& response, int) { streamParts(response, {"data: x\n"}); });
    server.get("/get", [](auto&, auto& response, int) { answer(response, 200, "[]"); });
    server.start();

    // These collide with the transport's own headers on purpose. The agent is written in lower
    // case to show that replacing it ignores case, and Accept is one that streams and gets set
    // themselves but a JSON post leaves to the caller.
    const HTTPHeaders headers{{"Authorization", "Bearer sk-1"},
                              {"X-Extra", "1"},
                              {"user-agent", "Impostor/9"},
                              {"Content-Type", "text/plain"},
                              {"Accept", "text/html"}};
    // The keys are given out of order: nlohmann::json keeps them sorted, so the bytes sent start
    // with "messages", then "model", then "t".
    const nlohmann::json body = {{"model", "m"}, {"messages", nlohmann::json::array({{{"role", "user"}}})}, {"t", 0.4}};

    const auto posted = await(HTTP::postJSON(server.url("/post"), headers, body, true, false));
    ASSERT_FALSE(posted.error);
    EXPECT_EQ(*posted.value, QByteArray(R"({"ok":true})"));

    // The version source is changed between calls, so each request has to ask for it anew instead
    // of reusing an agent string built earlier.
    setMailVersionSource([] { return std::optional<QString>(QStringLiteral("16.0")); });
    ASSERT_FALSE(await(HTTP::postSSE(server.url("/sse"), headers, body, false, [](QByteArrayView) {})).error);
    setMailVersionSource([] { return std::optional<QString>(QString()); });
    ASSERT_FALSE(await(HTTP::getJSON(server.url("/get"), headers, false)).error);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const RecordedRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, R"({"messages":[{"role":"user"}],"model":"m","t":0.4})");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("User-Agent"), expectedAgent());
    // Exactly one agent header may go out; the caller's lower-case one must be replaced, not sent
    // alongside.
    EXPECT_EQ(post.headers.count("User-Agent"), 1u);
    EXPECT_EQ(post.header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(post.header("X-Extra"), "1");
    EXPECT_EQ(post.header("Accept"), "text/html"); // a caller's header the post does not fix

    const RecordedRequest& sse = requests[1];
    EXPECT_EQ(sse.header("Accept"), "text/event-stream");
    EXPECT_EQ(sse.header("Content-Type"), "application/json");
    EXPECT_EQ(sse.header("User-Agent"), expectedAgent(QStringLiteral("16.0")));
    EXPECT_EQ(sse.body, post.body);

    const RecordedRequest& get = requests[2];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("Accept"), "application/json");
    EXPECT_EQ(get.header("User-Agent"), expectedAgent()); // an empty mail version is no version
    EXPECT_TRUE(get.body.empty());
}

TEST_F(TransportTest, BodyThatCannotBeEncodedSendsNothing)
{
    server.post("/post", [](auto&, auto& response, int) { answer(response, 200, "{}"); });
    server.start();
    // The bytes FF and FE never occur in valid UTF-8, so nlohmann throws while writing the body.
    // The exception reaches the caller as it is, before a connection is opened.
    const nlohmann::json body = {{"text", std::string("\xFF\xFE")}};
    const auto outcome = await(HTTP::postJSON(server.url("/post"), {}, body, true, false));
    EXPECT_TRUE(errorAs<nlohmann::json::exception>(outcome.error));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TransportTest, RetriesBusyAnswersWithGrowingWaits)
{
    const struct {
        const char* name;
        std::vector<int> statuses;
        Waits waits;
        int failure; // 0: the last answer's body is returned
    } cases[] = {
        {"503 three times", {503, 503, 503}, {1000ms, 2000ms}, 503},
        {"500 is not retried", {500}, {}, 500},
        {"401 is not retried", {401}, {}, 401},
        {"429 then 200", {429, 200}, {1000ms}, 0},
        {"502, 504, then 200", {502, 504, 200}, {1000ms, 2000ms}, 0},
    };
    // Each case has its own path because handlers are given a call number counted per route,
    // starting at 0. It serves as the index into that case's statuses.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string path = "/case" + std::to_string(i);
        server.post(path, [statuses = c.statuses](auto&, auto& response, int call) {
            // at() throws on an index past the end, so an attempt beyond the scripted ones cannot
            // pass as a normal answer.
            answer(response, statuses.at(std::size_t(call)), "answer " + std::to_string(call));
        });
    }
    server.start();

    std::size_t sent = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new sleeper for each case, so the recorded waits start empty and belong to this case
        // alone. It is installed until the end of the loop body.
        FakeSleeper caseSleeper(clock);
        ScopedDefaultTime caseTime(clock, caseSleeper);
        const auto outcome = await(HTTP::postJSON(server.url(QString::fromStdString("/case" + std::to_string(i))), {},
                                                  nlohmann::json::object(), true, false));
        // The last attempt's body counts, whether it succeeded or failed: statuses 502, 504, 200
        // are calls 0, 1 and 2, so "answer 2" is expected.
        const QString lastBody = QStringLiteral("answer %1").arg(c.statuses.size() - 1);
        if (c.failure) {
            EXPECT_EQ(errorAs<AIError>(outcome.error), AIError::http(c.failure, lastBody));
        } else {
            ASSERT_FALSE(outcome.error);
            EXPECT_EQ(QString::fromUtf8(*outcome.value), lastBody);
        }
        // There is one wait fewer than there are attempts, because no wait follows the last one.
        EXPECT_EQ(caseSleeper.requested(), c.waits);
        sent += c.statuses.size();
        // The running total after each case is 3, 4, 5, 7 and 10; a stray extra attempt would
        // shift it at once.
        EXPECT_EQ(server.requestCount(), sent);
    }
}

TEST_F(TransportTest, RetriesTimeOutsAndFailsWithTheThirdOne)
{
    // Short enough to make each attempt on the held route time out quickly.
    HTTP::setTimeouts({250ms, 10s});
    // Slow answers are held back until released; the test releases them once the client
    // has given up on them.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    const auto holdBack = [&] {
        // Capped at five seconds, so a server thread is never stuck for good if the release does
        // not come. The predicate also lets a handler that arrives after the release pass straight
        // through.
        std::unique_lock guard(lock);
        released.wait_for(guard, 5s, [&] { return release; });
    };
    const auto releaseAll = [&] {
        {
            // The flag changes under the lock, so a handler cannot test it, miss the notification
            // and then sleep on.
            std::lock_guard guard(lock);
            release = true;
        }
        released.notify_all();
    };
    server.post("/slow", [&](auto&, auto& response, int) {
        holdBack();
        answer(response, 200, "finally");
    });
    server.start();

    // Three time-outs: the third one's error.
    const auto failed = await(HTTP::postJSON(server.url("/slow"), {}, {}, true, false));
    const auto error = errorAs<TransportError>(failed.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TransportError::Code::timedOut);
    // Two waits mean three attempts, and no wait after the third.
    EXPECT_EQ(waits(), (Waits{1000ms, 2000ms}));

    // Two time-outs, and the server answers at once from the second wait on.
    struct ReleasingSleeper final : Sleeper {
        std::function<void()> releaseAll;
        QList<std::chrono::milliseconds> requested;
        void sleep(std::chrono::milliseconds duration, const CancellationToken&) override
        {
            requested << duration;
            if (requested.size() == 2)
                releaseAll();
        }
    } releasing;
    releasing.releaseAll = releaseAll;
    // Replaces the fixture's sleeper from here on, so the waits of the second call are recorded in
    // releasing and not in waits().
    ScopedDefaultTime releasingTime(clock, releasing);
    const auto recovered = await(HTTP::postJSON(server.url("/slow"), {}, {}, true, false));
    // Called again in case the retries ended early and never released the handlers; a second
    // release changes nothing.
    releaseAll();
    ASSERT_FALSE(recovered.error);
    EXPECT_EQ(*recovered.value, QByteArray("finally"));
    EXPECT_EQ(releasing.requested, (Waits{1000ms, 2000ms}));
}

TEST_F(TransportTest, RefusedConnectionsAreRetriedThenReported)
{
    // Starting and stopping the server yields a real port on which nothing listens any more, so
    // the connection is refused instead of timing out.
    server.start();
    const QUrl closed = server.url("/nothing-listens");
    server.stop();
    const auto outcome = await(HTTP::postJSON(closed, {}, {}, true, false));
    const auto error = errorAs<TransportError>(outcome.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TransportError::Code::cannotConnectToHost);
    // A refused connection uses the same three attempts and growing waits as a busy answer.
    EXPECT_EQ(waits(), (Waits{1000ms, 2000ms}));
}

TEST_F(TransportTest, AnAnswerCutShortIsALostConnection)
{
    // The head promises 100 bytes but only the 11 bytes of {"choices": follow before the
    // connection closes. The status 200 must not make this pass as a complete answer.
    RawLoopbackServer cut("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"choices\":");
    const auto outcome = await(HTTP::postJSON(cut.url("/v1/chat/completions"), {}, {}, true, false));
    const auto error = errorAs<TransportError>(outcome.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TransportError::Code::networkConnectionLost);
    // A lost JSON answer is asked for again in full, since none of it has reached the caller.
    // Streams behave differently once their body has begun.
    EXPECT_EQ(cut.requestCount(), 3);
    EXPECT_EQ(waits(), (Waits{1000ms, 2000ms}));
}

TEST_F(TransportTest, ErrorBodyThatIsNotUtf8BecomesEmptyText)
{
    server.post("/bad", [](auto&, auto& response, int) {
        // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it. The whole text is then
        // given up, including the readable " broken", while the status is kept.
        response.status = 400;
        response.set_content(std::string("\xC3\x28 broken"), "text/plain");
    });
    server.start();
    const auto outcome = await(HTTP::postJSON(server.url("/bad"), {}, {}, true, false));
    EXPECT_EQ(errorAs<AIError>(outcome.error), AIError::http(400, QString()));
}

TEST_F(TransportTest, OfflinePathRefusesOnlyCloudRequests)
{
    server.post("/post", [](auto&, auto& response, int) { answer(response, 200, "{}"); });
    server.get("/get", [](auto&, auto& response, int) { answer(response, 200, "{}"); });
    server.start();

    // Until the monitor has reported, the path counts as satisfied.
    EXPECT_FALSE(await(HTTP::postJSON(server.url("/post"), {}, {}, true, false)).error);
    EXPECT_EQ(server.requestCount(), 1u);

    reportPath(NetworkPathStatus::unsatisfied);
    // Refused before anything is sent and without a retry, so the request count stays at 1 and no
    // wait is recorded.
    EXPECT_EQ(errorAs<AIError>(await(HTTP::postJSON(server.url("/post"), {}, {}, true, false)).error), AIError::offline());
    EXPECT_EQ(errorAs<AIError>(await(HTTP::postSSE(server.url("/post"), {}, {}, false, [](QByteArrayView) {})).error),
              AIError::offline());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(waits().isEmpty());

    // Loopback requests and gets are never refused.
    EXPECT_FALSE(await(HTTP::postJSON(server.url("/post"), {}, {}, false, true)).error);
    // This get is not marked as loopback and still goes out, so the offline check belongs to the
    // posts.
    EXPECT_FALSE(await(HTTP::getJSON(server.url("/get"), {}, false)).error);
    EXPECT_EQ(server.requestCount(), 3u);

    // Only an unsatisfied path refuses requests; one that still requires a connection is tried,
    // since the attempt itself may bring it up.
    reportPath(NetworkPathStatus::requiresConnection);
    EXPECT_FALSE(await(HTTP::postJSON(server.url("/post"), {}, {}, true, false)).error);
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(TransportTest, RedirectsAreRefusedUnlessSameOriginOverHttps)
{
    std::atomic<int> targetHits = 0;
    server.post("/moved", [this](auto&, auto& response, int) {
        response.status = 307;
        response.set_header("Location", server.url("/target").toString().toStdString());
    });
    server.get("/moved-get", [this](auto&, auto& response, int) {
        response.status = 302;
        response.set_header("Location", server.url("/target").toString().toStdString());
    });
    // Registered for both methods, because a client that follows a redirect may switch from POST
    // to GET. Either way a followed redirect would be counted.
    server.post("/target", [&](auto&, auto& response, int) {
        ++targetHits;
        answer(response, 200, "{}");
    });
    server.get("/target", [&](auto&, auto& response, int) {
        ++targetHits;
        answer(response, 200, "{}");
    });
    server.start();
    const QUrl moved = server.url("/moved");
    // A stream needs a callback even where no event is expected, as a refused redirect has none to
    // deliver.
    const auto none = [](QByteArrayView) {};

    // Loopback: never followed.
    EXPECT_EQ(httpStatus(await(HTTP::postJSON(moved, {}, {}, false, true))), 307);
    EXPECT_EQ(httpStatus(await(HTTP::postSSE(moved, {}, {}, true, none))), 307);
    EXPECT_EQ(httpStatus(await(HTTP::getJSON(server.url("/moved-get"), {}, true))), 302);
    // Internet session, redirects refused by the caller.
    EXPECT_EQ(httpStatus(await(HTTP::postJSON(moved, {}, {}, false, false))), 307);
    // Internet session following redirects: plain http is not HTTPS, so still refused.
    EXPECT_EQ(httpStatus(await(HTTP::postJSON(moved, {}, {}, true, false))), 307);
    EXPECT_EQ(httpStatus(await(HTTP::postSSE(moved, {}, {}, false, none))), 307);
    EXPECT_EQ(httpStatus(await(HTTP::getJSON(server.url("/moved-get"), {}, false))), 302);

    EXPECT_EQ(targetHits, 0);
    EXPECT_TRUE(waits().isEmpty());
}

TEST(Redirects, OnlySameOriginOverHttpsIsFollowed)
{
    const QUrl from("https://api.example.com/v1/chat/completions");
    // An origin is scheme, host and port. An explicit :443 equals the https default and host names
    // ignore case, so the second row is allowed, while 8443 is another port. A host that merely
    // begins with the right name is a different host.
    const struct {
        const char* to;
        bool allowed;
    } cases[] = {
        {"https://api.example.com/v2/chat/completions", true},
        {"https://API.Example.com:443/v1/other", true},
        {"http://api.example.com/v1/chat/completions", false},
        {"https://api.example.com:8443/v1/chat/completions", false},
        {"https://evil.example.net/v1/chat/completions", false},
        {"https://api.example.com.evil.net/", false},
        {"ftp://api.example.com/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTTP::isRedirectAllowed(from, QUrl(c.to)), c.allowed) << c.to;
    // Scheme, host and port are all equal here, so only the demand for HTTPS can refuse it.
    EXPECT_FALSE(HTTP::isRedirectAllowed(QUrl("http://127.0.0.1:8000/a"), QUrl("http://127.0.0.1:8000/b")));
}

TEST_F(TransportTest, EventStreamDeliversDataLinesInOrderUntilDone)
{
    server.post("/stream", [](auto&, auto& response, int) {
        // The parts are cut in awkward places: a CR and its LF arrive separately and count as one
        // line end, and one JSON value is split over two writes. A line without a space after
        // "data:" is skipped, as are comments and event names. "[DONE] " with a trailing blank is
        // ordinary data; only the exact marker ends the stream, so "after" is never delivered.
        streamParts(response, {"event: delta\r\n", "data: one\r", "\ndata: two\n", ": comment\n\n", "data:three\n",
                               "data: [DONE] \r\n", "data: {\"a\":", "1}\n", "data: [DONE]\n", "data: after\n"});
    });
    server.post("/closes", [](auto&, auto& response, int) { streamParts(response, {"data: only\n", "data: last"}); });
    server.start();

    QStringList events;
    const auto done = await(HTTP::postSSE(server.url("/stream"), {}, {}, false, [&](QByteArrayView p) { events << QString::fromUtf8(p); }));
    EXPECT_FALSE(done.error);
    EXPECT_EQ(events, (QStringList{"one", "two", "[DONE] ", "{\"a\":1}"}));

    events.clear();
    // Here the server closes without the marker and without a last line end. The unfinished line
    // "last" still counts as an event.
    const auto closed = await(HTTP::postSSE(server.url("/closes"), {}, {}, false, [&](QByteArrayView p) { events << QString::fromUtf8(p); }));
    EXPECT_FALSE(closed.error);
    EXPECT_EQ(events, (QStringList{"only", "last"}));
}

// A fast server's whole answer can arrive at once: it is parsed a slice at a time, every
// event whole and in order (multi-byte text split across the slices included), and the
// thread's event loop gets turns while it is parsed.
TEST_F(TransportTest, EventStreamTakesABurstInSlicesAndLosesNothing)
{
    // Large enough for the answer to be taken in many slices, so that some cuts are likely to fall
    // inside a character.
    constexpr int count = 20000;
    // Owned by the route, which the server's threads read until the server stops.
    auto burst = std::make_shared<std::string>();
    for (int i = 0; i < count; ++i)
        *burst += "data: " + std::to_string(i) + " \xc3\xa9t\xc3\xa9 \xe2\x82\xac\n\n";
    server.post("/burst", [burst](auto&, auto& response, int) { response.set_content(*burst, "text/event-stream"); });
    server.start();

    QStringList events;
    bool slowOnce = true;
    int turns = 0;
    QTimer ticker;
    // A zero interval fires on every turn of the event loop, so turns counts how often the parser
    // gave control back.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    const auto done = await(HTTP::postSSE(server.url("/burst"), {}, {}, false, [&](QByteArrayView p) {
        if (events.isEmpty())
            ticker.start();
        // The first event holds the thread long enough for the rest of the burst to arrive.
        if (std::exchange(slowOnce, false))
            QThread::msleep(50);
        events << QString::fromUtf8(p);
    }));
    // Stopped before the checks, so turns of the loop after the call has ended are not counted.
    ticker.stop();
    ASSERT_FALSE(done.error);
    ASSERT_EQ(events.size(), count);
    // The first, second, middle and last events are enough together with the exact count: one lost
    // or doubled event would shift the later numbers.
    for (int i : {0, 1, count / 2, count - 1})
        EXPECT_EQ(events.at(i), QString::number(i) + QStringLiteral(" \u00e9t\u00e9 \u20ac"));
    EXPECT_GT(turns, 0);
}

TEST_F(TransportTest, EventStreamRetriesOnlyBeforeItsBodyIsRead)
{
    // The 503 comes before any event has been delivered, so the stream may be asked for again
    // without repeating anything to the caller.
    server.post("/busy-then-ok", [](auto&, auto& response, int call) {
        if (call == 0)
            answer(response, 503, "busy");
        else
            streamParts(response, {"data: hello\n", "data: [DONE]\n"});
    });
    server.start();
    // The head goes out, then the connection drops before any event.
    RawLoopbackServer dies("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 4096\r\n\r\n");

    QStringList events;
    EXPECT_FALSE(await(HTTP::postSSE(server.url("/busy-then-ok"), {}, {}, false, [&](QByteArrayView p) { events << QString::fromUtf8(p); })).error);
    EXPECT_EQ(events, QStringList{"hello"});
    EXPECT_EQ(waits(), Waits{1000ms});

    const auto lost = await(HTTP::postSSE(dies.url("/dies"), {}, {}, false, [&](QByteArrayView p) { events << QString::fromUtf8(p); }));
    EXPECT_TRUE(errorAs<TransportError>(lost.error));
    // One request only: a second attempt after a successful head could deliver events twice.
    EXPECT_EQ(dies.requestCount(), 1);
    // Still the single wait from the first call; the lost stream added none.
    EXPECT_EQ(waits(), Waits{1000ms});
}

TEST_F(TransportTest, CancellingAStreamStopsTheRead)
{
    std::atomic<bool> clientGone = false;
    server.post("/endless", [&](auto&, auto& response, int) {
        // The server calls this provider again and again, so sent lives in the closure between
        // calls and the lambda has to be mutable. The stream never ends by itself; only a client
        // that has gone makes it return false.
        response.set_chunked_content_provider("text/event-stream", [&, sent = false](size_t, httplib::DataSink& sink) mutable {
            if (!sent) {
                sent = true;
                // The 12 is the exact length of "data: first\n", as 7 is for the keep-alive line;
                // sink.write takes the count as given.
                return sink.write("data: first\n", 12);
            }
            std::this_thread::sleep_for(5ms);
            // Keep-alive comments until the client has gone.
            if (!sink.write(": ping\n", 7) || !sink.is_writable()) {
                clientGone = true;
                return false;
            }
            return true;
        });
    });
    server.start();

    CancellationSource source;
    QStringList events;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto outcome = await(HTTP::postSSE(
        server.url("/endless"), {}, {}, false,
        [&](QByteArrayView p) {
            events << QString::fromUtf8(p);
            // Cancelled from inside the event callback, while the transport is still reading, so
            // it has to cope with the call ending under its own delivery.
            source.cancel();
        },
        source.token()));
    EXPECT_TRUE(errorAs<CancelledError>(outcome.error));
    EXPECT_EQ(events, QStringList{"first"});
    // A generous bound: it tells a prompt end from a read that runs into a time-out, without
    // depending on the machine's speed.
    EXPECT_LT(elapsed.elapsed(), 5000);
    // The server notices the closed connection only on a later write. Waiting here also keeps
    // clientGone alive until the handler, which holds it by reference, has set it.
    EXPECT_TRUE(spinUntil([&] { return clientGone.load(); }));
}

TEST_F(TransportTest, CancellingDuringARetryWaitEndsTheCall)
{
    server.post("/busy", [](auto&, auto& response, int) { answer(response, 503, "busy"); });
    server.start();

    // A sleeper during whose wait the caller cancels.
    struct CancellingSleeper final : Sleeper {
        CancellationSource& source;
        explicit CancellingSleeper(CancellationSource& s)
            : source(s)
        {
        }
        void sleep(std::chrono::milliseconds, const CancellationToken& token) override
        {
            source.cancel();
            token.throwIfCancelled();
        }
    };
    CancellationSource source;
    CancellingSleeper cancelling(source);
    ScopedDefaultTime cancellingTime(clock, cancelling);
    const auto posted = await(HTTP::postJSON(server.url("/busy"), {}, {}, true, false, source.token()));
    EXPECT_TRUE(errorAs<CancelledError>(posted.error));
    // A cancelled source stays cancelled, so the stream needs one of its own; with the old one it
    // could end before sending its first request.
    CancellationSource second;
    CancellingSleeper cancellingAgain(second);
    ScopedDefaultTime againTime(clock, cancellingAgain);
    const auto streamed = await(HTTP::postSSE(server.url("/busy"), {}, {}, false, [](QByteArrayView) {}, second.token()));
    EXPECT_TRUE(errorAs<CancelledError>(streamed.error));
    // One request for each call: after the cancelled wait no further attempt goes out.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(TransportTest, GetReportsStatusesAndEndsACancelledCallQuietly)
{
    server.get("/missing", [](auto&, auto& response, int) { answer(response, 503, "gone"); });
    server.get("/slow", [](auto&, auto& response, int) {
        std::this_thread::sleep_for(300ms);
        answer(response, 200, "{}");
    });
    server.start();

    // The same 503 would be retried for a post. A get reports the first answer straight away.
    EXPECT_EQ(errorAs<AIError>(await(HTTP::getJSON(server.url("/missing"), {}, false)).error),
              AIError::http(503, QStringLiteral("gone")));
    EXPECT_EQ(server.requestCount(), 1u); // no retry

    CancellationSource source;
    // The 20 ms fall well inside the handler's 300 ms, so the request is normally waiting for its
    // answer when it is cancelled.
    QTimer::singleShot(20, [&] { source.cancel(); });
    const auto cancelled = await(HTTP::getJSON(server.url("/slow"), {}, false, source.token()));
    // The caller's cancellation, as posts end, not a failure of the connection.
    EXPECT_TRUE(errorAs<CancelledError>(cancelled.error));
    EXPECT_FALSE(errorAs<TransportError>(cancelled.error));
}

TEST_F(TransportTest, WorkerThreadsUseClientsOfTheirOwnAndMayBeCancelledFromAnother)
{
    // Set by the server thread and polled by the main thread, hence atomic.
    std::atomic<bool> slowArrived = false;
    server.get("/get", [](auto&, auto& response, int) { answer(response, 200, "{\"ok\":true}"); });
    server.get("/slow", [&](auto&, auto& response, int) {
        slowArrived = true;
        std::this_thread::sleep_for(300ms);
        answer(response, 200, "{}");
    });
    server.start();

    // Two worker threads, each with its own event loop, fetch while the main thread does
    // too; the second one's call is cancelled from the main thread.
    CancellationSource source;
    // Results leave the workers through promises, so the checks on them run on the main thread.
    std::promise<std::optional<QByteArray>> first;
    std::promise<std::exception_ptr> second;
    std::unique_ptr<QThread> one(
        QThread::create([&] { first.set_value(await(HTTP::getJSON(server.url("/get"), {}, true)).value); }));
    std::unique_ptr<QThread> two(QThread::create(
        [&] { second.set_value(await(HTTP::getJSON(server.url("/slow"), {}, true, source.token())).error); }));
    one->start();
    two->start();
    EXPECT_EQ(await(HTTP::getJSON(server.url("/get"), {}, true)).value, QByteArray("{\"ok\":true}"));
    // The slow request must have reached the server first; otherwise the cancellation could hit a
    // call that has not yet been sent.
    ASSERT_TRUE(spinUntil([&] { return slowArrived.load(); }));
    source.cancel();

    // get() blocks without running the main thread's event loop, so both workers have to finish on
    // their own loops alone.
    EXPECT_EQ(first.get_future().get(), QByteArray("{\"ok\":true}"));
    EXPECT_TRUE(errorAs<CancelledError>(second.get_future().get()));
    // A fulfilled promise does not mean the thread has ended. Each must have finished before its
    // unique_ptr destroys the QThread, which may not happen while it runs.
    ASSERT_TRUE(one->wait(QDeadlineTimer(testDeadline)));
    ASSERT_TRUE(two->wait(QDeadlineTimer(testDeadline)));
    // The main thread's client outlives the workers'.
    EXPECT_EQ(await(HTTP::getJSON(server.url("/get"), {}, true)).value, QByteArray("{\"ok\":true}"));
}

TEST_F(TransportTest, PreconnectOpensAConnectionOnlyForAValidHost)
{
    QTcpServer listener;
    // Listening without a port lets the system pick a free one, which is read back for the host
    // string.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(listener.serverPort());

    // A blank inside the host and an unclosed IPv6 bracket make these unusable as a host; the call
    // must drop them quietly, as it has no result to report.
    HTTP::preconnect(host + QStringLiteral(" bad"));
    HTTP::preconnect(QStringLiteral("[::1"));
    HTTP::preconnect(QString());
    // Absence can only be shown by waiting, so this check always spends its full 100 ms when it
    // passes.
    EXPECT_FALSE(spinUntil([&] { return listener.hasPendingConnections(); }, 100ms));

    HTTP::preconnect(host);
    // A pending connection is proof enough: nothing accepts it and no request is expected on it.
    EXPECT_TRUE(spinUntil([&] { return listener.hasPendingConnections(); }));
}
