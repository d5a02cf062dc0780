#pragma once

#include "mail/MailBridge.h"

namespace quorvane::MailBridge {

// Every address of every account, in the mail program's order, with the account's full
// name: one record per address, "address<<F>>full name<<R>>" (the name empty when the
// account has none). An account whose addresses cannot be read contributes nothing.
inline const QString identityFieldMarker = QStringLiteral("<<F>>");
inline const QString identityRecordMarker = QStringLiteral("<<R>>");

MailScript accountIdentitiesScript();

} // namespace quorvane::MailBridge
