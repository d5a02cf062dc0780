#pragma once

// Notifications the application's commands post for the windows of other parts of the
// product, on NotificationCenter::defaultCenter().

#include <QString>

namespace quorvane::notifications {

// Asks the workspace to show a section. Its user information holds the section's raw name
// ("today", "voice", "waitingOn", "memory", "myActions", "inboxCleanup", "scratchpad",
// "activity") under workspaceSectionKey; the workspace ignores names it does not know.
inline const QString workspaceFocusTab = QStringLiteral("workspaceFocusTab");
inline const QString workspaceSectionKey = QStringLiteral("section");

// Inbox Reset was opened (the floating panel then hides its inbox-cleanup teaser). No object.
inline const QString inboxCleanupDidOpen = QStringLiteral("inboxCleanupDidOpen");

} // namespace quorvane::notifications
