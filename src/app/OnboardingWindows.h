#pragma once

// The application's side of the help, About, onboarding, what's-new and workspace windows and of
// the what's-new bookkeeping: the window controllers hand the help, onboarding, what's-new,
// Inbox Reset, workspace and scratchpad windows to the window protocol (through QuickAppWindow) and leave the
// windows of parts still to come to the placeholders; the delivery seam is the onboarding area's store over the user defaults.

#include "app/Seams.h"
#include "onboarding/WhatsNewDeliveryStore.h"

#include <QQuickView>

#include <functional>
#include <map>
#include <memory>

namespace quorvane {

class DefaultsStore;
class InboxResetWindowController;
class OnboardingWindow;
class PlaceholderWindowControllers;
class ScratchpadWindow;
class WhatsNewWindow;
class WorkspaceWindow;

class StoreWhatsNewDelivery final : public WhatsNewDelivery {
public:
    explicit StoreWhatsNewDelivery(DefaultsStore& defaults);
    void registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild) override;
    WhatsNewDecision automaticDecision(const QString& currentBuild, bool hasCompletedOnboarding, int blockers) override;
    bool shouldBeginAutomaticPresentation(const QString& build) override;

private:
    WhatsNewDeliveryStore m_store;
};

class OnboardingWindowControllers final : public WindowControllers {
public:
    struct Factories {
        std::function<std::unique_ptr<QQuickView>()> help;
        std::function<std::unique_ptr<WhatsNewWindow>()> whatsNew;
        std::function<std::unique_ptr<OnboardingWindow>()> onboarding;
        // The shared Inbox Reset controller; its window is taken on first use.
        std::function<InboxResetWindowController&()> inboxReset;
        // The workspace window, made hidden on first use; its view is built when first shown.
        std::function<std::unique_ptr<WorkspaceWindow>()> workspace;
        // The scratchpad window, made hidden on first use and kept (with its text) after.
        std::function<std::unique_ptr<ScratchpadWindow>()> scratchpad;

        // The application's windows; the what's-new buttons reach the running delegate.
        static Factories system();
    };

    explicit OnboardingWindowControllers(Factories factories = Factories::system());
    ~OnboardingWindowControllers() override;
    AppWindow* window(ControllerWindow which) override;
    void showWindow(ControllerWindow which) override;
    void fitInboxResetToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight) override;
    void prepareInboxResetForPresentation() override;
    void prepareWhatsNew(const std::optional<QString>& previousBuild) override;

private:
    AppWindow* inboxResetWindow();

    Factories m_factories;
    std::unique_ptr<PlaceholderWindowControllers> m_placeholders;
    std::map<ControllerWindow, std::unique_ptr<AppWindow>> m_windows;
    WhatsNewWindow* m_whatsNew = nullptr;
    OnboardingWindow* m_onboarding = nullptr;
    InboxResetWindowController* m_inboxReset = nullptr;
};

} // namespace quorvane
