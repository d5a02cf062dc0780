/*
 * Shows one update-check model in a QML view, taking over ownership of the model and hiding when
 * the model asks to close.
 */
#include "onboarding/UpdateCheckWindow.h"

#include "foundation/Localization.h"
#include "onboarding/UpdateCheckModel.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorvane {

UpdateCheckWindow::UpdateCheckWindow(std::unique_ptr<UpdateCheckModel> model, QWindow* parent)
    : QQuickView(parent)
    , m_model(model.release())
{
    // The model must not be null; parenting it here passes its deletion to the window.
    m_model->setParent(this);
    setTitle(quorvane::tr("updates.window_title"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(initialSize);
    resize(initialSize);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    connect(m_model, &UpdateCheckModel::closeRequested, this, &QWindow::hide);
    // Set before setSource, which loads the view and builds its root with them.
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model)}});
    setSource(viewUrl);
}

UpdateCheckWindow::~UpdateCheckWindow()
{
    // The view goes before the model its bindings read.
    setSource(QUrl());
}

} // namespace quorvane
