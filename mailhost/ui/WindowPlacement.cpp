#include "mailhost/ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace quorvane::mailhost {

QRect fitInside(const QRect& frame, const QRect& available)
{
    if (available.isEmpty())
        return frame;
    QRect out = frame;
    out.setWidth(std::min(frame.width(), available.width()));
    out.setHeight(std::min(frame.height(), available.height()));
    out.moveLeft(std::clamp(out.left(), available.left(), available.right() - out.width() + 1));
    out.moveTop(std::clamp(out.top(), available.top(), available.bottom() - out.height() + 1));
    return out;
}

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) {}

namespace {

// Decorations are not known before the window system has the window: those of a window of
// ours already on screen stand in for them.
QMargins decorationsEstimate(const QWidget* window)
{
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->windowHandle())
            if (const QMargins m = other->windowHandle()->frameMargins(); !m.isNull())
                return m;
    return {};
}

} // namespace

void ScreenFit::place(QWidget* window)
{
    if (!window || !window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
        return;
    // A window already placed (by the program or, for a dialog, over its parent) keeps its
    // screen; a new one goes on the screen of the window the user works in.
    const bool placed = window->testAttribute(Qt::WA_Moved) || qobject_cast<QDialog*>(window);
    QScreen* screen = nullptr;
    if (placed)
        screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen) {
        const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
        screen = anchor && anchor != window ? anchor->screen() : window->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = decorationsEstimate(window);
    QRect outer = window->geometry().marginsAdded(frame);
    if (!placed)
        outer.moveCenter(available.center());
    const QRect fitted = fitInside(outer, available);
    const QSize inner = fitted.marginsRemoved(frame).size();
    if (inner != window->size())
        window->resize(inner.expandedTo(window->minimumSize()));
    // A window's position is that of its frame.
    window->move(fitted.topLeft());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // Show reaches a widget before its native window is mapped.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            place(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane::mailhost
