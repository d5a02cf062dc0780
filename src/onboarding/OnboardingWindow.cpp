/*
 * Builds the onboarding window, ties its visibility and closing to the view model, and fills the
 * set of functions through which the model reaches the rest of the application. Show, hide,
 * minimise and restore are passed to the model as viewAppeared or viewDisappeared. A close is
 * turned into a hide once windowWillClose() has stored completion and asked for the updater, so
 * one window object can be shown again. Services::system() supplies the live wiring, with slow
 * calls sent through runInPool and returned as tasks, and makeWindow() joins the two halves.
 */
#include "onboarding/OnboardingWindow.h"

#include "compose/AppGroupBridge.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "mail/MailBridge.h"
#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/OnboardingHost.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/NetworkMonitor.h"
#include "providers/ProviderCatalogue.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"
#include "shell/LoginItem.h"
#include "shell/Permissions.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexerStatus.h"
#include "ui/TovrelDesign.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>

namespace quorvane {

// The settings pointer and the scheduler are copied out before services is moved into the model.
// Members are initialised in declaration order, so m_model has to stay declared after both;
// otherwise they would be read from a moved-from object.
OnboardingWindow::OnboardingWindow(OnboardingViewModel::Services services, QWindow* parent)
    : QQuickView(parent)
    , m_settings(services.settings)
    , m_scheduler(services.scheduler)
    , m_model(new OnboardingViewModel(std::move(services)))
{
    // Both registrations run before setSource() at the end, which is when the QML is loaded.
    registerDesignModule();
    registerProviderModule();
    // As a child the model is deleted by the QObject base, after the QQuickView part is gone;
    // nothing here deletes m_model itself.
    m_model->setParent(this);
    // A minimised window counts as gone: nothing polls the clipboard behind the user's back.
    connect(this, &QWindow::windowStateChanged, m_model, [this](Qt::WindowState state) {
        // Leaving the minimised state counts as appearing only while the window is visible. A
        // state change on a hidden window is skipped, since showEvent() reports the appearance
        // later.
        if (state == Qt::WindowMinimized)
            m_model->viewDisappeared();
        else if (isVisible())
            m_model->viewAppeared();
    });
    // Uses close() rather than hide(), so that a finish from inside the view meets the same close
    // event as the title bar button and completion is stored.
    m_model->setCloseWindow([this] { close(); });
    // Back in front of the mail host once its permission question is answered.
    connect(m_model, &OnboardingViewModel::permissionAnswered, this, [this] {
        // An answer that comes after the window was closed must not bring it back.
        if (!isVisible())
            return;
        // raise() does not undo a minimise, so the state is reset first. That change also passes
        // through the handler above and tells the model it is visible again.
        if (windowState() == Qt::WindowMinimized)
            setWindowState(Qt::WindowNoState);
        raise();
        requestActivate();
    });
    setTitle(quorvane::tr("onboarding.welcome_title"));
    // CustomizeWindowHint drops the default decorations, leaving just the listed ones: there is no
    // maximise button, which suits the fixed size.
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
             Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    // Equal minimum and maximum sizes pin the window at 600 × 560.
    setMinimumSize(contentSize);
    setMaximumSize(contentSize);
    resize(contentSize);
    setColor(QGuiApplication::palette().color(QPalette::Window));
    // Without a value no position is set and placement is left to the window system.
    if (const std::optional<QPoint> at = centredOnPrimaryScreen(contentSize))
        setPosition(*at);
    // Initial properties are applied while the root object is created, so they must be set before
    // setSource(); set later, they would miss this load.
    setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model)}});
    setSource(viewUrl);
}

OnboardingWindow::~OnboardingWindow()
{
    // The view goes before the model its bindings read.
    setSource(QUrl());
}

