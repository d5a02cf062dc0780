// The stream every provider inherits (one chunk from the plain call) and the stream type
// beneath it.
#include "AsyncSupport.h"

#include "providers/AIProvider.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <functional>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// A provider whose plain call does what the test says.
class ScriptedProvider final : public AIProvider {
public:
    using Behaviour = std::function<QCoro::Task<QString>(CancellationToken)>;
    // Behaviours return a task instead of a value, so one class can script an immediate answer, an
    // immediate error or a call that suspends until its token is cancelled.
    explicit ScriptedProvider(Behaviour behaviour)
        : m_behaviour(std::move(behaviour))
    {
    }

    AIProviderKind kind() const override { return AIProviderKind::ollama; }
    using AIProvider::complete;
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken token) override
    {
        // Counted before the behaviour runs: a test that sees calls == 1 knows the plain call has
        // been entered, not that it has ended.
        ++calls;
        return m_behaviour(token);
    }

    std::atomic<int> calls{0};

private:
    // A coroutine lambda reaches its captures through the closure object stored here, not through
    // its own frame. A suspended call therefore needs this provider alive until it resumes for the
    // last time.
    Behaviour m_behaviour;
};

ScriptedProvider::Behaviour answering(QString answer)
{
    return [answer](CancellationToken) -> QCoro::Task<QString> { co_return answer; };
}

template <typename E>
ScriptedProvider::Behaviour throwing(E error)
{
    return [error](CancellationToken) -> QCoro::Task<QString> {
        throw error;
        // Never reached, but the co_return is what makes the lambda a coroutine. The error is thus
        // held in the task and surfaces when it is awaited, instead of being thrown out of the
        // call itself.
        co_return QString();
    };
}

const AIConversation conversation{{AIMessage::Role::user, QStringLiteral("Hello")}};

} // namespace

