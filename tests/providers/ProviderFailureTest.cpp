// One classification of a failed provider call: the key check, the settings test and the
// panel all say the same thing, a network fault never reads as a refused key, and only 401
// and 403 do.
#include "ProviderFixture.h"

#include "providers/OpenAIStyleProviders.h"
#include "providers/ProviderFailure.h"
#include "providers/ProviderKeyValidation.h"

#include <condition_variable>
#include <mutex>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using Kind = ProviderFailure::Kind;

// Sorts failures by their type, code or HTTP status and checks the sentence made from them. Five
// transport codes share the kind unreachable but give different reasons, so the kind alone doesn't
// settle the wording. For the kind other, the error's own description is passed on without the
// provider's name.
TEST(ProviderFailureTest, EachFailureHasOneKindAndOneSentence)
{
    installTranslations();
    const struct {
        const char* name;
        // An exception_ptr can hold either of the two exception classes, so one table covers
        // transport faults and AIError alike.
        std::exception_ptr error;
        Kind kind;
        // The transport's own text, such as "Connection refused", does not appear in it; the
        // reason is worded from the code.
        QString message;
    } cases[] = {
        {"name lookup", std::make_exception_ptr(TransportError(TransportError::Code::dnsLookupFailed, "Host api.groq.com not found")),
         Kind::unreachable, QStringLiteral("Could not reach Groq: the server's name could not be found.")},
        {"refused", std::make_exception_ptr(TransportError(TransportError::Code::cannotConnectToHost, "Connection refused")),
         Kind::unreachable, QStringLiteral("Could not reach Groq: the connection was refused.")},
        {"time-out", std::make_exception_ptr(TransportError(TransportError::Code::timedOut, "timed out")),
         Kind::unreachable, QStringLiteral("Could not reach Groq: the server took too long to answer.")},
        {"closed mid-answer", std::make_exception_ptr(TransportError(TransportError::Code::networkConnectionLost, "Connection closed")),
         Kind::unreachable, QStringLiteral("Could not reach Groq: the connection was closed before the answer ended.")},
        {"TLS", std::make_exception_ptr(TransportError(TransportError::Code::secureConnectionFailed, "SSL handshake failed")),
         Kind::unreachable, QStringLiteral("Could not reach Groq: a secure connection could not be made.")},
        {"offline", std::make_exception_ptr(AIError::offline()), Kind::offline,
         QStringLiteral("Could not reach Groq: this computer is not connected to a network.")},
        {"401", std::make_exception_ptr(AIError::http(401, "{}")), Kind::keyRejected,
         QStringLiteral("Groq did not accept this key (HTTP 401). Check the key, or make a new one.")},
        {"403", std::make_exception_ptr(AIError::http(403, "{}")), Kind::keyRejected,
         QStringLiteral("Groq did not accept this key (HTTP 403). Check the key, or make a new one.")},
        {"429", std::make_exception_ptr(AIError::http(429, "{}")), Kind::rateLimited,
         QStringLiteral("Groq is limiting requests right now (HTTP 429). Wait a moment and try again.")},
        {"500", std::make_exception_ptr(AIError::http(500, "oops")), Kind::serverTrouble,
         QStringLiteral("Groq has a problem on its side (HTTP 500). Try again later.")},
        {"503", std::make_exception_ptr(AIError::http(503, "")), Kind::serverTrouble,
         QStringLiteral("Groq has a problem on its side (HTTP 503). Try again later.")},
        {"404 keeps its own description", std::make_exception_ptr(AIError::http(404, "no such model")), Kind::other,
         AIError::http(404, "no such model").errorDescription()},
        {"missing key", std::make_exception_ptr(AIError::missingKey()), Kind::other, AIError::missingKey().errorDescription()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderFailure failure = ProviderFailure::classify(c.error);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.message(AIProviderKind::groq), c.message);
        EXPECT_EQ(failure.isNetwork(), c.kind == Kind::unreachable || c.kind == Kind::offline);
        // A user told about the key during a network fault might replace one that works, so the
        // word must not occur in these sentences.
        if (failure.isNetwork()) {
            EXPECT_FALSE(failure.message(AIProviderKind::groq).contains(QStringLiteral("key"))) << "never blames the key";
        }
    }
}

