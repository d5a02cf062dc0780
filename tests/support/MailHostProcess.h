#pragma once

// The real mail host (`quorvane-mailhost`) on a D-Bus daemon of the test's own, with its data
// in a folder the test names: started with the test's arguments, waited for on the bus,
// stopped and started again. The test target defines QUORVANE_MAILHOST_EXE.

#include "PrivateBus.h"
#include "platform/MailHostBus.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace quorvane::test {

class MailHostProcess {
public:
    // The host keeps its data, and the sample mailbox it makes when no --config is given, in
    // `dataDir`; it shows its windows on the Qt platform `platform`.
    explicit MailHostProcess(QString dataDir, const QString& platform = QStringLiteral("offscreen"))
        : m_dataDir(std::move(dataDir))
        , m_connection(m_bus.connect())
        , m_environment(QProcessEnvironment::systemEnvironment())
    {
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        m_process.setProcessEnvironment(m_environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~MailHostProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
        stopOtherHost();
    }
    MailHostProcess(const MailHostProcess&) = delete;
    MailHostProcess& operator=(const MailHostProcess&) = delete;

    static QString executable() { return QStringLiteral(QUORVANE_MAILHOST_EXE); }
    // This test program, as the host's grants name it.
    static QString testProgram() { return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(); }

    // The test's own connection to the host's bus.
    QDBusConnection& bus() { return m_connection; }
    QString busAddress() const { return m_bus.address(); }
    // Another connection to that bus, with a unique name of its own.
    QDBusConnection connectAnother() { return m_bus.connect(); }
    // What the host runs with (the private bus, the platform), also for a host that a
    // workspace starts.
    QProcessEnvironment environment() const { return m_environment; }
    QString dataDir() const { return m_dataDir; }
    QString sampleMailbox() const { return m_dataDir + QStringLiteral("/sample-mailbox"); }
    // The Maildir root of the sample mailbox's first account (made at the host's first start).
    QString firstSampleAccountRoot() const
    {
        QFile file(sampleMailbox() + QStringLiteral("/mailhost.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray accounts =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray();
        const QString root = accounts.first().toObject().value(QStringLiteral("maildir")).toString();
        return QFileInfo(root).isAbsolute() ? root : sampleMailbox() + u'/' + root;
    }
    // --data-dir and the automation grant for this test program, then `extra`.
    QStringList arguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--data-dir"), m_dataDir, QStringLiteral("--grant-automation"), testProgram()}
            + extra;
    }
    // For a workspace that finds the host on this bus and starts one, when none runs, with
    // `launchArguments`.
    LinuxWorkspace::Options workspaceOptions(const QStringList& launchArguments = {})
    {
        LinuxWorkspace::Options options;
        options.bus = m_connection;
        options.mailHostExecutable = executable();
        options.mailHostArguments = launchArguments;
        options.environment = m_environment;
        return options;
    }
    // The arguments of the last start.
    QStringList startedArguments() const { return m_arguments; }
    QProcess& process() { return m_process; }

    bool onBus()
    {
        return m_connection.interface() && m_connection.interface()->isServiceRegistered(mailhostbus::service).value();
    }

    // Starts the host and waits until it owns its name.
    void start(const QStringList& arguments)
    {
        m_arguments = arguments;
        m_process.start(executable(), arguments);
        ASSERT_TRUE(m_process.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return onBus(); }, 10000)) << "the mail host did not take its name";
    }
    void start() { start(arguments()); }

    // Waits until the host has indexed its library.
    void waitUntilIndexed()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QJsonDocument::fromJson(control(QStringLiteral("IndexingState")).toUtf8())
                    .object()
                    .value(QStringLiteral("indexed"))
                    .toBool();
            },
            20000))
            << "the mail host did not index its library";
    }

    // Ends the host the ordinary way and waits until its name is free.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        ASSERT_TRUE(m_process.waitForFinished(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !onBus(); }, 5000));
    }

    // Ends a host this fixture did not start (one a workspace launched outlives the test
    // otherwise), by the process that owns the name; never this test program.
    void stopOtherHost()
    {
        if (!m_connection.isConnected() || !onBus())
            return;
        const QDBusReply<uint> owner = m_connection.interface()->servicePid(mailhostbus::service);
        const qint64 pid = owner.isValid() ? qint64(owner.value()) : 0;
        if (pid <= 0 || pid == m_process.processId() || pid == QCoreApplication::applicationPid())
            return;
        ::kill(pid_t(pid), SIGTERM);
        if (!QTest::qWaitFor([&] { return !onBus(); }, 5000))
            ::kill(pid_t(pid), SIGKILL);
    }

    // A method of the host's control interface; its first answer as text.
    QString control(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::controlPath,
                                                              mailhostbus::controlInterface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                            << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    // Selects the inbox message with this Message-ID, in whichever account holds it, as the
    // user would in the viewer.
    void selectInboxMessage(const QString& messageId)
    {
        for (const QJsonValue& account : QJsonDocument::fromJson(control(QStringLiteral("Accounts")).toUtf8()).array())
            for (const QJsonValue& m : messages(account[QStringLiteral("id")].toString(), QStringLiteral("INBOX")))
                if (m[QStringLiteral("messageId")].toString() == messageId)
                    control(QStringLiteral("SetSelection"),
                            {QVariant::fromValue(QList<qlonglong>{m[QStringLiteral("id")].toInteger()})});
    }

    // Which of the given mailboxes holds the message with this Message-ID; empty when none.
    QString mailboxOf(const QString& messageId, const QStringList& mailboxes = {QStringLiteral("INBOX"), QStringLiteral("Archive")})
    {
        for (const QJsonValue& account : QJsonDocument::fromJson(control(QStringLiteral("Accounts")).toUtf8()).array())
            for (const QString& box : mailboxes)
                for (const QJsonValue& m : messages(account[QStringLiteral("id")].toString(), box))
                    if (m[QStringLiteral("messageId")].toString() == messageId)
                        return box;
        return {};
    }

private:
    QJsonArray messages(const QString& accountId, const QString& mailbox)
    {
        return QJsonDocument::fromJson(control(QStringLiteral("Messages"), {accountId, mailbox}).toUtf8()).array();
    }

    QString m_dataDir;
    PrivateBus m_bus;
    QDBusConnection m_connection;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QStringList m_arguments;
};

} // namespace quorvane::test
