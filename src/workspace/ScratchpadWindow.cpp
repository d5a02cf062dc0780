#include "workspace/ScratchpadWindow.h"

#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"
#include "workspace/ScratchpadViewModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quorvane {

ScratchpadWindow::ScratchpadWindow(std::unique_ptr<ScratchpadViewModel> viewModel, QWindow* parent)
    : QQuickView(parent)
    , m_viewModel(viewModel ? std::move(viewModel) : std::make_unique<ScratchpadViewModel>())
{
    setTitle(quorvane::tr("scratchpad.title"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    resize(contentSize);
    if (const std::optional<QPoint> origin = centredOnPrimaryScreen(contentSize))
        setPosition(*origin);
}

ScratchpadWindow::~ScratchpadWindow()
{
    // The view goes before the model its bindings read.
    setSource(QUrl());
}

void ScratchpadWindow::buildRoot()
{
    m_rootBuilt = true;
    registerDesignModule();
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_viewModel.get())}});
    setSource(viewUrl);
}

void ScratchpadWindow::showEvent(QShowEvent* event)
{
    // Before the first frame, so the window never shows empty.
    if (!m_rootBuilt)
        buildRoot();
    QQuickView::showEvent(event);
}

void ScratchpadWindow::closeEvent(QCloseEvent* event)
{
    // Only hidden: the same text and undo history come back next time.
    event->ignore();
    hide();
}

} // namespace quorvane
