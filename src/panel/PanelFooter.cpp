/*
 * Turns the panel model, the settings and the local readiness store into what the footer row
 * shows: one status, the provider chip and list, the follow-up count and the commands menu. Change
 * signals lead to recompute(), which builds a whole FooterStatus and announces it only when it
 * differs from the kept one. The menu list is put together on request from a fixed table and two
 * kept flags, and a flip of either flag is announced. Choices come back as strings, a provider's
 * raw value or a command's id, and go on to the settings, the view, the model or the installed
 * PanelDelegate.
 */
#include "panel/PanelFooter.h"

#include "drafting/PanelNotifications.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "providers/LocalProviderReadinessStore.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTab.h"
#include "settings/ProviderChoice.h"

#include <QKeySequence>
#include <QPointer>

namespace quorvane {

namespace {

bool isLocal(AIProviderKind kind) { return !isCloudProvider(kind); }

// The providers whose use costs nothing, named so in the menu.
bool isFree(AIProviderKind kind)
{
    return kind == AIProviderKind::apple || kind == AIProviderKind::ollama || kind == AIProviderKind::localopenai
        || kind == AIProviderKind::groq || kind == AIProviderKind::gemini;
}

// One row of the command table. The id goes out to QML with the item and comes back through
// trigger(), so it must be unique and differ from the ids trigger() handles itself, such as
// refresh or quit. The title is a key, translated each time the list is built.
struct CommandEntry {
    const char* id;
    const char* titleKey;
    PanelDelegate::Command command;
    bool separatorBefore;
};

// The status menu's commands in its order, with its separators.
constexpr CommandEntry commandEntries[] = {
    {"togglePanel", "menu.open_panel", PanelDelegate::Command::togglePanel, false},
    {"openWorkspace", "menu.workspace", PanelDelegate::Command::openWorkspace, false},
    {"markSpam", "menu.mark_spam", PanelDelegate::Command::markSpam, true},
    {"createSpamRule", "menu.create_spam_rule", PanelDelegate::Command::createSpamRule, false},
    {"openSettings", "menu.settings", PanelDelegate::Command::openSettings, true},
    {"requestMailAccess", "menu.request_access", PanelDelegate::Command::requestMailAccess, false},
    {"diagnoseMail", "menu.diagnose", PanelDelegate::Command::diagnoseMail, false},
    {"checkForUpdates", "menu.check_for_updates", PanelDelegate::Command::checkForUpdates, false},
    {"openWhatsNew", "menu.whats_new", PanelDelegate::Command::whatsNew, false},
    {"openHelp", "menu.help", PanelDelegate::Command::help, false},
    {"showAbout", "menu.about", PanelDelegate::Command::about, true},
};

// Both kinds of entry carry the separator key, so a reader can test it first; a separator has no
// id or title.
QVariantMap item(const QString& id, const QString& title, const QString& shortcut = {})
{
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("shortcut"), shortcut},
                       {QStringLiteral("separator"), false}};
}

QVariantMap separator() { return QVariantMap{{QStringLiteral("separator"), true}}; }

} // namespace

