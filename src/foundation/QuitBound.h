#pragma once

// A bound on quitting that holds whatever the main thread is doing. A thread started at
// launch sleeps on a pipe of its own; once quitting begins (Quit, SIGTERM, SIGINT) it wakes,
// waits out the bound and then ends the process with _Exit, even when the main thread sits
// in a system call that never returns (a FIFO open or read, a stuck device).
//
// What _Exit drops: writes still queued or under way when the bound passes (the orderly
// shutdown gives the writer queues the first part of the bound), a half-written temporary
// file of an atomic write (the real file stays as it was), and anything buffered in stdio
// but not yet flushed. Open files and the bus connection are closed by the kernel.

#include <chrono>

namespace quorvane::QuitBound {

// The status a process ended by the watchdog exits with.
inline constexpr int forcedExitStatus = 70;

// Starts the watchdog thread; only the first call has an effect. Answers false when it
// could not start (no pipe or no thread), in which case quitting has no bound of its own.
bool start(std::chrono::milliseconds bound);

// Quitting has begun: from now on the bound runs. Async-signal-safe; only the first call
// counts. Without start() it does nothing.
void begin() noexcept;

// SIGTERM and SIGINT begin quitting, and a byte is written to `notifyFd` (when not -1) so
// that the event loop can quit the ordinary way. SA_RESTART: the main thread's calls are
// not cut short by the signal.
void catchTerminationSignals(int notifyFd);

} // namespace quorvane::QuitBound
