#pragma once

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

// The running applications and how to start one, by bundle identifier ("com.apple.mail"
// is the mail program). Every call may be made from any thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The bundle identifiers of the applications running now.
    virtual QStringList runningApplications() = 0;

    // Where the application is installed; nothing when it is not.
    virtual std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) = 0;

    // Starts the application. `completion` is called once, with nothing on success or the
    // error's description; it may run on any thread, before or after this call returns.
    virtual void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                                 std::function<void(std::optional<QString> error)> completion) = 0;

    // The version the running application reports; nothing when it is not running or silent.
    virtual std::optional<QString> runningVersion(const QString& bundleIdentifier) = 0;
    // The version of the installed application; nothing when it is not installed or silent.
    virtual std::optional<QString> installedVersion(const QString& bundleIdentifier) = 0;
};

} // namespace quorvane
