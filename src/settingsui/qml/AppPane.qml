import QtQuick

// The App tab: behaviour, updates and setup, all open at first.
SettingsTabPage {
    id: root

    required property var viewModel

    SettingsGroup {
        objectName: "behaviorGroup"
        titleKey: "settings.tab_behavior"
        symbol: "command"
        expanded: root.viewModel.expanded.behavior
        onToggleRequested: root.viewModel.setExpanded("behavior", !expanded)

        BehaviorPane {
            appPane: root.viewModel.appPane
            settings: root.viewModel.settings
        }
    }

    SettingsGroup {
        objectName: "updatesGroup"
        titleKey: "settings.tab_updates"
        symbol: "arrow.triangle.2.circlepath"
        expanded: root.viewModel.expanded.updates
        onToggleRequested: root.viewModel.setExpanded("updates", !expanded)

        UpdatesPane {
            model: root.viewModel.appPane.updatesPane
            settings: root.viewModel.settings
        }
    }

    SettingsGroup {
        objectName: "setupGroup"
        titleKey: "settings.tab_setup"
        symbol: "wrench.and.screwdriver"
        expanded: root.viewModel.expanded.setup
        onToggleRequested: root.viewModel.setExpanded("setup", !expanded)

        SetupPane {
            model: root.viewModel.setupPane
            settings: root.viewModel.settings
        }
    }
}
