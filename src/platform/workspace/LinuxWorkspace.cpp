#include "platform/workspace/LinuxWorkspace.h"

#include "platform/MailHostBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quorvane {

namespace {

const QString kMailBundleIdentifier = QStringLiteral("com.apple.mail");
const QString kMailHostName = QStringLiteral("quorvane-mailhost");
constexpr int kBusTimeoutMs = 2000;
constexpr int kVersionProcessTimeoutMs = 5000;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

LinuxWorkspace::LinuxWorkspace() : LinuxWorkspace(Options{}) {}

LinuxWorkspace::LinuxWorkspace(Options options) : m_options(std::move(options)) {}

bool LinuxWorkspace::nameHasOwner(const QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

QStringList LinuxWorkspace::runningApplications()
{
    QStringList running;
    if (nameHasOwner(m_options.bus, mailhostbus::service))
        running << kMailBundleIdentifier;
    return running;
}

std::optional<ApplicationLocation> LinuxWorkspace::applicationLocation(const QString& bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier)
        return std::nullopt;
    QString executable = m_options.mailHostExecutable;
    if (executable.isEmpty())
        executable = m_options.environment.value(QStringLiteral("QUORVANE_MAILHOST"));
    if (executable.isEmpty() && QCoreApplication::instance()) {
        const QString sibling = QDir(QCoreApplication::applicationDirPath()).filePath(kMailHostName);
        if (isExecutableFile(sibling))
            executable = sibling;
    }
    if (executable.isEmpty())
        executable = QStandardPaths::findExecutable(kMailHostName);
    if (executable.isEmpty() || !isExecutableFile(executable))
        return std::nullopt;
    return ApplicationLocation{QFileInfo(executable).absoluteFilePath(), m_options.mailHostArguments};
}

void LinuxWorkspace::openApplication(const ApplicationLocation& location, const OpenConfiguration&,
                                     std::function<void(std::optional<QString> error)> completion)
{
    // The host decides its own first window; a launched program outlives this one, as an
    // application opened from the desktop does.
    QProcess process;
    process.setProgram(location.executable);
    process.setArguments(location.arguments);
    process.setProcessEnvironment(m_options.environment);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (process.startDetached(&pid))
        completion(std::nullopt);
    else
        completion(QStringLiteral("%1 could not be started.").arg(QFileInfo(location.executable).fileName()));
}

std::optional<QString> LinuxWorkspace::runningVersion(const QString& bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier || !m_options.bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::controlPath,
                                                       mailhostbus::controlInterface, QStringLiteral("Version"));
    call.setAutoStartService(false);
    const QDBusMessage reply = m_options.bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}

std::optional<QString> LinuxWorkspace::installedVersion(const QString& bundleIdentifier)
{
    const auto location = applicationLocation(bundleIdentifier);
    if (!location)
        return std::nullopt;
    // "quorvane-mailhost 1.2.3": the host prints its version and exits without a window.
    QProcess process;
    QProcessEnvironment environment = m_options.environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(location->executable, {QStringLiteral("--version")});
    if (!process.waitForFinished(kVersionProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString firstLine = QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    const QStringList words = firstLine.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;
    return words.constLast();
}

} // namespace quorvane
