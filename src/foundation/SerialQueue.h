#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QThread;

namespace quorvane {

// What a job of a stopped queue gives its waiter instead of a result.
class SerialQueueStopped : public std::runtime_error {
public:
    explicit SerialQueueStopped(const QString& queue);
};

// A named FIFO queue with exactly one worker thread for its whole life. The worker runs
// a Qt event loop, so QObjects and QTimers may live on it (see context()).
//
// Every live queue is known to the process, so that the application's orderly end
// (shutdownAll) stops them all while its event loop still runs. A stopped queue drops
// the jobs that had not started and every later one: an async() future then carries
// SerialQueueStopped. A queue made after shutdownAll is stopped from the start and never
// starts a thread.
//
// Destruction runs the jobs already queued, then stops the thread, waiting at most
// `destructionBound`; never destroy a queue from its own thread. Past the bound the jobs
// still queued are dropped, and a worker still busy is left to end with the process
// (never waited for without limit).
class SerialQueue {
public:
    static constexpr std::chrono::milliseconds defaultDestructionBound{5000};

    explicit SerialQueue(const QString& name, std::chrono::milliseconds destructionBound = defaultDestructionBound);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString name() const;
    bool isCurrent() const;
    // Null for a queue made after the shutdown.
    QThread* thread() const;
    // An object living on the worker: a parent, receiver or timer context for work there.
    // It goes away with the worker: reach it from a job (async), not by posting to it
    // directly, where the queue may have stopped.
    QObject* context() const;

    // Stops the queue: the job running may finish, the queued ones are dropped. Waits for
    // the worker until `deadline`; answers whether it ended.
    bool shutdown(QDeadlineTimer deadline);
    bool isStopped() const;

    // Stops every live queue of the process, all by one deadline, and every queue made
    // later. Answers whether every worker ended in time.
    static bool shutdownAll(QDeadlineTimer deadline);
    static bool shutdownHasBegun();

    // Queues `fn`; the future carries its result or rethrows what it threw (also through
    // co_await with qcoro/qcorofuture.h).
    template <typename Fn>
    auto async(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using T = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post(AsyncJob<T, Fn>{std::move(fn), std::move(promise), m_name});
        return future;
    }

    // Runs `fn` on the queue after the jobs already queued and waits for it; rethrows
    // what it threw. Called from the queue itself, runs inline (waiting would deadlock).
    // From the main thread, `fn` must not wait for the main thread in turn.
    // Once the queue has stopped and its worker has ended, `fn` runs on the caller's
    // thread (one such caller at a time); with the worker still busy past its bound, this
    // throws SerialQueueStopped.
    template <typename Fn>
    auto sync(Fn fn) -> std::invoke_result_t<Fn&>
    {
        using T = std::invoke_result_t<Fn&>;
        if (isCurrent())
            return fn();
        std::exception_ptr error;
        bool ran = false;
        if constexpr (std::is_void_v<T>) {
            postAndWait([&] {
                ran = true;
                try {
                    fn();
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (!ran)
                return runStopped(fn);
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<T> result;
            postAndWait([&] {
                ran = true;
                try {
                    result.emplace(fn());
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (!ran)
                return runStopped(fn);
            if (error)
                std::rethrow_exception(error);
            return std::move(*result);
        }
    }

private:
    struct Worker;
    struct Waiter;

    // A queued async job. When dropped unrun (its queue stopped), its future ends with
    // SerialQueueStopped rather than staying unfinished.
    template <typename T, typename Fn>
    struct AsyncJob {
        Fn fn;
        std::shared_ptr<QPromise<T>> promise;
        QString queue;

        AsyncJob(Fn f, std::shared_ptr<QPromise<T>> p, QString q)
            : fn(std::move(f))
            , promise(std::move(p))
            , queue(std::move(q))
        {
        }
        AsyncJob(AsyncJob&&) = default;
        AsyncJob& operator=(AsyncJob&&) = delete;
        AsyncJob(const AsyncJob&) = delete;
        ~AsyncJob()
        {
            if (!promise)
                return;
            promise->setException(std::make_exception_ptr(SerialQueueStopped(queue)));
            promise->finish();
        }
        void operator()()
        {
            const std::shared_ptr<QPromise<T>> p = std::exchange(promise, nullptr);
            try {
                if constexpr (std::is_void_v<T>)
                    fn();
                else
                    p->addResult(fn());
            } catch (...) {
                p->setException(std::current_exception());
            }
            p->finish();
        }
    };

    // Queues `job` unless the queue has stopped; a refused or dropped job is destroyed unrun.
    template <typename Job>
    void post(Job job)
    {
        enqueue(std::make_unique<Holder<Job>>(std::move(job)));
    }
    template <typename Job>
    void postAndWait(Job job)
    {
        // The ticket goes with the job alone: its end, run or dropped, wakes this caller.
        const std::shared_ptr<Waiter> waiter = makeWaiter();
        post([job = std::move(job), ticket = ticketFor(waiter)]() mutable { job(); });
        waitFor(*waiter);
    }
    template <typename Fn>
    auto runStopped(Fn& fn) -> std::invoke_result_t<Fn&>
    {
        auto inline_ = lockStoppedRun();
        return fn();
    }

    struct QueuedJob {
        virtual ~QueuedJob() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Holder final : QueuedJob {
        explicit Holder(F f)
            : fn(std::move(f))
        {
        }
        void run() override { fn(); }
        F fn;
    };

    void enqueue(std::unique_ptr<QueuedJob> job);
    static std::shared_ptr<Waiter> makeWaiter();
    static std::shared_ptr<void> ticketFor(const std::shared_ptr<Waiter>& waiter);
    static void waitFor(Waiter& waiter);
    // Held while `fn` of a stopped queue runs on its caller; throws when the worker is
    // still busy.
    std::shared_ptr<void> lockStoppedRun();

    QString m_name;
    std::chrono::milliseconds m_destructionBound;
    std::shared_ptr<Worker> m_worker;
};

} // namespace quorvane