PanelFooter::PanelFooter(PanelView& view, PanelViewModel& model, AppSettings* settings,
                         NotificationCenter* notifications, OneShotScheduler* scheduler, PanelStatusServices services,
                         QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_scheduler(scheduler)
    , m_services(std::move(services))
{
    for (auto signal : {&PanelViewModel::isStreamingChanged, &PanelViewModel::isDeliveringChanged,
                        &PanelViewModel::currentActionChanged, &PanelViewModel::inputChanged,
                        &PanelViewModel::liveMessageChanged, &PanelViewModel::pinnedMessageChanged})
        connect(&m_vm, signal, this, &PanelFooter::recompute);
    connect(&m_vm, &PanelViewModel::followUpDueCountChanged, this, &PanelFooter::followUpsChanged);
    connect(&m_vm, &PanelViewModel::providerTroubleChanged, this, &PanelFooter::recompute);
    if (m_settings) {
        connect(m_settings, &AppSettings::activeProviderChanged, this, [this] {
            Q_EMIT providerChanged();
            recompute();
        });
        connect(m_settings, &AppSettings::modelOverridesChanged, this, &PanelFooter::recompute);
        connect(m_settings, &AppSettings::hasCompletedOnboardingChanged, this, &PanelFooter::tourEntryChanged);
        connect(m_settings, &AppSettings::panelSimpleModeChanged, this, &PanelFooter::tourEntryChanged);
    }
    // The layout changes with every selection: the menu is rebuilt only when its tour entry comes or goes.
    connect(&m_view, &PanelView::layoutChanged, this, &PanelFooter::tourEntryChanged);
    // Taken before any signal arrives, so the first tourEntryChanged() compares with the real
    // state and not with the default false.
    m_tourShown = tourEntryShown();
    if (m_services.readiness) {
        connect(m_services.readiness, &LocalProviderReadinessStore::statesChanged, this,
                &PanelFooter::readinessChanged);
        readinessChanged();
    }
    // Matched by name at run time: renaming recompute() or taking it out of the slots section
    // would still compile, but the status would no longer follow this object.
    if (m_services.remoteConfig)
        connect(m_services.remoteConfig, SIGNAL(versionChanged()), this, SLOT(recompute()));
    if (m_notifications) {
        // Time moves follow-ups into the 48 hours while the panel is hidden.
        m_shown = m_notifications->addObserver(notifications::panelFocusInput, nullptr,
                                               NotificationDelivery::MainThread,
                                               [self = QPointer<PanelFooter>(this)](const Notification&) {
                                                   if (self)
                                                       self->m_vm.refreshFollowUps();
                                               });
    }
    recompute();
}

// The status.

std::optional<ProviderReadinessState> PanelFooter::knownReadiness(AIProviderKind kind) const
{
    // Nothing comes back both without a store and before a kind's first verdict, and recompute()
    // reads that as ready. For example, ollama under its very first check does not show as
    // checking; once it was found unavailable, the next check does.
    if (!m_services.readiness || !m_settled.contains(kind))
        return std::nullopt;
    return m_services.readiness->state(kind);
}

// Runs only where a readiness store exists, since it uses the pointer unchecked. Kinds are added
// to the settled set and not taken out again, so the leniency of the first check applies once per
// kind in the footer's lifetime.
void PanelFooter::readinessChanged()
{
    // A kind is settled from its first verdict on: its later checks show as checking.
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (isLocal(kind) && m_services.readiness->state(kind).kind() != ProviderReadinessState::Kind::checking)
            m_settled.insert(kind);
    }
    recompute();
}

