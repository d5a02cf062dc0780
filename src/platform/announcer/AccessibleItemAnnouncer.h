#pragma once

#include "platform/announcer/Announcer.h"

#include <QPointer>

class QObject;

namespace quorvane {

// Announcements from a Qt Quick window: the same alert event as AccessibleAlertAnnouncer,
// raised on a text item of the scene that is out of sight but not hidden (a hidden item is
// invisible to the screen reader too). The item's "text" carries the announcement; its
// accessible name follows it in QML.
class AccessibleItemAnnouncer final : public Announcer {
public:
    // `item` is the scene's out-of-sight text item; announcements after it is gone do nothing.
    explicit AccessibleItemAnnouncer(QObject* item = nullptr);
    void setItem(QObject* item) { m_item = item; }
    void announce(const QString& text, Priority priority) override;

private:
    QPointer<QObject> m_item;
};

} // namespace quorvane
