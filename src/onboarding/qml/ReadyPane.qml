pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The last step: whether the active provider is ready and, when it is, the try-it card with
// a sample request; when not, the setup card. Then the launch-at-login switch and a footer.
// The readiness comes from the model's caches: drawing never reaches the keyring.
ColumnLayout {
    id: root

    required property var viewModel

    // The readiness states, in the model's order.
    readonly property int state_: root.viewModel.readyState
    readonly property bool ready: root.state_ === 3
    readonly property bool checking: root.state_ === 2
    readonly property color green: "#34c759"
    readonly property color orange: "#ff9500"
    readonly property color red: "#ff3b30"

    spacing: 16

    onVisibleChanged: if (visible) root.viewModel.readyPaneShown()
    Component.onCompleted: if (visible) root.viewModel.readyPaneShown()

    SystemPalette { id: sysPalette }

    RowLayout {
        objectName: "readyHeader"
        spacing: 12
        Layout.fillWidth: true
        SymbolIcon {
            objectName: "readySymbol"
            size: 44
            symbol: root.state_ === 0 ? "wrench.and.screwdriver" : root.state_ === 1 ? "exclamationmark.triangle.fill"
                  : root.state_ === 2 ? "clock" : "checkmark.seal.fill"
            color: root.state_ === 0 ? root.orange : root.state_ === 1 ? root.red
                 : root.state_ === 2 ? Symbols.accent : root.green
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label {
                objectName: "paneTitle"
                text: root.viewModel.readyTitle
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 20
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "readyDetail"
                text: root.viewModel.readyDetail
                textFormat: Text.PlainText
                opacity: 0.7
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.15)
    }

    Rectangle {
        objectName: "tryItCard"
        visible: root.ready
        Layout.fillWidth: true
        implicitHeight: tryColumn.implicitHeight + 28
        radius: 10
        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.06)
        border.width: 0.7
        border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.25)
        ColumnLayout {
            id: tryColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            Label { text: qsTrId("onb.tryit_title"); textFormat: Text.PlainText; font.bold: true }
            Label {
                text: qsTrId("onb.tryit_body"); textFormat: Text.PlainText; opacity: 0.7
                wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Rectangle {
                implicitWidth: sample.implicitWidth + 18
                implicitHeight: sample.implicitHeight + 10
                radius: 6
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                TextEdit {
                    id: sample
                    objectName: "trySample"
                    x: 9
                    y: 5
                    text: root.viewModel.trySample
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    color: sysPalette.windowText
                }
            }
            Button {
                objectName: "tryItButton"
                highlighted: true
                text: qsTrId("onb.tryit_cta")
                icon.name: Symbols.iconName("sparkles")
                onClicked: root.viewModel.tryAssistant()
            }
            Label {
                text: qsTrId("onb.tryit_return_hint"); textFormat: Text.PlainText; opacity: 0.7
                font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
        }
    }

    WelcomeBullet {
        objectName: "keyboardTip"
        visible: root.ready
        icon: "command"
        title: qsTrId("onb.ready_tip1_title")
        body: qsTrId("onb.ready_tip1_body")
        Layout.fillWidth: true
    }

    Rectangle {
        objectName: "setupCard"
        visible: !root.ready
        Layout.fillWidth: true
        implicitHeight: setupColumn.implicitHeight + 28
        radius: 9
        color: Qt.rgba(1, 0.58, 0, 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 0.58, 0, 0.25)
        ColumnLayout {
            id: setupColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            RowLayout {
                SymbolIcon { symbol: "cpu.fill"; size: 16; color: sysPalette.windowText }
                Label {
                    objectName: "selectedProvider"
                    text: root.viewModel.selectedProviderLine
                    textFormat: Text.PlainText
                    font.bold: true
                }
            }
            Label {
                objectName: "setupFooter"
                visible: !root.viewModel.readyNeedsModelChoice
                text: qsTrId("onb.ai_setup_footer"); textFormat: Text.PlainText; opacity: 0.7
                wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Button {
                objectName: "checkAgain"
                visible: !root.checking && !root.viewModel.readyNeedsModelChoice
                text: qsTrId("onb.ai_check_again")
                icon.name: Symbols.iconName("arrow.clockwise")
                font.pixelSize: 11
                onClicked: root.viewModel.checkAgain()
            }
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Switch {
            objectName: "launchAtLogin"
            checked: root.viewModel.launchAtLogin
            // The model answers with what the system did; a refused change springs back.
            onToggled: {
                root.viewModel.launchAtLogin = checked
                checked = Qt.binding(() => root.viewModel.launchAtLogin)
            }
            Accessible.name: qsTrId("onb.launch_login")
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label { text: qsTrId("onb.launch_login"); textFormat: Text.PlainText }
            Label {
                text: qsTrId("onb.launch_login.caption"); textFormat: Text.PlainText; opacity: 0.7
                font.pixelSize: 11; Layout.fillWidth: true; wrapMode: Text.Wrap
            }
        }
    }

    Item { implicitHeight: 8 }

    // Not ready: the setup card already says how to go on, so the footer says nothing twice.
    Label {
        objectName: "readyFooter"
        visible: root.ready
        text: qsTrId("onb.ready_footer")
        textFormat: Text.PlainText
        opacity: 0.5
        font.pixelSize: 11
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
