/*
 * Sends method calls to the mail host's bus name over the caller's connection, either blocking the
 * thread or suspending a coroutine. The other helpers classify a failed call's error name and give
 * this process's executable path.
 */
#include "platform/MailHostBus.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QFileInfo>

namespace quorvane::mailhostbus {

QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Qt takes the timeout as an int of milliseconds; the longest one declared, ten minutes, is
    // 600000 and fits.
    return bus.call(message, QDBus::Block, int(timeout.count()));
}

QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QString path, QString interface, QString method,
                                    QVariantList arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(message, int(timeout.count()));
    co_return co_await pending;
}

// A lost bus connection counts as not running too; a timeout does not, since a host that is slow
// to answer may still be running.
bool isNotRunningError(const QString& name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

QString ownClientId()
{
    // The host reads the same link for every caller (/proc/<pid>/exe).
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace quorvane::mailhostbus
