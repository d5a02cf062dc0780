/*
 * Carries end signals from the handler to the Qt event loop through a pipe, one byte per signal,
 * and can put a time limit on the process's end. The constructor needs the pipe before it installs
 * the handlers, and the destructor resets the handlers before it closes the pipe.
 */
#include "mailhost/core/EndSignals.h"

#include "foundation/Log.h"

#include <QSocketNotifier>

#include <atomic>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane::mailhost {

namespace {

// A signal handler gets no context pointer, so the pipe is global; -1 means no instance holds it.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    // The handler can interrupt code between a failed call and its look at errno, so errno is put
    // back.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    // With a pipe already in place this instance gets no notifier, and its destructor therefore
    // leaves the first one's pipe and handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine(QStringLiteral("mail host: signals cannot be watched"));
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    // From here on a signal ends the process the default way again.
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    // The notifier goes before the descriptors close, so it does not watch a closed one.
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::drain()
{
    unsigned char numbers[16];
    // Reads until the non-blocking pipe is empty, so signals that arrived together are emitted in
    // one go.
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(numbers[i]);
    }
}

void armExitWatchdog(std::chrono::milliseconds bound)
{
    static std::atomic<bool> armed{false};
    // exchange returns the old value, so one caller alone starts the thread and the first bound
    // stands.
    if (armed.exchange(true))
        return;
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        static const char message[] = "mail host: the end took too long; ending now\n";
        // The size less one leaves out the closing null byte. _exit skips destructors and exit
        // handlers, which could themselves be what hangs.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(1);
    }).detach();
}

} // namespace quorvane::mailhost
