/*
 * Decides whether an anchor can be tracked: blank account or subject fails, while the lists need
 * only be non-empty.
 */
#include "drafting/FollowUpStoreAccess.h"

#include "platform/text/TextAnalysis.h"

namespace quorvane {

bool FollowUpPendingAnchor::isTrackable() const
{
    return !TextAnalysis::trimmed(accountID).isEmpty() && !recipientAddresses.isEmpty()
        && !TextAnalysis::trimmed(subject).isEmpty() && !threadMessageIDs.isEmpty();
}

} // namespace quorvane
