/*
 * Puts the mail host on D-Bus and decides whether a caller's request may run. registerOnBus
 * exports four objects that share this service, and close takes them down again. Their slots can
 * hand work to gated, which gets the caller's identity from clientOf, looks up the stored consent
 * decision, and then runs the work, refuses it, or asks the user and answers later. Results travel
 * as an Outcome, whose empty error string means success.
 */
#include "mailhost/service/MailHostService.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/service/ServiceObjects.h"
#include "mailhost/ui/Host.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QFileInfo>

namespace quorvane::mailhost {

MailHostService::MailHostService(Host* host, QDBusConnection connection, bool testControl, QObject* parent)
    : QObject(parent), m_host(host), m_connection(std::move(connection)), m_testControl(testControl)
{
    qDBusRegisterMetaType<QList<qlonglong>>();
}

bool MailHostService::registerOnBus(QString* error)
{
    // Each object takes this service as its QObject parent, so it is deleted with the service
    // whether or not registration succeeds.
    auto* control = new ControlObject(this);
    auto* scripts = new ScriptsObject(this);
    auto* accessibility = new AccessibilityObject(this);
    auto* keys = new KeysObject(this);
    const auto flags = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    bool ok = m_connection.registerObject(kPath, control, flags)
              && m_connection.registerObject(kPath + QStringLiteral("/Scripts"), scripts, flags)
              && m_connection.registerObject(kPath + QStringLiteral("/Accessibility"), accessibility, flags)
              && m_connection.registerObject(kPath + QStringLiteral("/Keys"), keys, flags);
    if (!ok) {
        if (error)
            *error = QStringLiteral("cannot register the host's objects on the bus");
        return false;
    }
    // Signal-to-signal connections: ExportAllSignals then sends what control emits out on the bus.
    connect(m_host->store(), &MailStore::indexingProgress, control, &ControlObject::IndexingProgress);
    connect(m_host->store(), &MailStore::indexingFinished, control, &ControlObject::IndexingFinished);
    connect(m_host->selection(), &SelectionModel::changed, control, &ControlObject::SelectionChanged);
    // The name comes last: whoever sees it owned can use every object at once.
    if (!m_connection.registerService(kServiceName)) {
        if (error)
            *error = m_connection.lastError().message();
        // UnregisterTree also removes the three objects below kPath, so a failed claim leaves none
        // of them exported.
        m_connection.unregisterObject(kPath, QDBusConnection::UnregisterTree);
        return false;
    }
    return true;
}

void MailHostService::close()
{
    m_host->scripts()->shutdown();
    m_host->store()->waitForIndexing();
    // The two waits above run even without a bus; only the release below needs a connection.
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    m_connection.unregisterService(kServiceName);
}

// Maps the sender's unique bus name to its executable, so /proc/4242/exe pointing to /usr/bin/tool
// gives the id "/usr/bin/tool" and the display name "tool". The result is cached per bus name,
// including an empty one.
ClientIdentity MailHostService::clientOf(const QDBusMessage& message)
{
    const QString sender = message.service();
    if (auto it = m_clients.constFind(sender); it != m_clients.constEnd())
        return *it;
    ClientIdentity client;
    // A default reply holds no error and so counts as valid; its pid of 0 is what the value check
    // below rejects.
    const auto pid = m_connection.interface() ? m_connection.interface()->servicePid(sender) : QDBusReply<uint>();
    if (pid.isValid() && pid.value() > 0) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
        if (!exe.isEmpty()) {
            client.id = exe;
            client.displayName = QFileInfo(exe).fileName();
        }
    }
    // Unknown peers get an empty identity, which is never granted anything.
    m_clients.insert(sender, client);
    return client;
}

ServiceObject::ServiceObject(MailHostService* service) : QObject(service), m_service(service) {}

// Works only while a bus call is being handled. QtDBus ignores the slot's return value once an
// error reply is sent, so callers may return anything afterwards.
void ServiceObject::replyError(const QString& error, const QString& message)
{
    sendErrorReply(MailHostService::kErrorPrefix + error, message);
}

// With prompt false, work runs before this returns or not at all, so it may capture by reference.
// With prompt true it may run long after the slot has ended and must own copies of its arguments.
QVariant ServiceObject::gated(const QString& service, bool prompt, std::function<Outcome()> work)
{
    const ClientIdentity client = m_service->clientOf(this->message());
    const ConsentDecision decision = host()->consent()->decision(service, client.id);
    auto refusal = [&] {
        return service == ConsentStore::kAccessibility
                   ? Outcome::fail(QStringLiteral("NotTrusted"),
                                   QStringLiteral("This program is not allowed to control the Mail Host’s windows."))
                   : Outcome::fail(QStringLiteral("NotAuthorized"),
                                   QStringLiteral("Not authorized to send requests to the Mail Host."));
    };
    // Only an undecided caller with a known executable is worth asking about; the rest get their
    // answer within this call.
    if (decision == ConsentDecision::Granted || decision == ConsentDecision::Denied || !prompt || client.id.isEmpty()) {
        const Outcome out = decision == ConsentDecision::Granted ? work() : refusal();
        if (!out.error.isEmpty()) {
            replyError(out.error, out.message);
            return {};
        }
        return out.value;
    }
    // The context of the call ends with the slot, so the message and connection are copied for the
    // later reply.
    setDelayedReply(true);
    const QDBusMessage call = this->message();
    QDBusConnection connection = this->connection();
    // Built now because refusal refers to service by reference, which may be gone when the user
    // answers.
    const Outcome denied = refusal();
    host()->consentGate()->request(service, client, [call, connection, work, denied](bool granted) mutable {
        const Outcome out = granted ? work() : denied;
        if (!out.error.isEmpty())
            connection.send(call.createErrorReply(MailHostService::kErrorPrefix + out.error, out.message));
        else if (out.value.isValid())
            connection.send(call.createReply(out.value));
        else
            connection.send(call.createReply());
    });
    return {};
}

} // namespace quorvane::mailhost
