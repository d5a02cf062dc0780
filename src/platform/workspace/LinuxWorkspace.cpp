/*
 * Finds, starts and questions the mail host on Linux, using the session's message bus, child
 * processes and procfs. An application counts as running when its bus name has an owner, so a
 * freshly started host is reported only after it has taken its name. Most queries know the mail
 * host alone; processIdentifier(), and launchDate() which builds on it, also know the assistant.
 * Failures such as a closed bus, an error reply or a timeout come back as false or nothing rather
 * than as exceptions raised here.
 */
#include "platform/workspace/LinuxWorkspace.h"

#include "platform/MailHostBus.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroProcess>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace quorvane {

namespace {

const QString kMailBundleIdentifier = QStringLiteral("com.apple.mail");
const QString kMailHostName = QStringLiteral("quorvane-mailhost");
const QString kAssistantBundleIdentifier = QStringLiteral("ai.quorvane.app");
constexpr int kBusTimeoutMs = 2000;
constexpr int kVersionProcessTimeoutMs = 5000;

// The isFile() test matters because a directory that can be entered also counts as executable.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Addresses the bus daemon itself, with the name in question as the only argument. It serves both
// the ownership and the process id query.
QDBusMessage busDaemonCall(const QString& method, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call << name;
    return call;
}

// An error reply, which is also what a timeout produces, counts as not owned. value(0) turns a
// reply without arguments into false instead of reading past the list.
bool isOwnedReply(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

QDBusMessage versionCall()
{
    QDBusMessage call = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::controlPath,
                                                       mailhostbus::controlInterface, QStringLiteral("Version"));
    // Asking for the version must not start the host.
    call.setAutoStartService(false);
    return call;
}

// "quorvane-mailhost 1.2.3": the last word of the first line.
std::optional<QString> versionOfOutput(const QByteArray& output)
{
    const QString firstLine = QString::fromUtf8(output).section(u'\n', 0, 0).trimmed();
    const QStringList words = firstLine.split(u' ', Qt::SkipEmptyParts);
    // A single word is refused, so a bare program name is not taken for a version.
    if (words.size() < 2)
        return std::nullopt;
    return words.constLast();
}

} // namespace

LinuxWorkspace::LinuxWorkspace() : LinuxWorkspace(Options{}) {}

LinuxWorkspace::LinuxWorkspace(Options options) : m_options(std::move(options)) {}

bool LinuxWorkspace::nameHasOwner(const QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected())
        return false;
    // Blocks the calling thread for up to two seconds; nameHasOwnerAsync() asks the same without
    // blocking.
    return isOwnedReply(bus.call(busDaemonCall(QStringLiteral("NameHasOwner"), name), QDBus::Block, kBusTimeoutMs));
}

// The bus and the name are taken by value because the coroutine frame must own them while it is
// suspended.
QCoro::Task<bool> LinuxWorkspace::nameHasOwnerAsync(QDBusConnection bus, QString name)
{
    if (!bus.isConnected())
        co_return false;
    QDBusPendingCall pending = bus.asyncCall(busDaemonCall(QStringLiteral("NameHasOwner"), name), kBusTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return isOwnedReply(reply);
}

QStringList LinuxWorkspace::runningApplications()
{
    QStringList running;
    if (nameHasOwner(m_options.bus, mailhostbus::service))
        running << kMailBundleIdentifier;
    return running;
}

QCoro::Task<QStringList> LinuxWorkspace::runningApplicationsAsync()
{
    QStringList running;
    if (co_await nameHasOwnerAsync(m_options.bus, mailhostbus::service))
        running << kMailBundleIdentifier;
    co_return running;
}

// Tries the configured path, then QUORVANE_MAILHOST, then a file beside this program, then the
// search path; the first that gives a path wins. A path from the first two that is not an
// executable file ends in nothing, without trying the later places.
std::optional<ApplicationLocation> LinuxWorkspace::applicationLocation(const QString& bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier)
        return std::nullopt;
    QString executable = m_options.mailHostExecutable;
    if (executable.isEmpty())
        executable = m_options.environment.value(QStringLiteral("QUORVANE_MAILHOST"));
    // applicationDirPath() needs an application object, so this step is skipped without one.
    if (executable.isEmpty() && QCoreApplication::instance()) {
        const QString sibling = QDir(QCoreApplication::applicationDirPath()).filePath(kMailHostName);
        if (isExecutableFile(sibling))
            executable = sibling;
    }
    // This searches the PATH of the current process, not the one in m_options.environment.
    if (executable.isEmpty())
        executable = QStandardPaths::findExecutable(kMailHostName);
    if (executable.isEmpty() || !isExecutableFile(executable))
        return std::nullopt;
    // Made absolute so that the location does not depend on the working directory when it is used
    // later.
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
    // Success means only that the process was started, not that the host is on the bus yet. The
    // completion is called before this method returns, in both cases.
    if (process.startDetached(&pid))
        completion(std::nullopt);
    else
        completion(QStringLiteral("%1 could not be started.").arg(QFileInfo(location.executable).fileName()));
}

// Asks the live host over the bus, while installedVersion() runs the file on disk; the two can
// differ when the file was replaced under a running host.
QCoro::Task<std::optional<QString>> LinuxWorkspace::runningVersion(QString bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier || !m_options.bus.isConnected())
        co_return std::nullopt;
    QDBusPendingCall pending = m_options.bus.asyncCall(versionCall(), kBusTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().constFirst().toString();
}

