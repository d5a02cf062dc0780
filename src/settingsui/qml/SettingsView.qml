pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The settings window's content: the four tabs (AI, Account, Privacy, App) over the view model
// (SettingsViewModel), which holds the selected tab and every group's open/closed flag.
Item {
    id: root

    required property var viewModel

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: root.viewModel.currentIndex
            onCurrentIndexChanged: root.viewModel.currentIndex = currentIndex

            Repeater {
                model: root.viewModel.tabs

                TabButton {
                    required property var modelData
                    required property int index

                    objectName: "tab_" + index
                    text: qsTrId(modelData.titleKey)
                    icon.name: Symbols.iconName(modelData.symbol)
                    icon.source: Symbols.source(modelData.symbol)
                    icon.width: 16
                    icon.height: 16
                }
            }
        }

        StackLayout {
            objectName: "tabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.viewModel.currentIndex

            AIPane {
                viewModel: root.viewModel
            }
            AccountPane {
                viewModel: root.viewModel
            }
            PrivacyAndUsagePane {
                viewModel: root.viewModel
            }
            AppPane {
                viewModel: root.viewModel
            }
        }
    }

    FactoryResetSheet {
        controller: root.viewModel.recovery
    }
}
