#pragma once

// Every user preference and a few remembered facts of the application, each persisted in
// the defaults store under a fixed key. Views bind to the properties; each change is written
// through at once and announced by the property's signal.
//
// Threads: writers run on the main thread. Any thread may read (background work reads the
// active provider and models, for example): every getter takes a short lock and returns a
// copy, so a reader never sees a value half-written.

#include "platform/DefaultsStore.h"
#include "settings/AIProviderKind.h"
#include "settings/TelemetryEvent.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

namespace quorvane {

using ModelOverrides = QMap<AIProviderKind, QString>;
using CompletionCounts = QMap<QString, qint64>;

class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvane::aiprovider::AIProviderKind activeProvider READ activeProvider WRITE setActiveProvider NOTIFY activeProviderChanged)
    Q_PROPERTY(quorvane::ModelOverrides modelOverrides READ modelOverrides WRITE setModelOverrides NOTIFY modelOverridesChanged)
    Q_PROPERTY(QString indexFromAccount READ indexFromAccount WRITE setIndexFromAccount NOTIFY indexFromAccountChanged)
    Q_PROPERTY(qint64 maxIndexedMessages READ maxIndexedMessages WRITE setMaxIndexedMessages NOTIFY maxIndexedMessagesChanged)
    Q_PROPERTY(QString userSignature READ userSignature WRITE setUserSignature NOTIFY userSignatureChanged)
    Q_PROPERTY(QString ollamaBaseURL READ ollamaBaseURL WRITE setOllamaBaseURL NOTIFY ollamaBaseURLChanged)
    Q_PROPERTY(QString localOpenAIBaseURL READ localOpenAIBaseURL WRITE setLocalOpenAIBaseURL NOTIFY localOpenAIBaseURLChanged)
    Q_PROPERTY(bool telemetryOptedIn READ telemetryOptedIn WRITE setTelemetryOptedIn NOTIFY telemetryOptedInChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool subscribeToBetaUpdates READ subscribeToBetaUpdates WRITE setSubscribeToBetaUpdates NOTIFY subscribeToBetaUpdatesChanged)
    Q_PROPERTY(bool maskPersonalDetails READ maskPersonalDetails WRITE setMaskPersonalDetails NOTIFY maskPersonalDetailsChanged)
    Q_PROPERTY(QString userDisplayName READ userDisplayName WRITE setUserDisplayName NOTIFY userDisplayNameChanged)
    Q_PROPERTY(QString userPrimaryEmail READ userPrimaryEmail WRITE setUserPrimaryEmail NOTIFY userPrimaryEmailChanged)
    Q_PROPERTY(bool globalHotkeyEnabled READ globalHotkeyEnabled WRITE setGlobalHotkeyEnabled NOTIFY globalHotkeyEnabledChanged)
    Q_PROPERTY(bool prewarmReplyWindow READ prewarmReplyWindow WRITE setPrewarmReplyWindow NOTIFY prewarmReplyWindowChanged)
    Q_PROPERTY(std::optional<QString> defaultReplyActionOverride READ defaultReplyActionOverride WRITE setDefaultReplyActionOverride NOTIFY defaultReplyActionOverrideChanged)
    Q_PROPERTY(quorvane::CompletionCounts completionsByProvider READ completionsByProvider NOTIFY completionsByProviderChanged)
    Q_PROPERTY(bool claudeUpgradeTipDismissed READ claudeUpgradeTipDismissed WRITE setClaudeUpgradeTipDismissed NOTIFY claudeUpgradeTipDismissedChanged)
    Q_PROPERTY(bool hasShownInsertHint READ hasShownInsertHint WRITE setHasShownInsertHint NOTIFY hasShownInsertHintChanged)
    Q_PROPERTY(bool hasShownMenubarHint READ hasShownMenubarHint WRITE setHasShownMenubarHint NOTIFY hasShownMenubarHintChanged)
    Q_PROPERTY(bool hasSeenMyStyleDefaultNote READ hasSeenMyStyleDefaultNote WRITE setHasSeenMyStyleDefaultNote NOTIFY hasSeenMyStyleDefaultNoteChanged)
    Q_PROPERTY(std::optional<bool> panelSimpleMode READ panelSimpleMode WRITE setPanelSimpleMode NOTIFY panelSimpleModeChanged)
    Q_PROPERTY(bool panelGraduationOffered READ panelGraduationOffered WRITE setPanelGraduationOffered NOTIFY panelGraduationOfferedChanged)
    Q_PROPERTY(QString calendarEventsFolder READ calendarEventsFolder WRITE setCalendarEventsFolder NOTIFY calendarEventsFolderChanged)
    Q_PROPERTY(QString calendarRemindersFolder READ calendarRemindersFolder WRITE setCalendarRemindersFolder NOTIFY calendarRemindersFolderChanged)
    Q_PROPERTY(std::optional<QString> previousRunBuild READ previousRunBuild CONSTANT)
    Q_PROPERTY(bool panelSimpleModeAtLaunch READ panelSimpleModeAtLaunch CONSTANT)

