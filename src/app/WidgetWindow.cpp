#include "app/WidgetWindow.h"

#include "app/MainMenu.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

namespace quorvane {

void applyWindowLevel(QWidget& widget, WindowLevel level)
{
    const bool onTop = level != WindowLevel::normal;
    Qt::WindowFlags flags = widget.windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // QWidget::setWindowFlags would hide the window and show it anew, taking the keyboard from
    // the window just brought forward: the shown window gets the flag directly instead.
    widget.overrideWindowFlags(flags);
    if (QWindow* window = widget.windowHandle())
        window->setFlags(flags);
}

WidgetWindow::WidgetWindow(std::unique_ptr<QWidget> widget, QObject* parent)
    : AppWindow(parent)
    , m_widget(std::move(widget))
{
    // Closing hides the window; it is kept for the next time.
    m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
    m_widget->installEventFilter(this);
}

WidgetWindow::~WidgetWindow()
{
    m_widget->removeEventFilter(this);
}

bool WidgetWindow::isVisible() const
{
    return m_widget->isVisible();
}

bool WidgetWindow::isKeyWindow() const
{
    return m_widget->isActiveWindow();
}

void WidgetWindow::setLevel(WindowLevel level)
{
    applyWindowLevel(*m_widget, level);
}

void WidgetWindow::makeKeyAndOrderFront()
{
    m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
}

void WidgetWindow::orderFrontRegardless()
{
    m_widget->show();
    m_widget->raise();
}

void WidgetWindow::showMainMenu(MainMenu& menu)
{
    menu.attach(*m_widget);
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget.get())
        return false;
    if (event->type() == QEvent::Close && event->isAccepted())
        Q_EMIT willClose();
    else if (event->type() == QEvent::Show)
        Q_EMIT shown();
    return false;
}

std::unique_ptr<WidgetWindow> WidgetWindow::placeholder(const QString& title, const QString& text, QSize size)
{
    auto widget = std::make_unique<QWidget>(nullptr, Qt::Window);
    widget->setWindowTitle(title);
    auto* layout = new QVBoxLayout(widget.get());
    auto* label = new QLabel(text, widget.get());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("placeholderMessage"));
    layout->addWidget(label);
    widget->resize(size);
    // In the middle of the screen, rather than wherever the window system puts a new window.
    if (const std::optional<QPoint> at = centredOnPrimaryScreen(widget->size()))
        widget->move(*at);
    return std::make_unique<WidgetWindow>(std::move(widget));
}

} // namespace quorvane
