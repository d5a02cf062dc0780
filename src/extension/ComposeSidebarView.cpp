/*
 * Embeds the sidebar's QML in a widget and ties the model's activity to the widget's visibility.
 * The constructor registers the QML's types, then builds the announcer, the model and the Quick
 * view in that order, because each later object uses an earlier one. Show and hide events start
 * and stop the model, and the destructor stops it once more before it takes the view down.
 */
#include "extension/ComposeSidebarView.h"

#include "platform/announcer/AccessibleAlertAnnouncer.h"
#include "ui/TovrelDesign.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVBoxLayout>

namespace quorvane {

QUrl composeSidebarSource() { return QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Extension/ComposeSidebar.qml")); }

void registerComposeSidebarTypes()
{
    // The static initialiser runs once per process, even with several sidebars open. Qt takes the
    // graphics API only before its first Quick window exists, so the constructor calls this before
    // it creates the QQuickWidget.
    static const bool registered = [] {
        // The sidebar is small and static: drawn in software it needs no graphics driver in
        // the host, unless the user chose a Qt Quick backend.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerDesignModule();
        return true;
    }();
    Q_UNUSED(registered);
}

ComposeSidebarView::ComposeSidebarView(const QString& sessionID, ComposeSidebarModel::Actions actions, QWidget* parent,
                                       std::function<std::unique_ptr<Announcer>(QWidget*)> makeAnnouncer)
    : QWidget(parent)
{
    registerComposeSidebarTypes();
    const QString identifier = ComposeSidebarModel::identifierPrefix + sessionID;
    setObjectName(QStringLiteral("quorvaneComposeSidebar"));
    setProperty("axIdentifier", identifier);
    setMinimumSize(260, 330);

    m_announcer = makeAnnouncer ? makeAnnouncer(this) : std::make_unique<AccessibleAlertAnnouncer>(this);
    // The model gets a bare pointer: the announcer stays owned by this widget and has to exist
    // first.
    m_model = new ComposeSidebarModel(sessionID, std::move(actions), m_announcer.get(), nullptr, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_quick = new QQuickWidget(this);
    m_quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Set before the source is loaded, so that bindings to `sidebar` resolve on their first
    // evaluation.
    m_quick->rootContext()->setContextProperty(QStringLiteral("sidebar"), m_model);
    m_quick->setSource(composeSidebarSource());
    // The root is null when the QML failed to load.
    if (QQuickItem* root = m_quick->rootObject())
        root->setProperty("axIdentifier", identifier);
    layout->addWidget(m_quick);
}

ComposeSidebarView::~ComposeSidebarView()
{
    m_model->disappear();
    // The view goes before the model it binds to.
    delete m_quick;
}

void ComposeSidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->appear();
}

void ComposeSidebarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->disappear();
}

} // namespace quorvane