// Picks the first case that holds, so a run in progress hides a provider problem until it ends.
// Trouble noted for a provider other than the active one is passed over: after switching from a
// failing provider the status goes on to the later cases.
void PanelFooter::recompute()
{
    const AIProviderKind active = m_settings ? m_settings->activeProvider() : AIProviderKind::ollama;
    FooterStatus status;
    const std::optional<ProviderReadinessState> readiness = isLocal(active) ? knownReadiness(active) : std::nullopt;
    // An absent verdict, for a cloud provider or an unsettled local one, becomes ready and falls
    // through to the model's own cases. It also means that a kind other than ready comes from a
    // real value, which is why the branch below may dereference readiness.
    const auto readinessKind = readiness ? readiness->kind() : ProviderReadinessState::Kind::ready;
    if (m_vm.isStreaming()) {
        status = {quorvane::tr("panel.subtitle_streaming"),
                  quorvane::tr(isLocal(active) ? "panel.status_generating_local_help"
                                               : "panel.status_generating_cloud_help"),
                  QStringLiteral("accent"), true, false};
    } else if (m_vm.isDelivering()) {
        status = {quorvane::tr("panel.status_updating_mail"), quorvane::tr("panel.status_updating_mail_help"),
                  QStringLiteral("accent"), true, false};
    } else if (needsModelChoice(active, readinessKind)) {
        // Nobody chose the default provider and it does not answer: not a broken server.
        status = {quorvane::tr("panel.status_choose_model"), quorvane::tr("panel.status_choose_model_help"),
                  QStringLiteral("orange"), false, true};
    } else if (readinessKind == ProviderReadinessState::Kind::setupNeeded
               || readinessKind == ProviderReadinessState::Kind::unavailable
               || readinessKind == ProviderReadinessState::Kind::checking) {
        const bool checking = readinessKind == ProviderReadinessState::Kind::checking;
        // A check is busy and offers no way to the settings; a finished bad verdict is the
        // reverse, orange when setup is needed and red when the provider is unavailable.
        status = {readiness->localizedStatusLabel(), readiness->localizedDetail(active),
                  checking ? QStringLiteral("secondary")
                  : readinessKind == ProviderReadinessState::Kind::setupNeeded ? QStringLiteral("orange")
                                                                               : QStringLiteral("red"),
                  checking, !checking};
    } else if (const std::optional<PanelProviderTrouble>& trouble = m_vm.providerTrouble();
               trouble && trouble->provider == active) {
        // The last request failed: not "Ready" until one succeeds again.
        status = {trouble->failure.shortLabel(active), trouble->failure.message(active),
                  trouble->failure.isNetwork() ? QStringLiteral("red") : QStringLiteral("orange"), false, true};
    } else if (const std::optional<QString> reason = m_vm.reasonDisabled(m_vm.currentAction(), true, false)) {
        // The reason arrives as display text, so waiting for a selection is recognised by
        // comparing with the same translation. Another wording on the model's side would turn the
        // gray waiting status into the orange blocked one.
        if (*reason == quorvane::tr("panel.disabled.select_email"))
            status = {quorvane::tr("panel.subtitle_waiting_selection"), *reason, QStringLiteral("gray"), false, false};
        else
            status = {quorvane::tr("panel.subtitle_blocked"), *reason, QStringLiteral("orange"), false, false};
    } else {
        status = {quorvane::tr("panel.subtitle_ready"), quorvane::tr("panel.status_ready_help"),
                  QStringLiteral("green"), false, false};
    }
    if (std::exchange(m_status, status) != status)
        Q_EMIT statusChanged();
}

bool PanelFooter::needsModelChoice(AIProviderKind active, ProviderReadinessState::Kind readiness) const
{
    if (!m_settings || hasChosenProvider(*m_settings) || !isLocal(active))
        return false;
    // A check still running is no answer yet, so it does not count here and shows as checking.
    if (readiness != ProviderReadinessState::Kind::setupNeeded && readiness != ProviderReadinessState::Kind::unavailable)
        return false;
    // A missing callback counts as no stored key. It is asked last, so the key lookup happens only
    // for an unchosen local provider that does not answer.
    return !(m_services.anyCloudKey && m_services.anyCloudKey());
}

QString PanelFooter::statusHelp() const
{
    // The prompt follows the flag and not the cause, so a failed request with the active provider
    // gets it as well as a setup problem.
    if (!m_status.opensProviderSettings)
        return m_status.detail;
    return m_status.detail + u' ' + quorvane::tr("onb.ai_setup_cta");
}

// The provider chip and menu.

QString PanelFooter::providerKind() const
{
    return m_settings ? rawValue(m_settings->activeProvider()) : QString();
}

QString PanelFooter::providerName() const
{
    return m_settings ? displayName(m_settings->activeProvider()) : QString();
}

QVariantList PanelFooter::providerItems()
{
    QVariantList items;
    for (const AIProviderKind kind : allAIProviderKinds) {
        QString name = displayName(kind);
        if (isFree(kind))
            name += quorvane::tr("panel.footer_free_suffix");
        items.append(QVariantMap{{QStringLiteral("kind"), rawValue(kind)}, {QStringLiteral("name"), name}});
    }
    return items;
}

void PanelFooter::chooseProvider(const QString& kind)
{
    // A string that names no known provider changes nothing. The chip and the status are not
    // touched here: they follow from activeProviderChanged.
    const std::optional<AIProviderKind> chosen = aiProviderKindFromRawValue(kind);
    if (chosen && m_settings)
        m_settings->setActiveProvider(*chosen);
}

void PanelFooter::openProvidersSettings()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openSettings(SettingsTab::providers);
}

void PanelFooter::openActiveProviderSettings()
{
    // One way to the active provider's settings, shared with the error row.
    m_view.context().openActiveProviderSettings();
}

