// The program entry of the assistant: a tray application with one instance per session.
// `--help` and `--version` answer and exit before anything starts.
//
// Environment:
//   QUORVANE_SECRET_STORE=memory  keeps API keys in memory for this run instead of the
//                                 desktop keyring (tests and throw-away sessions).

#include "app/AppStartup.h"
#include "app/ServiceCommand.h"
#include "foundation/Allocator.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/QuitBound.h"
#include "foundation/Shutdown.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <variant>
#include <sys/socket.h>
#include <unistd.h>

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION ""
#endif

namespace {

// How long the background work may take to stop once the application quits.
constexpr std::chrono::milliseconds backgroundStopBound{1500};
// How long quitting may take in all, from Quit or the signal to the process's end: the
// background stop, the teardown after it, and a margin.
constexpr std::chrono::milliseconds quitBound{2500};

constexpr const char* usage =
    "Usage: quorvane [--help] [--version] [--service NAME] [--background]\n"
    "                [--provider KIND] [--base-url URL] [--model NAME] [--api-key-stdin]\n"
    "\n"
    "Quorvane, the tray mail assistant. Started without options it joins the desktop's\n"
    "system tray and drives the mail program (quorvane-mailhost) over the session bus;\n"
    "a second start brings the running one forward.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --service NAME hand the selected text (or the clipboard, or standard input) to the\n"
    "                 running assistant's summarize, action-items, translate or improve\n"
    "                 service, starting the assistant when needed\n"
    "  --background   start without showing a window or taking the focus (how the\n"
    "                 compose plug-in starts it); a running one is left as it is\n"
    "  --provider KIND  make KIND the active provider: apple, ollama, localopenai, groq,\n"
    "                 claude, openai, gemini, grok or deepseek\n"
    "  --base-url URL the address of Ollama or an OpenAI-compatible server on this\n"
    "                 machine (loopback only), e.g. http://127.0.0.1:8080/v1\n"
    "  --model NAME   the model to ask for (an empty name goes back to the default)\n"
    "  --api-key-stdin  read a cloud provider's API key from standard input (not echoed\n"
    "                 on a terminal) into the keyring; a key is never an argument\n"
    "                 The provider options are stored like the settings window's and\n"
    "                 apply only when no other instance runs.\n"
    "\n"
    "Environment:\n"
    "  QUORVANE_SECRET_STORE=memory  keep API keys in memory for this run instead of the\n"
    "                                desktop keyring (tests and throw-away sessions)\n"
    "  QUORVANE_MAILHOST             the mail host program to start when none runs\n";

// --help and --version answer before anything starts: no application object, no bus
// name, no tray icon, no mail host. Anything else is left to the application.
std::optional<int> answerInformationalOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("Quorvane %s (build %s)\n", QUORVANE_VERSION,
                        qPrintable(quorvane::AppSettings::currentBuild()));
            return 0;
        }
    }
    return std::nullopt;
}

int signalPipe[2] = {-1, -1};

// SIGTERM (a session ending, `kill`) and SIGINT quit the application the ordinary way, so
// that it saves what is pending and releases its hotkeys; the quit bound holds even if the
// event loop never gets to it.
void quitOnTerminationSignals(QApplication& app)
{
    // Close-on-exec: the programs this one starts (the mail host) must not hold the pair.
    // The writing end never blocks a signal handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        quorvane::QuitBound::catchTerminationSignals(-1);
        return;
    }
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    quorvane::QuitBound::catchTerminationSignals(signalPipe[0]);
}

} // namespace

int main(int argc, char** argv)
{
    quorvane::keepAllocatorResponsive();
    if (const std::optional<int> answered = answerInformationalOption(argc, argv))
        return *answered;
    if (const std::optional<int> served = quorvane::ServiceCommand::runIfAsked(argc, argv))
        return *served;
    // A refused provider option is said before anything starts, display or not.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto parsed = quorvane::parseProviderOptions(arguments); std::holds_alternative<QString>(parsed)) {
            std::fprintf(stderr, "%s\n", qPrintable(std::get<QString>(parsed)));
            return 2;
        }
    }

    // Before anything that may block at start-up: a signal must end even a stuck start.
    quorvane::QuitBound::start(quitBound);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setDesktopFileName(QStringLiteral("ai.quorvane.app"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::installTranslations();
    quitOnTerminationSignals(app);
    // Connected before anything else so that the bound runs before the first quit step.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { quorvane::QuitBound::begin(); });

    quorvane::AppStartup startup;
    if (const std::optional<int> refused = startup.start(QCoreApplication::arguments()))
        return *refused;
    // After the delegate has saved what was pending: every thread stops while the event
    // loop still runs, within one bound.
    bool backgroundStopped = true;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&backgroundStopped] {
        backgroundStopped = quorvane::stopBackgroundWork(QDeadlineTimer(backgroundStopBound));
    });

    const int status = QApplication::exec();
    if (!backgroundStopped) {
        // A worker is still inside a call that cannot be interrupted; tearing down what it
        // may touch (and waiting for it, as the application object would) is worse than
        // ending here.
        quorvane::logLine(QStringLiteral("quitting with background work still running"));
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
