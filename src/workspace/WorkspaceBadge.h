#pragma once

// The dot after the inbox-cleanup row: what the Inbox Reset journal on disk still needs of the
// user. No dot (and no room for one) when nothing; orange while a run awaits review; red while
// one awaits verification. Its accessible name is the menu's text for the same state.

#include "mail/inboxreset/InboxResetRecords.h"

#include <QColor>
#include <QString>

namespace quorvane {

struct WorkspaceCleanupBadge {
    bool shown = false;
    QColor color;
    QString accessibleName; // empty without a dot

    static constexpr int diameter = 7;

    bool operator==(const WorkspaceCleanupBadge&) const = default;
};

WorkspaceCleanupBadge workspaceCleanupBadge(InboxResetRecoveryIndicator indicator);

} // namespace quorvane
