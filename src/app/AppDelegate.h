#pragma once

// The application's delegate: it starts the application in a fixed order, owns the status
// item, the floating panel and the menus, runs My Actions, and is what other parts of the
// product reach through AppDelegate::shared(). Main thread only.

#include "app/AppCommand.h"
#include "app/AppEnvironment.h"
#include "app/MainMenu.h"
#include "app/MenubarHintPopover.h"
#include "platform/statusitem/StatusItemHost.h"
#include "settings/SettingsTab.h"
#include "shell/MailExtensionRestartRecoveryStore.h"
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
    // Retries while something blocks a presentation.
    static constexpr std::chrono::milliseconds presentationRetryInterval{500};
    static constexpr std::chrono::milliseconds whatsNewRetryInterval{1000};
    static constexpr std::chrono::milliseconds whatsNewLatchLifetime{700};
    static constexpr std::chrono::milliseconds accessibilityStep2Delay{600};
    // The mail program has 120 x 0.25 s to quit when asked.
    static constexpr std::chrono::milliseconds mailExitPollInterval{250};
    static constexpr int mailExitAttempts = 120;
    // A window brought forward stays above the others this long.
    static constexpr std::chrono::milliseconds bringForwardRaiseTime{500};
    static constexpr std::chrono::milliseconds settingsFocusDelay{100};
    static constexpr std::chrono::milliseconds mailProbeRetryPause{300};
    static constexpr std::chrono::seconds firstMailProbeBudget{3};
    static constexpr std::chrono::seconds secondMailProbeBudget{5};
    static constexpr std::chrono::seconds diagnosticsBudget{30};
    static constexpr int maxIndexedMessagesPerAccount = 2000;

    // The launch keys of the user defaults.
    static inline const QString lastSeenBuildKey = QStringLiteral("lastSeenBuild");
    static inline const QString lastSeenAccessibilityTrustedKey = QStringLiteral("lastSeenAccessibilityTrusted");
    static inline const QString hostReadyPidKey = QStringLiteral("mailExtension.hostReadyPID");
    static inline const QString hostReadyBuildKey = QStringLiteral("mailExtension.hostReadyBuild");
    static inline const QString inboxCleanupTeaserDismissedKey = QStringLiteral("panelInboxCleanupTeaserDismissed");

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

    // Status item and menus.
    StatusItemHost* statusItem() const { return m_statusItem.get(); }
    std::unique_ptr<QMenu> buildMenu();
    void addMyActionsSubmenu(QMenu& menu);
    void installMainMenu();
    // The main menu installed at start-up; every window the delegate shows carries it.
    MainMenu* mainMenu() const { return m_mainMenu.get(); }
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
    bool mailExtensionRestartRecoveryPending() const { return m_mailExtensionRestartRecoveryPending; }
    bool mailExtensionRestartAlertInFlight() const { return m_mailExtensionRestartAlertInFlight; }
    bool mailExtensionRestartOperationInFlight() const { return m_mailExtensionRestartOperationInFlight; }
    bool whatsNewPresentationInFlight() const { return m_whatsNewPresentationInFlight; }
    // Set while a re-indexing run is under way, until the run itself has ended.
    bool reindexInProgress() const { return m_reindexCancellation.has_value(); }
    MailExtensionRestartRecoveryStore& mailExtensionRestartRecoveryStore() { return m_mailExtensionRestartRecoveryStore; }

    // Shows the settings window, then (0.1 s later) asks it to show a group.
    void openSettings(std::optional<SettingsTab> focusing);
    // Shows the workspace, then asks it to show a section by its raw name.
    void openWorkspace(const QString& section);

    // Window protocol: a regular application while one of its windows is shown, back to the
    // tray (and the panel floating) once the last one has closed.
    void bringForward(AppWindow& window);

    // Mail plug-in restart recovery. What asks the mail program awaits its answers, so the
    // main thread keeps running meanwhile.
    QCoro::Task<std::optional<std::int32_t>> mailPIDForRecoveryReconciliation();
    QCoro::Task<> showMailExtensionRestartRecoveryAlert();
    void restartMailForExtension();
    QCoro::Task<> mailApplicationLifecycleChanged(MailLifecycle::Change change);

    // Presentations deferred at launch until nothing blocks them.
    void startUpdaterWhenMailRecoveryAllows();
    void presentOnboardingWhenLaunchRecoveryAllows();
    void presentPendingWhatsNewWhenReady(const QString& currentBuild, int attemptsRemaining);
    void showAccessibilityUpgradeRecoveryWhenReady(int attemptsRemaining);
    void presentWhatsNewWindow(const std::optional<QString>& previousBuild);

    const AppEnvironment& environment() const { return m_env; }