// Follow-ups and the workspace.

int PanelFooter::followUpCount() const { return m_vm.followUpDueCount(); }

QString PanelFooter::followUpText() const { return trFormat("panel.footer_awaiting", followUpCount()); }

void PanelFooter::openWorkspace()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openWorkspace();
}

// The commands menu.

QVariantList PanelFooter::commandItems() const
{
    QVariantList items;
    if (m_restartShown) {
        items.append(item(QStringLiteral("restart"), quorvane::tr("mail_extension.restart_menu")));
        items.append(separator());
    }
    for (const CommandEntry& entry : commandEntries) {
        if (entry.separatorBefore)
            items.append(separator());
        items.append(item(QString::fromLatin1(entry.id), quorvane::tr(entry.titleKey)));
    }
    items.append(separator());
    items.append(item(QStringLiteral("refresh"), quorvane::tr("panel.refresh_help")));
    items.append(item(QStringLiteral("cheatSheet"), quorvane::tr("panel.cheatsheet_help")));
    if (m_tourShown)
        items.append(item(QStringLiteral("tour"), quorvane::tr("panel.show_tour_help")));
    items.append(separator());
    items.append(separator());
    items.append(item(QStringLiteral("quit"), quorvane::tr("menu.quit_full"),
                      QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText)));
    return items;
}

bool PanelFooter::tourEntryShown() const
{
    return !m_view.usesSimpleLayout() && m_settings && m_settings->hasCompletedOnboarding();
}

void PanelFooter::tourEntryChanged()
{
    const bool shown = tourEntryShown();
    if (std::exchange(m_tourShown, shown) != shown)
        Q_EMIT commandItemsChanged();
}

void PanelFooter::setRestartShown(bool shown)
{
    // The list can change under a menu that is open already, since the answer may arrive after
    // menuOpening() has returned.
    if (std::exchange(m_restartShown, shown) != shown)
        Q_EMIT commandItemsChanged();
}

void PanelFooter::menuOpening()
{
    PanelDelegate* delegate = PanelDelegate::shared();
    if (!delegate) {
        setRestartShown(false);
        return;
    }
    // Only the newest opening's answer counts.
    const quint64 opening = ++m_menuOpenings;
    // The lambda captures nothing and takes parameters instead: they are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. Until the answer comes, the menu keeps the entry as the last answer left it.
    [](QPointer<PanelFooter> self, PanelDelegate* delegate, quint64 opening) -> QCoro::Task<> {
        QCoro::Task<bool> asking = delegate->mailExtensionRestartRequired();
        const bool required = co_await std::move(asking);
        // The footer may be gone after the wait, so self is tested before the count. If the menu
        // is opened twice, the first answer carries 1, finds 2 and is dropped.
        if (self && self->m_menuOpenings == opening)
            self->setRestartShown(required);
    }(QPointer<PanelFooter>(this), delegate, opening);
}

void PanelFooter::trigger(const QString& id)
{
    // May be null: refresh, cheatSheet and tour still work then, and the others do nothing.
    PanelDelegate* delegate = PanelDelegate::shared();
    if (id == u"restart") {
        // The delegate checks again that no offer or restart is under way and that the
        // requirement still holds.
        if (delegate)
            delegate->offerMailExtensionRestart();
    } else if (id == u"refresh") {
        m_vm.refreshContext(true);
        m_vm.refreshFollowUps();
    } else if (id == u"cheatSheet") {
        m_view.setShowCheatSheet(true);
    } else if (id == u"tour") {
        m_view.showTourAgain();
    } else if (id == u"quit") {
        if (delegate)
            delegate->quit();
    } else if (delegate) {
        for (const CommandEntry& entry : commandEntries) {
            if (id == QLatin1String(entry.id))
                delegate->run(entry.command);
        }
    }
}

QVariantMap PanelFooter::texts()
{
    QVariantMap map;
    // Dots become underscores so that QML can read an entry as a plain property:
    // panel.workspace_help is found as panel_workspace_help.
    for (const char* key : {"panel.workspace_help", "menu.workspace", "panel.provider_chip_help", "settings.providers",
                            "panel.commands_help"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
