#include "app/MenubarHintPopover.h"

#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QScreen>

namespace quorvane {

MenubarHintPopoverView::MenubarHintPopoverView(std::function<void()> dismiss, QObject* parent)
    : QObject(parent)
    , onDismiss(std::move(dismiss))
{
}

QString MenubarHintPopoverView::title() const
{
    return quorvane::tr("menubar_hint.title");
}

QString MenubarHintPopoverView::body() const
{
    return quorvane::tr("menubar_hint.body");
}

QString MenubarHintPopoverView::gotIt() const
{
    return quorvane::tr("menubar_hint.got_it");
}

void MenubarHintPopoverView::dismiss()
{
    if (onDismiss)
        onDismiss();
}

MenubarHintPopover::MenubarHintPopover()
    : m_view([this] { close(); })
{
    registerDesignModule();
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setResizeMode(QQuickView::SizeViewToRootObject);
    rootContext()->setContextProperty(QStringLiteral("hint"), &m_view);
    setSource(source);
    // Like a popover that gives way: it closes once the user turns to something else.
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive())
            m_wasActive = true;
        else if (m_wasActive)
            close();
    });
}

// The view's content reads the texts' object, a member that goes before the base class
// would take the content down: the content goes first.
MenubarHintPopover::~MenubarHintPopover() { setSource(QUrl()); }

void MenubarHintPopover::showBelow(const QRect& anchor)
{
    // Next to the tray icon where it really is, wholly on the icon's screen; without an icon
    // position, the top right corner of the primary screen.
    const std::optional<QRect> area = availableAreaAt(anchor.isValid() ? anchor.center() : QPoint());
    QRect frame(QPoint(), size());
    if (area && anchor.isValid())
        frame = placedNextTo(anchor, size(), *area);
    else if (area)
        frame = clampedInto(QRect(QPoint(area->right() - width() - 8, area->top() + 8), size()), *area);
    setPosition(frame.topLeft());
    show();
    requestActivate();
}

} // namespace quorvane
