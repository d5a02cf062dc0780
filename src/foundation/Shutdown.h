#pragma once

// The orderly end of the process's background work, run while the application's event
// loop still runs (on aboutToQuit), all within one bound: nothing that owns a thread may
// be left to static destruction after `main` returns.

#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace quorvane {

// Registers a step of the shutdown, run once every serial queue has stopped: a service
// owning a thread that is not a SerialQueue stops it there, and one holding serial queues
// may let go of them. The step gets the shared deadline and must not wait beyond it.
// Registered after the shutdown began, it runs at once.
void atShutdown(const QString& name, std::function<void(QDeadlineTimer)> step);

// Flushes and stops every store writer (WriterQueue), stops every serial queue, then runs the steps (the last registered first), then drops
// the global thread pool's tasks that have not started and waits for the running ones;
// all by `deadline`. Answers whether every thread ended in time. Runs once; a later call
// answers the first one's result.
bool stopBackgroundWork(QDeadlineTimer deadline);

} // namespace quorvane