TEST(DefaultStream, DeliversTheWholeAnswerAsOneChunk)
{
    const struct {
        const char* name;
        QString answer;
    } cases[] = {{"text", QStringLiteral("Dear Ana,\nyes.")}, {"empty answer is one empty chunk", QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = std::make_shared<ScriptedProvider>(answering(c.answer));
        const StreamResult result = drain(provider->completeStream(QStringLiteral("sys"), conversation));
        // For the empty answer the expected list holds one empty string. A stream that skipped
        // empty text would give a list of size 0 and fail here.
        EXPECT_EQ(result.chunks, QStringList{c.answer});
        EXPECT_FALSE(result.error);
    }
}

TEST(DefaultStream, CancellationEndsQuietlyAndOtherErrorsPassThrough)
{
    // No token is cancelled here. The CancelledError thrown by the plain call is enough on its own
    // to end the stream without an error.
    auto cancelled = std::make_shared<ScriptedProvider>(throwing(CancelledError()));
    const StreamResult quiet = drain(cancelled->completeStream(QString(), conversation));
    EXPECT_TRUE(quiet.chunks.isEmpty());
    EXPECT_FALSE(quiet.error);

    auto failing = std::make_shared<ScriptedProvider>(throwing(AIError::decode()));
    const StreamResult failed = drain(failing->completeStream(QString(), conversation));
    EXPECT_TRUE(failed.chunks.isEmpty());
    EXPECT_EQ(errorAs<AIError>(failed.error), AIError::decode());
}

TEST(DefaultStream, TerminatingTheStreamCancelsThePlainCall)
{
    std::atomic<bool> sawCancellation = false;
    auto provider = std::make_shared<ScriptedProvider>([&](CancellationToken token) -> QCoro::Task<QString> {
        try {
            // Far longer than the test is meant to last, so in practice only cancellation ends
            // this wait.
            co_await sleepFor(std::chrono::seconds(30), token);
        } catch (const CancelledError&) {
            sawCancellation = true;
            // Rethrown so that the plain call still ends as cancelled; swallowing it would go on
            // to return the late answer.
            throw;
        }
        co_return QStringLiteral("too late");
    });
    {
        AITextStream stream = provider->completeStream(QString(), conversation);
        // The plain call must be running before the scope ends. A stream dropped earlier could
        // leave nothing to cancel, and the flag would stay false.
        spinUntil([&] { return provider->calls == 1; });
    } // released by its consumer
    // Polled, because the cancellation may need turns of the event loop before it resumes the
    // sleeping call.
    EXPECT_TRUE(spinUntil([&] { return sawCancellation.load(); }));

    // The caller's own token reaches the call as well, and the stream then ends normally.
    sawCancellation = false;
    CancellationSource caller;
    AITextStream stream = provider->completeStream(QString(), conversation, caller.token());
    // The timer fires only once an event loop runs, which happens while drain waits, so the
    // cancellation lands in the middle of the read.
    QTimer::singleShot(5, [&] { caller.cancel(); });
    const StreamResult result = drain(stream);
    // Checked without polling: the call must have noticed the cancellation by the time drain
    // returns.
    EXPECT_TRUE(sawCancellation);
    EXPECT_TRUE(result.chunks.isEmpty());
    EXPECT_FALSE(result.error);
}

TEST(DefaultStream, KeepsASharedProviderAliveUntilItsCallEnds)
{
    std::weak_ptr<ScriptedProvider> watch;
    // The test's only shared_ptr dies when this lambda returns. From then on the provider lives
    // only if the stream or its pending call holds a reference, which the first check on watch
    // shows.
    AITextStream stream = [&] {
        auto provider = std::make_shared<ScriptedProvider>([](CancellationToken token) -> QCoro::Task<QString> {
            co_await sleepFor(std::chrono::milliseconds(5), token);
            co_return QStringLiteral("late answer");
        });
        watch = provider;
        return provider->completeStream(QString(), conversation);
    }();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(drain(stream).chunks, QStringList{"late answer"});
    // Polled, since the last reference may be let go a little after the final chunk has been read.
    // A reference that was never dropped would show up here as a leak.
    EXPECT_TRUE(spinUntil([&] { return watch.expired(); }));
}

TEST(ConstraintsVariant, GivesThePlainAnswerWhateverTheConstraints)
{
    auto provider = std::make_shared<ScriptedProvider>(answering(QStringLiteral("same")));
    // Default constraints and two opposite settings, {true, 5} and {false, 0}, must all lead to
    // the same plain answer.
    for (const AICompletionConstraints& constraints :
         {AICompletionConstraints{}, AICompletionConstraints{true, 5}, AICompletionConstraints{false, 0}}) {
        const auto outcome = await(provider->complete(QString(), conversation, constraints));
        EXPECT_EQ(outcome.value, QStringLiteral("same"));
    }
    auto failing = std::make_shared<ScriptedProvider>(throwing(AIError::offline()));
    // Errors take the same path as answers: the constraints overload hands on the plain call's
    // error unchanged.
    const auto failed = await(failing->complete(QString(), conversation, AICompletionConstraints{true, 1}));
    EXPECT_EQ(errorAs<AIError>(failed.error), AIError::offline());
}

TEST(AITextStream, ChunksFromAnotherThreadArriveInOrderThenTheError)
{
    auto [stream, writer] = AITextStream::create();
    // The writer is moved into the thread's closure, so the producer is its sole owner and this
    // thread keeps only the reading end.
    QThread* producer = QThread::create([writer = std::move(writer)]() mutable {
        for (int i = 0; i < 500; ++i)
            writer.yield(QString::number(i));
        writer.fail(std::make_exception_ptr(AIError::http(502, QStringLiteral("bad gateway"))));
    });
    producer->start();
    // Reading starts while the producer may still be writing, so chunks can be either queued
    // already or still awaited. Order has to hold in both cases.
    const StreamResult result = drain(stream);
    // Destroying a QThread that is still running aborts the program, so the wait has to come
    // before the delete.
    producer->wait();
    delete producer;
    ASSERT_EQ(result.chunks.size(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(result.chunks[i], QString::number(i));
    EXPECT_EQ(errorAs<AIError>(result.error), AIError::http(502, QStringLiteral("bad gateway")));
    // The error is thrown once; afterwards the stream is simply over.
    EXPECT_FALSE(drain(stream).error);
}

TEST(AITextStream, ConsumerCancelDropsUnreadChunksAndCancelsTheWriter)
{
    auto [stream, writer] = AITextStream::create();
    writer.yield(QStringLiteral("a"));
    writer.yield(QStringLiteral("b"));
    // The callback runs after a chunk has been read, so the stream is cancelled once "a" is out
    // while "b" is still queued.
    const StreamResult result = drain(stream, [&](const QStringList&) { stream.cancel(); });
    EXPECT_EQ(result.chunks, QStringList{"a"});
    EXPECT_TRUE(writer.token().isCancelled());
    // Writing after the cancellation is allowed and has no effect; the drain below finds nothing.
    writer.yield(QStringLiteral("ignored"));
    EXPECT_TRUE(drain(stream).chunks.isEmpty());
}

TEST(AITextStream, AWriterGoneWithoutFinishingEndsTheStream)
{
    auto [stream, writer] = AITextStream::create();
    {
        // The move leaves the outer writer in scope but empty. Only the destruction of gone at the
        // end of the block can end the stream, and the outer one must not hold it open.
        AITextStreamWriter gone = std::move(writer);
        gone.yield(QStringLiteral("only"));
    }
    const StreamResult result = drain(stream);
    EXPECT_EQ(result.chunks, QStringList{"only"});
    EXPECT_FALSE(result.error);
}

TEST(AITextStream, ReadsAsAGenerator)
{
    auto [stream, writer] = AITextStream::create();
    writer.yield(QStringLiteral("x"));
    writer.yield(QStringLiteral("y"));
    writer.finish();
    QStringList seen;
    bool done = false;
    // The coroutine works on the test's locals by reference, so the test may not return before
    // done is set.
    auto reader = [&]() -> QCoro::Task<> {
        auto generator = chunks(std::move(stream));
        QCORO_FOREACH(const QString& chunk, generator) {
            seen << chunk;
        }
        done = true;
    };
    // A QCoro task starts running when called, so the dropped return value does not stop the
    // reader.
    reader();
    spinUntil([&] { return done; });
    EXPECT_EQ(seen, (QStringList{"x", "y"}));
}
