#pragma once

// A stream of text chunks from one producer task to one consumer, with an unbounded
// buffer: the producer never blocks and never loses a chunk, the consumer reads at its
// own pace. The stream ends normally or with an error. When the consumer terminates it
// (cancel() or destruction), the producer's token is cancelled, which stops its work.
//
//   auto [stream, writer] = AITextStream::create(callerToken);
//   // producer, on any thread:  writer.yield(chunk) ... writer.finish() / writer.fail(e)
//   // consumer, in a coroutine: while (auto chunk = co_await stream.next()) ...

#include "foundation/Cancellation.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QObject>
#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace quorvane {

namespace detail {
class TextStreamState;
}

class AITextStreamWriter;

class AITextStream {
public:
    // A new stream and its writer. The writer's token is cancelled when `parent` is, or
    // when the consumer terminates the stream.
    static std::pair<AITextStream, AITextStreamWriter> create(const CancellationToken& parent = {});

    AITextStream(AITextStream&& other) noexcept = default;
    AITextStream& operator=(AITextStream&& other) noexcept;
    AITextStream(const AITextStream&) = delete;
    AITextStream& operator=(const AITextStream&) = delete;
    // Terminates the stream.
    ~AITextStream();

    // Awaitable of next(). Resumes the awaiting coroutine on its own thread (which needs a
    // running event loop) when a chunk or the end is available.
    class NextChunk {
    public:
        explicit NextChunk(std::shared_ptr<detail::TextStreamState> state);
        ~NextChunk();
        // Movable only before it is awaited (coroutine machinery may move it into place).
        NextChunk(NextChunk&& other) noexcept = default;
        NextChunk& operator=(NextChunk&&) = delete;
        NextChunk(const NextChunk&) = delete;
        NextChunk& operator=(const NextChunk&) = delete;

        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> awaiting);
        std::optional<QString> await_resume();

    private:
        std::shared_ptr<detail::TextStreamState> m_state;
        std::unique_ptr<QObject> m_context;
    };

    // The next chunk in order; nothing once the stream has ended normally (or was
    // terminated). When the stream ended with an error, that error is thrown once, after
    // the chunks that came before it; later calls give nothing.
    [[nodiscard]] NextChunk next();

    // Terminates the stream from the consumer's side: chunks not yet read are dropped,
    // next() gives nothing, and the producer is cancelled.
    void cancel();

private:
    explicit AITextStream(std::shared_ptr<detail::TextStreamState> state);
    std::shared_ptr<detail::TextStreamState> m_state;
};

// The producing end. Any thread may use it, one at a time. A writer destroyed before it
// finished ends the stream normally, so a consumer is never left waiting.
class AITextStreamWriter {
public:
    AITextStreamWriter(AITextStreamWriter&& other) noexcept = default;
    AITextStreamWriter& operator=(AITextStreamWriter&& other) noexcept;
    AITextStreamWriter(const AITextStreamWriter&) = delete;
    AITextStreamWriter& operator=(const AITextStreamWriter&) = delete;
    ~AITextStreamWriter();

    // Hands a chunk to the consumer (an empty one too). Ignored after the end.
    void yield(QString chunk);
    // Ends the stream normally.
    void finish();
    // Ends the stream with an error.
    void fail(std::exception_ptr error);
    // Ends the stream after a producer caught `error`: normally for a cancellation (the
    // consumer asked for it), with the error otherwise.
    void endAfter(std::exception_ptr error);

    // Cancelled when the consumer terminates the stream or the parent token is cancelled.
    CancellationToken token() const;

private:
    friend class AITextStream;
    explicit AITextStreamWriter(std::shared_ptr<detail::TextStreamState> state);
    std::shared_ptr<detail::TextStreamState> m_state;
};

// The stream as a QCoro generator (co_await each chunk with a range loop); destroying the
// generator terminates the stream.
QCoro::AsyncGenerator<QString> chunks(AITextStream stream);

} // namespace quorvane
