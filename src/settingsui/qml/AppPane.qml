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

        NotBuiltYet {
            text: qsTrId("settings.not_built.behavior")
        }
    }

    SettingsGroup {
        objectName: "updatesGroup"
        titleKey: "settings.tab_updates"
        symbol: "arrow.triangle.2.circlepath"
        expanded: root.viewModel.expanded.updates
        onToggleRequested: root.viewModel.setExpanded("updates", !expanded)

        NotBuiltYet {
            text: qsTrId("settings.not_built.updates")
        }
    }

    SettingsGroup {
        objectName: "setupGroup"
        titleKey: "settings.tab_setup"
        symbol: "wrench.and.screwdriver"
        expanded: root.viewModel.expanded.setup
        onToggleRequested: root.viewModel.setExpanded("setup", !expanded)

        NotBuiltYet {
            text: qsTrId("settings.not_built.setup")
        }
    }
}
