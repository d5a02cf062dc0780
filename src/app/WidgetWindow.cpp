#include "app/WidgetWindow.h"

#include "app/MainMenu.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

void applyWindowLevel(QWidget& widget, WindowLevel level)
{
    const bool onTop = level != WindowLevel::normal;
    if (widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a window flag hides the window; show it again where it was.
    const bool wasVisible = widget.isVisible();
    widget.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        widget.show();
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
    return std::make_unique<WidgetWindow>(std::move(widget));
}

} // namespace quorvane
