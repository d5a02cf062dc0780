/*
 * Presents the release notes in a QML view and keeps its window within a screen. prepare builds a
 * release from the bundle and the previous build, hands it to the view model, whose releaseChanged
 * makes bindings read the texts again, and then refits the window. dismiss, tryPanel and
 * openWorkspace emit closeRequested, which closes the window, and the latter two then run an
 * installed action. Screens, URL opening and bundle values come through Environment's functions,
 * so they can be replaced.
 */
#include "onboarding/WhatsNewWindow.h"

#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#ifndef QUORVANE_RELEASE_NOTES_URL
#define QUORVANE_RELEASE_NOTES_URL "https://quorvane.app/releases/100"
#endif

namespace quorvane {

// Starts from an empty bundle and no previous build, so the view has a release to read before the
// first prepare.
WhatsNewViewModel::WhatsNewViewModel(std::function<void(const QUrl&)> openUrl, QObject* parent)
    : QObject(parent)
    , m_openUrl(std::move(openUrl))
    , m_release(WhatsNewRelease::fromBundle(std::nullopt, BundleInfo{}))
{
}

void WhatsNewViewModel::setRelease(WhatsNewRelease release)
{
    m_release = std::move(release);
    Q_EMIT releaseChanged();
}

QString WhatsNewViewModel::eyebrow() const
{
    return QLocale().toUpper(trFormat("whatsnew.release100.eyebrow", m_release.version, m_release.build));
}

QString WhatsNewViewModel::buildTransition() const
{
    if (!m_release.showsBuildTransition())
        return {};
    return trFormat("whatsnew.release100.build_transition", *m_release.previousBuild, m_release.build);
}

QVariantList WhatsNewViewModel::featureList() const
{
    QVariantList list;
    for (const WhatsNewFeature& feature : m_release.features) {
        // Each id maps through a two-way choice, so a third feature id would be reported as
        // clearerTools with a teal tint until both choices are extended.
        list.append(QVariantMap{
            {QStringLiteral("id"), feature.id == WhatsNewFeatureID::maskNames ? QStringLiteral("maskNames")
                                                                              : QStringLiteral("clearerTools")},
            {QStringLiteral("symbol"), feature.symbol},
            {QStringLiteral("title"), quorvane::tr(feature.titleKey.toLatin1().constData())},
            {QStringLiteral("body"), quorvane::tr(feature.bodyKey.toLatin1().constData())},
            {QStringLiteral("tint"), feature.id == WhatsNewFeatureID::clearerTools ? QStringLiteral("orange")
                                                                                   : QStringLiteral("teal")},
        });
    }
    return list;
}

QUrl WhatsNewViewModel::releaseNotesUrl()
{
    const QUrl url(QString::fromUtf8(QUORVANE_RELEASE_NOTES_URL));
    // An http address or one without a host gives an empty URL, which makes openReleaseNotes
    // return false.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

void WhatsNewViewModel::dismiss()
{
    Q_EMIT closeRequested();
}

void WhatsNewViewModel::tryPanel()
{
    // Closed first, so the application sees the window gone before the panel comes up.
    Q_EMIT closeRequested();
    if (m_actions.togglePanel)
        m_actions.togglePanel();
}

void WhatsNewViewModel::openWorkspace()
{
    Q_EMIT closeRequested();
    if (m_actions.openWorkspace)
        m_actions.openWorkspace();
}

bool WhatsNewViewModel::openReleaseNotes()
{
    const QUrl url = releaseNotesUrl();
    if (url.isEmpty() || !m_openUrl)
        return false;
    // True reports that the opener was called, not that a page opened.
    m_openUrl(url);
    return true;
}

WhatsNewWindow::Environment WhatsNewWindow::Environment::system()
{
    Environment env;
    env.panelScreen = [] { return std::optional<QRect>(); };
    env.screens = [] {
        QList<QRect> areas;
        // The primary screen goes first because compute takes the first entry as the main screen;
        // the loop then skips it to avoid a duplicate.
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            areas.append(primary->availableGeometry());
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen())
                areas.append(screen->availableGeometry());
        }
        return areas;
    };
    env.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    env.bundle = [] { return BundleInfo::main(); };
    return env;
}

// The model is given a copy of openUrl out of m_env, so m_env has to be declared, and thus
// initialised, before m_model.
WhatsNewWindow::WhatsNewWindow(Environment environment, QWindow* parent)
    : QQuickView(parent)
    , m_env(std::move(environment))
    , m_model(new WhatsNewViewModel(m_env.openUrl, this))
{
    registerDesignModule();
    setTitle(quorvane::tr("whatsnew.window_title"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(initialSize);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    connect(m_model, &WhatsNewViewModel::closeRequested, this, &QWindow::close);
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model)}});
    setSource(viewUrl);
    fitToVisibleScreen(true, false);
}

WhatsNewWindow::~WhatsNewWindow()
{
    // Unloads the view while m_model still exists; as a child object it is deleted only later, by
    // the base destructor.
    setSource(QUrl());
}

void WhatsNewWindow::setPanelScreen(std::function<std::optional<QRect>()> panelScreen)
{
    m_env.panelScreen = std::move(panelScreen);
}

void WhatsNewWindow::prepare(const std::optional<QString>& previousBuild)
{
    setTitle(quorvane::tr("whatsnew.window_title"));
    m_model->setRelease(WhatsNewRelease::fromBundle(previousBuild, m_env.bundle ? m_env.bundle() : BundleInfo{}));
    fitToVisibleScreen(false, true);
}

void WhatsNewWindow::fitToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredSize)
{
    const QList<QRect> screens = m_env.screens ? m_env.screens() : QList<QRect>();
    const std::optional<QRect> panel = m_env.panelScreen ? m_env.panelScreen() : std::nullopt;
    std::optional<QRect> own;
    // A hidden window passes no screen of its own, so the panel's screen or the main one decides
    // where it appears next.
    if (isVisible() && screen())
        own = screen()->availableGeometry();
    // The rules are about the frame; the window's own size and place are of its content.
    const QMargins margins = frameMargins();
    const QRect frame = geometry().marginsAdded(margins);
    const std::optional<WhatsNewFit> fit =
        WhatsNewFit::compute(screens, panel, own, frame, resetToPreferredSize, ensurePreferredSize);
    if (!fit)
        return;
    // compute works on frame sizes while QWindow takes content sizes: with margins of 1, 1, 30 and
    // 1 for left, right, top and bottom, the 620 × 540 minimum becomes 618 × 509.
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    setMinimumSize(fit->minimumSize - frameExtra);
    setMaximumSize(fit->maximumSize - frameExtra);
    setGeometry(fit->frame.marginsRemoved(margins));
}

std::unique_ptr<WhatsNewWindow> WhatsNewWindowController::makeWindow(WhatsNewViewModel::Actions actions,
                                                                     std::function<std::optional<QRect>()> panelScreen)
{
    auto env = WhatsNewWindow::Environment::system();
    // Set before construction, because the constructor already fits the window and asks for the
    // panel's screen.
    env.panelScreen = std::move(panelScreen);
    auto window = std::make_unique<WhatsNewWindow>(std::move(env));
    window->setActions(std::move(actions));
    return window;
}

} // namespace quorvane
