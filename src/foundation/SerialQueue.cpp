#include "foundation/SerialQueue.h"

#include "foundation/Log.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace quorvane {

SerialQueueStopped::SerialQueueStopped(const QString& queue)
    : std::runtime_error("serial queue stopped: " + queue.toStdString())
{
}

namespace {

constexpr int stopGraceMs = 100;

// The jobs waiting for the worker, kept here rather than only in Qt's event queue so that a
// stop can drop them at once, on the stopping thread. Shared with the events that run them,
// which may outlive the queue object when its worker is left running.
struct Jobs {
    std::mutex lock;
    bool stopped = false;
    QDeadlineTimer stopDeadline{0}; // set by the first stop: the bound its waiters keep
    std::deque<std::shared_ptr<void>> waiting;
};

struct Registry {
    std::mutex lock;
    bool shutDown = false;
    std::vector<std::weak_ptr<void>> workers;
};

// Never destroyed: queues may end during static destruction, after any registry would have.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

struct SerialQueue::Worker {
    QString name;
    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
    std::unique_ptr<QThread> thread; // none for a queue made after the shutdown
    QObject* context = nullptr;      // lives until the thread ends; posted to only while not stopped
    std::mutex stoppedRun;           // one caller at a time runs a stopped queue's sync jobs

    ~Worker()
    {
        if (thread && !thread->isFinished()) {
            // Destroying a running QThread aborts the process: the worker is left to end
            // with it, as is its context.
            logLine(QStringLiteral("the queue %1 is still busy; its thread ends with the process").arg(name));
            (void)thread.release();
        }
    }

    // Marks the queue stopped, drops what waits and asks the thread to end after the job
    // running, if any.
    void stop(QDeadlineTimer deadline)
    {
        std::deque<std::shared_ptr<void>> dropped;
        {
            std::lock_guard guard(jobs->lock);
            if (!jobs->stopped)
                jobs->stopDeadline = deadline;
            jobs->stopped = true;
            dropped.swap(jobs->waiting);
            if (thread)
                thread->quit();
        }
        // Ended here, unrun, outside the lock: their futures finish and their waiters wake.
        dropped.clear();
    }

    bool join(QDeadlineTimer deadline) { return !thread || thread->wait(deadline); }

