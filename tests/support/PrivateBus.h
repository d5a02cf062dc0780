#pragma once

// A D-Bus daemon of the test's own, so that services a test registers (or starts) never
// meet those of tests running beside it on the shared session bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>
#include <QTest>

namespace quorvane::test {

class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        EXPECT_TRUE(m_daemon.waitForStarted(5000)) << "dbus-daemon did not start";
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 5000)) << "dbus-daemon gave no address";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }

    // A new connection to the bus (each has its own unique name).
    QDBusConnection connect()
    {
        static int serial = 0;
        const QString name = QStringLiteral("private-bus-%1").arg(++serial);
        m_connections.append(name);
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
        EXPECT_TRUE(connection.isConnected()) << qPrintable(connection.lastError().message());
        return connection;
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace quorvane::test
