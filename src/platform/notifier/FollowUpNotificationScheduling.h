#pragma once

// Reminders shown at a later time: what the follow-up store asks of the desktop's
// notification service, behind an interface so that tests can stand in for it.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace quorvane {

struct ScheduledNotificationRequest {
    // The request's identity: adding again replaces, removing withdraws it.
    QString identifier;
    QString title;
    QString body;
    // Fires once, this many seconds after it was added.
    double triggerSeconds = 1;

    bool operator==(const ScheduledNotificationRequest&) const = default;
};

class FollowUpNotificationScheduling {
public:
    virtual ~FollowUpNotificationScheduling() = default;
    // Whether reminders may be shown; throws when the question cannot be answered.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Keeps the request until its time; throws when it cannot be kept.
    virtual QCoro::Task<void> add(ScheduledNotificationRequest request) = 0;
    // Withdraws pending requests and closes shown notifications with these identifiers.
    virtual void remove(const QStringList& identifiers) = 0;
};

} // namespace quorvane
