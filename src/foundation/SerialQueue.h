#pragma once

#include "foundation/HandOver.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThread;

namespace quorvane {

// A named FIFO queue with exactly one worker thread for its whole life. The worker runs
// a Qt event loop, so QObjects and QTimers may live on it (see context()).
// Destruction runs the jobs already queued, then stops the thread; never destroy a
// queue from its own thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString name() const;
    bool isCurrent() const;
    QThread* thread() const;
    // An object living on the worker: a parent, receiver or timer context for work there.
    QObject* context() const;

    // Queues `fn`; the future carries its result or rethrows what it threw (also through
    // co_await with qcoro/qcorofuture.h).
    template <typename Fn>
    auto async(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using T = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    fn();
                else
                    promise->addResult(fn());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Runs `fn` on the queue after the jobs already queued and waits for it; rethrows
    // what it threw. Called from the queue itself, runs inline (waiting would deadlock).
    // From the main thread, `fn` must not wait for the main thread in turn.
    template <typename Fn>
    auto sync(Fn fn) -> std::invoke_result_t<Fn&>
    {
        using T = std::invoke_result_t<Fn&>;
        if (isCurrent())
            return fn();
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            postBlocking([&] {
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
            postBlocking([&] {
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

private:
    template <typename Job>
    void post(Job job)
    {
        QMetaObject::invokeMethod(m_context, handedOver(std::move(job)), Qt::QueuedConnection);
    }
    template <typename Job>
    void postBlocking(Job job)
    {
        HandBack back;
        // Kept here too, so that the job goes only after the hand-back.
        auto parcel = handedOver([&back, job = std::move(job)]() mutable {
            job();
            back.done();
        });
        QMetaObject::invokeMethod(m_context, parcel, Qt::BlockingQueuedConnection);
        back.received();
    }

    QString m_name;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context; // lives on the worker and is deleted there
};

} // namespace quorvane
