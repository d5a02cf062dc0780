#include "foundation/WriterQueue.h"

#include "foundation/Log.h"

#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace quorvane {

namespace {

// Writes wait on the disk, not on the processor: two threads keep one slow store from
// holding up the others without a thread per store.
constexpr int poolThreads = 2;
// Pool threads idle this long end, so that nothing waits at rest.
constexpr int idleExpiryMs = 2000;

// Never destroyed: queues may end during static destruction.
QThreadPool& pool()
{
    static QThreadPool* instance = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("store writers"));
        created->setMaxThreadCount(poolThreads);
        created->setExpiryTimeout(idleExpiryMs);
        return created;
    }();
    return *instance;
}

struct Registry {
    std::mutex lock;
    bool stoppedForGood = false;
    std::vector<std::weak_ptr<void>> queues;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

struct WriterQueue::State : std::enable_shared_from_this<WriterQueue::State> {
    struct Job {
        std::function<void()> fn;
        bool isState = false;
    };

    QString name;
    mutable std::mutex lock;
    std::condition_variable idle;
    std::deque<Job> waiting;
    bool running = false;
    bool stopped = false;
    // Jobs taken off the queue and run, so that a flush knows when its own have run.
    quint64 queued = 0;
    quint64 done = 0;
    QThread* current = nullptr;

    bool enqueue(std::function<void()> fn, bool isState)
    {
        std::unique_lock guard(lock);
        if (stopped)
            return false;
        if (isState && !waiting.empty() && waiting.back().isState) {
            // The waiting state write is stale: this one writes everything it would have.
            waiting.back().fn = std::move(fn);
            return true;
        }
        waiting.push_back({std::move(fn), isState});
        ++queued;
        if (!running) {
            running = true;
            guard.unlock();
            pool().start([self = shared_from_this()] { self->drain(); });
        }
        return true;
    }

    void drain()
    {
        std::unique_lock guard(lock);
        current = QThread::currentThread();
        while (!waiting.empty()) {
            Job job = std::move(waiting.front());
            waiting.pop_front();
            guard.unlock();
            try {
                job.fn();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("writer %1: %2").arg(name, QString::fromUtf8(e.what())));
            } catch (...) {
                logLine(QStringLiteral("writer %1: a write failed").arg(name));
            }
            job.fn = nullptr;
            guard.lock();
            ++done;
            idle.notify_all();
        }
        running = false;
        current = nullptr;
        idle.notify_all();
    }

    bool flush(QDeadlineTimer deadline)
    {
        std::unique_lock guard(lock);
        if (current == QThread::currentThread())
            return false; // from one of its own jobs: waiting would never end
        const quint64 target = queued;
        // A replaced state write counts once: it was counted when it was queued.
        auto ran = [&] { return done >= target || (waiting.empty() && !running); };
        if (deadline.isForever()) {
            idle.wait(guard, ran);
            return true;
        }
        return idle.wait_for(guard, std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0)), ran);
    }

    bool stop(QDeadlineTimer deadline)
    {
        {
            std::lock_guard guard(lock);
            stopped = true;
        }
        const bool flushed = flush(deadline);
        std::deque<Job> dropped;
        {
            std::lock_guard guard(lock);
            dropped.swap(waiting);
        }
        if (!dropped.empty())
            logLine(QStringLiteral("writer %1: %2 writes dropped at the stop").arg(name).arg(dropped.size()));
        return flushed;
    }
};

WriterQueue::WriterQueue(const QString& name)
    : m_state(std::make_shared<State>())
{
    m_state->name = name;
    Registry& all = registry();
    std::lock_guard guard(all.lock);
    if (all.stoppedForGood) {
        m_state->stopped = true;
        return;
    }
    std::erase_if(all.queues, [](const std::weak_ptr<void>& q) { return q.expired(); });
    all.queues.push_back(m_state);
}

WriterQueue::~WriterQueue()
{
    // What was handed over is written; a stuck disk holds the end at most this long.
    (void)m_state->flush(QDeadlineTimer(std::chrono::seconds(5)));
}

QString WriterQueue::name() const
{
    return m_state->name;
}

bool WriterQueue::post(std::function<void()> job)
{
    return m_state->enqueue(std::move(job), false);
}

bool WriterQueue::postState(std::function<void()> job)
{
    return m_state->enqueue(std::move(job), true);
}

bool WriterQueue::flush(QDeadlineTimer deadline)
{
    return m_state->flush(deadline);
}

bool WriterQueue::stop(QDeadlineTimer deadline)
{
    return m_state->stop(deadline);
}

bool WriterQueue::isStopped() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->stopped;
}

bool WriterQueue::isCurrent() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->current && m_state->current == QThread::currentThread();
}

bool WriterQueue::stopAll(QDeadlineTimer deadline)
{
    std::vector<std::shared_ptr<State>> live;
    {
        Registry& all = registry();
        std::lock_guard guard(all.lock);
        all.stoppedForGood = true;
        for (const std::weak_ptr<void>& weak : all.queues)
            if (std::shared_ptr<void> queue = weak.lock())
                live.push_back(std::static_pointer_cast<State>(queue));
        all.queues.clear();
    }
    bool ended = true;
    for (const std::shared_ptr<State>& queue : live) {
        if (!queue->stop(deadline)) {
            logLine(QStringLiteral("writer %1 did not finish in time").arg(queue->name));
            ended = false;
        }
    }
    return ended;
}

int WriterQueue::poolSize()
{
    return pool().maxThreadCount();
}

} // namespace quorvane
