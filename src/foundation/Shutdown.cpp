/*
 * Keeps the shutdown steps that services register and runs them once, after the writers and serial
 * queues have been told to stop. One mutex guards the list, the begun flag and the deadline, so a
 * step is either queued for that run or called at once by the thread registering it. The global
 * thread pool comes last, with whatever time remains.
 */
#include "foundation/Shutdown.h"

#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/WriterQueue.h"

#include <QThreadPool>

#include <mutex>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

struct Step {
    QString name;
    std::function<void(QDeadlineTimer)> run;
};

struct Steps {
    std::mutex lock;
    std::vector<Step> pending;
    bool begun = false;
    QDeadlineTimer deadline{0};
    bool result = true;
};

// Never destroyed: steps may be registered during static destruction.
Steps& steps()
{
    static auto* instance = new Steps;
    return *instance;
}

} // namespace

void atShutdown(const QString& name, std::function<void(QDeadlineTimer)> step)
{
    Steps& all = steps();
    QDeadlineTimer deadline;
    {
        std::lock_guard guard(all.lock);
        if (!all.begun) {
            all.pending.push_back({name, std::move(step)});
            return;
        }
        deadline = all.deadline;
    }
    step(deadline);
}

bool stopBackgroundWork(QDeadlineTimer deadline)
{
    Steps& all = steps();
    std::vector<Step> run;
    {
        std::lock_guard guard(all.lock);
        if (all.begun)
            return all.result;
        all.begun = true;
        all.deadline = deadline;
        // Emptied under the lock but run without it, so a step may itself call atShutdown().
        run = std::exchange(all.pending, {});
    }
    // The stores' writes first: what the user changed last reaches the disk.
    bool ended = WriterQueue::stopAll(deadline);
    // The call stands left of && so that the serial queues stop even after a writer timed out.
    ended = SerialQueue::shutdownAll(deadline) && ended;
    for (auto step = run.rbegin(); step != run.rend(); ++step)
        step->run(deadline);

    QThreadPool* pool = QThreadPool::globalInstance();
    pool->clear();
    // With 300 ms left this waits at most 300; an expired deadline gives 0.
    const int waitMs = deadline.isForever() ? -1 : int(qMax<qint64>(deadline.remainingTime(), 0));
    if (!pool->waitForDone(waitMs)) {
        logLine(QStringLiteral("background tasks did not end in time"));
        ended = false;
    }

    std::lock_guard guard(all.lock);
    all.result = ended;
    return ended;
}

} // namespace quorvane
