#include "app/AppEnvironment.h"

#include "app/AppDelegate.h"
#include "app/DBusInstanceRegistry.h"
#include "app/DelegateSettingsHost.h"
#include "app/DialogFilePicker.h"
#include "app/DelegateWorkspaceHost.h"
#include "app/ErrorClasses.h"
#include "app/DelegateOnboardingHost.h"
#include "app/OnboardingWindows.h"
#include "app/AppFloatingPanel.h"
#include "app/QuickAppWindow.h"
#include "app/SoftwareUpdates.h"
#include "app/StoreTemplateSource.h"
#include "app/SystemServices.h"
#include "app/WidgetWindow.h"
#include "foundation/Clock.h"
#include "followups/VdirCalendarExporter.h"
#include "foundation/Localization.h"
#include "inboxreset/InboxResetService.h"
#include "mail/MailVersion.h"
#include "onboarding/AboutWindow.h"
#include "onboarding/SoftwareUpdateController.h"
#include "panel/FloatingPanel.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "platform/filerevealer/FileRevealer.h"
#include "platform/DefaultsStore.h"
#include "platform/statusitem/SystemTrayStatusItemHost.h"
#include "platform/text/WordClassTagger.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/MailVersionSource.h"
#include "providers/RemoteConfig.h"
#include "records/ActivityHistoryStore.h"
#include "settings/AppSettings.h"
#include "shell/SettingsWindowHook.h"
#include "style/SignatureDetector.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/MyStylePaneModel.h"
#include "settingsui/SettingsWindow.h"
#include "settingsui/recovery/FactoryReset.h"
#include "settingsui/recovery/FilePicker.h"
#include "settingsui/privacy/PrivacyPaneModel.h"
#include "settingsui/privacy/UsagePaneModel.h"
#include "records/CostTracker.h"
#include "settingsui/recovery/RecoveryController.h"
#include "followups/FollowUpStore.h"
#include "settingsui/providers/ProvidersPaneModel.h"
#include "workspace/ConversationMemory.h"
#include "workspace/TemplateStore.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace quorvane {

namespace {

constexpr std::chrono::milliseconds panelPreparationDelay{1500};

// What the lower areas reach through process-wide hooks.
void installProcessHooks()
{
    installErrorClassifiers();
    // The model requests' user agent names the mail program's version as far as it is known:
    // it is read in the background once the event loop runs.
    setMailVersionSource([] { return MailVersion::cached(); });
    MailVersion::readInBackground();
    // The word-class tables page in on a pool thread, so the first subject tagged on the
    // main thread does not pay for it.
    QThreadPool::globalInstance()->start([] { WordClassTagger::warmUp(); });
    // Bodies handed to the compose bridge lose the user's signature by the full rules, not
    // the delimiter alone.
    SignatureDetector::installFullDetector();
    // The learned signature, the sender accounts and the frequent correspondents come from
    // the style indexer, created here on a pool thread so that no first question waits on the main thread.
    StyleIndexer::installSeams();
    // A privacy wipe of the samples holds the relationship memory empty while it runs.
    ConversationMemory::installAsWipeBarrier();
    // The settings window reaches the delegate (re-index, onboarding, relaunch, updates).
    SettingsHost::install(std::make_shared<DelegateSettingsHost>());
    // The settings backup's dialogs, and the stores the factory reset empties (the two that
    // live above the settings window handed in here).
    FilePicker::install(std::make_shared<DialogFilePicker>());
    FactoryResetStores::install(FactoryResetStores::system([] { TemplateStore::shared().prepareForFactoryReset(); },
                                                           [] { FollowUpStore::shared().prepareForFactoryReset(); }));
    // The workspace reaches the delegate (panel, templates, Inbox Reset, re-index).
    WorkspaceHost::install(std::make_shared<DelegateWorkspaceHost>());
    // The voice preferences are made here, on the main thread (a small file read without
    // waiting), so that the main thread never waits on a pool thread making them.
    VoicePreferencesStore::shared();
    StyleIndexer::startMakingShared();
    // The settings window, for the alerts of the areas below that offer it.
    // The panel reaches the delegate (settings, workspace, commands) and reads Inbox Reset's
    // recovery state without waiting for the service.
    PanelDelegate::install(std::make_shared<AppPanelDelegate>());
    PanelView::installRecoveryIndicatorReader([] { return InboxResetService::liveRecoveryIndicator(); });
    SettingsWindowHook::install([] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->openSettings(std::nullopt);
    });
}

} // namespace

