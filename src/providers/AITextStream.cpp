/*
 * Carries text chunks from a producing task to one awaiting consumer, possibly on another thread.
 * The stream and the writer share one mutex-guarded state: yield() queues a chunk and wakes the
 * consumer, and next() takes chunks in order until the queue is empty and the end shows as nothing
 * or an exception. Either side can end the state, but only the stream's side also discards queued
 * chunks and cancels the producer's token.
 */
#include "providers/AITextStream.h"

#include <deque>
#include <mutex>

namespace quorvane {

namespace detail {

class TextStreamState {
public:
    explicit TextStreamState(const CancellationToken& parent)
        : source(parent)
    {
    }

    std::mutex mutex;
    std::deque<QString> buffer;
    bool ended = false;
    bool terminated = false;
    std::exception_ptr error;
    // The one consumer waiting for news, and where to resume it.
    std::coroutine_handle<> waiter;
    // Set and cleared together with waiter; the object belongs to the waiting NextChunk.
    QObject* waiterContext = nullptr;
    CancellationSource source;

    bool readyLocked() const { return !buffer.empty() || ended; }

    // Resumes the waiting consumer on its own thread (with the mutex held, so that the
    // waiter cannot unregister half-way).
    void wakeLocked()
    {
        if (!waiter)
            return;
        // Clearing the waiter first means that two quick chunks post one resume, not two for the
        // same suspension.
        const std::coroutine_handle<> handle = std::exchange(waiter, nullptr);
        QObject* context = std::exchange(waiterContext, nullptr);
        // Queued even on the same thread: a direct resume would run await_resume under this mutex
        // and lock it again.
        QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    void end(std::exception_ptr failure)
    {
        std::lock_guard lock(mutex);
        // The first ending wins, so the writer's destructor after fail() does not replace the
        // error.
        if (ended)
            return;
        ended = true;
        error = std::move(failure);
        wakeLocked();
    }

    // Ends the stream from the consumer's side: unread chunks and a pending error are dropped, and
    // a waiting consumer wakes to an ordinary end.
    void terminate()
    {
        {
            std::lock_guard lock(mutex);
            terminated = true;
            ended = true;
            buffer.clear();
            error = nullptr;
            wakeLocked();
        }
        // Done after unlocking, because a cancellation callback that reached the writer would need
        // the same mutex.
        source.cancel();
    }
};

} // namespace detail

std::pair<AITextStream, AITextStreamWriter> AITextStream::create(const CancellationToken& parent)
{
    auto state = std::make_shared<detail::TextStreamState>(parent);
    return {AITextStream(state), AITextStreamWriter(state)};
}

AITextStream::AITextStream(std::shared_ptr<detail::TextStreamState> state)
    : m_state(std::move(state))
{
}

AITextStream& AITextStream::operator=(AITextStream&& other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->terminate();
        m_state = std::move(other.m_state);
    }
    return *this;
}

AITextStream::~AITextStream()
{
    if (m_state)
        m_state->terminate();
}

AITextStream::NextChunk AITextStream::next()
{
    return NextChunk(m_state);
}

void AITextStream::cancel()
{
    if (m_state)
        m_state->terminate();
}

AITextStream::NextChunk::NextChunk(std::shared_ptr<detail::TextStreamState> state)
    : m_state(std::move(state))
{
}

AITextStream::NextChunk::~NextChunk()
{
    if (!m_state || !m_context)
        return;
    // A consumer destroyed while waiting: forget it. Its context goes with it, and any
    // resume already posted to that context is dropped with it.
    std::lock_guard lock(m_state->mutex);
    // The slot is cleared only if it still holds this awaiter; a wake-up may already have emptied
    // it.
    if (m_state->waiterContext == m_context.get()) {
        m_state->waiter = nullptr;
        m_state->waiterContext = nullptr;
    }
}

bool AITextStream::NextChunk::await_ready() const
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->readyLocked();
}

bool AITextStream::NextChunk::await_suspend(std::coroutine_handle<> awaiting)
{
    // Created on the awaiting thread, which gives the object that thread's affinity and so decides
    // where the resume runs.
    if (!m_context)
        m_context = std::make_unique<QObject>();
    std::lock_guard lock(m_state->mutex);
    // Checked again under the lock, since a chunk may have arrived after await_ready. Returning
    // false continues without suspending, so that wake-up is not lost.
    if (m_state->readyLocked())
        return false;
    m_state->waiter = awaiting;
    m_state->waiterContext = m_context.get();
    return true;
}

std::optional<QString> AITextStream::NextChunk::await_resume()
{
    if (!m_state)
        return std::nullopt;
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_state->mutex);
        // Chunks go before the error: after yield("a") and fail(e), the first next() gives "a" and
        // the second throws e.
        if (!m_state->buffer.empty()) {
            QString chunk = std::move(m_state->buffer.front());
            m_state->buffer.pop_front();
            return chunk;
        }
        // Taking the error out makes it throw once; later calls report a plain end.
        failure = std::exchange(m_state->error, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
    return std::nullopt;
}

AITextStreamWriter::AITextStreamWriter(std::shared_ptr<detail::TextStreamState> state)
    : m_state(std::move(state))
{
}

AITextStreamWriter& AITextStreamWriter::operator=(AITextStreamWriter&& other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->end(nullptr);
        m_state = std::move(other.m_state);
    }
    return *this;
}

// A writer dropped without finish() still ends the stream, so the consumer is not left waiting.
AITextStreamWriter::~AITextStreamWriter()
{
    if (m_state)
        m_state->end(nullptr);
}

void AITextStreamWriter::yield(QString chunk)
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    // Chunks that arrive after the end are dropped silently, so a producer may run on until it
    // notices the cancellation.
    if (m_state->ended)
        return;
    m_state->buffer.push_back(std::move(chunk));
    m_state->wakeLocked();
}

void AITextStreamWriter::finish()
{
    if (m_state)
        m_state->end(nullptr);
}

void AITextStreamWriter::fail(std::exception_ptr error)
{
    if (m_state)
        m_state->end(std::move(error));
}

// Must be given a non-null exception, as it is rethrown here to tell a cancellation from a
// failure.
void AITextStreamWriter::endAfter(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        finish();
    } catch (...) {
        fail(std::current_exception());
    }
}

CancellationToken AITextStreamWriter::token() const
{
    return m_state ? m_state->source.token() : CancellationToken();
}

// Owns the stream, so destroying the generator early terminates it and cancels the producer.
QCoro::AsyncGenerator<QString> chunks(AITextStream stream)
{
    while (std::optional<QString> chunk = co_await stream.next())
        co_yield std::move(*chunk);
}

} // namespace quorvane