public:
    // Loads every key once; writes back only a migrated model map and a clamped message
    // limit. `defaults` must outlive the settings.
    explicit AppSettings(DefaultsStore& defaults, QObject* parent = nullptr);
    ~AppSettings() override;

    // The process's settings over DefaultsStore::shared(), created on first use (on the
    // main thread's side) and kept for the life of the process.
    static AppSettings& shared();

    // The running build ("100"), recorded at start-up as the launch build.
    static QString currentBundleVersion();
    // The same for what the build is called on the wire and in records: "0" when empty.
    static QString currentBuild();

    DefaultsStore& defaults() const { return m_defaults; }

    AIProviderKind activeProvider() const;
    ModelOverrides modelOverrides() const;
    QString indexFromAccount() const;
    qint64 maxIndexedMessages() const;
    QString userSignature() const;
    QString ollamaBaseURL() const;
    QString localOpenAIBaseURL() const;
    bool telemetryOptedIn() const;
    bool hasCompletedOnboarding() const;
    bool subscribeToBetaUpdates() const;
    bool maskPersonalDetails() const;
    QString userDisplayName() const;
    QString userPrimaryEmail() const;
    bool globalHotkeyEnabled() const;
    bool prewarmReplyWindow() const;
    std::optional<QString> defaultReplyActionOverride() const;
    CompletionCounts completionsByProvider() const;
    bool claudeUpgradeTipDismissed() const;
    bool hasShownInsertHint() const;
    bool hasShownMenubarHint() const;
    bool hasSeenMyStyleDefaultNote() const;
    std::optional<bool> panelSimpleMode() const;
    bool panelGraduationOffered() const;
    // The folders action items are exported into (vdir collections); empty means the default.
    QString calendarEventsFolder() const;
    QString calendarRemindersFolder() const;
    // The build recorded by the previous run ("lastRunBuild" when this object was made).
    std::optional<QString> previousRunBuild() const { return m_previousRunBuild; }
    // The panel starts in its simple layout: no upgrade from an early build, no insertion yet.
    bool panelSimpleModeAtLaunch() const { return m_panelSimpleModeAtLaunch; }

    // Each assignment stores the value under its key at once (also when it is unchanged);
    // the property's signal fires when the value changed.
    void setActiveProvider(AIProviderKind provider);
    // Stored as given: no migration and no filtering on assignment.
    void setModelOverrides(const ModelOverrides& overrides);
    void setIndexFromAccount(const QString& account);
    // Clamped to 100 ... 2000 before anything else: the clamped value is what is kept,
    // announced and stored.
    void setMaxIndexedMessages(qint64 count);
    void setUserSignature(const QString& signature);
    // Kept as typed; whoever connects to the address checks it.
    void setOllamaBaseURL(const QString& url);
    void setLocalOpenAIBaseURL(const QString& url);
    void setTelemetryOptedIn(bool optedIn);
    void setHasCompletedOnboarding(bool completed);
    void setSubscribeToBetaUpdates(bool subscribe);
    void setMaskPersonalDetails(bool mask);
    void setUserDisplayName(const QString& name);
    void setUserPrimaryEmail(const QString& email);
    void setGlobalHotkeyEnabled(bool enabled);
    void setPrewarmReplyWindow(bool prewarm);
    // No value removes the key.
    void setDefaultReplyActionOverride(const std::optional<QString>& action);
    void setClaudeUpgradeTipDismissed(bool dismissed);
    void setHasShownInsertHint(bool shown);
    void setHasShownMenubarHint(bool shown);
    void setHasSeenMyStyleDefaultNote(bool seen);
    // No value removes the key.
    void setPanelSimpleMode(const std::optional<bool>& simple);
    void setPanelGraduationOffered(bool offered);
    void setCalendarEventsFolder(const QString& folder);
    void setCalendarRemindersFolder(const QString& folder);

    // The model to use for a provider: the user's override exactly as stored (even empty),
    // else the provider's default model.
    QString model(AIProviderKind provider) const;
    // Replaces retired model identifiers by their successors, each under its own provider
    // only; no entry is added or removed.
    static ModelOverrides migratingRetiredModelOverrides(const ModelOverrides& overrides);

    // Stores the build under "lastRunBuild"; an empty text stores nothing.
    void recordLaunchBuild(const QString& build);
    // Counts one finished completion of the provider (main thread).
    void recordCompletion(AIProviderKind provider);
    qint64 completionCount(AIProviderKind provider) const;

    // Where the provider-change event goes (main thread). Without a recorder events are
    // dropped.
    void setTelemetryRecorder(TelemetryRecorder recorder);

