#pragma once

// The four banners at the top of the panel, each with the one or two buttons that fix what
// it reports: the active provider or model switched off remotely, the active provider
// failing again and again, a missing permission (or an accessibility grant waiting for a
// restart), and the suggestion to move from the on-device model to Claude.
//
// Drawing reads nothing slow: the keys come from the key-presence cache, the readiness from
// the readiness store's last verdicts; the state is recomputed when one of them, the
// settings, the permissions, the remote rules or the failure record announce a change.
// Main thread; the permission requests that block run on worker threads.

#include "panel/PanelStatusServices.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class AppSettings;
class NotificationCenter;
class OneShotScheduler;
class PanelView;
class PanelViewModel;
class PermissionWatcher;
class ProviderKeyPresence;

class PanelBanners : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool killSwitchShown READ killSwitchShown NOTIFY changed)
    Q_PROPERTY(QString killSwitchReason READ killSwitchReason NOTIFY changed)
    Q_PROPERTY(bool failureShown READ failureShown NOTIFY changed)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY changed)
    Q_PROPERTY(QString failureAction READ failureAction NOTIFY changed)
    Q_PROPERTY(QString permissionState READ permissionStateName NOTIFY changed)
    Q_PROPERTY(QVariantMap permissionTexts READ permissionTexts NOTIFY changed)
    Q_PROPERTY(bool suggestionShown READ suggestionShown NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    enum class PermissionState { none, mailAutomation, accessibility, restartPending };

    static constexpr std::chrono::seconds failureWindow{300};
    static constexpr int failureThreshold = 3;
    static constexpr qint64 suggestionThreshold = 3;
    static constexpr std::chrono::milliseconds resetAlertDelay{600};

    struct Environment {
        AppSettings* settings = nullptr;
        NotificationCenter* notifications = nullptr;
        PermissionWatcher* permissions = nullptr;
        ProviderKeyPresence* keyPresence = nullptr;
        OneShotScheduler* scheduler = nullptr;
        std::shared_ptr<AlertPresenter> alerts;
        std::function<void(const QString&, const QString&)> openSettingsPane;
        std::function<QDateTime()> now;
        PanelStatusServices services;
    };

    PanelBanners(PanelView& view, PanelViewModel& model, Environment environment, QObject* parent = nullptr);

    // The kill switch: the rule's reason while one switches the active provider and model off.
    bool killSwitchShown() const { return m_killSwitchReason.has_value(); }
    QString killSwitchReason() const { return m_killSwitchReason.value_or(QString()); }
    Q_INVOKABLE void openProvidersSettings();

    // The failures of the active provider in the last 5 minutes, when there are 3 or more.
    int recentFailures() const { return m_recentFailures; }
    bool failureShown() const { return m_recentFailures >= failureThreshold; }
    QString failureTitle() const;
    // The provider offered instead, if any: local servers unless their last verdict says
    // they cannot answer (never the on-device model, which this system lacks), and cloud
    // providers with a stored key.
    std::optional<AIProviderKind> alternative() const { return m_alternative; }
    QString failureAction() const;
    Q_INVOKABLE void switchToAlternative();

    PermissionState permissionState() const { return m_permissionState; }
    QString permissionStateName() const;
    // {title, detail, secondary, primary} of the shown state.
    QVariantMap permissionTexts() const;
    // The borderless button: restart (automation missing, restart pending) or reset
    // (accessibility missing).
    Q_INVOKABLE void permissionSecondary();
    // The prominent button: grant (automation or accessibility), or restart.
    Q_INVOKABLE void permissionPrimary();
    void restart();
    void grantMailAutomation();
    void grantAccessibility();
    void resetAccessibility();
    void cancelRestartWait();

    // On-device provider, 3 completions with it, not dismissed, full layout.
    bool suggestionShown() const { return m_suggestionShown; }
    Q_INVOKABLE void acceptSuggestion();
    Q_INVOKABLE void dismissSuggestion();

    static QVariantMap texts();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void recompute();

private:
    QCoro::Task<> runMailAutomationGrant();
    QCoro::Task<> runAccessibilityReset();
    void askToRelaunchAfterReset();
    void scheduleAgeOut();

    PanelView& m_view;
    PanelViewModel& m_vm;
    Environment m_env;

    std::optional<QString> m_killSwitchReason;
    int m_recentFailures = 0;
    std::optional<AIProviderKind> m_alternative;
    PermissionState m_permissionState = PermissionState::none;
    bool m_suggestionShown = false;
};

} // namespace quorvane
