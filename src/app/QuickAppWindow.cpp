/*
 * Adapts the owned QQuickView to the AppWindow calls by acting as an event filter on it. Requests
 * go straight to the view, while its close events come back through the filter, which asks the
 * guard, announces the close and hides the view.
 */
#include "app/QuickAppWindow.h"

#include "app/MainMenu.h"

#include <QCloseEvent>

namespace quorvane {

QuickAppWindow::QuickAppWindow(std::unique_ptr<QQuickView> view, QObject* parent)
    : AppWindow(parent)
    , m_view(std::move(view))
{
    m_view->installEventFilter(this);
}

QuickAppWindow::~QuickAppWindow()
{
    // Runs while m_view still exists, so no event sent during the view's destruction reaches this
    // object.
    m_view->removeEventFilter(this);
}

bool QuickAppWindow::isVisible() const
{
    return m_view->isVisible();
}

bool QuickAppWindow::isKeyWindow() const
{
    return m_view->isActive();
}

void QuickAppWindow::setLevel(WindowLevel level)
{
    const bool onTop = level != WindowLevel::normal;
    // Floating and modalPanel share one hint: going from 3 to 8 returns here with the flags
    // untouched.
    if (m_view->flags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    m_view->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void QuickAppWindow::makeKeyAndOrderFront()
{
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void QuickAppWindow::orderFrontRegardless()
{
    m_view->show();
    m_view->raise();
}

void QuickAppWindow::showMainMenu(MainMenu& menu)
{
    menu.attach(static_cast<QWindow&>(*m_view));
}

bool QuickAppWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view.get() || event->type() != QEvent::Close)
        return false;
    // A closed QWindow gives up its platform window and its scene; hiding keeps both, so the
    // next showing is quick and shows the same state.
    event->ignore();
    if (m_closeGuard && !m_closeGuard())
        return true;
    // Emitted ahead of hide(), so directly connected slots run before the view is hidden.
    Q_EMIT willClose();
    m_view->hide();
    return true;
}

} // namespace quorvane
