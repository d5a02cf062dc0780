#include "onboarding/HelpWindow.h"

#include "foundation/Localization.h"
#include "shell/PermissionWatcher.h"
#include "ui/TovrelDesign.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace quorvane {

HelpWindow::HelpWindow(std::unique_ptr<HelpViewModel> model, QWindow* parent)
    : QQuickView(parent)
    , m_model(model.release())
{
    registerDesignModule();
    m_model->setParent(this);
    setTitle(quorvane::tr("menu.help"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(minimumContentSize);
    resize(initialSize);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    // Centred only now: later it stays where the user leaves it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), initialSize);
        frame.moveCenter(screen->availableGeometry().center());
        setPosition(frame.topLeft());
    }
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model)}});
    setSource(viewUrl);
}

HelpWindow::~HelpWindow()
{
    // The view goes before the model its bindings read.
    setSource(QUrl());
}

std::unique_ptr<HelpWindow> HelpWindowController::makeWindow()
{
    return std::make_unique<HelpWindow>(
        std::make_unique<HelpViewModel>(PermissionWatcher::shared(), HelpViewModel::Environment::system()));
}

} // namespace quorvane
