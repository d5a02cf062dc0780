#include "panel/FloatingPanel.h"

#include "drafting/PanelNotifications.h"
#include "drafting/PanelWindowHook.h"
#include "panel/PanelFrame.h"
#include "platform/DefaultsStore.h"
#include "platform/activewindow/ActiveWindow.h"
#include "platform/announcer/AccessibleItemAnnouncer.h"
#include "providers/ProviderCatalogue.h"
#include "settings/AppSettings.h"
#include "ui/TovrelDesign.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace quorvane {

// The panel's window: the editing shortcuts and the overlays' keys first, then the items;
// an Escape no item took hides the panel. A close from the window manager is a hide.
class PanelWindow final : public QQuickView {
public:
    explicit PanelWindow(FloatingPanel& owner)
        : m_owner(owner)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_owner.performKeyEquivalent(*event))
            return;
        if (m_owner.view().handleOverlayKey(event->key(), event->modifiers())) {
            event->accept();
            return;
        }
        // Without a focused item nothing is delivered: the event counts as not taken.
        event->ignore();
        QQuickView::keyPressEvent(event);
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!event->isAccepted() && event->key() == Qt::Key_Escape && plain) {
            event->accept();
            m_owner.cancelOperation();
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            m_owner.orderOut();
            return true;
        }
        return QQuickView::event(event);
    }

private:
    FloatingPanel& m_owner;
};

namespace {

// The model's insertion steps aside through this; a run may outlive the panel.
class InsertionWindowHook final : public PanelWindowHook {
public:
    explicit InsertionWindowHook(FloatingPanel* panel) : m_panel(panel) {}
    void hideForInsertion() override
    {
        if (m_panel)
            m_panel->hideDuringInsertion();
    }
    void showAfterInsertion() override
    {
        if (m_panel)
            m_panel->showAfterInsertion();
    }

private:
    QPointer<FloatingPanel> m_panel;
};

} // namespace

FloatingPanel::Environment FloatingPanel::Environment::system()
{
    Environment env;
    env.model = PanelEnvironment::system();
    env.view = PanelViewEnvironment::system();
    env.frames = &DefaultsStore::shared();
    return env;
}

FloatingPanel::FloatingPanel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_model(std::make_unique<PanelViewModel>(environment.model))
    , m_env(std::move(environment))
{
    if (!m_env.activeWindow)
        m_env.activeWindow = ActiveWindow::system();
    registerDesignModule();
    registerProviderModule();

    auto* window = new PanelWindow(*this);
    m_window.reset(window);
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setTitle(QStringLiteral("Quorvane"));
    window->setColor(QGuiApplication::palette().color(QPalette::Window));
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(PanelFrame::initialSize);
    window->setMinimumSize(PanelFrame::minimumSize);

    if (!m_env.view.announcer) {
        m_announcer = std::make_unique<AccessibleItemAnnouncer>();
        m_env.view.announcer = m_announcer.get();
    }
    m_view = std::make_unique<PanelView>(*m_model, m_env.view);
    m_model->setPanelHiddenHook([this] { return !m_window || !m_window->isVisible(); });
    m_model->setWindowHook(std::make_shared<InsertionWindowHook>(this));

    window->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)},
                                  {QStringLiteral("view"), QVariant::fromValue<QObject*>(m_view.get())},
                                  {QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model.get())}});
    window->setSource(rootUrl);
    if (m_announcer && window->rootObject())
        m_announcer->setItem(window->rootObject()->findChild<QObject*>(QStringLiteral("announcement")));

    restoreFrame();
    // Moving and resizing arrive as a stream of changes: the frame is written once they settle.
    m_frameSave.setSingleShot(true);
    m_frameSave.setInterval(300);
    connect(&m_frameSave, &QTimer::timeout, this, &FloatingPanel::saveFrame);
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, changed, this, &FloatingPanel::frameMoved);
}

FloatingPanel::~FloatingPanel()
{
    if (m_frameSave.isActive())
        saveFrame();
    // The scene goes before the objects its bindings read.
    if (m_window)
        m_window->setSource(QUrl());
    m_window.reset();
}

QQuickWindow& FloatingPanel::window() const { return *m_window; }

bool FloatingPanel::isVisible() const { return m_window->isVisible(); }

void FloatingPanel::showWithCues()
{
    if (!m_window->isVisible()) {
        const std::optional<quint32> active = m_env.activeWindow->current();
        if (!active || WId(*active) != m_window->winId())
            m_previousActiveWindow = active;
    }
    m_window->show();
    m_window->raise();
    activateOwnWindow();
    if (!std::exchange(m_appeared, true))
        m_view->appear();

    if (m_env.view.refreshReadiness && m_env.view.settings)
        m_env.view.refreshReadiness(m_env.view.settings->activeProvider(), {});
    m_model->prefetchForExplicitOpen();
    if (m_env.view.notifications)
        m_env.view.notifications->post(notifications::panelFocusInput);
}

