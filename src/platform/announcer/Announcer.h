#pragma once

// Spoken announcements for assistive technologies: a short text a screen reader reads
// out at once, whatever has the focus.

#include <QList>
#include <QString>

namespace quorvane {

class Announcer {
public:
    enum class Priority { low, medium, high };

    virtual ~Announcer() = default;
    // Main thread.
    virtual void announce(const QString& text, Priority priority) = 0;
};

// Remembers every announcement, for tests.
class RecordingAnnouncer final : public Announcer {
public:
    struct Announcement {
        QString text;
        Priority priority;
        bool operator==(const Announcement&) const = default;
    };
    void announce(const QString& text, Priority priority) override { m_announcements.append({text, priority}); }
    const QList<Announcement>& announcements() const { return m_announcements; }
    void clear() { m_announcements.clear(); }

private:
    QList<Announcement> m_announcements;
};

} // namespace quorvane
