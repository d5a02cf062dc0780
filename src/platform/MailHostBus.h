#pragma once

// Where the mail host answers on the session bus (see mailhost/README.md), for the layers
// that talk to it directly: scripts, workspace, consent, trust and its settings window.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <chrono>

namespace quorvane::mailhostbus {

inline const QString service = QStringLiteral("ai.quorvane.MailHost");
inline const QString controlPath = QStringLiteral("/ai/quorvane/MailHost");
inline const QString controlInterface = QStringLiteral("ai.quorvane.MailHost");
inline const QString scriptsPath = QStringLiteral("/ai/quorvane/MailHost/Scripts");
inline const QString scriptsInterface = QStringLiteral("ai.quorvane.MailHost.Scripts");
inline const QString accessibilityPath = QStringLiteral("/ai/quorvane/MailHost/Accessibility");
inline const QString accessibilityInterface = QStringLiteral("ai.quorvane.MailHost.Accessibility");
inline const QString keysPath = QStringLiteral("/ai/quorvane/MailHost/Keys");
inline const QString keysInterface = QStringLiteral("ai.quorvane.MailHost.Keys");
// Its errors are this prefix followed by a short name ("InvalidRequest", "Timeout", ...).
inline const QString errorPrefix = QStringLiteral("ai.quorvane.MailHost.Error.");

// A question that needs no user answers quickly or not at all.
inline constexpr std::chrono::milliseconds quickAnswer{3000};
// A question put to the user waits as long as a person may take.
inline constexpr std::chrono::milliseconds userAnswer{std::chrono::minutes(10)};
// One accessibility request or key press waits no longer than this.
inline constexpr std::chrono::milliseconds accessibilityAnswer{1500};

// Calls a method and waits for its reply (or error) for at most `timeout`, blocking the
// thread: only for worker threads.
QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments, std::chrono::milliseconds timeout);

// The same without blocking: the reply (or the error, a timeout included) arrives through
// the calling thread's event loop, so a host that hangs delays only the awaiting coroutine.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QString path, QString interface, QString method,
                                    QVariantList arguments, std::chrono::milliseconds timeout);

// True when a call's error name says nobody owns the host's name: the host is not running.
bool isNotRunningError(const QString& errorName);

// This process as the host names it: the executable the kernel reports for it.
QString ownClientId();

} // namespace quorvane::mailhostbus
