#include "onboarding/HelpWindow.h"

#include "foundation/Localization.h"
#include "shell/PermissionWatcher.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QPalette>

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
    if (const std::optional<QPoint> at = centredOnPrimaryScreen(initialSize))
        setPosition(*at);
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
