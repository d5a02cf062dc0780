/*
 * Holds the window's view state and routes it between QML, the pane models and the notification
 * center. A tab can be selected by index or by a posted focus request, and both paths end in
 * setCurrentIndex. Open flags live in two places: the first two tabs' and the privacy tab's here,
 * the App tab's in the app pane, with isExpanded and setExpanded hiding the split. The app and
 * setup panes are owned; the other panes are handed in later and only watched.
 */
#include "settingsui/SettingsViewModel.h"

#include "settings/AppSettings.h"
#include "settingsui/AppPaneModel.h"
#include "settingsui/SetupPaneModel.h"
#include "settingsui/UpdatesPaneModel.h"
#include "style/StyleIndexerStatus.h"

namespace quorvane {

namespace {

struct TabRow {
    SettingsTab tag;
    const char* titleKey;
    const char* symbol;
};

// Rows must stand in the order of tabOrder: tabs() passes them on by position, and that same
// position is the index setCurrentIndex takes.
constexpr TabRow tabRows[] = {
    {.tag = SettingsTab::providers, .titleKey = "settings.tab_ai", .symbol = "sparkles"},
    {.tag = SettingsTab::account, .titleKey = "settings.tab_account", .symbol = "key.horizontal"},
    {.tag = SettingsTab::privacy, .titleKey = "settings.privacy", .symbol = "hand.raised.fill"},
    {.tag = SettingsTab::setup, .titleKey = "settings.tab_app", .symbol = "wrench.and.screwdriver"},
};

// Both expanded() and the by-name setExpanded walk this list, so a group left out would have no
// key in the map and could not be opened from QML.
constexpr SettingsGroup allGroups[] = {SettingsGroup::providers, SettingsGroup::myStyle, SettingsGroup::identity,
                                       SettingsGroup::privacy,   SettingsGroup::usage,   SettingsGroup::behavior,
                                       SettingsGroup::updates,   SettingsGroup::setup};

} // namespace

// Maps tags that are groups rather than tabs to their tab, so the result is one of the four in
// tabOrder. The return after the switch covers a value outside the enumerators.
SettingsTab SettingsViewModel::tabHolding(SettingsTab requested)
{
    switch (requested) {
    case SettingsTab::providers:
    case SettingsTab::myStyle: return SettingsTab::providers;
    case SettingsTab::privacy:
    case SettingsTab::usage: return SettingsTab::privacy;
    case SettingsTab::updates:
    case SettingsTab::setup: return SettingsTab::setup;
    case SettingsTab::account: return SettingsTab::account;
    }
    return SettingsTab::providers;
}

QString SettingsViewModel::groupName(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::providers: return QStringLiteral("providers");
    case SettingsGroup::myStyle: return QStringLiteral("myStyle");
    case SettingsGroup::identity: return QStringLiteral("identity");
    case SettingsGroup::privacy: return QStringLiteral("privacy");
    case SettingsGroup::usage: return QStringLiteral("usage");
    case SettingsGroup::behavior: return QStringLiteral("behavior");
    case SettingsGroup::updates: return QStringLiteral("updates");
    case SettingsGroup::setup: return QStringLiteral("setup");
    }
    return {};
}

