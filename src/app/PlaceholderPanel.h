#pragma once

// Stands in for the floating panel until it exists: a small window that stays on top and
// shows the request it was handed.

#include "app/Seams.h"

#include <QWidget>

class QLabel;

namespace quorvane {

class PlaceholderPanel final : public QWidget, public FloatingPanelHost {
    Q_OBJECT

public:
    explicit PlaceholderPanel(QWidget* parent = nullptr);

    bool isVisible() const override { return QWidget::isVisible(); }
    void showWithCues() override;
    void orderOut() override;
    void useExternalCue(const QString& text, bool persistInRecents, bool asReply) override;
    void setLevel(WindowLevel level) override;

    QString request() const;

private:
    QLabel* m_request;
};

} // namespace quorvane
