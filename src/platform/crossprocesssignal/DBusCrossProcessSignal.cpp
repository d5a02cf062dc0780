#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <unistd.h>

namespace quorvane {

DBusCrossProcessSignal::DBusCrossProcessSignal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_lookup = [this](const QString& sender, std::function<void(std::optional<uint>)> answer) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        call << sender;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            answer(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
        });
    };
}

void DBusCrossProcessSignal::post(const QString& name)
{
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface), QLatin1String(member));
    signal << name;
    m_bus.send(signal);
}

void DBusCrossProcessSignal::observe(const QString& name, std::function<void()> wake)
{
    m_observers.observe(name, std::move(wake));
    if (!m_connected)
        m_connected = m_bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member),
                                    this, SLOT(received(QDBusMessage)));
}

void DBusCrossProcessSignal::received(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 1 || arguments.first().metaType().id() != QMetaType::QString)
        return;
    const QString name = arguments.first().toString();
    const QString sender = message.service();
    const auto known = m_senderUsers.constFind(sender);
    if (known != m_senderUsers.constEnd()) {
        if (*known == ::geteuid())
            deliver(name);
        return;
    }
    if (sender.isEmpty())
        return;
    QPointer<DBusCrossProcessSignal> self(this);
    m_lookup(sender, [self, sender, name](std::optional<uint> user) {
        if (!self || !user)
            return;
        // Senders come and go; the memory of them stays small.
        if (self->m_senderUsers.size() >= 256)
            self->m_senderUsers.clear();
        self->m_senderUsers.insert(sender, *user);
        if (*user == ::geteuid())
            self->deliver(name);
    });
}

void DBusCrossProcessSignal::deliver(const QString& name)
{
    m_observers.post(name);
}

} // namespace quorvane