SettingsViewModel::SettingsViewModel(AppSettings& settings, NotificationCenter& center,
                                     std::unique_ptr<AppPaneModel> appPane, std::unique_ptr<SetupPaneModel> setupPane,
                                     QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_appPane(appPane ? std::move(appPane)
                        : std::make_unique<AppPaneModel>(settings, AppPaneModel::Environment::system()))
    , m_setupPane(setupPane ? std::move(setupPane)
                            : std::make_unique<SetupPaneModel>(settings, StyleIndexerStatus::shared(),
                                                               SetupPaneModel::Environment::system(settings)))
{
    // Changes to the App tab's flags are signalled by the app pane; passing them on makes QML read
    // the whole `expanded` map again.
    connect(m_appPane.get(), &AppPaneModel::expandedChanged, this, &SettingsViewModel::expandedChanged);
    // The callback holds a QPointer instead of `this`, so a notification delivered after
    // destruction finds null and does nothing.
    QPointer<SettingsViewModel> self(this);
    m_focusObserver = center.addObserver(notifications::settingsFocusTab, nullptr, NotificationDelivery::MainThread,
                                         [self](const Notification& notification) {
                                             const std::optional<SettingsTab> tab =
                                                 settingsTabFromNotificationObject(notification.object);
                                             if (self && tab)
                                                 self->focus(*tab);
                                         });
}

SettingsViewModel::~SettingsViewModel()
{
    m_focusObserver.remove();
}

void SettingsViewModel::setCurrentIndex(int index)
{
    // Keeps the index within tabOrder, which selectedTab() reads without a check. Selecting the
    // current tab again emits nothing.
    if (index < 0 || index >= int(tabOrder.size()) || index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT selectedTabChanged();
}

void SettingsViewModel::focus(SettingsTab requested)
{
    // A request for `updates` becomes `setup`, found at position 3; `myStyle` becomes `providers`
    // at position 0. Asking for a group selects its tab but does not open the group.
    const SettingsTab tab = tabHolding(requested);
    for (size_t i = 0; i < tabOrder.size(); ++i) {
        if (tabOrder[i] == tab)
            setCurrentIndex(int(i));
    }
}

QVariantList SettingsViewModel::tabs() const
{
    QVariantList rows;
    for (const TabRow& row : tabRows) {
        rows.append(QVariantMap{{QStringLiteral("titleKey"), QString::fromLatin1(row.titleKey)},
                                {QStringLiteral("symbol"), QString::fromLatin1(row.symbol)}});
    }
    return rows;
}

bool SettingsViewModel::isExpanded(SettingsGroup group) const
{
    switch (group) {
    case SettingsGroup::providers: return m_providersExpanded;
    case SettingsGroup::myStyle: return m_myStyleExpanded;
    case SettingsGroup::identity: return m_identityExpanded;
    case SettingsGroup::privacy: return m_privacyExpanded;
    case SettingsGroup::usage: return m_usageExpanded;
    case SettingsGroup::behavior: return m_appPane->behaviorExpanded();
    case SettingsGroup::updates: return m_appPane->updatesExpanded();
    case SettingsGroup::setup: return m_appPane->setupExpanded();
    }
    return false;
}

void SettingsViewModel::setExpanded(SettingsGroup group, bool expanded)
{
    // The App tab's groups return from the switch because the app pane stores their flags and its
    // signal is forwarded by the constructor's connection. The rest share the comparison and the
    // signal below, so an unchanged flag emits nothing.
    bool* flag = nullptr;
    switch (group) {
    case SettingsGroup::providers: flag = &m_providersExpanded; break;
    case SettingsGroup::myStyle: flag = &m_myStyleExpanded; break;
    case SettingsGroup::identity: flag = &m_identityExpanded; break;
    case SettingsGroup::privacy: flag = &m_privacyExpanded; break;
    case SettingsGroup::usage: flag = &m_usageExpanded; break;
    case SettingsGroup::behavior: m_appPane->setBehaviorExpanded(expanded); return;
    case SettingsGroup::updates: m_appPane->setUpdatesExpanded(expanded); return;
    case SettingsGroup::setup: m_appPane->setSetupExpanded(expanded); return;
    }
    if (!flag || *flag == expanded)
        return;
    *flag = expanded;
    Q_EMIT expandedChanged();
}

void SettingsViewModel::setExpanded(const QString& group, bool expanded)
{
    // Looks the name up through groupName, the same function that makes the keys of expanded(), so
    // the two directions cannot drift apart.
    for (SettingsGroup g : allGroups) {
        if (groupName(g) == group) {
            setExpanded(g, expanded);
            return;
        }
    }
}

QVariantMap SettingsViewModel::expanded() const
{
    QVariantMap flags;
    for (SettingsGroup g : allGroups)
        flags.insert(groupName(g), isExpanded(g));
    return flags;
}

void SettingsViewModel::setProvidersPane(QObject* model)
{
    // The model is held by QPointer and not owned: whoever supplies it decides its lifetime, and a
    // destroyed one reads as null. The setters below work alike.
    if (m_providersPane == model)
        return;
    m_providersPane = model;
    Q_EMIT providersPaneChanged();
}

void SettingsViewModel::setRecovery(QObject* controller)
{
    if (m_recovery == controller)
        return;
    m_recovery = controller;
    Q_EMIT recoveryChanged();
}

void SettingsViewModel::setPrivacyPane(QObject* model)
{
    if (m_privacyPane == model)
        return;
    m_privacyPane = model;
    Q_EMIT privacyPaneChanged();
}

void SettingsViewModel::setUsagePane(QObject* model)
{
    if (m_usagePane == model)
        return;
    m_usagePane = model;
    Q_EMIT usagePaneChanged();
}

void SettingsViewModel::setMyStylePane(QObject* model)
{
    if (m_myStylePane == model)
        return;
    m_myStylePane = model;
    Q_EMIT myStylePaneChanged();
}

void SettingsViewModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    // The new state is stored and announced before the refresh, so listeners already see the
    // window as shown when the panes read their values.
    m_shown = shown;
    Q_EMIT shownChanged();
    // The window came back with the App tab in front: what it shows of the desktop and the
    // updater is read again (the groups' own refresh covers tab switches and reopened groups).
    if (shown && selectedTab() == SettingsTab::setup)
        refreshAppTab();
}

void SettingsViewModel::refreshAppTab()
{
    // Closed groups are skipped, so showing the window costs no reads for content nobody sees. The
    // setup group's flag comes from the app pane, though its data is in the setup pane.
    if (m_appPane->behaviorExpanded())
        m_appPane->refreshLaunchAtLogin();
    if (m_appPane->updatesExpanded())
        m_appPane->updatesPane().refresh();
    if (m_appPane->setupExpanded())
        m_setupPane->refresh();
}

QObject* SettingsViewModel::settingsObject() const
{
    return &m_settings;
}

QObject* SettingsViewModel::appPaneObject() const
{
    return m_appPane.get();
}

QObject* SettingsViewModel::setupPaneObject() const
{
    return m_setupPane.get();
}

} // namespace quorvane
