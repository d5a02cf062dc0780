#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace quorvane::mailhost {

// Where a window of `frame` (its outer rectangle, decorations included) goes so that it lies
// wholly inside `available`: moved in as little as it takes, made smaller only where it
// is larger than the area.
QRect fitInside(const QRect& frame, const QRect& available);

// Every host window opens wholly on the screen it belongs to: one it was placed on, else the
// screen of the window the user works in. Installed once on the application, it places each
// top-level widget as it is about to be shown, before the window system sees it.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    explicit ScreenFit(QObject* parent = nullptr);

    // Places one window now (what the filter does on its show).
    static void place(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quorvane::mailhost
