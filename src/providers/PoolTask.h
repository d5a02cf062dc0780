#pragma once

// Blocking work (the keyring, a timed wait, a file write) run on Qt's thread pool and
// awaited without blocking the calling thread. The value comes back in a shared box behind
// an atomic flag rather than through the future: Qt orders the two sides with locks a thread
// sanitizer cannot see when Qt is not built for it (see foundation/HandOver.h).

#include "foundation/HandOver.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvane {

// Runs `fn` on the pool; its value or what it threw comes back to the awaiting coroutine.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn&>> runInPool(Fn fn)
{
    using T = std::invoke_result_t<Fn&>;
    struct Box {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        HandBack back;
    };
    auto box = std::make_shared<Box>();
    // (A named future: GCC 12 may destroy a temporary awaited in place twice.)
    QFuture<void> running = QtConcurrent::run(handedOver([box, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                fn();
            else
                box->value.emplace(fn());
        } catch (...) {
            box->error = std::current_exception();
        }
        box->back.done();
    }));
    co_await running;
    box->back.received();
    if (box->error)
        std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*box->value);
}

} // namespace quorvane
