/*
 * Turns launching at login on and off by writing, deleting and reading one autostart desktop
 * entry. The entry's path is worked out afresh for each operation, so the three operations meet at
 * the same file while the environment stays the same. Whoever needs the process's backend gets it
 * from one slot guarded by a mutex, filled on first use unless a replacement was installed before.
 */
#include "platform/loginitem/LoginItemBackend.h"

#include "foundation/AtomicFile.h"
#include "platform/desktopentry/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace quorvane {

namespace {

std::mutex sharedLock;

std::shared_ptr<LoginItemBackend>& sharedSlot()
{
    static std::shared_ptr<LoginItemBackend> slot;
    return slot;
}

QString configHome()
{
    // As the XDG base directories say: an unset, empty or relative value means the default.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With "conf" in the variable the result is ~/.config, while "/data/conf" is taken as it is.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString runningExecutable()
{
    // Qt gives an empty path when no application object exists yet; the kernel's link to the
    // running program answers then.
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() : path;
}

} // namespace

LoginItemBackend::~LoginItemBackend() = default;

// Creation happens under the lock, so threads racing on the first call get the same object. The
// returned pointer keeps that backend alive even if it is replaced meanwhile. After a null was
// set, the next call builds the default again.
std::shared_ptr<LoginItemBackend> LoginItemBackend::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<XdgAutostartLoginItem>();
    return slot;
}

void LoginItemBackend::setShared(std::shared_ptr<LoginItemBackend> backend)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(backend);
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString entryId, QString executable, QString displayName)
    : m_entryId(std::move(entryId))
    , m_executable(executable.isEmpty() ? runningExecutable() : std::move(executable))
    , m_displayName(std::move(displayName))
{
}

QString XdgAutostartLoginItem::entryPath() const
{
    return configHome() + QStringLiteral("/autostart/") + m_entryId + QStringLiteral(".desktop");
}

bool XdgAutostartLoginItem::registerItem(QString* error)
{
    if (m_executable.isEmpty()) {
        if (error)
            *error = QStringLiteral("the running executable is unknown");
        return false;
    }
    // The three values go into one arg() call, which fills all places in a single pass: a "%2"
    // inside the display name stays text. Exec is prepared twice, first quoted as a command
    // argument and then escaped as an entry value, while TryExec takes the bare path and needs
    // only the second step.
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "TryExec=%3\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(DesktopEntry::escapeValue(m_displayName), DesktopEntry::escapeValue(execValue(m_executable)),
                                      DesktopEntry::escapeValue(m_executable));
    return tryWriteFileAtomically(entryPath(), contents.toUtf8(), {}, error);
}

bool XdgAutostartLoginItem::unregisterItem(QString* error)
{
    const QString path = entryPath();
    QFile file(path);
    // An entry that is already gone counts as success, so switching off twice is harmless.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    return false;
}

bool XdgAutostartLoginItem::isEnabled() const
{
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath());
    if (!entry || entry->value(QStringLiteral("Type")) != QLatin1String("Application"))
        return false;
    if (entry->boolean(QStringLiteral("Hidden")))
        return false;
    // Only the exact value "false" switches the entry off; anything else leaves the decision to
    // the Exec comparison below.
    if (entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return false;
    // An entry left by a copy in another place starts that copy, not this one.
    return programOfExec(entry->value(QStringLiteral("Exec"))) == m_executable;
}

QString XdgAutostartLoginItem::execValue(const QString& program)
{
    return DesktopEntry::quoteExecArgument(program);
}

QString XdgAutostartLoginItem::programOfExec(const QString& exec)
{
    const QStringList arguments = DesktopEntry::execArguments(exec);
    return arguments.isEmpty() ? QString() : arguments.first();
}

} // namespace quorvane