Q_SIGNALS:
    void activeProviderChanged();
    void modelOverridesChanged();
    void indexFromAccountChanged();
    void maxIndexedMessagesChanged();
    void userSignatureChanged();
    void ollamaBaseURLChanged();
    void localOpenAIBaseURLChanged();
    void telemetryOptedInChanged();
    void hasCompletedOnboardingChanged();
    void subscribeToBetaUpdatesChanged();
    void maskPersonalDetailsChanged();
    void userDisplayNameChanged();
    void userPrimaryEmailChanged();
    void globalHotkeyEnabledChanged();
    void prewarmReplyWindowChanged();
    void defaultReplyActionOverrideChanged();
    void completionsByProviderChanged();
    void claudeUpgradeTipDismissedChanged();
    void hasShownInsertHintChanged();
    void hasShownMenubarHintChanged();
    void hasSeenMyStyleDefaultNoteChanged();
    void panelSimpleModeChanged();
    void panelGraduationOfferedChanged();
    void calendarEventsFolderChanged();
    void calendarRemindersFolderChanged();

private:
    struct Values {
        AIProviderKind activeProvider = AIProviderKind::ollama;
        ModelOverrides modelOverrides;
        QString indexFromAccount;
        qint64 maxIndexedMessages = 200;
        QString userSignature;
        QString ollamaBaseURL;
        QString localOpenAIBaseURL;
        bool telemetryOptedIn = false;
        bool hasCompletedOnboarding = false;
        bool subscribeToBetaUpdates = false;
        bool maskPersonalDetails = false;
        QString userDisplayName;
        QString userPrimaryEmail;
        bool globalHotkeyEnabled = true;
        bool prewarmReplyWindow = true;
        std::optional<QString> defaultReplyActionOverride;
        CompletionCounts completionsByProvider;
        bool claudeUpgradeTipDismissed = false;
        bool hasShownInsertHint = false;
        bool hasShownMenubarHint = false;
        bool hasSeenMyStyleDefaultNote = false;
        std::optional<bool> panelSimpleMode;
        bool panelGraduationOffered = false;
        QString calendarEventsFolder;
        QString calendarRemindersFolder;
    };

    void load();
    template <typename T>
    T get(T Values::*field) const;
    // Replaces the value under the lock; true when it changed.
    template <typename T>
    bool exchange(T Values::*field, const T& value, T* previous = nullptr);
    void setFlag(bool Values::*field, const char* key, bool value, void (AppSettings::*changed)());
    void setText(QString Values::*field, const char* key, const QString& value, void (AppSettings::*changed)());
    void setCompletionsByProvider(const CompletionCounts& counts);

    DefaultsStore& m_defaults;
    mutable std::mutex m_lock;
    Values m_values;
    std::optional<QString> m_previousRunBuild;
    bool m_panelSimpleModeAtLaunch = false;
    TelemetryRecorder m_telemetry;
};

// Decisions taken on the first launch of a build.
struct FirstRunDecisions {
    // Whether the build recorded by an earlier run predates build 76 (or cannot be read as a
    // whole decimal integer); nothing recorded yet is not an upgrade.
    static bool isUpgradeFromEarlierBuild(const std::optional<QString>& storedLastRunBuild);
};

} // namespace quorvane
