#pragma once

#include "platform/workspace/Workspace.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

namespace quorvane {

// The workspace on a Linux desktop. The applications it knows run when their name is owned
// on the session bus; the mail program ("com.apple.mail") is the mail host, whose name is
// "ai.quorvane.MailHost" and whose executable is quorvane-mailhost.
class LinuxWorkspace final : public Workspace {
public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The mail host's executable. Empty: $QUORVANE_MAILHOST, else quorvane-mailhost next
        // to this program, else on the PATH.
        QString mailHostExecutable;
        QStringList mailHostArguments;
        // The environment launched programs get.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };

    LinuxWorkspace();
    explicit LinuxWorkspace(Options options);

    QStringList runningApplications() override;
    std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) override;
    void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                         std::function<void(std::optional<QString> error)> completion) override;
    std::optional<QString> runningVersion(const QString& bundleIdentifier) override;
    std::optional<QString> installedVersion(const QString& bundleIdentifier) override;

    // Whether a name is owned on the bus now (a plain bus call, no event loop).
    static bool nameHasOwner(const QDBusConnection& bus, const QString& name);

private:
    Options m_options;
};

} // namespace quorvane
