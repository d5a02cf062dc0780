#include "foundation/QuitBound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quorvane::QuitBound {

namespace {

// Plain ints and lock-free atomics only: the signal handler reads them.
int wakePipe[2] = {-1, -1};
int notifyTarget = -1;
std::atomic<bool> started{false};
std::atomic<bool> begun{false};
long long boundMs = 0;

void writeAll(int fd, const char* text, size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= size_t(n);
    }
}

void* watch(void*)
{
    // Signals go to the other threads: this one only sleeps.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    char byte;
    for (;;) {
        const ssize_t n = ::read(wakePipe[0], &byte, 1);
        if (n == 1)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        return nullptr; // the pipe is gone: nothing can begin quitting any more
    }
    timespec left{time_t(boundMs / 1000), long(boundMs % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    // Neither stdio nor the log: the main thread may hold their locks.
    static const char note[] = "[Quorvane] quitting took longer than its bound; ending now\n";
    writeAll(STDERR_FILENO, note, sizeof note - 1);
    std::_Exit(forcedExitStatus);
}

void onTerminationSignal(int)
{
    const int saved = errno;
    begin();
    if (notifyTarget >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(notifyTarget, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool start(std::chrono::milliseconds bound)
{
    if (started.exchange(true))
        return true;
    boundMs = std::max<long long>(0, bound.count());
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    // The writing end never blocks a signal handler (one byte is all it ever carries).
    ::fcntl(wakePipe[1], F_SETFL, ::fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    // A small detached thread that is never joined: it lives until the process ends.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    const bool ok = pthread_create(&thread, &attributes, watch, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (ok)
        pthread_setname_np(thread, "quit-bound");
    return ok;
}

void begin() noexcept
{
    if (wakePipe[1] < 0 || begun.exchange(true))
        return;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
}

void catchTerminationSignals(int notifyFd)
{
    notifyTarget = notifyFd;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace quorvane::QuitBound
