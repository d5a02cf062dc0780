#pragma once

// The application's delegate: it starts the application in a fixed order, owns the status
// item, the floating panel and the menus, runs My Actions, and is what other parts of the
// product reach through AppDelegate::shared(). Main thread only.

#include "app/AppCommand.h"
#include "app/AppEnvironment.h"
#include "app/MenubarHintPopover.h"
#include "platform/statusitem/StatusItemHost.h"
#include "shell/GlobalHotkey.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWindow;

namespace quorvane {



class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The panel hotkey, Ctrl+Shift+M.
    static constexpr quint32 panelHotkeyId = GlobalHotkey::panelHotkeyId;
    static constexpr quint32 panelHotkeyKey = GlobalHotkey::panelKey;
    static constexpr quint32 panelHotkeyModifiers = GlobalHotkey::panelModifiers;

    // Delays of the steps start-up schedules.
    static constexpr std::chrono::milliseconds mailExtensionRestartOfferDelay{600};
    static constexpr std::chrono::milliseconds accessibilityRecoveryDelay{1600};
    static constexpr std::chrono::milliseconds accessibilityRecheckDelay{8000};
    static constexpr std::chrono::milliseconds whatsNewDelay{1000};
    static constexpr std::chrono::milliseconds onboardingDelay{400};
    static constexpr std::chrono::milliseconds menubarHintLifetime{12000};
    static constexpr int presentationAttempts = 120;

    // The launch keys of the user defaults.
    static inline const QString lastSeenBuildKey = QStringLiteral("lastSeenBuild");
    static inline const QString lastSeenAccessibilityTrustedKey = QStringLiteral("lastSeenAccessibilityTrusted");
    static inline const QString hostReadyPidKey = QStringLiteral("mailExtension.hostReadyPID");
    static inline const QString hostReadyBuildKey = QStringLiteral("mailExtension.hostReadyBuild");

    explicit AppDelegate(AppEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate: set as the first step of start-up, never cleared while it lives.
    static AppDelegate* shared();

    // The application's life. The program entry calls these as the application finishes
    // launching, becomes active and is about to quit.
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Moves the data folder of Brindlecove and the log folder of Tovrel to Quorvane's
    // places when those do not exist yet. Failures are skipped silently.
    static void migrateLegacyAppDataIfNeeded();

    // The build this program is: the recorded build number, "0" when there is none.
    static QString currentBuild();

    // Status item and menus.
    StatusItemHost* statusItem() const { return m_statusItem.get(); }
    std::unique_ptr<QMenu> buildMenu();
    void addMyActionsSubmenu(QMenu& menu);
    void installMainMenu();
    // The main menu installed at start-up; the application's windows show it.
    QMenuBar* mainMenu() const { return m_mainMenu.get(); }
    // The status item's image: three four-pointed stars in one colour, marked as a mask.
    static QIcon makeBrandedMenubarIcon();
    // Shows the first-run hint under the status item, once per user.
    void showMenubarHintPopover();
    MenubarHintPopover* menubarHintPopover() const { return m_hintPopover; }

    // My Actions.
    void configureMyActionHotkeys();
    void useTemplateAction(const QUuid& id);

    // The floating panel: created on first use, then only hidden and shown.
    FloatingPanelHost* panel() const { return m_panel.get(); }
    FloatingPanelHost& ensurePanel();

    // State the launch presentations and window bookkeeping share.
    bool accessibilityRecoveryPending() const { return m_accessibilityRecoveryPending; }
    void setAccessibilityRecoveryPending(bool pending) { m_accessibilityRecoveryPending = pending; }
    bool mailExtensionRestartRecoveryPending() const { return m_mailExtensionRestartRecoveryPending; }
    void setMailExtensionRestartRecoveryPending(bool pending) { m_mailExtensionRestartRecoveryPending = pending; }
    bool mailExtensionRestartAlertInFlight() const { return m_mailExtensionRestartAlertInFlight; }
    void setMailExtensionRestartAlertInFlight(bool inFlight) { m_mailExtensionRestartAlertInFlight = inFlight; }
    bool mailExtensionRestartOperationInFlight() const { return m_mailExtensionRestartOperationInFlight; }
    void setMailExtensionRestartOperationInFlight(bool inFlight) { m_mailExtensionRestartOperationInFlight = inFlight; }
    bool whatsNewPresentationInFlight() const { return m_whatsNewPresentationInFlight; }
    void setWhatsNewPresentationInFlight(bool inFlight) { m_whatsNewPresentationInFlight = inFlight; }
    QPointer<QWindow>& settingsWindow() { return m_settingsWindow; }
    QPointer<QWindow>& aboutWindow() { return m_aboutWindow; }
    std::optional<QCoro::Task<>>& reindexTask() { return m_reindexTask; }
    WhatsNewDelivery& whatsNewDeliveryStore() const { return *m_env.whatsNew; }
    MailExtensionRestartBookkeeping& mailExtensionRestartRecoveryStore() const { return *m_env.mailExtensionRestart; }

    const AppEnvironment& environment() const { return m_env; }

public Q_SLOTS:
    // A click on the status item: the right button or Ctrl with a click opens the status
    // menu, anything else (no event included) toggles the panel.
    void statusItemClicked(std::optional<quorvane::StatusItemEvent> currentEvent);
    void togglePanel();
    // Runs the template whose identifier the item carries; anything else does nothing.
    void runMyActionMenuItem(QAction* item);

    // The commands of the status menu.
    void openWorkspace();
    void markSpam();
    void createSpamRule();
    void openSettings();
    void requestMailAccess();
    void diagnoseMail();
    void checkForUpdates();
    void openWhatsNew();
    void openHelp();
    void showAbout();

private:
    void registerPanelHotkey();
    void observeHotkeySetting();
    void observeTemplates();
    void after(std::chrono::milliseconds delay, std::function<void()> step);

    AppEnvironment m_env;

    std::unique_ptr<StatusItemHost> m_statusItem;
    std::unique_ptr<FloatingPanelHost> m_panel;
    QPointer<QWindow> m_settingsWindow;
    QPointer<QWindow> m_aboutWindow;
    QMetaObject::Connection m_hotkeyObserver;
    QMetaObject::Connection m_templateHotkeyObserver;
    std::optional<QCoro::Task<>> m_reindexTask;
    bool m_accessibilityRecoveryPending = false;
    bool m_mailExtensionRestartRecoveryPending = false;
    bool m_mailExtensionRestartAlertInFlight = false;
    bool m_mailExtensionRestartOperationInFlight = false;
    bool m_whatsNewPresentationInFlight = false;

    std::unique_ptr<QMenuBar> m_mainMenu;
    QPointer<MenubarHintPopover> m_hintPopover;
    QStringList m_templateSignature;
};

// How a click on the status item is answered.
enum class StatusClickResponse { togglePanel, showMenu };
StatusClickResponse respondToStatusClick(const std::optional<StatusItemEvent>& currentEvent);

} // namespace quorvane
