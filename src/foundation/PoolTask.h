#pragma once

// Blocking work (the keyring, a timed wait, a file write) run on Qt's thread pool and
// awaited without blocking the calling thread. The value comes back in a shared box behind
// an atomic flag rather than through the future: Qt orders the two sides with locks a thread
// sanitizer cannot see when Qt is not built for it (see foundation/HandOver.h).

#include "foundation/HandOver.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvane {

// Runs `fn` on another thread, wherever `start` sends the job it is handed (a callable taking
// no argument); its value or what it threw comes back to the awaiting coroutine. `fn` must
// not reach the caller's objects: it may outlive them.
template <typename Fn, typename Start>
QCoro::Task<std::invoke_result_t<Fn&>> runElsewhere(Start start, Fn fn)
{
    using T = std::invoke_result_t<Fn&>;
    struct Box {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        HandBack back;
    };
    auto box = std::make_shared<Box>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // (A named future: GCC 12 may destroy a temporary awaited in place twice.)
    QFuture<void> running = promise->future();
    start(handedOver([box, promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                fn();
            else
                box->value.emplace(fn());
        } catch (...) {
            box->error = std::current_exception();
        }
        box->back.done();
        promise->finish();
    }));
    co_await running;
    box->back.received();
    // Taken out of the box here, so that the exception ends on this thread whichever side
    // lets go of the box last.
    if (std::exception_ptr error = std::exchange(box->error, nullptr))
        std::rethrow_exception(std::move(error));
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*box->value);
}

// Runs `fn` on Qt's thread pool.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn&>> runInPool(Fn fn)
{
    return runElsewhere([](auto job) { (void)QtConcurrent::run(std::move(job)); }, std::move(fn));
}

} // namespace quorvane
