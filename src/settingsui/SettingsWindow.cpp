/*
 * Builds the settings window around a view model it owns: size, colour, position and the link from
 * visibility to the model are set up before the view is loaded, and the view is unloaded before
 * the model goes.
 */
#include "settingsui/SettingsWindow.h"

#include "foundation/Localization.h"
#include "providers/ProviderCatalogue.h"
#include "settingsui/SettingsViewModel.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorvane {

void SettingsWindow::registerQmlModules()
{
    registerDesignModule();
    registerProviderModule();
}

SettingsWindow::SettingsWindow(std::unique_ptr<SettingsViewModel> model, QWindow* parent)
    : QQuickView(parent)
    , m_model(std::move(model))
{
    registerQmlModules();
    setTitle(quorvane::tr("window.settings_title"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(minimumContentSize);
    resize(initialSize);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    if (const std::optional<QPoint> at = centredOnPrimaryScreen(initialSize))
        setPosition(*at);
    connect(this, &QWindow::visibleChanged, m_model.get(), [this](bool visible) { m_model->setShown(visible); });
    // Initial properties reach only a root object created afterwards, so this must come before
    // setSource().
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model.get())}});
    setSource(viewUrl);
}

// Members are destroyed before the QQuickView base, which would otherwise still hold the QML root.
SettingsWindow::~SettingsWindow()
{
    // The view goes before the model its bindings read.
    setSource(QUrl());
}

} // namespace quorvane