void installCalendarExport()
{
    FolderChooser::setShared(std::make_shared<FileDialogFolderChooser>());
    CalendarExporter::setShared(VdirCalendarExporter::shared());
}

std::unique_ptr<AppWindow> makeSettingsAppWindow(AppSettings& settings)
{
    AppPaneModel::Environment app = AppPaneModel::Environment::system();
    // The updater is the update controller's, made (not started) on first use.
    app.updater = &SoftwareUpdateController::shared().updater();
    auto model = std::make_unique<SettingsViewModel>(settings, NotificationCenter::defaultCenter(),
                                                     std::make_unique<AppPaneModel>(settings, std::move(app)));
    // The providers group lives as long as the window's view model.
    auto* providers = new ProvidersPaneModel(settings, &RemoteConfig::shared(), LocalProviderReadinessStore::shared(),
                                             ProvidersPaneModel::Environment::system(), model.get());
    model->setProvidersPane(providers);
    auto* myStyle = new MyStylePaneModel(settings, StyleIndexerStatus::shared(), NotificationCenter::defaultCenter(),
                                         MyStylePaneModel::Environment::system(), model.get());
    model->setMyStylePane(myStyle);
    model->setRecovery(new RecoveryController(RecoveryController::Environment::system(), model.get()));
    model->setPrivacyPane(new PrivacyPaneModel(PrivacyPaneModel::Environment::system(), model.get()));
    model->setUsagePane(new UsagePaneModel(&CostTracker::shared(), [] { return QDateTime::currentDateTime(); }, model.get()));
    return std::make_unique<QuickAppWindow>(std::make_unique<SettingsWindow>(std::move(model)));
}

AppEnvironment AppEnvironment::system()
{
    installProcessHooks();
    AppEnvironment env;
    env.settings = &AppSettings::shared();
    env.defaults = &DefaultsStore::shared();
    env.clock = &defaultClock();
    env.sleeper = &defaultSleeper();
    env.activityHistory = []() -> ActivityHistoryStore& { return ActivityHistoryStore::shared(); };
    env.instances = std::make_shared<DBusInstanceRegistry>();
    env.makeStatusItem = [] { return std::make_unique<SystemTrayStatusItemHost>(); };
    env.makePanel = [] { return std::make_unique<AppFloatingPanel>(std::make_unique<FloatingPanel>()); };
    env.hotkeys = std::make_shared<GlobalHotkeyRegistry>();
    env.accessibility = std::make_shared<MailHostAccessibilityTrust>();
    env.templates = std::make_shared<StoreTemplateSource>([]() -> TemplateStore& { return TemplateStore::shared(); });
    env.services = std::make_shared<SystemLaunchServices>();
    env.mail = std::make_shared<DBusMailLifecycle>();
    env.whatsNew = std::make_shared<StoreWhatsNewDelivery>(DefaultsStore::shared());
    env.makeSettingsWindow = [] { return makeSettingsAppWindow(AppSettings::shared()); };
    env.makeAboutWindow = []() -> std::unique_ptr<AppWindow> {
        return std::make_unique<QuickAppWindow>(AboutWindow::make(AppSettings::shared()));
    };
    env.windows = std::make_shared<OnboardingWindowControllers>();
    OnboardingHost::setShared(std::make_shared<DelegateOnboardingHost>());
    env.alerts = std::make_shared<MessageBoxAlertPresenter>();
    AlertPresenter::setShared(env.alerts);
    // Action items go into the user's calendar folders, asking with these alerts first.
    installCalendarExport();
    env.updater = std::make_shared<SoftwareUpdates>(SoftwareUpdateController::shared(),
                                                    std::make_unique<DesktopFileRevealer>());
    env.actions = std::make_shared<SystemProductActions>(env.alerts);
    env.styleIndexing = std::make_shared<SentMailStyleIndexing>();
    // A committed re-index has new frequent correspondents for the compose plug-in.
    StyleIndexer::installAfterCommit([services = env.services] { services->syncToExtension(); });
    env.mailAccess = std::make_shared<SystemMailAccess>();
    env.permissions = std::make_shared<SystemPermissionActions>();
    env.scheduler = std::make_shared<QtLaunchScheduler>();
    env.application = std::make_shared<QtApplicationControl>();
    // The panel's scene is built once the launch has settled, so the first Ctrl+Shift+M only
    // shows it.
    QTimer::singleShot(panelPreparationDelay, QCoreApplication::instance(), [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            (void)delegate->ensurePanel();
    });
    return env;
}

} // namespace quorvane