void FloatingPanel::orderOut()
{
    hideWindow();
    m_model->panelDidClose();
    Q_EMIT closed();
}

void FloatingPanel::cancelOperation()
{
    // The window's own hide, not orderOut(): the model hears of it once.
    hideWindow();
    m_model->panelDidClose();
    Q_EMIT closed();
}

void FloatingPanel::hideDuringInsertion()
{
    if (m_frameSave.isActive())
        saveFrame();
    m_window->hide();
}

void FloatingPanel::showAfterInsertion()
{
    m_window->show();
    m_window->raise();
    activateOwnWindow();
}

void FloatingPanel::activateOwnWindow()
{
    // Asked for once the window is on screen: a window manager hands the keyboard to a window
    // that is still being mapped and Qt, not showing it yet, lets it go again. Asked the way
    // taskbars ask, as some window managers (openbox, for one) hold back focus a program takes
    // for itself.
    auto activate = [this] {
        if (!m_env.activeWindow->activate(ActiveWindow::Id(m_window->winId())))
            m_window->requestActivate();
    };
    if (m_window->isExposed()) {
        activate();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        m_window.get(), &QQuickWindow::frameSwapped, this,
        [this, once, activate] {
            QObject::disconnect(*once);
            if (m_window->isVisible())
                activate();
        },
        Qt::QueuedConnection);
}

void FloatingPanel::hideWindow()
{
    if (m_frameSave.isActive())
        saveFrame();
    m_window->hide();
    handBackActivation();
}

void FloatingPanel::handBackActivation()
{
    // Only the window that was active when the panel came; a window the user picked while
    // the panel was open keeps the keyboard it already has.
    if (const std::optional<quint32> previous = std::exchange(m_previousActiveWindow, std::nullopt)) {
        const std::optional<quint32> now = m_env.activeWindow->current();
        if (!now || WId(*now) == m_window->winId() || *now == *previous)
            m_env.activeWindow->activate(*previous);
    }
}

void FloatingPanel::setStaysOnTop(bool onTop)
{
    if (m_window->flags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = m_window->isVisible();
    m_window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the hints of a mapped window maps it again on some window systems.
    if (visible && !m_window->isVisible())
        m_window->show();
}

bool FloatingPanel::performKeyEquivalent(QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    // Caps Lock is no modifier in Qt: Ctrl+Z with it on is still exactly Ctrl+Z.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const char* action = nullptr;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event.key() == Qt::Key_Z) {
        action = "redo";
    } else if (modifiers == Qt::ControlModifier) {
        switch (event.key()) {
        case Qt::Key_A: action = "selectAll"; break;
        case Qt::Key_C: action = "copy"; break;
        case Qt::Key_V: action = "paste"; break;
        case Qt::Key_X: action = "cut"; break;
        case Qt::Key_Z: action = "undo"; break;
        default: break;
        }
    }
    if (!action)
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    if (!focused || !QMetaObject::invokeMethod(focused, action))
        return false;
    event.accept();
    return true;
}

Qt::Edges FloatingPanel::edgesAt(QPointF point) const
{
    Qt::Edges edges;
    const QSize size = m_window->size();
    if (point.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (point.x() >= size.width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (point.y() >= size.height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void FloatingPanel::beginSystemDrag(qreal x, qreal y)
{
    const Qt::Edges edges = edgesAt(QPointF(x, y));
    if (edges)
        m_window->startSystemResize(edges);
    else
        m_window->startSystemMove();
}

int FloatingPanel::edgeCursor(qreal x, qreal y) const
{
    const Qt::Edges edges = edgesAt(QPointF(x, y));
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect FloatingPanel::contentFrame() const { return QRect(m_window->position(), m_window->size()); }

void FloatingPanel::restoreFrame()
{
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    static DefaultsStore empty;
    const DefaultsStore& frames = m_env.frames ? *m_env.frames : empty;
    const PanelFrame::Restored restored =
        PanelFrame::restore(frames, screens, primary ? primary->availableGeometry() : QRect());
    m_restoring = true;
    m_window->setGeometry(restored.frame);
    m_restoring = false;
    if (restored.saveNow && m_env.frames)
        PanelFrame::save(*m_env.frames, restored.frame);
}

void FloatingPanel::frameMoved()
{
    if (!m_restoring && m_window->isVisible())
        m_frameSave.start();
}

void FloatingPanel::saveFrame()
{
    m_frameSave.stop();
    if (m_env.frames)
        PanelFrame::save(*m_env.frames, contentFrame());
}

} // namespace quorvane
