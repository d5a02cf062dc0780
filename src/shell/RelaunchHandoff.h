#pragma once

// How a relaunched instance learns which process it replaces, and waits for it to end.
//
// A relaunch starts the new instance before the old one quits; the new one would otherwise
// meet the old one at its single-instance check, step aside, and leave no instance running.
// So the old one passes its process id on the command line, and the new one waits briefly
// for that process to end before its single-instance check.

#include "foundation/Clock.h"

#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvane {

class RelaunchHandoff {
public:
    RelaunchHandoff() = delete;

    static inline const QString argument = QStringLiteral("--replacing-pid");
    static constexpr std::chrono::milliseconds defaultWait{5000};
    static constexpr std::chrono::milliseconds pollInterval{50};

    // The arguments that hand `pid` to the new instance.
    static QStringList arguments(qint64 pid);
    // The process id handed over in a command line (the program name first, as
    // QCoreApplication::arguments() gives it); nothing when absent or not a positive number.
    static std::optional<qint64> replacedProcess(const QStringList& commandLine);

    // Whether `pid` is a live process running this same program: a process that has ended
    // (a zombie included), or an id reused by another program, is not.
    static bool isRunningThisProgram(qint64 pid);

    // Waits until `pid` no longer runs this program, for at most `limit`; true when it has
    // ended. Blocks the calling thread, which at start-up is the main one before its event
    // loop.
    static bool waitForExit(qint64 pid, std::chrono::milliseconds limit = defaultWait,
                            Clock& clock = defaultClock(), Sleeper& sleeper = defaultSleeper());

    // At start-up: when the command line names a replaced process, waits for it as above.
    // True when there was nothing to wait for or it ended in time.
    static bool awaitReplacedProcess(const QStringList& commandLine, std::chrono::milliseconds limit = defaultWait);
};

} // namespace quorvane
