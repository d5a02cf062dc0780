#pragma once

// A Qt Quick window as the window protocol drives it (the counterpart of WidgetWindow): levels
// are the stays-on-top hint, the key window is the active one, and closing only hides the
// window, so it keeps its content and state for the next time. Every QML window of the
// application is shown through it.

#include "app/Seams.h"

#include <QQuickView>

#include <functional>
#include <memory>

namespace quorvane {

class QuickAppWindow final : public AppWindow {
    Q_OBJECT

public:
    explicit QuickAppWindow(std::unique_ptr<QQuickView> view, QObject* parent = nullptr);
    ~QuickAppWindow() override;

    QQuickView* view() const { return m_view.get(); }
    // Asked before each close; a false answer keeps the window open (nothing is emitted).
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    bool isVisible() const override;
    bool isKeyWindow() const override;
    void setLevel(WindowLevel level) override;
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override;
    void showMainMenu(MainMenu& menu) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QQuickView> m_view;
    std::function<bool()> m_closeGuard;
};

} // namespace quorvane
