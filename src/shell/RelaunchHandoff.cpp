#include "shell/RelaunchHandoff.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

namespace {

// The executable of a process; the kernel marks one replaced on disk since it started
// (an upgrade) with " (deleted)", which still names the same program.
QString executableOf(const QString& procEntry)
{
    QString target = QFileInfo(procEntry + QStringLiteral("/exe")).symLinkTarget();
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

// The state letter of /proc/<pid>/stat ("R", "S", "Z", ...); empty when unreadable.
QChar processState(const QString& procEntry)
{
    QFile stat(procEntry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold spaces and parentheses, so read after the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return {};
    return QChar::fromLatin1(line.at(close + 2));
}

} // namespace

QStringList RelaunchHandoff::arguments(qint64 pid)
{
    return {argument, QString::number(pid)};
}

std::optional<qint64> RelaunchHandoff::replacedProcess(const QStringList& commandLine)
{
    for (qsizetype i = 1; i + 1 < commandLine.size(); ++i) {
        if (commandLine[i] != argument)
            continue;
        bool ok = false;
        const qint64 pid = commandLine[i + 1].toLongLong(&ok);
        if (ok && pid > 0)
            return pid;
        return std::nullopt;
    }
    return std::nullopt;
}

bool RelaunchHandoff::isRunningThisProgram(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    const QString entry = QStringLiteral("/proc/%1").arg(pid);
    const QChar state = processState(entry);
    if (state.isNull() || state == u'Z' || state == u'X')
        return false;
    const QString own = executableOf(QStringLiteral("/proc/self"));
    const QString other = executableOf(entry);
    return !own.isEmpty() && other == own;
}

bool RelaunchHandoff::waitForExit(qint64 pid, std::chrono::milliseconds limit, Clock& clock, Sleeper& sleeper)
{
    const auto deadline = clock.elapsed() + limit;
    while (isRunningThisProgram(pid)) {
        if (clock.elapsed() >= deadline)
            return false;
        sleeper.sleep(pollInterval);
    }
    return true;
}

bool RelaunchHandoff::awaitReplacedProcess(const QStringList& commandLine, std::chrono::milliseconds limit)
{
    const std::optional<qint64> pid = replacedProcess(commandLine);
    return !pid || waitForExit(*pid, limit);
}

} // namespace quorvane
