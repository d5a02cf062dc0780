#pragma once

#include "platform/statusitem/StatusItemHost.h"

#include <QMenu>
#include <QStringList>

#include <functional>

namespace quorvane {

// A status item for tests: remembers what it was shown with and every menu popped up at
// it, and lets a test click it.
class RecordingStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    explicit RecordingStatusItemHost(bool hasButton = true, QObject* parent = nullptr);

    bool hasButton() const override { return m_hasButton; }
    void show(const QIcon& icon, const QString& accessibleName) override;
    bool isShown() const override { return m_shown; }
    void popUpMenu(std::unique_ptr<QMenu> menu) override;
    QRect geometry() const override { return m_geometry; }

    void setGeometry(const QRect& geometry) { m_geometry = geometry; }
    // Delivers a click as the desktop would.
    void click(std::optional<StatusItemEvent> event) { Q_EMIT clicked(event); }

    QIcon icon() const { return m_icon; }
    QString accessibleName() const { return m_accessibleName; }
    int showCount() const { return m_showCount; }
    // The menus popped up so far, oldest first (kept alive for inspection).
    const std::vector<std::unique_ptr<QMenu>>& menus() const { return m_menus; }
    // Called at every show(), for tests that record an order of events.
    std::function<void()> onShow;

private:
    bool m_hasButton;
    bool m_shown = false;
    int m_showCount = 0;
    QIcon m_icon;
    QString m_accessibleName;
    QRect m_geometry;
    std::vector<std::unique_ptr<QMenu>> m_menus;
};

} // namespace quorvane
