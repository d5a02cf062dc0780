/*
 * Creates application windows on first request, wraps them in QuickAppWindow and hands the same
 * adapter back on later requests. A request goes through window(), which picks the matching
 * factory, or the placeholder controllers when that factory is empty. The adapters in m_windows
 * own what they wrap, while the raw pointers beside them give access to the concrete window or
 * controller and stay null until the first request. The Inbox Reset and what's-new preparation
 * calls depend on those pointers. A small adapter for the what's-new store lives here too.
 */
#include "app/OnboardingWindows.h"

#include "app/AppDelegate.h"
#include "app/QuickAppWindow.h"
#include "app/SystemServices.h"
#include "inboxreset/InboxResetWindowController.h"
#include "mail/MailBridge.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "onboarding/HelpWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/WhatsNewWindow.h"
#include "shell/PermissionWatcher.h"
#include "workspace/ScratchpadViewModel.h"
#include "workspace/ScratchpadWindow.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindow.h"

namespace quorvane {

StoreWhatsNewDelivery::StoreWhatsNewDelivery(DefaultsStore& defaults)
    : m_store(defaults, WhatsNewDelivery::releaseBuild)
{
}

void StoreWhatsNewDelivery::registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild)
{
    m_store.registerLaunch(lastSeenBuild, currentBuild);
}

// Translates the store's decision into the application's own type. Both ready and blocked carry
// the previous build along; none ends in a default-constructed decision without one.
WhatsNewDecision StoreWhatsNewDelivery::automaticDecision(const QString& currentBuild, bool hasCompletedOnboarding,
                                                          int blockers)
{
    const WhatsNewDeliveryStore::Decision decision =
        m_store.automaticDecision(currentBuild, hasCompletedOnboarding, blockers);
    switch (decision.kind) {
    case WhatsNewDeliveryStore::Decision::Kind::ready:
        return {WhatsNewDecision::Kind::ready, decision.previousBuild};
    case WhatsNewDeliveryStore::Decision::Kind::blocked:
        return {WhatsNewDecision::Kind::blocked, decision.previousBuild};
    case WhatsNewDeliveryStore::Decision::Kind::none:
        break;
    }
    return {};
}

bool StoreWhatsNewDelivery::shouldBeginAutomaticPresentation(const QString& build)
{
    return m_store.shouldBeginAutomaticPresentation(build);
}

namespace {

// Started from its location's argument list, never through a shell; the Inbox Reset card offers
// this only while the host does not run.
void openMailHost()
{
    // Made on the first call and reused by later ones.
    static const auto workspace = std::make_shared<LinuxWorkspace>();
    // When no location is found the call does nothing, and the empty callback drops whatever error
    // text the launch reports.
    if (const auto location = workspace->applicationLocation(MailBridge::mailBundleIdentifier))
        workspace->openApplication(*location, OpenConfiguration{/*activates=*/true}, [](std::optional<QString>) {});
}

// The delegate is looked up when the action runs, so the callback can be handed out before a
// delegate exists; without one it does nothing.
void requestMailAccess()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->requestMailAccess();
}

} // namespace

// Only builds closures: no window, view model or controller is made until window() calls the
// matching factory.
OnboardingWindowControllers::Factories OnboardingWindowControllers::Factories::system()
{
    Factories factories;
    factories.workspace = [] {
        WorkspaceViewModel::Environment environment;
        environment.inboxResetActions.openMailHost = openMailHost;
        environment.inboxResetActions.requestAccess = requestMailAccess;
        // Read when the workspace window is made, not when the factories are put together.
        environment.inboxResetActions.mailAutomation = PermissionWatcher::shared().mailAutomation();
        return std::make_unique<WorkspaceWindow>(std::make_unique<WorkspaceViewModel>(std::move(environment)));
    };
    factories.scratchpad = [] { return std::make_unique<ScratchpadWindow>(); };
    factories.help = [] { return HelpWindowController::makeWindow(); };
    factories.onboarding = [] { return OnboardingWindowController::makeWindow(); };
    // Hands out a reference, so the controller stays owned elsewhere; the caller here takes only
    // its window.
    factories.inboxReset = []() -> InboxResetWindowController& {
        InboxResetWindowController::Environment environment;
        // The floating panel does not tell its screen through the window protocol: the
        // window's own screen and the main one decide.
        environment.panelScreen = [] { return std::optional<QRect>(); };
        environment.openMailHost = openMailHost;
        environment.requestAccess = requestMailAccess;
        return InboxResetWindowController::shared(std::move(environment));
    };
    factories.whatsNew = [] {
        WhatsNewViewModel::Actions actions;
        actions.togglePanel = [] {
            if (AppDelegate* delegate = AppDelegate::shared())
                delegate->togglePanel();
        };
        actions.openWorkspace = [] {
            if (AppDelegate* delegate = AppDelegate::shared())
                delegate->openWorkspace();
        };
        // The floating panel does not tell its screen through the window protocol: the
        // window's own screen and the main one decide.
        return WhatsNewWindowController::makeWindow(std::move(actions), [] { return std::optional<QRect>(); });
    };
    return factories;
}

// The placeholders are made whatever the factories hold, because a factory may be empty and its
// window must then come from them.
OnboardingWindowControllers::OnboardingWindowControllers(Factories factories)
    : m_factories(std::move(factories))
    , m_placeholders(std::make_unique<PlaceholderWindowControllers>())
{
}