// Runs the located program with --version alone, leaving out mailHostArguments, and reads the
// version from its output.
QCoro::Task<std::optional<QString>> LinuxWorkspace::installedVersion(QString bundleIdentifier)
{
    const auto location = applicationLocation(bundleIdentifier);
    if (!location)
        co_return std::nullopt;
    // The host prints its version and exits without a window.
    QProcess process;
    QProcessEnvironment environment = m_options.environment;
    // The offscreen platform lets a Qt program start without a display. The change is made on a
    // copy, so openApplication() still uses the environment as configured.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // Keeps error output apart, as a warning printed there could otherwise become the first line
    // that versionOfOutput() reads.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList arguments{QStringLiteral("--version")};
    if (!co_await qCoro(process).start(location->executable, arguments))
        co_return std::nullopt;
    if (!co_await qCoro(process).waitForFinished(kVersionProcessTimeoutMs)) {
        // After five seconds the process is killed and given one more second to end, awaited here
        // because destroying a QProcess that still runs would block the thread.
        process.kill();
        co_await qCoro(process).waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    co_return versionOfOutput(process.readAllStandardOutput());
}

QCoro::Task<std::optional<qint64>> LinuxWorkspace::processIdentifier(QString bundleIdentifier)
{
    // The mail host by its service name; the assistant by the name its running instance owns.
    const QString name = bundleIdentifier == kMailBundleIdentifier ? mailhostbus::service
                         : bundleIdentifier == kAssistantBundleIdentifier ? kAssistantBundleIdentifier
                                                                          : QString();
    // Any other identifier has left the name empty and gets no answer.
    if (name.isEmpty() || !m_options.bus.isConnected())
        co_return std::nullopt;
    QDBusPendingCall pending =
        m_options.bus.asyncCall(busDaemonCall(QStringLiteral("GetConnectionUnixProcessID"), name), kBusTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    bool ok = false;
    // The conversion reports through ok, so a reply that is not a number is refused along with a
    // pid of 0.
    const qint64 pid = reply.arguments().constFirst().toLongLong(&ok);
    if (!ok || pid <= 0)
        co_return std::nullopt;
    co_return pid;
}

QCoro::Task<std::optional<QDateTime>> LinuxWorkspace::launchDate(QString bundleIdentifier)
{
    QCoro::Task<std::optional<qint64>> asking = processIdentifier(bundleIdentifier);
    const std::optional<qint64> pid = co_await std::move(asking);
    if (!pid)
        co_return std::nullopt;
    // Two small kernel texts, read at once (procfs never waits on a disk).
    QFile stat(QStringLiteral("/proc/%1/stat").arg(*pid));
    QFile systemStat(QStringLiteral("/proc/stat"));
    // The process may have ended since the bus gave its id; its stat file is then gone and the
    // answer is nothing.
    if (!stat.open(QIODevice::ReadOnly) || !systemStat.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return processStartTime(stat.readAll(), systemStat.readAll(), sysconf(_SC_CLK_TCK));
}

// Adds the start time, which the kernel counts in ticks since boot, to the boot time in seconds.
// With btime 1700000000, 12345 start ticks and 100 ticks per second, this gives 1700000000000 +
// 123000 + 450 = 1700000123450 ms. Input that cannot be parsed gives nothing.
std::optional<QDateTime> processStartTime(const QByteArray& stat, const QByteArray& systemStat, long ticksPerSecond)
{
    if (ticksPerSecond <= 0)
        return std::nullopt;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // For "42 (a) b) S 1 ..." the list begins with S, the state. Start time is then at index 19,
    // so at least 20 entries are needed.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // Field 22 of the line is the start time; after the name, the state is field 3.
    constexpr qsizetype startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qulonglong startTicks = fields.at(startTimeIndex).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    std::optional<qint64> bootTime;
    // Only the first btime line is considered: if its number is unusable, the search stops and no
    // boot time is set.
    for (const QByteArray& line : systemStat.split('\n')) {
        if (!line.startsWith("btime "))
            continue;
        const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
        if (ok && seconds > 0)
            bootTime = seconds;
        break;
    }
    if (!bootTime)
        return std::nullopt;
    // Whole seconds and the remaining ticks are converted separately, which keeps the milliseconds
    // without multiplying the full tick count by 1000, a product that could overflow for huge
    // counts.
    const qint64 startMs = *bootTime * 1000 + qint64(startTicks / qulonglong(ticksPerSecond)) * 1000 +
                           qint64(startTicks % qulonglong(ticksPerSecond)) * 1000 / ticksPerSecond;
    return QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
}

QCoro::Task<> LinuxWorkspace::activate(QString bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier)
        co_return;
    // The reply is dropped, so the caller learns that the attempt is over but not whether it
    // worked.
    co_await mailhostbus::callAsync(m_options.bus, mailhostbus::controlPath, mailhostbus::controlInterface,
                                    QStringLiteral("Activate"), QVariantList(), mailhostbus::quickAnswer);
}

QCoro::Task<bool> LinuxWorkspace::requestQuit(QString bundleIdentifier)
{
    if (bundleIdentifier != kMailBundleIdentifier)
        co_return false;
    const QDBusMessage reply = co_await mailhostbus::callAsync(m_options.bus, mailhostbus::controlPath,
                                                               mailhostbus::controlInterface, QStringLiteral("Quit"),
                                                               QVariantList(), mailhostbus::quickAnswer);
    // True needs a proper reply whose first argument converts to true; an error or an empty reply
    // counts as a refusal.
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace quorvane
