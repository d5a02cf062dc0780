#pragma once

// GNOME Keyring's Secret Service started by a test on the test's own D-Bus session bus
// (dbus-run-session), with a throw-away home, so that nothing touches the user's keyring.
// Each such test runs on a bus of its own (see quorvane_tests' PRIVATE_BUS).
// With --unlock it reads a password on its standard input and creates and unlocks the login
// keyring with it, so no prompt appears.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace quorvane::test {

class GnomeKeyring {
public:
    static bool serviceOnBus()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }

    explicit GnomeKeyring(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = home + QLatin1Char('/') + QLatin1String(var);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QLatin1String(var), dir);
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~GnomeKeyring()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    GnomeKeyring(const GnomeKeyring&) = delete;
    GnomeKeyring& operator=(const GnomeKeyring&) = delete;

    // Whether the daemon is on this machine: the only reason a real-keyring test may skip.
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty(); }

    // Empty when the service came up and this test's daemon owns the name; else why not, a
    // reason to fail. The real-keyring cases run on a bus of their own without activation
    // (tests/support/with-private-bus), so no other daemon can hold the name there; a slow
    // machine is given up to a minute.
    QString start()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            return QStringLiteral("no D-Bus session bus: run the tests through dbus-run-session");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty())
            return QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup installs it)");
        QDeadlineTimer deadline(60000);
        while (serviceOnBus() && !deadline.hasExpired())
            QThread::msleep(50);
        if (serviceOnBus())
            return QStringLiteral("another Secret Service held org.freedesktop.secrets for a minute; run this case "
                                  "through tests/support/with-private-bus, as CTest does");
        if (const QString why = launch(program, deadline); !why.isEmpty())
            return why;
        if (!ownsName())
            return QStringLiteral("gnome-keyring-daemon ended or another process took org.freedesktop.secrets: ")
                + QString::fromLocal8Bit(m_process.readAll());
        return {};
    }

private:
    // Starts the daemon and waits until the name has an owner or the daemon ended.
    QString launch(const QString& program, const QDeadlineTimer& deadline)
    {
        m_process.start(program, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_process.write("keyring-test-password");
        m_process.waitForBytesWritten(5000);
        m_process.closeWriteChannel();
        while (!serviceOnBus() && m_process.state() != QProcess::NotRunning) {
            if (deadline.hasExpired())
                return QStringLiteral("gnome-keyring-daemon did not own its name within a minute: ")
                    + QString::fromLocal8Bit(m_process.readAll());
            QThread::msleep(20);
        }
        return {};
    }
    bool ownsName()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QDBusReply<uint> pid = bus->servicePid(QStringLiteral("org.freedesktop.secrets"));
        return pid.isValid() && qint64(pid.value()) == m_process.processId();
    }

    QProcess m_process;
};

} // namespace quorvane::test
