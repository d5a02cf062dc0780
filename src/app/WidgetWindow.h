#pragma once

// A widget's top-level window as the window protocol drives it: levels are "stay on top"
// hints, closing only hides it.

#include "app/Seams.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace quorvane {

// Applies a window level to a top-level widget: floating and above stay on top.
void applyWindowLevel(QWidget& widget, WindowLevel level);

class WidgetWindow final : public AppWindow {
    Q_OBJECT

public:
    explicit WidgetWindow(std::unique_ptr<QWidget> widget, QObject* parent = nullptr);
    ~WidgetWindow() override;

    QWidget* widget() const { return m_widget.get(); }

    bool isVisible() const override;
    bool isKeyWindow() const override;
    void setLevel(WindowLevel level) override;
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override;
    void showMainMenu(MainMenu& menu) override;

    // A plain window with a title and one line of text, standing in for a window still to
    // come, in the middle of the screen. `size` is its content size.
    static std::unique_ptr<WidgetWindow> placeholder(const QString& title, const QString& text, QSize size);

Q_SIGNALS:
    // The window has been shown on screen (again).
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> m_widget;
};

} // namespace quorvane
