#pragma once

// One ordered writer per durable store, run on a small pool shared by every store rather
// than a thread each. A store changes its value in memory at once and hands the write to
// its queue; the queue runs its jobs one after another, in the order given, on whichever
// pool thread is free. A state write (postState) replaces the state write still waiting
// behind it, so that several changes in a burst cost one write of the newest state.
//
// The orderly shutdown flushes every queue within its bound (stopAllWriters), and the
// factory reset stops them all, flushed, until the process is relaunched, so that no write
// lands in the folder being wiped. A queue made after that is stopped from the start.
//
// Posting never waits. flush() and stop() wait, bounded: never on the main thread but at
// the end of the process (or in tests).

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

namespace quorvane {

class WriterQueue {
public:
    explicit WriterQueue(const QString& name);
    // Runs what is still queued (bounded by the shutdown's wait), then lets go.
    ~WriterQueue();
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    QString name() const;

    // Queues `job` after every job already queued. False (and `job` dropped) once stopped.
    bool post(std::function<void()> job);
    // Queues a write of the whole state: when the last job waiting is a state write that
    // has not started, it is replaced by this one, which then takes its place.
    bool postState(std::function<void()> job);

    // Waits until every job queued before the call has run, or the deadline passes.
    // Answers whether they all ran.
    bool flush(QDeadlineTimer deadline);
    // Flushes, then refuses every later job for good. Answers whether the flush ended in time
    // (past it, the jobs still waiting are dropped).
    bool stop(QDeadlineTimer deadline);
    bool isStopped() const;
    // Whether the calling thread is running one of this queue's jobs.
    bool isCurrent() const;

    // Stops every live queue, flushed, and every queue made later, all by one deadline.
    static bool stopAll(QDeadlineTimer deadline);
    // The number of threads the shared pool may run at once.
    static int poolSize();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quorvane
