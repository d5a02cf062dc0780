/*
 * Forwards both metadata requests to the mail bridge and hands back its tasks unchanged, so the
 * caller awaits the bridge's own task and the limits are applied there, not here.
 */
#include "followups/FollowUpMetadataSource.h"

#include "mail/FollowUpMetadata.h"

namespace quorvane {

QCoro::Task<QList<FollowUpMailMetadata>> MailBridgeFollowUpMetadataSource::recentSentMetadata(QStringList accountIDs,
                                                                                             int limitPerAccount)
{
    return MailBridge::followUpRecentSentMetadataAsync(std::move(accountIDs), limitPerAccount);
}

QCoro::Task<QList<FollowUpMailMetadata>> MailBridgeFollowUpMetadataSource::recentReceivedMetadata(
    QStringList accountIDs, int limitPerMailbox)
{
    return MailBridge::followUpRecentReceivedMetadataAsync(std::move(accountIDs), limitPerMailbox);
}

} // namespace quorvane
