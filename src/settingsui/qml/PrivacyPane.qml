pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The privacy group: what stays on the computer and what leaves it, the spend strip, the
// masking switch, the spending caps, and the data folder's size, backup and wipe menus.
// Every decision is the model's (PrivacyPaneModel); the recovery controller runs the backup
// and "wipe everything".
ColumnLayout {
    id: pane

    required property var privacy
    property var recovery
    // Whether the window is on screen: the folder is measured again each time it appears.
    property bool shown
    readonly property color red: "#d13b3b"

    Layout.fillWidth: true
    spacing: 18

    Component.onCompleted: pane.privacy.refreshUsage()
    onShownChanged: if (shown) pane.privacy.refreshUsage()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Label {
            text: qsTrId("privacy.title")
            font: TovrelDesign.font.h2
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("privacy.intro")
            font: TovrelDesign.font.body
            opacity: 0.7
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        objectName: "spendStrip"
        Layout.fillWidth: true
        implicitHeight: strip.implicitHeight + 24
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.16)
        border.width: 0.5

        RowLayout {
            id: strip
            anchors.fill: parent
            anchors.margins: 12
            spacing: 16

            SpendColumn {
                objectName: "todayColumn"
                labelKey: "privacy.today_label"
                amount: pane.privacy.todayCost
                capText: pane.privacy.dailyCapText
                over: pane.privacy.todayOver
            }
            Rectangle {
                implicitWidth: 1
                implicitHeight: 36
                color: TovrelDesign.color.borderSubtle
            }
            SpendColumn {
                objectName: "monthColumn"
                labelKey: "privacy.month_label"
                amount: pane.privacy.monthCost
                capText: pane.privacy.monthlyCapText
                over: pane.privacy.monthOver
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    Repeater {
        model: [
            { titleKey: "privacy.local_only", symbol: "lock.fill",
              items: ["privacy.local_keys", "privacy.local_style", "privacy.local_workspace", "privacy.local_settings"] },
            { titleKey: "privacy.network", symbol: "network", items: ["privacy.network_what"] }
        ]

        ColumnLayout {
            id: list

            required property var modelData

            Layout.fillWidth: true
            spacing: 6

            RowLayout {
                spacing: 6

                SymbolIcon {
                    symbol: list.modelData.symbol
                    size: 14
                    color: palette.windowText
                }
                Label {
                    text: qsTrId(list.modelData.titleKey)
                    font: TovrelDesign.font.bodyEmph
                }
            }
            Repeater {
                model: list.modelData.items

                RowLayout {
                    id: bullet

                    required property string modelData

                    Layout.fillWidth: true
                    spacing: 6

                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: "\u2022"
                        opacity: 0.6
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId(bullet.modelData)
                        font: TovrelDesign.font.body
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Switch {
            objectName: "maskSwitch"
            text: qsTrId("privacy.mask_toggle")
            icon.name: Symbols.iconName("person.crop.circle.badge.questionmark")
            icon.source: Symbols.source("person.crop.circle.badge.questionmark")
            checked: pane.privacy.maskPersonalDetails
            onToggled: pane.privacy.maskPersonalDetails = checked
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("privacy.mask_detail")
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    // The spending caps.
    ColumnLayout {
        objectName: "costCaps"
        Layout.fillWidth: true
        spacing: 6

        Label {
            text: qsTrId("privacy.caps_title")
            font: TovrelDesign.font.bodyEmph
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("privacy.caps_body")
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
        Repeater {
            model: [
                { name: "daily", labelKey: "privacy.daily_cap" },
                { name: "monthly", labelKey: "privacy.monthly_cap" }
            ]

            RowLayout {
                id: capRow

                required property var modelData
                readonly property bool daily: modelData.name === "daily"

                objectName: "capRow_" + modelData.name
                spacing: 8

                Label {
                    Layout.preferredWidth: 130
                    text: qsTrId(capRow.modelData.labelKey)
                    font: TovrelDesign.font.body
                    elide: Text.ElideRight
                }
                TextField {
                    objectName: "capField"
                    Layout.preferredWidth: 100
                    placeholderText: "USD"
                    ToolTip.text: "USD"
                    ToolTip.visible: hovered
                    text: capRow.daily ? pane.privacy.dailyCapField : pane.privacy.monthlyCapField
                    onEditingFinished: capRow.daily ? pane.privacy.commitDailyCap(text) : pane.privacy.commitMonthlyCap(text)
                }
                Label {
                    objectName: "spent"
                    text: capRow.daily ? pane.privacy.todaySpent : pane.privacy.monthSpent
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: (capRow.daily ? pane.privacy.todayOver : pane.privacy.monthOver) ? pane.red : palette.windowText
                    opacity: (capRow.daily ? pane.privacy.todayOver : pane.privacy.monthOver) ? 1 : 0.7
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    RequestLogSection {
        log: pane.privacy.requestLog
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    TelemetrySection {
        telemetry: pane.privacy.telemetry
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    RowLayout {
        objectName: "dataRow"
        Layout.fillWidth: true
        spacing: 8

        Label {
            objectName: "dataLabel"
            Layout.fillWidth: true
            text: pane.privacy.dataLabel
            textFormat: Text.PlainText
            font: TovrelDesign.font.body
            elide: Text.ElideRight
        }
        Button {
            objectName: "openDataFolder"
            text: qsTrId("privacy.open_data_folder")
            onClicked: pane.privacy.openDataFolder()
        }
        Button {
            objectName: "backupMenuButton"
            Layout.maximumWidth: 110
            text: qsTrId("privacy.backup_menu")
            icon.name: Symbols.iconName("arrow.up.doc")
            icon.source: Symbols.source("arrow.up.doc")
            enabled: !!pane.recovery
            onClicked: backupMenu.popup()

            Menu {
                id: backupMenu
                objectName: "backupMenu"

                MenuItem {
                    text: qsTrId("recovery.export_settings")
                    onTriggered: pane.recovery.exportSettings()
                }
                MenuItem {
                    text: qsTrId("recovery.import_settings")
                    onTriggered: pane.recovery.importSettings()
                }
            }
        }
        Button {
            objectName: "wipeMenuButton"
            Layout.maximumWidth: 110
            text: qsTrId("privacy.wipe_menu")
            icon.name: Symbols.iconName("trash")
            icon.source: Symbols.source("trash")
            icon.color: pane.red
            palette.buttonText: pane.red
            enabled: !pane.privacy.wipeRunning
            onClicked: wipeMenu.popup()

            Menu {
                id: wipeMenu
                objectName: "wipeMenu"

                MenuItem {
                    text: qsTrId("privacy.wipe_index")
                    onTriggered: pane.privacy.wipeIndexWithConfirm()
                }
                MenuItem {
                    text: qsTrId("privacy.wipe_usage")
                    onTriggered: pane.privacy.wipeUsageWithConfirm()
                }
                MenuItem {
                    text: qsTrId("privacy.wipe_log")
                    onTriggered: pane.privacy.wipeLogWithConfirm()
                }
                MenuSeparator {}
                MenuItem {
                    text: qsTrId("privacy.wipe_everything")
                    enabled: !!pane.recovery
                    onTriggered: pane.recovery.wipeEverything()
                }
            }
        }
    }
}