class ProviderFailureThroughTestTest : public ProviderTest {
protected:
    // Returns a source that gives the same provider, aimed at this address, whatever kind is asked
    // for. It keeps a pointer to the fixture for its settings, so it must not outlive the test.
    ProviderKeyValidation::ProviderSource toServer(QUrl url)
    {
        return [this, url](AIProviderKind) { return std::make_shared<OpenAIProvider>(url, &settings); };
    }

    // Runs one key test to its end and returns what came out.
    ProviderKeyValidation::Outcome keyTest(QUrl url)
    {
        const auto outcome
            = await(ProviderKeyValidation::saveAndTest(AIProviderKind::openai, QStringLiteral("sk-1"), toServer(url)));
        // ASSERT can't be used in a function that returns a value, so an absent result is only
        // recorded here, and the next line returns a default outcome instead of reading an empty
        // optional.
        EXPECT_TRUE(outcome.value);
        return outcome.value.value_or(ProviderKeyValidation::Outcome{});
    }
};

TEST_F(ProviderFailureThroughTestTest, AKeyTestAgainstARealServerIsClassifiedByWhatHappened)
{
    // Reported before any request, so that the failures below come from what the server does and
    // not from a network taken to be down.
    reportPath(NetworkPathStatus::satisfied);
    for (const auto& [status, kind] : {std::pair{401, Kind::keyRejected}, std::pair{403, Kind::keyRejected},
                                       std::pair{429, Kind::rateLimited}, std::pair{500, Kind::serverTrouble}}) {
        SCOPED_TRACE(status);
        // A new server for each status, as its handler gives one fixed reply. The handler is set
        // before start(), so the first request already finds it.
        LoopbackServer answering;
        answering.post("/v1/chat/completions", [status](auto&, auto& response, int) {
            response.status = status;
            response.set_content("{}", "application/json");
        });
        ASSERT_TRUE(answering.start());
        const auto outcome = keyTest(answering.url(QStringLiteral("/v1/chat/completions")));
        EXPECT_EQ(outcome.kind, ProviderKeyValidation::Outcome::Kind::failure);
        EXPECT_EQ(outcome.cause.kind, kind);
        // 401 and 403 share a kind, so only the status kept beside it tells them apart.
        EXPECT_EQ(outcome.cause.status, status);
    }

    // Refused: a port nobody listens on any more.
    LoopbackServer gone;
    // Starting the server gets it a real port. The address is noted while it runs, and after
    // stop() a connection to it should be refused.
    ASSERT_TRUE(gone.start());
    const QUrl goneURL = gone.url(QStringLiteral("/v1/chat/completions"));
    gone.stop();
    EXPECT_EQ(keyTest(goneURL).cause.kind, Kind::unreachable);

    // Time-out: the server holds the request past the transport's limit.
    HTTPTimeouts timeouts;
    // Short limits keep the wait brief. They are set only now because setTimeouts() is not tied to
    // one provider; the rounds above ran without them.
    timeouts.request = std::chrono::milliseconds(150);
    timeouts.resource = std::chrono::milliseconds(300);
    HTTP::setTimeouts(timeouts);
    // Declared before the server, so they are destroyed after it: the handler uses all three by
    // reference.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    LoopbackServer stalling;
    stalling.post("/v1/chat/completions", [&](auto&, auto& response, int) {
        std::unique_lock held(lock);
        // The condition is checked before sleeping and after each wake-up, so neither a stray
        // wake-up nor an early release can mislead the handler.
        released.wait(held, [&] { return release; });
        response.set_content("{}", "application/json");
    });
    ASSERT_TRUE(stalling.start());
    // The handler is still waiting when this returns, so the result can only come from the
    // client's own limit.
    const auto timedOut = keyTest(stalling.url(QStringLiteral("/v1/chat/completions")));
    {
        // The flag changes under the lock. Otherwise the change could fall between the handler's
        // check and its sleep, and the wake-up would be missed.
        std::lock_guard held(lock);
        release = true;
    }
    // Lets the waiting handler return, and any others if more than one request came in; without it
    // they would block for good.
    released.notify_all();
    EXPECT_EQ(timedOut.cause.kind, Kind::unreachable);
    // A refused connection has the same kind, so the reason is what proves the time-out. It is the
    // bare phrase that message() builds into its sentence.
    EXPECT_EQ(timedOut.cause.reason, QStringLiteral("the server took too long to answer"));
}

} // namespace
