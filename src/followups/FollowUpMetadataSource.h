#pragma once

// Where the store learns of the user's recent sent and received messages.

#include "mail/FollowUpMailMetadata.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace quorvane {

class FollowUpMetadataSource {
public:
    virtual ~FollowUpMetadataSource() = default;
    // At most `limitPerAccount` recent sent messages per account; throws on failure.
    virtual QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList accountIDs,
                                                                       int limitPerAccount) = 0;
    // At most `limitPerMailbox` recent received messages per mailbox scanned; throws on failure.
    virtual QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList accountIDs,
                                                                           int limitPerMailbox) = 0;
};

// The mail program, through the follow-up metadata programs.
class MailBridgeFollowUpMetadataSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList accountIDs, int limitPerAccount) override;
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList accountIDs,
                                                                   int limitPerMailbox) override;
};

} // namespace quorvane
