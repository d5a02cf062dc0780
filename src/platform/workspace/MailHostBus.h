#pragma once

#include <QString>

namespace quorvane::mailhostbus {

// Where the mail host answers on the session bus.
inline const QString service = QStringLiteral("ai.quorvane.MailHost");
inline const QString controlPath = QStringLiteral("/ai/quorvane/MailHost");
inline const QString controlInterface = QStringLiteral("ai.quorvane.MailHost");
inline const QString scriptsPath = QStringLiteral("/ai/quorvane/MailHost/Scripts");
inline const QString scriptsInterface = QStringLiteral("ai.quorvane.MailHost.Scripts");
// Its errors are this prefix followed by a short name ("InvalidRequest", "Timeout", ...).
inline const QString errorPrefix = QStringLiteral("ai.quorvane.MailHost.Error.");

} // namespace quorvane::mailhostbus
