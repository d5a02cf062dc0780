/*
 * Builds a fixed-width window from a QML view and a view model it takes over. make() collects the
 * bundle values and whether an icon exists, and the constructor hands the model and an icon
 * provider to the QML engine before it loads the view. The size is worked out last, because the
 * content's height is known only once the root object exists.
 */
#include "onboarding/AboutWindow.h"

#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// The application icon as QML sees it: image://appicon/icon, at the size asked for.
class AppIconProvider final : public QQuickImageProvider {
public:
    AppIconProvider()
        : QQuickImageProvider(QQuickImageProvider::Pixmap)
    {
    }

    QPixmap requestPixmap(const QString&, QSize* size, const QSize& requestedSize) override
    {
        // An image that sets no source size can ask with an invalid one, and then gets 96 by 96.
        const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(96, 96);
        QPixmap pixmap = QGuiApplication::windowIcon().pixmap(wanted);
        if (size)
            *size = pixmap.size();
        return pixmap;
    }
};

} // namespace

AboutWindow::AboutWindow(std::unique_ptr<AboutViewModel> model, QWindow* parent)
    : QQuickView(parent)
    , m_model(model.release())
{
    registerDesignModule();
    registerProviderModule();
    // The pointer released above has an owner again from here: the model is deleted as a child of
    // the window.
    m_model->setParent(this);
    engine()->addImageProvider(QStringLiteral("appicon"), new AppIconProvider);
    setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setTitle(QString());
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model)}});
    setSource(viewUrl);
    // Sized to the view: exactly 360 wide, as high as the content needs but at least 400.
    const int height = std::max(minimumHeight, rootObject() ? int(std::ceil(rootObject()->implicitHeight())) : 0);
    // Content 431.2 high gives 432; content of 250, or no root object, gives 400.
    setMinimumSize(QSize(fixedWidth, height));
    setMaximumWidth(fixedWidth);
    resize(fixedWidth, height);
    if (const std::optional<QPoint> at = centredOnPrimaryScreen(size()))
        setPosition(*at);
}

AboutWindow::~AboutWindow()
{
    // Destroys the QML root while the model still lives; the model goes later, with the window's
    // children.
    setSource(QUrl());
}

std::unique_ptr<AboutWindow> AboutWindow::make(AppSettings& settings)
{
    return std::make_unique<AboutWindow>(
        std::make_unique<AboutViewModel>(settings, BundleInfo::main(), !QGuiApplication::windowIcon().isNull()));
}

} // namespace quorvane