public Q_SLOTS:
    // A click on the status item: the right button or Ctrl with a click opens the status
    // menu, anything else (no event included) toggles the panel.
    void statusItemClicked(std::optional<quorvane::StatusItemEvent> currentEvent);
    void togglePanel();
    // Runs the template whose identifier the item carries; anything else does nothing.
    void runMyActionMenuItem(QAction* item);

    // The application commands.
    void openSettings();
    void openWorkspace();
    void showAbout();
    void openScratchpad();
    void openScratchpadWindow();
    void openInboxReset();
    void openInboxResetWindow();
    void openHelp();
    void checkForUpdates();
    void markSpam();
    void createSpamRule();
    void reindex();
    void cancelReindex();
    void requestMailAccess();
    void diagnoseMail();
    void openWhatsNew();

    // A watched window closed (also called by the Inbox Reset window's own controller).
    void windowWillClose();

private:
    void registerPanelHotkey();
    void observeHotkeySetting();
    void observeTemplates();
    void after(std::chrono::milliseconds delay, std::function<void()> step);
    bool recoveryOrModalPending() const;
    // What holds back an automatic what's-new presentation now (WhatsNewDeliveryBlocker bits).
    int whatsNewBlockers() const;
    int runAlert(AlertSpec alert);

    // Window protocol and commands.
    void adoptWindow(AppWindow& window);
    void carryMainMenu(AppWindow& window);
    void evaluateWindowsAfterClose();
    void showControllerWindow(ControllerWindow which, bool setDelegate, bool bringForwardWhenKey);
    AppWindow* obtainControllerWindow(ControllerWindow which);
    // The settings or about window: made on first use and watched from then on, then brought
    // forward. False when none could be made.
    bool showOwnWindow(std::unique_ptr<AppWindow>& window, const std::function<std::unique_ptr<AppWindow>()>& make);
    void markInboxResetOpened();
    QCoro::Task<> runReindex(int limitPerAccount, CancellationToken token, QString previousText,
                             StyleIndexing::StatusColor previousColor);
    void showMailAccessGrantedAlert();
    void showMailAccessPendingAlert();
    // The mail program is not running: says so and offers to start it.
    void showMailNotRunningAlert();

    // Mail plug-in restart recovery.
    QCoro::Task<> offerMailExtensionRestart();
    QCoro::Task<> requestGracefulMailRestart(MailExtensionRestartRequirement requirement);
    QCoro::Task<> waitForMailToExit(std::int32_t oldPID, ApplicationLocation mailLocation, int attemptsRemaining);
    void finishMailExtensionRestartFailure();
    void showMailExtensionReopenFailure();

    // Presentations at launch: the steps that wait for the mail program's answers.
    QCoro::Task<> finishLaunchChecks(std::optional<QString> lastSeenBuild, QString currentBuild, bool upgraded);
    QCoro::Task<> checkAccessibilityAfterUpgrade(bool upgraded);
    QCoro::Task<> recheckAccessibilityAfterUpgrade();
    void showAccessibilityUpgradeRecoveryAlert();
    void showAccessibilityUpgradeRecoveryStep2();
    void markWhatsNewPresentedWhenVisible(const QString& build);
    void clearWhatsNewPresentationLatch();

    AppEnvironment m_env;

    std::unique_ptr<StatusItemHost> m_statusItem;
    std::unique_ptr<FloatingPanelHost> m_panel;
    std::unique_ptr<AppWindow> m_settingsWindow;
    std::unique_ptr<AppWindow> m_aboutWindow;
    QMetaObject::Connection m_hotkeyObserver;
    QMetaObject::Connection m_templateHotkeyObserver;
    std::optional<CancellationSource> m_reindexCancellation;
    MailExtensionRestartRecoveryStore m_mailExtensionRestartRecoveryStore;
    bool m_accessibilityRecoveryPending = false;
    bool m_mailExtensionRestartRecoveryPending = false;
    bool m_mailExtensionRestartAlertInFlight = false;
    bool m_mailExtensionRestartOperationInFlight = false;
    // Start-up still waits to learn which mail process runs; presentations wait with it.
    bool m_launchMailLookupPending = false;
    bool m_whatsNewPresentationInFlight = false;

    std::unique_ptr<MainMenu> m_mainMenu;
    QPointer<MenubarHintPopover> m_hintPopover;
    QStringList m_templateSignature;
};

// How a click on the status item is answered.
enum class StatusClickResponse { togglePanel, showMenu };
StatusClickResponse respondToStatusClick(const std::optional<StatusItemEvent>& currentEvent);

} // namespace quorvane
