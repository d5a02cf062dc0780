#pragma once

// The full layout's last row: the provider chip and its menu, the one-line status of what
// the panel can do now, the follow-ups falling due soon, the workspace button and the
// commands menu with the cheat sheet. Every value is decided here; QML lays it out.
//
// Drawing reads nothing slow: the status is kept and recomputed when the model, the settings
// or the readiness store announce a change; the restart entry is asked of the mail program
// when the commands menu opens (that question may rewrite its stored record). Main thread.

#include "foundation/NotificationCenter.h"
#include "panel/PanelStatusServices.h"
#include "providers/ProviderReadiness.h"
#include "settings/AIProviderKind.h"

#include <QObject>
#include <chrono>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quorvane {

class AppSettings;
class NotificationCenter;
class OneShotScheduler;
class PanelView;
class PanelViewModel;

struct FooterStatus {
    QString label;
    QString detail;
    // A token colour name: "accent", "orange", "red", "secondary", "gray" or "green".
    QString color;
    bool isBusy = false;
    bool opensProviderSettings = false;

    bool operator==(const FooterStatus&) const = default;
};

class PanelFooter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    Q_PROPERTY(QString statusHelp READ statusHelp NOTIFY statusChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusChanged)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(bool statusBusy READ statusBusy NOTIFY statusChanged)
    Q_PROPERTY(bool statusOpensSettings READ statusOpensSettings NOTIFY statusChanged)
    Q_PROPERTY(QString providerKind READ providerKind NOTIFY providerChanged)
    Q_PROPERTY(QString providerName READ providerName NOTIFY providerChanged)
    Q_PROPERTY(QVariantList providerItems READ providerItems CONSTANT)
    Q_PROPERTY(int followUpCount READ followUpCount NOTIFY followUpsChanged)
    Q_PROPERTY(QString followUpText READ followUpText NOTIFY followUpsChanged)
    Q_PROPERTY(QVariantList commandItems READ commandItems NOTIFY commandItemsChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    PanelFooter(PanelView& view, PanelViewModel& model, AppSettings* settings, NotificationCenter* notifications,
                OneShotScheduler* scheduler, PanelStatusServices services, QObject* parent = nullptr);

    // The status, first case that holds: streaming, delivering, no model chosen, the active
    // local provider's setup problem, unavailability or check, the last request's failure,
    // the selection's reason, ready.
    FooterStatus footerStatus() const { return m_status; }
    QString statusLabel() const { return m_status.label; }
    QString statusDetail() const { return m_status.detail; }
    // The help text: the detail, and for a setup problem the way to fix it.
    QString statusHelp() const;
    QString statusColor() const { return m_status.color; }
    bool statusBusy() const { return m_status.isBusy; }
    bool statusOpensSettings() const { return m_status.opensProviderSettings; }

    QString providerKind() const;
    QString providerName() const;
    // Per provider in the fixed order: {kind, name}; the free ones carry the free suffix.
    static QVariantList providerItems();
    // Stores the provider even when it is the active one already.
    Q_INVOKABLE void chooseProvider(const QString& kind);
    Q_INVOKABLE void openProvidersSettings();
    // The providers settings with the active provider's entry open; the provider is read now,
    // the entry is asked for a moment later (when the window can take it).
    Q_INVOKABLE void openActiveProviderSettings();

    // Pending or waiting follow-ups due within 48 hours (due ones past their time included),
    // counted again each time the panel is shown.
    int followUpCount() const;
    QString followUpText() const;
    Q_INVOKABLE void openWorkspace();

    // The commands menu: {id, title, shortcut} per item and {separator: true} between
    // groups. The restart entry leads while the mail program needs its restart.
    QVariantList commandItems() const;
    // The menu opens: asks whether the restart entry belongs in it.
    Q_INVOKABLE void menuOpening();
    Q_INVOKABLE void trigger(const QString& id);

    static QVariantMap texts();

Q_SIGNALS:
    void statusChanged();
    void providerChanged();
    void followUpsChanged();
    void commandItemsChanged();

private Q_SLOTS:
    void recompute();

private:
    std::optional<ProviderReadinessState> knownReadiness(AIProviderKind kind) const;
    // No provider was ever chosen, no cloud key is stored and the default does not answer.
    bool needsModelChoice(AIProviderKind active, ProviderReadinessState::Kind readiness) const;
    void readinessChanged();
    void setRestartShown(bool shown);
    bool tourEntryShown() const;
    void tourEntryChanged();

    PanelView& m_view;
    PanelViewModel& m_vm;
    AppSettings* m_settings;
    NotificationCenter* m_notifications;
    OneShotScheduler* m_scheduler;
    PanelStatusServices m_services;
    FooterStatus m_status;
    // Local kinds with a finished verdict; before one, a kind counts as ready.
    QSet<AIProviderKind> m_settled;
    bool m_restartShown = false;
    bool m_tourShown = false;
    quint64 m_menuOpenings = 0;
    NotificationObserver m_shown;
};

} // namespace quorvane
