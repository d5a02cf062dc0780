#pragma once

#include "foundation/HandOver.h"

#include <QCoreApplication>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvane {

// True on the thread of the QCoreApplication (the one that owns every view and view model).
bool onMainThread();

// Hands `object`, made on the calling thread, to the main thread when that is another one,
// so that its signals, timers and queued calls run there whoever made it first. The object
// must not have made thread-bound parts yet (timers, network clients).
void moveToMainThread(QObject& object);

// Queues `fn` to run on the main thread, after what is already queued there; returns at once.
template <typename Fn>
void postToMain(Fn fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), handedOver(std::move(fn)), Qt::QueuedConnection);
}

namespace detail {
// Runs `job` on the main thread and waits; throws std::logic_error without an application.
void blockOnMain(const std::function<void()>& job);
} // namespace detail

// Runs `fn` on the main thread and waits for its result; rethrows what it threw. Runs
// directly when called on the main thread. The caller must not hold anything the main
// thread may be waiting for.
template <typename Fn>
auto invokeOnMainBlocking(Fn fn) -> std::invoke_result_t<Fn&>
{
    using T = std::invoke_result_t<Fn&>;
    if (onMainThread())
        return fn();
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        detail::blockOnMain([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::blockOnMain([&] {
            try {
                result.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace quorvane
