#pragma once

// The state of the onboarding window and its step machine: the step shown, the seconds on it,
// the automatic advance of the four steps whose goal can be checked, the compose plug-in's
// presence, the permission and teach-voice actions, and the connect step's fields (the
// connect pane gives them their behaviour). Nothing of it is stored: every run starts on
// welcome, and the window keeps one model for the whole run. Main thread.

#include "onboarding/GroqKeyShape.h"
#include "onboarding/MailExtensionPresence.h"
#include "onboarding/OnboardingScheduler.h"
#include "onboarding/OnboardingStep.h"
#include "providers/LoopbackModelDiscovery.h"
#include "providers/ProviderKeyValidation.h"
#include "providers/ProviderReadiness.h"
#include "settings/AIProviderKind.h"
#include "shell/AlertPresenter.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AppSettings;
class ClipboardKeyWatcher;
class ClipboardTextSource;
class Clock;
class PermissionWatcher;
class StyleIndexerStatus;

class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int step READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(int secondsOnStep READ secondsOnStep NOTIFY secondsOnStepChanged)
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY secondsOnStepChanged)
    Q_PROPERTY(bool mailAutomation READ mailAutomation NOTIFY mailAutomationChanged)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(bool showAccessibilityRelaunchHint READ showsRelaunchEscape NOTIFY relaunchEscapeChanged)
    Q_PROPERTY(int extensionPresence READ extensionPresenceIndex NOTIFY extensionPresenceChanged)
    Q_PROPERTY(bool voiceTeachStarted READ voiceTeachStarted NOTIFY voiceChanged)
    Q_PROPERTY(int voiceBlock READ voiceBlockIndex NOTIFY voiceChanged)
    Q_PROPERTY(bool voiceProgressDeterminate READ voiceProgressDeterminate NOTIFY voiceChanged)
    Q_PROPERTY(double voiceProgressFraction READ voiceProgressFraction NOTIFY voiceChanged)
    Q_PROPERTY(QString voiceProgressText READ voiceProgressText NOTIFY voiceChanged)
    Q_PROPERTY(QString voiceSampleSentence READ voiceSampleSentence NOTIFY voiceChanged)
    Q_PROPERTY(QString voiceErrorText READ voiceErrorText NOTIFY voiceChanged)
    Q_PROPERTY(QVariantList demoPairs READ demoPairs CONSTANT)
    Q_PROPERTY(QString groqKeysPageCaption READ groqKeysPageCaption CONSTANT)
    Q_PROPERTY(bool onDeviceModelAvailable READ onDeviceModelAvailable NOTIFY readinessChanged)
    // The connect step's fields.
    Q_PROPERTY(int groqPanel READ groqPanelIndex WRITE setGroqPanelIndex NOTIFY connectChanged)
    Q_PROPERTY(int catchState READ catchStateIndex NOTIFY connectChanged)
    Q_PROPERTY(QString groqKeyDraft READ groqKeyDraft WRITE setGroqKeyDraft NOTIFY connectChanged)
    Q_PROPERTY(bool groqValidating READ groqValidating NOTIFY connectChanged)
    Q_PROPERTY(int groqFailure READ groqFailureIndex NOTIFY connectChanged)
    Q_PROPERTY(QString groqFailureText READ groqFailureText NOTIFY connectChanged)
    Q_PROPERTY(bool groqFailureBlamesKey READ groqFailureBlamesKey NOTIFY connectChanged)
    Q_PROPERTY(bool onDeviceChosen READ onDeviceChosen NOTIFY connectChanged)
    Q_PROPERTY(QString onDeviceReadinessDetail READ onDeviceReadinessDetail NOTIFY readinessChanged)
    // The connect step's local servers: per server {kind, name, baseURL, placeholder, state,
    // label, detail, active, canMakeActive}; and what the first start found running.
    Q_PROPERTY(QVariantList localServers READ localServers NOTIFY readinessChanged)
    Q_PROPERTY(QString foundServerLine READ foundServerLine NOTIFY readinessChanged)
    // The ready step, after the active provider's readiness.
    Q_PROPERTY(bool readyNeedsModelChoice READ readyNeedsModelChoice NOTIFY readinessChanged)
    Q_PROPERTY(int readyState READ readyStateIndex NOTIFY readinessChanged)
    Q_PROPERTY(QString readyTitle READ readyTitle NOTIFY readinessChanged)
    Q_PROPERTY(QString readyDetail READ readyDetail NOTIFY readinessChanged)
    Q_PROPERTY(QString selectedProviderLine READ selectedProviderLine NOTIFY readinessChanged)
    Q_PROPERTY(QString trySample READ trySample CONSTANT)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)

