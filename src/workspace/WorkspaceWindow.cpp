/*
 * Hosts the workspace's QML root over a view model it owns and tells that model of every showing
 * and activation. The work is spread out: the constructor sets only title, colour and geometry,
 * the first show event builds the root, and the first frame swapped after that starts compiling
 * the pages. Closing leaves all of this in place, so a later showing skips the build.
 */
#include "workspace/WorkspaceWindow.h"

#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"
#include "workspace/WorkspaceViewModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QScreen>

#include <algorithm>

namespace quorvane {

// On a usable area of 1920 × 1040 at 0,0 the inset leaves 1896 × 1016 at 12,12, so 980 × 720 lands
// at 470,160. On 800 × 600 both the size and the minimum become 776 × 576; an uncut minimum would
// force the window past the area.
WorkspaceWindowFrame clampToVisibleScreen(QSize size, std::optional<QRect> windowScreen,
                                          std::optional<QRect> primaryScreen, std::optional<QRect> firstScreen)
{
    const std::optional<QRect> screen = windowScreen ? windowScreen : primaryScreen ? primaryScreen : firstScreen;
    if (!screen)
        return {WorkspaceWindow::preferredMinimumSize, std::nullopt};
    const int inset = WorkspaceWindow::screenInset;
    const QRect area = screen->adjusted(inset, inset, -inset, -inset);
    const QSize minimum = WorkspaceWindow::preferredMinimumSize.boundedTo(area.size());
    const QSize cut = size.boundedTo(area.size());
    const QPoint origin(area.x() + (area.width() - cut.width()) / 2, area.y() + (area.height() - cut.height()) / 2);
    return {minimum, QRect(origin, cut)};
}

void WorkspaceWindow::registerQmlModules()
{
    registerDesignModule();
}

WorkspaceWindow::WorkspaceWindow(std::unique_ptr<WorkspaceViewModel> model, QWindow* parent)
    : QQuickView(parent)
    , m_model(model ? std::move(model) : std::make_unique<WorkspaceViewModel>())
{
    setTitle(quorvane::tr("workspace.window_title"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    resize(contentSize);

    // A null screen becomes an empty optional, which makes the clamp fall through to the next
    // candidate.
    const auto areaOf = [](QScreen* s) { return s ? std::optional<QRect>(s->availableGeometry()) : std::nullopt; };
    const QList<QScreen*> screens = QGuiApplication::screens();
    const WorkspaceWindowFrame frame =
        clampToVisibleScreen(contentSize, areaOf(screen()), areaOf(QGuiApplication::primaryScreen()),
                             areaOf(screens.isEmpty() ? nullptr : screens.first()));
    setMinimumSize(frame.minimumSize);
    if (frame.geometry)
        setGeometry(*frame.geometry);
}

WorkspaceWindow::~WorkspaceWindow()
{
    // The prepared pages and the view go before the engine and the model their bindings read.
    qDeleteAll(std::exchange(m_preparedPages, {}));
    setSource(QUrl());
}

void WorkspaceWindow::buildRoot()
{
    m_rootBuilt = true;
    registerQmlModules();
    // Must come before setSource(), which creates the root object and applies these properties to
    // it.
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model.get())}});
    setSource(rootUrl);
    // Single shot, because each further run would append another full set of components.
    connect(this, &QQuickWindow::frameSwapped, this, &WorkspaceWindow::preparePages, Qt::SingleShotConnection);
}

bool WorkspaceWindow::arePagesPrepared() const
{
    // An empty list means preparing has not begun, and none_of would call that done. A page that
    // failed to compile counts as prepared, since only loading is asked about.
    return !m_preparedPages.isEmpty() && std::none_of(m_preparedPages.begin(), m_preparedPages.end(), [](QQmlComponent* c) {
        return c->isLoading();
    });
}

void WorkspaceWindow::preparePages()
{
    // The cleanup page pulls in every Inbox Reset screen; the activity page its own files.
    static const QUrl nested[] = {QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/InboxReset/InboxResetView.qml")),
                                  QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Records/ActivityHistoryView.qml"))};
    // A set, because destinations without a page of their own share the placeholder's URL, which
    // needs compiling once.
    QSet<QUrl> urls(std::begin(nested), std::end(nested));
    for (const WorkspaceDestination destination : allWorkspaceDestinations)
        urls.insert(WorkspaceViewModel::pageUrl(destination));
    // Kept: the engine's type cache holds what they compiled for as long as they live.
    for (const QUrl& url : urls)
        m_preparedPages.append(new QQmlComponent(engine(), url, QQmlComponent::Asynchronous, this));
}

void WorkspaceWindow::showEvent(QShowEvent* event)
{
    // Before the first frame, so the window never shows empty.
    if (!m_rootBuilt)
        buildRoot();
    QQuickView::showEvent(event);
    m_model->rootShown();
}

void WorkspaceWindow::closeEvent(QCloseEvent* event)
{
    // Only hidden: the same root, destination and Inbox Reset state come back next time.
    event->ignore();
    hide();
}

bool WorkspaceWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        m_model->windowActivated();
    return QQuickView::event(event);
}

} // namespace quorvane
