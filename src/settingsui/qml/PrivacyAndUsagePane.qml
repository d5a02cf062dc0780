pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The Privacy tab: the privacy group (open at first) and the usage group (closed at first).
SettingsTabPage {
    id: root

    required property var viewModel

    SettingsGroup {
        objectName: "privacyGroup"
        titleKey: "settings.privacy"
        symbol: "hand.raised.fill"
        expanded: root.viewModel.expanded.privacy
        onToggleRequested: root.viewModel.setExpanded("privacy", !expanded)

        // Made once its model is given.
        Repeater {
            model: root.viewModel.privacyPane ? [root.viewModel.privacyPane] : []

            PrivacyPane {
                required property var modelData

                privacy: modelData
                recovery: root.viewModel.recovery
                shown: root.viewModel.shown
            }
        }
        NotBuiltYet {
            visible: !root.viewModel.privacyPane
            text: qsTrId("settings.not_built.privacy")
        }
    }

    SettingsGroup {
        objectName: "usageGroup"
        titleKey: "settings.usage"
        symbol: "chart.bar"
        expanded: root.viewModel.expanded.usage
        onToggleRequested: root.viewModel.setExpanded("usage", !expanded)

        Repeater {
            model: root.viewModel.usagePane ? [root.viewModel.usagePane] : []

            UsagePane {
                required property var modelData

                usage: modelData
            }
        }
        NotBuiltYet {
            visible: !root.viewModel.usagePane
            text: qsTrId("settings.not_built.usage")
        }
    }
}
