#pragma once

// Names of the notifications that drive the floating panel, posted on the foundation's
// NotificationCenter. Each name's text is its identifier.

#include <QString>

namespace quorvane::notifications {

// No payload: focus the request field and refresh the message context.
inline const QString panelFocusInput = QStringLiteral("panelFocusInput");
// User info "action": a PanelAction raw value; anything else is ignored.
inline const QString panelOpenAction = QStringLiteral("panelOpenAction");
// User info "cue" (text) and optional "persistInRecents" (Boolean, true when absent).
inline const QString panelUseCue = QStringLiteral("panelUseCue");
// No payload: the recent cues were deleted.
inline const QString panelClearRecentCues = QStringLiteral("panelClearRecentCues");
// No payload: Inbox Reset opened.
inline const QString inboxCleanupDidOpen = QStringLiteral("inboxCleanupDidOpen");

} // namespace quorvane::notifications
