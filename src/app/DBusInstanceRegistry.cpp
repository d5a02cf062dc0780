/*
 * Decides which instance stays by trying to claim a bus name, and lets a later launch wake the
 * holder. otherInstancePids() exports this object, claims the name and, if that fails, withdraws
 * the object and asks the bus who holds it. activate() then calls the holder, whose Activate()
 * slot turns the call into a signal.
 */
#include "app/DBusInstanceRegistry.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quorvane {

DBusInstanceRegistry::DBusInstanceRegistry(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_name(std::move(name))
{
}

std::vector<qint64> DBusInstanceRegistry::otherInstancePids()
{
    // Once claimed, the name is not requested again.
    if (m_ownsName)
        return {};
    if (!m_bus.isConnected() || !m_bus.interface()) {
        logLine(QStringLiteral("no session bus: other instances cannot be found"));
        return {};
    }
    QDBusConnectionInterface* bus = m_bus.interface();
    // The object is in place before the name is, so an activation never finds the name
    // without an answer behind it.
    m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed =
        bus->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return {};
    }
    // Without the name this process must not go on answering at the path.
    m_bus.unregisterObject(objectPath);
    const QDBusReply<uint> owner = bus->servicePid(m_name);
    if (!owner.isValid()) // the holder quit in between; this launch may go on
        return {};
    const qint64 pid = owner.value();
    // The holder may be this very process, through another connection; that is not another
    // instance.
    if (pid == QCoreApplication::applicationPid())
        return {};
    return {pid};
}

void DBusInstanceRegistry::activate(qint64 /*pid*/)
{
    // The pid plays no part: the bus routes the call to whichever process owns the name now.
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, objectPath, serviceName, QStringLiteral("Activate"));
    m_bus.call(call, QDBus::Block, 2000);
}

void DBusInstanceRegistry::Activate()
{
    Q_EMIT activationRequested();
}

} // namespace quorvane
