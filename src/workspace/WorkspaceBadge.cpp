/*
 * Maps the recovery indicator to the dot's visibility, colour and accessible name; every value
 * other than review and verification ends in the default badge, hidden and without a name.
 */
#include "workspace/WorkspaceBadge.h"

#include "foundation/Localization.h"

namespace quorvane {

WorkspaceCleanupBadge workspaceCleanupBadge(InboxResetRecoveryIndicator indicator)
{
    switch (indicator) {
    case InboxResetRecoveryIndicator::none:
        break;
    case InboxResetRecoveryIndicator::review:
        return {true, QColor(0xff, 0x95, 0x00), quorvane::tr("menu.inbox_reset_review_pending")};
    case InboxResetRecoveryIndicator::verification:
        return {true, QColor(0xff, 0x3b, 0x30), quorvane::tr("menu.inbox_reset_verification_pending")};
    }
    return {};
}

} // namespace quorvane
