#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

// Where an application is installed and how it is started.
struct ApplicationLocation {
    QString executable;
    QStringList arguments;
    bool operator==(const ApplicationLocation&) const = default;
};

struct OpenConfiguration {
    bool activates = false;
    bool addsToRecentItems = false;
};

// The running applications and how to start, bring forward and quit one, by bundle
// identifier ("com.apple.mail" is the mail program). Every call may be made from any thread;
// the asynchronous ones answer through the event loop of the thread that awaits them, so
// that is how the main thread asks: a bus or a program that hangs delays only the answer.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The bundle identifiers of the applications running now. Waits for the bus: worker
    // threads only.
    virtual QStringList runningApplications() = 0;
    // The same without blocking.
    virtual QCoro::Task<QStringList> runningApplicationsAsync() = 0;

    // Where the application is installed; nothing when it is not.
    virtual std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) = 0;

    // Starts the application. `completion` is called once, with nothing on success or the
    // error's description; it may run on any thread, before or after this call returns.
    virtual void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                                 std::function<void(std::optional<QString> error)> completion) = 0;

    // The version the running application reports; nothing when it is not running or silent.
    virtual QCoro::Task<std::optional<QString>> runningVersion(QString bundleIdentifier) = 0;
    // The version of the installed application; nothing when it is not installed or silent.
    virtual QCoro::Task<std::optional<QString>> installedVersion(QString bundleIdentifier) = 0;

    // The process id of the running application; nothing when it is not running.
    virtual QCoro::Task<std::optional<qint64>> processIdentifier(QString bundleIdentifier) = 0;
    // When the running application started; nothing when it does not run or that cannot be
    // told.
    virtual QCoro::Task<std::optional<QDateTime>> launchDate(QString bundleIdentifier);
    // Brings the running application forward.
    virtual QCoro::Task<> activate(QString bundleIdentifier) = 0;
    // Asks the running application to quit the ordinary way (never forced); false when it
    // refused, did not answer or does not run.
    virtual QCoro::Task<bool> requestQuit(QString bundleIdentifier) = 0;
};

inline QCoro::Task<std::optional<QDateTime>> Workspace::launchDate(QString)
{
    co_return std::nullopt;
}

// A process's start time from the kernel's texts: `stat` is /proc/<pid>/stat, `systemStat`
// is /proc/stat (its "btime" line), `ticksPerSecond` the clock-tick rate. Nothing when either
// text cannot be read.
std::optional<QDateTime> processStartTime(const QByteArray& stat, const QByteArray& systemStat, long ticksPerSecond);

} // namespace quorvane