    QDeadlineTimer stopDeadline()
    {
        std::lock_guard guard(jobs->lock);
        return jobs->stopDeadline;
    }
};

struct SerialQueue::Waiter {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

SerialQueue::SerialQueue(const QString& name, std::chrono::milliseconds destructionBound)
    : m_name(name)
    , m_destructionBound(destructionBound)
    , m_worker(std::make_shared<Worker>())
{
    Worker& worker = *m_worker;
    worker.name = name;
    Registry& all = registry();
    std::lock_guard guard(all.lock);
    if (all.shutDown) {
        // The process is ending: nothing new starts.
        worker.jobs->stopped = true;
        return;
    }
    std::erase_if(all.workers, [](const std::weak_ptr<void>& w) { return w.expired(); });
    all.workers.push_back(m_worker);

    worker.thread = std::make_unique<QThread>();
    worker.context = new QObject;
    // The thread name shows in debuggers and `top -H`.
    worker.thread->setObjectName(name);
    worker.context->setObjectName(name);
    worker.context->moveToThread(worker.thread.get());
    QObject::connect(worker.thread.get(), &QThread::finished, worker.context, &QObject::deleteLater);
    worker.thread->start();
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT(!isCurrent());
    Worker& worker = *m_worker;
    if (!worker.thread)
        return;
    const QDeadlineTimer deadline(m_destructionBound);
    bool draining = false;
    {
        std::lock_guard guard(worker.jobs->lock);
        if (!worker.jobs->stopped) {
            worker.jobs->stopped = true;
            worker.jobs->stopDeadline = deadline;
            draining = true;
            // Queued behind every job already posted, so those still run.
            QThread* thread = worker.thread.get();
            QMetaObject::invokeMethod(worker.context, [thread] { thread->quit(); }, Qt::QueuedConnection);
        }
    }
    if (draining) {
        if (worker.join(deadline))
            return;
        // Past the bound: what is still queued is dropped.
        worker.stop(deadline);
        return;
    }
    // Stopped earlier: its own bound has passed or will soon; a moment more lets a worker
    // that was just told to end finish doing so.
    QDeadlineTimer until = worker.stopDeadline();
    if (until.remainingTime() < stopGraceMs)
        until = QDeadlineTimer(stopGraceMs);
    worker.join(until);
}

QString SerialQueue::name() const
{
    return m_name;
}

bool SerialQueue::isCurrent() const
{
    return m_worker->thread && QThread::currentThread() == m_worker->thread.get();
}

QThread* SerialQueue::thread() const
{
    return m_worker->thread.get();
}

QObject* SerialQueue::context() const
{
    return m_worker->context;
}

bool SerialQueue::shutdown(QDeadlineTimer deadline)
{
    Q_ASSERT(!isCurrent());
    m_worker->stop(deadline);
    return m_worker->join(deadline);
}

bool SerialQueue::isStopped() const
{
    std::lock_guard guard(m_worker->jobs->lock);
    return m_worker->jobs->stopped;
}

bool SerialQueue::shutdownAll(QDeadlineTimer deadline)
{
    std::vector<std::shared_ptr<Worker>> live;
    {
        Registry& all = registry();
        std::lock_guard guard(all.lock);
        all.shutDown = true;
        for (const std::weak_ptr<void>& weak : all.workers)
            if (std::shared_ptr<void> worker = weak.lock())
                live.push_back(std::static_pointer_cast<Worker>(worker));
        all.workers.clear();
    }
    // Every queue is asked first, so that they all wind down together.
    for (const std::shared_ptr<Worker>& worker : live)
        worker->stop(deadline);
    bool ended = true;
    for (const std::shared_ptr<Worker>& worker : live) {
        if (worker->thread && worker->thread.get() == QThread::currentThread())
            continue; // called from a queue's own job: that one ends once the job returns
        if (!worker->join(deadline)) {
            logLine(QStringLiteral("the queue %1 did not stop in time").arg(worker->name));
            ended = false;
        }
    }
    return ended;
}

bool SerialQueue::shutdownHasBegun()
{
    Registry& all = registry();
    std::lock_guard guard(all.lock);
    return all.shutDown;
}

void SerialQueue::enqueue(std::unique_ptr<QueuedJob> job)
{
    std::shared_ptr<QueuedJob> shared(std::move(job));
    Worker& worker = *m_worker;
    {
        std::lock_guard guard(worker.jobs->lock);
        if (!worker.jobs->stopped) {
            worker.jobs->waiting.push_back(shared);
            shared.reset();
            // One event per job, in order; each runs the oldest job still waiting (none when
            // a stop dropped them).
            QMetaObject::invokeMethod(
                worker.context,
                [jobs = worker.jobs] {
                    std::shared_ptr<void> next;
                    {
                        std::lock_guard guard(jobs->lock);
                        if (jobs->waiting.empty())
                            return;
                        next = std::move(jobs->waiting.front());
                        jobs->waiting.pop_front();
                    }
                    static_cast<QueuedJob*>(next.get())->run();
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // Refused: the job ends here, unrun, outside the lock (its end may run a continuation).
    shared.reset();
}

std::shared_ptr<SerialQueue::Waiter> SerialQueue::makeWaiter()
{
    return std::make_shared<Waiter>();
}

std::shared_ptr<void> SerialQueue::ticketFor(const std::shared_ptr<Waiter>& waiter)
{
    return std::shared_ptr<void>(nullptr, [waiter](void*) {
        std::lock_guard guard(waiter->lock);
        waiter->done = true;
        waiter->ended.notify_all();
    });
}

void SerialQueue::waitFor(Waiter& waiter)
{
    std::unique_lock guard(waiter.lock);
    waiter.ended.wait(guard, [&] { return waiter.done; });
}

std::shared_ptr<void> SerialQueue::lockStoppedRun()
{
    Worker& worker = *m_worker;
    if (!worker.join(worker.stopDeadline()))
        throw SerialQueueStopped(m_name);
    worker.stoppedRun.lock();
    return std::shared_ptr<void>(nullptr, [&worker](void*) { worker.stoppedRun.unlock(); });
}

} // namespace quorvane
