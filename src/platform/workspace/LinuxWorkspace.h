#pragma once

#include "platform/workspace/Workspace.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

namespace quorvane {

// The workspace on a Linux desktop. The applications it knows run when their name is owned
// on the session bus; the mail program ("com.apple.mail") is the mail host, whose name is
// "ai.quorvane.MailHost" and whose executable is quorvane-mailhost. The assistant
// ("ai.quorvane.app") answers processIdentifier through the bus name its instance owns.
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
    QCoro::Task<QStringList> runningApplicationsAsync() override;
    std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) override;
    void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                         std::function<void(std::optional<QString> error)> completion) override;
    QCoro::Task<std::optional<QString>> runningVersion(QString bundleIdentifier) override;
    QCoro::Task<std::optional<QString>> installedVersion(QString bundleIdentifier) override;
    QCoro::Task<std::optional<qint64>> processIdentifier(QString bundleIdentifier) override;
    // From the owner of the application's bus name and its process's entry under /proc.
    QCoro::Task<std::optional<QDateTime>> launchDate(QString bundleIdentifier) override;
    QCoro::Task<> activate(QString bundleIdentifier) override;
    QCoro::Task<bool> requestQuit(QString bundleIdentifier) override;

    // Whether a name is owned on the bus now (a plain bus call, no event loop): worker
    // threads only.
    static bool nameHasOwner(const QDBusConnection& bus, const QString& name);
    // The same without blocking.
    static QCoro::Task<bool> nameHasOwnerAsync(QDBusConnection bus, QString name);

private:
    Options m_options;
};

} // namespace quorvane