bool OnboardingWindow::event(QEvent* event)
{
    // windowWillClose() runs before hide(), so completion is already stored when hideEvent() tells
    // the model. The event is not passed to the base class, and ignoring it tells Qt the window
    // did not close, which keeps the loaded view for the next show.
    if (event->type() == QEvent::Close) {
        // Reached only when nothing took the close before: the window is only hidden.
        windowWillClose();
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

void OnboardingWindow::showEvent(QShowEvent* event)
{
    QQuickView::showEvent(event);
    // The log line appears once per window object, while viewAppeared() below runs on each show.
    if (!m_shownOnce) {
        m_shownOnce = true;
        logLine(QStringLiteral("onboarding: the window opens"));
    }
    m_model->viewAppeared();
}

void OnboardingWindow::hideEvent(QHideEvent* event)
{
    QQuickView::hideEvent(event);
    m_model->viewDisappeared();
}

// Runs on each close, so a window shown again and closed again repeats all of it. The completion
// flag is written before startUpdater(), because SoftwareUpdateController::start() returns at once
// while the flag is unset.
void OnboardingWindow::windowWillClose()
{
    // Closing ends onboarding on every road, whichever step it was on.
    if (m_settings)
        m_settings->setHasCompletedOnboarding(true);
    const std::shared_ptr<OnboardingHost> host = OnboardingHost::shared();
    if (host)
        host->startUpdater();
    // The context is the application and the lambda captures nothing, so the hint does not depend
    // on this window. The host is looked up again because the one above may be gone after the
    // delay.
    if (m_scheduler)
        m_scheduler->after(menubarHintDelay, QCoreApplication::instance(), [] {
            if (const std::shared_ptr<OnboardingHost> later = OnboardingHost::shared())
                later->showMenubarHint();
        });
}

OnboardingViewModel::Services OnboardingViewModel::Services::system()
{
    using aiprovider::AIProviderKind;
    // Static because services keeps its address after this function has returned.
    static SystemClock clock;
    // Made once and never released: the lookups may still be answering at exit.
    static Workspace* const workspace = new LinuxWorkspace();
    // The lambdas below capture nothing: workspace is a static local and the shared objects are
    // looked up on each call, so the finished Services can be moved without leaving dangling
    // references.
    Services services;
    services.permissions = &PermissionWatcher::shared();
    services.indexerStatus = &StyleIndexerStatus::shared();
    services.settings = &AppSettings::shared();
    services.clock = &clock;
    services.scheduler = std::make_shared<QtOnboardingScheduler>();
    services.mailLaunchDate = [] { return workspace->launchDate(MailBridge::mailBundleIdentifier); };
    services.extensionLastSeen = [] {
        // The shared store is a file another process writes: read it off the main thread.
        return runInPool([] { return AppGroupBridge::shared().extensionLastSeen(); });
    };
    services.openMailApp = [] {
        // If the mail application is not found nothing is opened, and the result given to the
        // callback is dropped, so the caller learns of neither.
        if (const std::optional<ApplicationLocation> location = workspace->applicationLocation(MailBridge::mailBundleIdentifier))
            workspace->openApplication(*location, OpenConfiguration{true, false}, [](std::optional<QString>) {});
    };
    services.requestMailAutomation = [] { return runInPool([] { return Permissions::ensureMailAutomation(true); }); };
    services.promptAccessibilityTrust = [] {
        // Asked without waiting: the host shows its question, the watcher sees the answer.
        // The process-wide check outlives the question.
        (void)AxTrust::shared()->trustedAsync(true);
    };
    services.openSettingsPane = [](const QString& anchor) { Permissions::openSettingsPane(anchor, anchor); };
    services.relaunch = [] { Permissions::relaunch(); };
    services.resetAccessibility = [] { return runInPool([] { Permissions::resetAccessibilityTCC(); }); };
    services.runAlert = [](const AlertSpec& alert) { return AlertPresenter::run(AlertPresenter::shared(), alert); };
    // A coroutine lambda without captures: kind is copied into the coroutine frame, so the closure
    // need not outlive the first suspension. The refreshed state is dropped here and can be read
    // through readinessState.
    services.refreshReadiness = [](AIProviderKind kind) -> QCoro::Task<> {
        QCoro::Task<ProviderReadinessState> refreshing = LocalProviderReadinessStore::shared().refresh(kind, true);
        co_await std::move(refreshing);
    };
    services.isReady = [](AIProviderKind kind) { return LocalProviderReadinessStore::shared().state(kind).isReady(); };
    services.readinessState = [](AIProviderKind kind) { return LocalProviderReadinessStore::shared().state(kind); };
    services.hasStoredKey = [](AIProviderKind kind) { return ProviderKeyPresence::shared().hasKey(kind); };
    services.launchAtLoginStatus = [] { return LoginItem::isEnabled(); };
    services.setLaunchAtLogin = [](bool enabled) { return LoginItem::setEnabled(enabled); };
    services.postFocusProvider = [](AIProviderKind kind) {
        NotificationCenter::defaultCenter().post(notifications::aiPaneFocusProvider, notificationObject(kind));
    };
    services.readinessDetail = [](AIProviderKind kind) {
        return LocalProviderReadinessStore::shared().state(kind).localizedDetail(kind);
    };
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.clipboard = makeSystemClipboardTextSource();
    services.networkUnsatisfied = [] { return NetworkMonitor::shared().currentStatus() == NetworkPathStatus::unsatisfied; };
    services.saveAndTestGroq = [](QString key) { return ProviderKeyValidation::saveAndTest(AIProviderKind::groq, std::move(key)); };
    services.discoverLocalModel = [](CancellationToken token) {
        return LoopbackModelDiscovery::discover(LoopbackModelDiscovery::defaultCandidates(), {}, std::move(token));
    };
    // Joins two sources into one callback. Destroying context ends both connections. The provider
    // kind is not passed on, so the listener has to read again whatever it shows.
    services.observeProviderState = [](QObject* context, std::function<void()> changed) {
        QObject::connect(&LocalProviderReadinessStore::shared(), &LocalProviderReadinessStore::statesChanged, context,
                         changed);
        QObject::connect(&ProviderKeyPresence::shared(), &ProviderKeyPresence::changed, context,
                         [changed](AIProviderKind) { changed(); });
    };
    services.readStoredGroqKey = &Services::keyringGroqKey;
    services.restoreGroqKey = &Services::restoreKeyringGroqKey;
    return services;
}

// The outer optional separates a failed read from an answer: it is empty when read() throws, and
// otherwise holds whatever read() returned. The two must not be confused, because restoring an
// absent key deletes the stored item.
QCoro::Task<std::optional<OnboardingViewModel::Services::StoredKey>> OnboardingViewModel::Services::keyringGroqKey()
{
    // The keyring blocks until it answers.
    return runInPool([]() -> std::optional<StoredKey> {
        try {
            return StoredKey{KeychainStore::read(keychainKey(aiprovider::AIProviderKind::groq))};
        } catch (...) {
            return std::nullopt;
        }
    });
}

// The key is moved into the pool closure, so it does not depend on the caller. An absent key and
// an empty one both become an empty write.
QCoro::Task<> OnboardingViewModel::Services::restoreKeyringGroqKey(std::optional<QString> key)
{
    return runInPool([key = std::move(key)] {
        try {
            // An empty value deletes the item.
            KeychainStore::write(keychainKey(aiprovider::AIProviderKind::groq), key.value_or(QString()));
        } catch (...) {
            // The rejected key stays; the failure is already shown.
        }
    });
}

// Each call builds a new window with its own model over the same shared objects.
std::unique_ptr<OnboardingWindow> OnboardingWindowController::makeWindow()
{
    return std::make_unique<OnboardingWindow>(OnboardingViewModel::Services::system());
}

} // namespace quorvane
