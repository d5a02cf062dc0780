#pragma once

// What the panel uses of the follow-up store, which lives above drafting: adding a
// waiting-for-reply follow-up and reading the items' state and due time. The follow-ups
// area installs its store at start-up; until then there is none.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvane {

enum class FollowUpState { pending, waiting, replied, due, dismissed };
enum class FollowUpTrackingMode { reminderOnly, replyAware };
enum class FollowUpNotificationDelivery { notRequested, scheduled, denied, failed };

// The message a waiting-for-reply follow-up is anchored to.
struct FollowUpPendingAnchor {
    QString accountID;
    std::optional<QString> accountName;
    std::optional<QString> senderAddress;
    QStringList recipientAddresses;
    QString subject;
    QDateTime createdAt;
    QStringList threadMessageIDs;

    // Enough to look for the reply: an account, a recipient, a subject and a thread id.
    bool isTrackable() const;

    bool operator==(const FollowUpPendingAnchor&) const = default;
};

struct FollowUpCreationOutcome {
    QUuid id;
    QDateTime dueAt;
    FollowUpTrackingMode trackingMode = FollowUpTrackingMode::reminderOnly;
    // The store was written.
    bool persisted = false;
    FollowUpNotificationDelivery notificationDelivery = FollowUpNotificationDelivery::notRequested;

    bool operator==(const FollowUpCreationOutcome&) const = default;
};

// The fields of one follow-up the panel reads.
struct FollowUpDueItem {
    FollowUpState state = FollowUpState::pending;
    QDateTime dueAt;
};

class FollowUpStoreAccess {
public:
    virtual ~FollowUpStoreAccess() = default;

    // Creates the follow-up, saves the store and schedules its reminder; main thread. Never
    // throws: failures are in the outcome.
    virtual QCoro::Task<FollowUpCreationOutcome> addWaitingForReply(FollowUpPendingAnchor anchor, QDateTime dueAt,
                                                                    QDateTime now) = 0;
    virtual QList<FollowUpDueItem> items() const = 0;

    // The installed store, or nullptr. Main thread.
    static FollowUpStoreAccess* installed();
    // Installs `store` (kept by the caller; nullptr removes it); returns the one it replaces.
    static FollowUpStoreAccess* install(FollowUpStoreAccess* store);
};

} // namespace quorvane
