#pragma once

// What the settings window shows, decided here so that its QML holds only layout and
// bindings: the selected tab, whether each group is open, and the models of the panes the
// groups host. The selection and the open/closed flags are view state: they start at fixed
// values when the window's content is built, last as long as it (the whole run, the window is
// only hidden when closed) and are never stored. Main thread.

#include "foundation/NotificationCenter.h"
#include "settings/SettingsTab.h"
#include "settingsui/AppPaneModel.h"
#include "settingsui/SetupPaneModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>

namespace quorvane {

class AppSettings;

// The collapsible groups of the four tabs, in tab and display order.
enum class SettingsGroup { providers, myStyle, identity, privacy, usage, behavior, updates, setup };

class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QVariantMap expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)
    Q_PROPERTY(QObject* appPane READ appPaneObject CONSTANT)
    Q_PROPERTY(QObject* setupPane READ setupPaneObject CONSTANT)
    Q_PROPERTY(QObject* providersPane READ providersPane NOTIFY providersPaneChanged)
    Q_PROPERTY(QObject* myStylePane READ myStylePane NOTIFY myStylePaneChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(QObject* recovery READ recovery NOTIFY recoveryChanged)
    Q_PROPERTY(QObject* privacyPane READ privacyPane NOTIFY privacyPaneChanged)
    Q_PROPERTY(QObject* usagePane READ usagePane NOTIFY usagePaneChanged)

public:
    // The tabs, in order; each is named by its tag.
    static constexpr std::array<SettingsTab, 4> tabOrder{SettingsTab::providers, SettingsTab::account,
                                                         SettingsTab::privacy, SettingsTab::setup};
    // The tab that holds a requested group ("usage" is on the privacy tab, ...).
    static SettingsTab tabHolding(SettingsTab requested);
    // The group's name in QML (the key of `expanded`).
    static QString groupName(SettingsGroup group);

    // Builds the content's state; listens for "settingsFocusTab" on `center` while it lives.
    // Panes not given are made over the system's services.
    explicit SettingsViewModel(AppSettings& settings,
                               NotificationCenter& center = NotificationCenter::defaultCenter(),
                               std::unique_ptr<AppPaneModel> appPane = nullptr,
                               std::unique_ptr<SetupPaneModel> setupPane = nullptr, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    SettingsTab selectedTab() const { return tabOrder[size_t(m_currentIndex)]; }
    int currentIndex() const { return m_currentIndex; }
    // Selects a tab by position; out of range changes nothing.
    void setCurrentIndex(int index);
    // Selects the tab that holds `requested`: the "settingsFocusTab" table.
    void focus(SettingsTab requested);

    QVariantList tabs() const;

    bool isExpanded(SettingsGroup group) const;
    void setExpanded(SettingsGroup group, bool expanded);
    QVariantMap expanded() const;
    // From QML: by the group's name; an unknown name changes nothing.
    Q_INVOKABLE void setExpanded(const QString& group, bool expanded);

    AppSettings& settings() const { return m_settings; }
    AppPaneModel& appPane() const { return *m_appPane; }
    SetupPaneModel& setupPane() const { return *m_setupPane; }

    // The providers group's model, given by whoever builds it; null until then.
    QObject* providersPane() const { return m_providersPane; }
    void setProvidersPane(QObject* model);
    // The My Style group's model, likewise.
    QObject* myStylePane() const { return m_myStylePane; }
    void setMyStylePane(QObject* model);

    // The recovery actions (backup and wipe) and the wipe's progress sheet, given by whoever
    // builds the window; null until then.
    QObject* recovery() const { return m_recovery; }
    void setRecovery(QObject* controller);

    // The privacy group's model, given by whoever builds the window; null until then.
    QObject* privacyPane() const { return m_privacyPane; }
    void setPrivacyPane(QObject* model);
    // The usage group's model, likewise.
    QObject* usagePane() const { return m_usagePane; }
    void setUsagePane(QObject* model);

    // Whether the window is on screen; the window sets it as it shows and hides.
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

Q_SIGNALS:
    void selectedTabChanged();
    void expandedChanged();
    void providersPaneChanged();
    void myStylePaneChanged();
    void shownChanged();
    void recoveryChanged();
    void privacyPaneChanged();
    void usagePaneChanged();

private:
    void refreshAppTab();
    QObject* settingsObject() const;
    QObject* appPaneObject() const;
    QObject* setupPaneObject() const;

    AppSettings& m_settings;
    std::unique_ptr<AppPaneModel> m_appPane;
    std::unique_ptr<SetupPaneModel> m_setupPane;
    int m_currentIndex = 0;
    // The App tab's flags are the app pane's own.
    bool m_providersExpanded = true;
    bool m_myStyleExpanded = true;
    bool m_identityExpanded = false;
    bool m_privacyExpanded = true;
    bool m_usageExpanded = false;
    QPointer<QObject> m_providersPane;
    QPointer<QObject> m_myStylePane;
    QPointer<QObject> m_recovery;
    QPointer<QObject> m_privacyPane;
    QPointer<QObject> m_usagePane;
    bool m_shown = false;
    NotificationObserver m_focusObserver;
};

} // namespace quorvane
