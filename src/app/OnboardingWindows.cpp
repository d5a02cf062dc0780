#include "app/OnboardingWindows.h"

#include "app/AppDelegate.h"
#include "app/QuickAppWindow.h"
#include "app/SystemServices.h"
#include "onboarding/HelpWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/WhatsNewWindow.h"

namespace quorvane {

StoreWhatsNewDelivery::StoreWhatsNewDelivery(DefaultsStore& defaults)
    : m_store(defaults, WhatsNewDelivery::releaseBuild)
{
}

void StoreWhatsNewDelivery::registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild)
{
    m_store.registerLaunch(lastSeenBuild, currentBuild);
}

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

OnboardingWindowControllers::Factories OnboardingWindowControllers::Factories::system()
{
    Factories factories;
    factories.help = [] { return HelpWindowController::makeWindow(); };
    factories.onboarding = [] { return OnboardingWindowController::makeWindow(); };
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

OnboardingWindowControllers::OnboardingWindowControllers(Factories factories)
    : m_factories(std::move(factories))
    , m_placeholders(std::make_unique<PlaceholderWindowControllers>())
{
}

OnboardingWindowControllers::~OnboardingWindowControllers() = default;

AppWindow* OnboardingWindowControllers::window(ControllerWindow which)
{
    if (which != ControllerWindow::help && which != ControllerWindow::whatsNew &&
        !(which == ControllerWindow::onboarding && m_factories.onboarding))
        return m_placeholders->window(which);
    auto& window = m_windows[which];
    if (!window) {
        if (which == ControllerWindow::onboarding) {
            std::unique_ptr<OnboardingWindow> made = m_factories.onboarding();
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
            std::unique_ptr<WhatsNewWindow> made = m_factories.whatsNew();
            m_whatsNew = made.get();
            window = std::make_unique<QuickAppWindow>(std::move(made));
        }
    }
    return window.get();
}

void OnboardingWindowControllers::showWindow(ControllerWindow which)
{
    window(which)->makeKeyAndOrderFront();
}

void OnboardingWindowControllers::fitInboxResetToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight)
{
    m_placeholders->fitInboxResetToVisibleScreen(resetToPreferredSize, ensurePreferredHeight);
}

void OnboardingWindowControllers::prepareInboxResetForPresentation()
{
    m_placeholders->prepareInboxResetForPresentation();
}

void OnboardingWindowControllers::prepareWhatsNew(const std::optional<QString>& previousBuild)
{
    window(ControllerWindow::whatsNew);
    m_whatsNew->prepare(previousBuild);
}

} // namespace quorvane
