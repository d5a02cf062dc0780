#pragma once

#include "platform/announcer/Announcer.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace quorvane {

// Announcements on Linux: Qt 6.4 has no announcement event, so the text is put on a label
// that is out of sight (but not hidden from assistive technologies) inside a window of
// ours, and an alert event is raised on it; the desktop's accessibility bridge (AT-SPI)
// hands it to the screen reader. A high priority also interrupts what is being read.
class AccessibleAlertAnnouncer final : public Announcer {
public:
    // The label lives inside `within` and goes with it.
    explicit AccessibleAlertAnnouncer(QWidget* within);
    void announce(const QString& text, Priority priority) override;

    // The label that carries the text (tests read it).
    QLabel* label() const;

private:
    QPointer<QLabel> m_label;
};

} // namespace quorvane
