#pragma once

// Running coroutines to their end inside a test, with what they returned or threw.
// (Awaiting through QCoro::waitFor would lose an exception, so everything is caught in
// the coroutine itself.)

#include "providers/AITextStream.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace quorvane::testing {

// Long enough for any loopback exchange of these tests; a hang fails instead of blocking.
inline constexpr std::chrono::seconds testDeadline{20};

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
};

// Spins an event loop until `done()` holds or the deadline passes.
template <typename Done>
bool spinUntil(Done done, std::chrono::milliseconds deadline = testDeadline)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

template <typename T>
Outcome<T> await(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await std::move(task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.finished = true;
    };
    runner();
    spinUntil([&] { return outcome.finished; });
    return outcome;
}

inline Outcome<bool> await(QCoro::Task<> task)
{
    Outcome<bool> outcome;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
            outcome.value = true;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.finished = true;
    };
    runner();
    spinUntil([&] { return outcome.finished; });
    return outcome;
}

// Everything a stream delivered, and how it ended.
struct StreamResult {
    QStringList chunks;
    std::exception_ptr error;
    bool ended = false;
};

// Reads a stream to its end; `afterChunk` may act on the stream after each chunk.
template <typename AfterChunk>
StreamResult drain(AITextStream& stream, AfterChunk afterChunk)
{
    StreamResult result;
    auto reader = [&]() -> QCoro::Task<> {
        try {
            while (std::optional<QString> chunk = co_await stream.next()) {
                result.chunks << *chunk;
                afterChunk(result.chunks);
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        result.ended = true;
    };
    reader();
    spinUntil([&] { return result.ended; });
    return result;
}

inline StreamResult drain(AITextStream& stream)
{
    return drain(stream, [](const QStringList&) {});
}

inline StreamResult drain(AITextStream&& stream)
{
    AITextStream owned = std::move(stream);
    return drain(owned);
}

// The exception, as E, or nothing when it is something else.
template <typename E>
std::optional<E> errorAs(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quorvane::testing