public:
    // The connect step's sub-panels and the state of its key capture.
    enum class GroqPanel { why, makeIt, catchIt };
    using GroqCatchState = GroqCatch::State;
    // The one block the teach-voice step shows, in the order they are tested.
    enum class VoiceBlock { running, error, done, start };
    Q_ENUM(VoiceBlock)

    static constexpr std::chrono::seconds tickInterval{1};
    static constexpr std::chrono::milliseconds autoAdvanceDelay{1100};
    static constexpr std::chrono::seconds relaunchCheckDelay{6};
    static constexpr std::chrono::milliseconds resetAlertDelay{600};
    static constexpr int fallbackSeconds = 60;
    static inline const QString rowLabel = QStringLiteral("Quorvane");

    // Everything the model reaches outside itself; system() is the application's.
    struct Services {
        PermissionWatcher* permissions = nullptr;
        StyleIndexerStatus* indexerStatus = nullptr;
        AppSettings* settings = nullptr;
        const Clock* clock = nullptr;
        std::shared_ptr<OnboardingScheduler> scheduler;
        // The mail program's start time; nothing when it does not run. Never blocks.
        std::function<QCoro::Task<std::optional<QDateTime>>()> mailLaunchDate;
        // When the compose plug-in last reported itself. Never blocks.
        std::function<QCoro::Task<std::optional<QDateTime>>()> extensionLastSeen;
        // Starts the mail program without waiting.
        std::function<void()> openMailApp;
        // Asks the mail program for automation (it may ask the user), off the main thread.
        std::function<QCoro::Task<bool>()> requestMailAutomation;
        // Asks the mail program to prompt for trust; the answer is not awaited.
        std::function<void()> promptAccessibilityTrust;
        std::function<void(const QString& anchor)> openSettingsPane;
        std::function<void()> relaunch;
        // Removes the accessibility record, off the main thread.
        std::function<QCoro::Task<>()> resetAccessibility;
        std::function<int(const AlertSpec&)> runAlert;
        // A forced readiness check of the kind, and whether the kind is ready now.
        std::function<QCoro::Task<>(aiprovider::AIProviderKind)> refreshReadiness;
        std::function<bool(aiprovider::AIProviderKind)> isReady;
        // The readiness detail of a kind, as the store last saw it.
        std::function<QString(aiprovider::AIProviderKind)> readinessDetail;
        // The store's state of a local kind (a kind never checked is ready).
        std::function<ProviderReadinessState(aiprovider::AIProviderKind)> readinessState;
        // Whether a non-blank key of a cloud kind is stored, from a cache: never the keyring.
        std::function<bool(aiprovider::AIProviderKind)> hasStoredKey;
        // Launching at login: the system's status, and a change that answers the new status.
        std::function<bool()> launchAtLoginStatus;
        std::function<bool(bool)> setLaunchAtLogin;
        // Asks the settings window to open the card of a provider.
        std::function<void(aiprovider::AIProviderKind)> postFocusProvider;
        // The connect step's decision, started by a forward move out of it, and its
        // clipboard watcher's stop; both filled by the connect step.
        std::function<void()> connectDecision;
        std::function<void()> stopClipboardWatcher;
        std::function<void(const QUrl&)> openUrl;
        // The clipboard the capture watches.
        std::shared_ptr<ClipboardTextSource> clipboard;
        // Whether the network path is known to be down now. Any thread, never blocks.
        std::function<bool()> networkUnsatisfied;
        // Stores the groq key and sends one test request (the keyring off the main thread).
        std::function<QCoro::Task<ProviderKeyValidation::Outcome>(QString key)> saveAndTestGroq;
        // The stored groq key before a test, read off the main thread; nothing when the
        // keyring could not be read.
        struct StoredKey {
            std::optional<QString> key;
        };
        std::function<QCoro::Task<std::optional<StoredKey>>()> readStoredGroqKey;
        // Looks for a model server already running on this machine (the first start's look);
        // nothing when none answers with a model. Never blocks.
        std::function<QCoro::Task<std::optional<LoopbackModelDiscovery::Found>>(CancellationToken)> discoverLocalModel;
        // Calls `changed` (in `context`) whenever a readiness verdict or a stored key's presence
        // changes, so the panes follow them live.
        std::function<void(QObject* context, std::function<void()> changed)> observeProviderState;
        // Puts the earlier key back (nothing stored: deletes), off the main thread.
        std::function<QCoro::Task<>(std::optional<QString> key)> restoreGroqKey;
        // The two above over the process's keyring, on the thread pool.
        static QCoro::Task<std::optional<StoredKey>> keyringGroqKey();
        static QCoro::Task<> restoreKeyringGroqKey(std::optional<QString> key);

        static Services system();
    };

    explicit OnboardingViewModel(Services services, QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    OnboardingStep step() const { return m_step; }
    int stepIndex() const { return int(m_step); }
    int stepCount() const { return onboardingStepCount; }
    int secondsOnStep() const { return m_secondsOnStep; }
    bool showsFallback() const { return m_secondsOnStep >= fallbackSeconds; }
    bool mailAutomation() const;
    bool accessibility() const;
    bool showsRelaunchEscape() const { return m_showAccessibilityRelaunchHint && !accessibility(); }
    MailExtensionPresence extensionPresence() const { return m_extensionPresence; }
    int extensionPresenceIndex() const { return int(m_extensionPresence); }
    bool voiceTeachStarted() const { return m_voiceTeachStarted; }
    VoiceBlock voiceBlock() const;
    int voiceBlockIndex() const { return int(voiceBlock()); }
    bool voiceProgressDeterminate() const;
    double voiceProgressFraction() const;
    QString voiceProgressText() const;
    QString voiceSampleSentence() const;
    QString voiceErrorText() const;
    QVariantList demoPairs() const;
    QString groqKeysPageCaption() const;
    bool onDeviceModelAvailable() const;
    const QSet<int>& autoAdvanced() const { return m_autoAdvanced; }

    GroqPanel groqPanel() const { return m_groqPanel; }
    int groqPanelIndex() const { return int(m_groqPanel); }
    void setGroqPanel(GroqPanel panel);
    void setGroqPanelIndex(int panel) { setGroqPanel(GroqPanel(std::clamp(panel, 0, 2))); }
    GroqCatchState catchState() const { return m_catch.state; }
    int catchStateIndex() const { return int(m_catch.state); }
    void setCatchState(GroqCatchState state);
    QString groqKeyDraft() const { return m_groqKeyDraft; }
    void setGroqKeyDraft(const QString& draft);
    bool groqValidating() const { return m_groqValidating; }
    void setGroqValidating(bool validating);
    std::optional<aiprovider::AIProviderKind> connectChoice() const { return m_connectChoice; }
    void setConnectChoice(std::optional<aiprovider::AIProviderKind> choice) { m_connectChoice = choice; }
    std::optional<QString> lastAttemptedKey() const { return m_lastAttemptedKey; }
    void setLastAttemptedKey(std::optional<QString> key) { m_lastAttemptedKey = std::move(key); }
    // The capture's state with its key or reason.
    GroqCatch catchValue() const { return m_catch; }
    void setCatch(const GroqCatch& value);
    int groqFailureIndex() const { return int(m_catch.failure); }
    QString groqFailureText() const
    {
        return m_catch.detail.isEmpty() ? groqFailureMessage(m_catch.failure) : m_catch.detail;
    }
    // Whether the failure puts the key in question (its shape, or the service refused it):
    // only then does the pane offer the key page again.
    bool groqFailureBlamesKey() const
    {
        return m_catch.failure == GroqCatchFailure::wrongShape || m_catch.failure == GroqCatchFailure::rejectedByGroq;
    }
    // The failed state of a test that did not pass.
    static GroqCatch groqFailure(bool offline, const ProviderFailure& cause);
    bool onDeviceChosen() const { return m_connectChoice == aiprovider::AIProviderKind::apple; }
    ClipboardKeyWatcher& clipboardWatcher() { return *m_watcher; }

    // The clipboard is watched on the connect step's catch panel while a key is awaited.
    bool shouldWatchClipboard() const;
    // The capture's arming by the catch panel's appearance and disappearance.
    Q_INVOKABLE void armCapture();
    Q_INVOKABLE void disarmCapture();
    // A text the watcher published.
    void handleCaughtKey(const QString& text);
    Q_INVOKABLE void submitManualGroqKey();
    // Tests the key and makes groq active when it passes; a rejected key never replaces the
    // key stored before.
    QCoro::Task<> connectGroq(QString key);
    static QString groqFailureMessage(GroqCatchFailure reason);
    // The active provider from the choice on the connect step, when the user moves on.
    QCoro::Task<> applyConnectStepDecision();
    // The on-device card's button.
    Q_INVOKABLE void chooseOnDevice();
    // The first panel's button: the key page through the desktop's handler, then panel two.
    Q_INVOKABLE void openGroqKeysPage();
    // The re-open buttons: the key page only.
    Q_INVOKABLE void openGroqKeysPageOnly();
    QString onDeviceReadinessDetail() const;

    // The connect step's local servers.
    static constexpr std::chrono::milliseconds addressSettleDelay{500};
    QVariantList localServers() const;
    // Stores the server's address as typed; it is checked once the typing pauses.
    Q_INVOKABLE void setLocalServerAddress(const QString& kind, const QString& address);
    // A server that answers becomes the active provider (with its first model when the
    // configured one is not there).
    Q_INVOKABLE void makeLocalServerActive(const QString& kind);
    QString foundServerLine() const;
    // The first start's look for a running server: only while no provider was ever chosen.
    QCoro::Task<> discoverLocalServer();

    // The ready step.
    static constexpr std::chrono::milliseconds focusProviderDelay{150};
    // Nobody chose a provider, no cloud key is stored and the default does not answer.
    bool readyNeedsModelChoice() const;
    static inline const QString trySampleText = QStringLiteral("thanks will reply properly tmrw");
    ProviderReadinessState activeProviderReadiness() const;
    int readyStateIndex() const { return int(activeProviderReadiness().kind()); }
    QString readyTitle() const;
    QString readyDetail() const;
    QString selectedProviderLine() const;
    QString trySample() const { return trySampleText; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool enabled);
    // Reads the launch-at-login status again and redraws the readiness (the pane came on screen).
    Q_INVOKABLE void readyPaneShown();
    // Closes onboarding and opens the panel with the sample as a reply cue.
    Q_INVOKABLE void tryAssistant();
    Q_INVOKABLE void openProviderSettings();
    Q_INVOKABLE void checkAgain();
    // The footer's primary button: finish when ready, settings when not, nothing while checking.
    Q_INVOKABLE void readyPrimaryAction();

    // The only way the step changes.
    void goToStep(OnboardingStep target);
    Q_INVOKABLE void goToStepIndex(int target);
    Q_INVOKABLE void goForward() { goToStep(stepAfter(m_step)); }
    Q_INVOKABLE void goBack() { goToStep(stepBefore(m_step)); }
    // Schedules the current step's advance when its goal holds (once per step, ever).
    void autoAdvanceIfSatisfied();
    // One second on the step.
    void tick();
    // Recomputes the plug-in's presence (asynchronously; one lookup at a time).
    Q_INVOKABLE void refreshExtensionPresence();
    // Forced readiness checks: the on-device kind, then the active one.
    QCoro::Task<> prepareProviderReadiness();

    // The window showing and hiding: the tick, permission polling and readiness checks.
    Q_INVOKABLE void viewAppeared();
    Q_INVOKABLE void viewDisappeared();

    // Skip and the try-it finish: stores completion and closes the window.
    Q_INVOKABLE void finishOnboarding();
    // How finishing closes the window; set by the window.
    void setCloseWindow(std::function<void()> close) { m_closeWindow = std::move(close); }

    // The permission steps' buttons.
    Q_INVOKABLE void requestMailAutomation();
    Q_INVOKABLE void showAutomationPaneAgain();
    Q_INVOKABLE void requestAccessibility();
    Q_INVOKABLE void showAccessibilityPaneAgain();
    Q_INVOKABLE void relaunch();
    Q_INVOKABLE void resetAccessibilityAndRelaunch();
    // The plug-in step's buttons.
    Q_INVOKABLE void openMailApp();
    // The teach-voice step's start and retry.
    Q_INVOKABLE void startTeachVoice();

Q_SIGNALS:
    void stepChanged();
    void secondsOnStepChanged();
    void mailAutomationChanged();
    void accessibilityChanged();
    void relaunchEscapeChanged();
    void extensionPresenceChanged();
    void voiceChanged();
    void readinessChanged();
    void connectChanged();
    void launchAtLoginChanged();
    // A permission question in the mail host was answered: the window asks to be in front.
    void permissionAnswered();

private:
    bool goalHolds(OnboardingStep step) const;
    void scheduleTick();
    void setExtensionPresence(MailExtensionPresence presence);
    void setRelaunchHint(bool shown);
    QCoro::Task<> refreshPresence();
    QCoro::Task<> askForMailAutomation();
    QCoro::Task<> resetAccessibilityThenAlert();
    void stopWatcher();
    void updateWatching();

    Services m_services;
    OnboardingStep m_step = OnboardingStep::welcome;
    int m_secondsOnStep = 0;
    QSet<int> m_autoAdvanced;
    MailExtensionPresence m_extensionPresence = MailExtensionPresence::unknown;
    bool m_showAccessibilityRelaunchHint = false;
    bool m_voiceTeachStarted = false;
    GroqPanel m_groqPanel = GroqPanel::why;
    GroqCatch m_catch;
    std::unique_ptr<ClipboardKeyWatcher> m_watcher;
    bool m_launchAtLogin = false;
    QString m_groqKeyDraft;
    bool m_groqValidating = false;
    std::optional<aiprovider::AIProviderKind> m_connectChoice;
    std::optional<QString> m_lastAttemptedKey;
    bool m_presenceLookupRunning = false;
    std::optional<LoopbackModelDiscovery::Found> m_found;
    bool m_discoveryStarted = false;
    CancellationSource m_discovery;
    QMap<aiprovider::AIProviderKind, int> m_addressEdits;
    // Raised when the view goes away, so that the tick of an earlier showing stops.
    int m_tickGeneration = 0;
    bool m_shown = false;
    std::function<void()> m_closeWindow;
};

} // namespace quorvane