// Defined here because the header only forward-declares PlaceholderWindowControllers, and
// destroying a unique_ptr needs the complete type.
OnboardingWindowControllers::~OnboardingWindowControllers() = default;

// Returns a pointer the caller does not own. For windows made here it stays valid as long as this
// object does, since entries of m_windows are filled once and not replaced.
AppWindow* OnboardingWindowControllers::window(ControllerWindow which)
{
    if (which == ControllerWindow::inboxReset && m_factories.inboxReset)
        return inboxResetWindow();
    if (which == ControllerWindow::workspace && m_factories.workspace) {
        // Taken by reference so that the assignment below fills the map entry itself; a second
        // request finds it set and skips the factory.
        auto& workspace = m_windows[which];
        if (!workspace)
            workspace = std::make_unique<QuickAppWindow>(m_factories.workspace());
        return workspace.get();
    }
    if (which == ControllerWindow::scratchpad && m_factories.scratchpad) {
        auto& scratchpad = m_windows[which];
        if (!scratchpad)
            scratchpad = std::make_unique<QuickAppWindow>(m_factories.scratchpad());
        return scratchpad.get();
    }
    // A window without a factory (tests give only some) is the placeholder's.
    const bool own = (which == ControllerWindow::help && m_factories.help) ||
                     (which == ControllerWindow::whatsNew && m_factories.whatsNew) ||
                     (which == ControllerWindow::onboarding && m_factories.onboarding);
    // Tested before m_windows is touched, so a placeholder's window leaves no empty entry in the
    // map.
    if (!own)
        return m_placeholders->window(which);
    auto& window = m_windows[which];
    if (!window) {
        if (which == ControllerWindow::onboarding) {
            std::unique_ptr<OnboardingWindow> made = m_factories.onboarding();
            // The raw pointer has to be taken before the move below, which leaves `made` empty.
            // The adapter then owns the window, and m_onboarding is valid as long as the adapter
            // keeps it.
            m_onboarding = made.get();
            auto wrapped = std::make_unique<QuickAppWindow>(std::move(made));
            // The adapter takes the close event; the window's own close handling runs on
            // every road, beside whatever the delegate does when it adopted the window.
            QObject::connect(wrapped.get(), &AppWindow::willClose, m_onboarding,
                             [onboarding = m_onboarding] { onboarding->windowWillClose(); });
            window = std::move(wrapped);
        } else if (which == ControllerWindow::help) {
            window = std::make_unique<QuickAppWindow>(m_factories.help());
        } else {
            // Only what's-new can reach this branch: Inbox Reset, workspace and scratchpad
            // returned earlier when they had a factory, and kinds without one went to the
            // placeholders.
            std::unique_ptr<WhatsNewWindow> made = m_factories.whatsNew();
            m_whatsNew = made.get();
            window = std::make_unique<QuickAppWindow>(std::move(made));
        }
    }
    return window.get();
}

// Creates the window when this is its first request, then brings it forward. The result of
// window() is used unchecked, so it must not be null.
void OnboardingWindowControllers::showWindow(ControllerWindow which)
{
    window(which)->makeKeyAndOrderFront();
}

// Called only when the inboxReset factory is set. The first call fetches the controller and takes
// its window; later calls return the stored adapter and leave the controller alone, so the window
// is taken once.
AppWindow* OnboardingWindowControllers::inboxResetWindow()
{
    auto& window = m_windows[ControllerWindow::inboxReset];
    if (!window) {
        m_inboxReset = &m_factories.inboxReset();
        auto wrapped = std::make_unique<QuickAppWindow>(m_inboxReset->takeWindow());
        // The controller can refuse a close through this guard, whereas willClose below only tells
        // it that the window is closing.
        wrapped->setCloseGuard([controller = m_inboxReset] { return controller->shouldClose(); });
        // Connected before the delegate adopts the window: the workflow settles first, then
        // the application hears of the close.
        QObject::connect(wrapped.get(), &AppWindow::willClose, m_inboxReset,
                         [controller = m_inboxReset] { controller->willClose(); });
        window = std::move(wrapped);
    }
    return window.get();
}

// m_inboxReset is set by the first window(inboxReset) request. Until then the call goes to the
// placeholders, even when a factory for the real window exists.
void OnboardingWindowControllers::fitInboxResetToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight)
{
    if (m_inboxReset)
        m_inboxReset->fitToVisibleScreen(resetToPreferredSize, ensurePreferredHeight);
    else
        m_placeholders->fitInboxResetToVisibleScreen(resetToPreferredSize, ensurePreferredHeight);
}

void OnboardingWindowControllers::prepareInboxResetForPresentation()
{
    if (m_inboxReset)
        m_inboxReset->prepareForShowing();
    else
        m_placeholders->prepareInboxResetForPresentation();
}

// The window is requested first because that is what sets m_whatsNew. With no what's-new factory
// the pointer stays null and the previous build is dropped, as the placeholder has no use for it
// here.
void OnboardingWindowControllers::prepareWhatsNew(const std::optional<QString>& previousBuild)
{
    window(ControllerWindow::whatsNew);
    if (m_whatsNew)
        m_whatsNew->prepare(previousBuild);
}

} // namespace quorvane
