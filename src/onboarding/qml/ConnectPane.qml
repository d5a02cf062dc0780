pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI
import Quorvane.Providers

// The connect step: the header, the three guided panels towards a free groq key (why, how to
// make one, handing it over), the on-device card and the skip note. The model holds every
// state; the catch panel arms the key capture while it is on screen.
ColumnLayout {
    id: root

    required property var viewModel

    readonly property int panel: root.viewModel.groqPanel
    readonly property int catchState: root.viewModel.catchState
    readonly property bool validated: root.catchState === 3
    readonly property color green: "#34c759"
    readonly property color orange: "#ff9500"
    readonly property color red: "#ff3b30"
    readonly property var brandStops: TovrelDesign.brandGradient.stops

    spacing: 14

    SystemPalette { id: sysPalette }

    RowLayout {
        objectName: "connectHeader"
        spacing: 8
        Layout.fillWidth: true
        ProviderLogo { kind: "groq"; size: 22 }
        Label {
            objectName: "paneTitle"
            text: qsTrId("onb.connect_title")
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 20
        }
        Rectangle {
            objectName: "groqBadge"
            implicitWidth: badgeText.implicitWidth + 14
            implicitHeight: badgeText.implicitHeight + 4
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: root.brandStops[0] }
                GradientStop { position: 0.5; color: root.brandStops[1] }
                GradientStop { position: 1.0; color: root.brandStops[2] }
            }
            Label {
                id: badgeText
                anchors.centerIn: parent
                text: qsTrId("onb.connect_groq_badge")
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: "white"
            }
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        objectName: "panelDots"
        spacing: 5
        Repeater {
            model: 3
            Rectangle {
                required property int index
                objectName: "panelDot"
                readonly property bool reached: index <= root.panel
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: reached ? Symbols.accent
                               : Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.25)
            }
        }
        Item { Layout.fillWidth: true }
    }

    // The shown panel on its card; the border turns green once a key passed.
    Rectangle {
        objectName: "guidedCard"
        Layout.fillWidth: true
        implicitHeight: panels.implicitHeight + 28
        radius: 10
        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.06)
        border.width: root.validated ? 1 : 0.7
        border.color: root.validated ? Qt.rgba(0.2, 0.78, 0.35, 0.45)
                                     : Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.3)

        Item {
            id: panels
            x: 14
            y: 14
            width: parent.width - 28
            implicitHeight: root.panel === 0 ? why.implicitHeight
                          : root.panel === 1 ? makeIt.implicitHeight : catchPanel.implicitHeight

            ColumnLayout {
                id: why
                objectName: "panelWhy"
                visible: root.panel === 0
                width: parent.width
                spacing: 10
                Label { text: qsTrId("onb.groq_p1_title"); textFormat: Text.PlainText; font.bold: true }
                Label {
                    text: qsTrId("onb.connect_body"); textFormat: Text.PlainText; opacity: 0.7
                    wrapMode: Text.Wrap; Layout.fillWidth: true
                }
                Label {
                    text: qsTrId("onb.groq_p1_why"); textFormat: Text.PlainText; opacity: 0.7
                    wrapMode: Text.Wrap; Layout.fillWidth: true
                }
                Button {
                    objectName: "openKeysPage"
                    text: qsTrId("onb.connect_groq_open")
                    highlighted: true
                    palette.button: Qt.rgba(0.96, 0.32, 0.18, 1)
                    palette.buttonText: "white"
                    onClicked: root.viewModel.openGroqKeysPage()
                }
                Label {
                    text: qsTrId("onb.groq_p1_what_happens"); textFormat: Text.PlainText; opacity: 0.7
                    font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true
                }
                Button {
                    objectName: "alreadyHaveKey"
                    flat: true
                    font.pixelSize: 11
                    text: qsTrId("onb.groq_p1_already_have")
                    onClicked: root.viewModel.groqPanel = 2
                }
            }

            ColumnLayout {
                id: makeIt
                objectName: "panelMakeIt"
                visible: root.panel === 1
                width: parent.width
                spacing: 10
                Label { text: qsTrId("onb.groq_p2_title"); textFormat: Text.PlainText; font.bold: true }
                GroqKeysPageIllustration { pageCaption: root.viewModel.groqKeysPageCaption; Layout.fillWidth: true }
                Label {
                    text: qsTrId("onb.groq_p2_body"); textFormat: Text.PlainText; opacity: 0.7
                    wrapMode: Text.Wrap; Layout.fillWidth: true
                }
                Label {
                    text: qsTrId("onb.groq_p2_illustration_note"); textFormat: Text.PlainText; opacity: 0.5
                    font.pixelSize: 10; wrapMode: Text.Wrap; Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "copiedKey"
                        highlighted: true
                        text: qsTrId("onb.groq_p2_copied")
                        onClicked: root.viewModel.groqPanel = 2
                    }
                    Button {
                        text: qsTrId("onb.groq_p2_reopen")
                        onClicked: root.viewModel.openGroqKeysPageOnly()
                    }
                }
            }

            ColumnLayout {
                id: catchPanel
                objectName: "panelCatch"
                visible: root.panel === 2
                width: parent.width
                spacing: 10

                // Arms the capture while on screen (the step and this panel both shown).
                readonly property bool onScreen: visible && root.visible
                // After the change has settled: arming changes the state these bindings read.
                function syncCapture() {
                    if (catchPanel.onScreen)
                        root.viewModel.armCapture()
                    else
                        root.viewModel.disarmCapture()
                }
                onOnScreenChanged: captureSync.restart()
                Component.onCompleted: if (onScreen) captureSync.restart()

                Timer {
                    id: captureSync
                    interval: 0
                    onTriggered: catchPanel.syncCapture()
                }

                Label { text: qsTrId("onb.groq_p3_title"); textFormat: Text.PlainText; font.bold: true }
                Rectangle {
                    objectName: "clipboardDisclosure"
                    Layout.fillWidth: true
                    implicitHeight: disclosureRow.implicitHeight + 18
                    radius: 7
                    color: Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.08)
                    RowLayout {
                        id: disclosureRow
                        x: 9
                        y: 9
                        width: parent.width - 18
                        spacing: 7
                        SymbolIcon { symbol: "info.circle"; size: 14; color: sysPalette.placeholderText; Layout.alignment: Qt.AlignTop }
                        Label {
                            text: qsTrId("onb.groq_p3_clipboard_disclosure"); textFormat: Text.PlainText; opacity: 0.7
                            font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true
                        }
                    }
                }

                // The status row by the capture's state.
                ColumnLayout {
                    objectName: "catchStatus"
                    spacing: 7
                    Layout.fillWidth: true
                    RowLayout {
                        objectName: "statusWaiting"
                        visible: root.catchState === 0 || root.catchState === 1
                        SymbolIcon { symbol: "doc.on.clipboard"; size: 12; color: sysPalette.placeholderText }
                        Label { text: qsTrId("onb.groq_p3_waiting"); textFormat: Text.PlainText; opacity: 0.7; font.pixelSize: 11 }
                    }
                    RowLayout {
                        objectName: "statusGotIt"
                        visible: root.catchState === 2
                        SymbolIcon { symbol: "checkmark.circle.fill"; size: 12; color: Symbols.accent }
                        Label { text: qsTrId("onb.groq_p3_got_it"); textFormat: Text.PlainText; color: Symbols.accent; font.pixelSize: 11 }
                    }
                    RowLayout {
                        objectName: "statusChecking"
                        visible: root.catchState === 2
                        SymbolIcon { symbol: "clock"; size: 12; color: sysPalette.placeholderText }
                        Label { text: qsTrId("onb.connect_groq_checking"); textFormat: Text.PlainText; opacity: 0.7; font.pixelSize: 11 }
                    }
                    RowLayout {
                        objectName: "statusConnected"
                        visible: root.validated
                        SymbolIcon { symbol: "checkmark.circle.fill"; size: 14; color: root.green }
                        Label { text: qsTrId("onb.connect_groq_ok"); textFormat: Text.PlainText; color: root.green; font.weight: Font.Medium }
                    }
                    RowLayout {
                        id: failedRow
                        objectName: "statusFailed"
                        visible: root.catchState === 4
                        // Red only when the key itself is in question.
                        readonly property color tone: root.viewModel.groqFailureBlamesKey ? root.red : root.orange
                        Layout.fillWidth: true
                        SymbolIcon { symbol: "exclamationmark.triangle.fill"; size: 12; color: failedRow.tone; Layout.alignment: Qt.AlignTop }
                        Label {
                            objectName: "failureText"
                            text: root.viewModel.groqFailureText
                            textFormat: Text.PlainText
                            color: failedRow.tone
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        id: failedReopen
                        objectName: "failedReopen"
                        visible: root.catchState === 4 && root.viewModel.groqFailureBlamesKey
                        text: qsTrId("onb.groq_p2_reopen")
                        font.pixelSize: 11
                        onClicked: root.viewModel.openGroqKeysPageOnly()
                    }
                }

                Label { text: qsTrId("onb.groq_p3_manual_label"); textFormat: Text.PlainText; opacity: 0.7; font.pixelSize: 11 }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    // The settings window's own key field: masked, nothing copied out, and
                    // only the mask offered to assistive technologies.
                    SecureKeyField {
                        id: manualKey
                        objectName: "manualKey"
                        placeholderText: qsTrId("onb.connect_groq_paste")
                        text: root.viewModel.groqKeyDraft
                        onTextEdited: root.viewModel.groqKeyDraft = manualKey.text
                        Layout.fillWidth: true
                        // Return does nothing here: connecting is the button's.
                    }
                    Button {
                        objectName: "connectButton"
                        enabled: !root.viewModel.groqValidating && root.viewModel.groqKeyDraft.trim().length > 0
                        onClicked: root.viewModel.submitManualGroqKey()
                        contentItem: RowLayout {
                            spacing: 4
                            BusyIndicator {
                                objectName: "connectSpinner"
                                visible: root.viewModel.groqValidating
                                running: visible
                                implicitWidth: 14
                                implicitHeight: 14
                            }
                            Label { text: qsTrId("onb.connect_groq_connect"); textFormat: Text.PlainText }
                        }
                    }
                }
                Button {
                    objectName: "manualReopen"
                    // Once: the failure row carries its own while the key is in question.
                    visible: !failedReopen.visible
                    flat: true
                    font.pixelSize: 11
                    text: qsTrId("onb.groq_p2_reopen")
                    onClicked: root.viewModel.openGroqKeysPageOnly()
                }
            }
        }
    }

    // Where the on-device model cannot run: the model servers of this computer, each with its
    // address, a live readiness line and the button that makes it the provider.
    Rectangle {
        id: localCard
        objectName: "localCard"
        visible: !root.viewModel.onDeviceModelAvailable
        Layout.fillWidth: true
        implicitHeight: localColumn.implicitHeight + 24
        radius: 10
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)

        ColumnLayout {
            id: localColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ProviderLogo { kind: "ollama"; size: 20 }
                Label { text: qsTrId("onb.local_title"); textFormat: Text.PlainText; font.weight: Font.DemiBold }
            }
            Label {
                text: qsTrId("onb.local_body"); textFormat: Text.PlainText; opacity: 0.7
                font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Label {
                objectName: "foundServer"
                visible: text !== ""
                text: root.viewModel.foundServerLine
                textFormat: Text.PlainText
                color: root.green
                font.pixelSize: 11
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            // A fixed count, each row reading its own entry: the list is new at every readiness
            // change, and rebuilding rows inside a layout that is being arranged crashes Qt Quick
            // Layouts.
            Repeater {
                model: root.viewModel.localServers.length
                delegate: ColumnLayout {
                    id: server
                    required property int index
                    readonly property var modelData: root.viewModel.localServers[index] || ({})
                    objectName: "localServer_" + server.modelData.kind
                    spacing: 4
                    Layout.fillWidth: true
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label {
                            text: server.modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            Layout.preferredWidth: 180
                        }
                        TextField {
                            objectName: "address"
                            text: server.modelData.baseURL
                            placeholderText: server.modelData.placeholder
                            font.family: "monospace"
                            font.pixelSize: 11
                            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                            Accessible.name: qsTrId("onb.local_address")
                            Layout.fillWidth: true
                            onTextEdited: root.viewModel.setLocalServerAddress(server.modelData.kind, text)
                        }
                        Button {
                            objectName: "useServer"
                            visible: !server.modelData.active
                            enabled: server.modelData.canMakeActive
                            text: qsTrId("onb.local_use")
                            font.pixelSize: 11
                            onClicked: root.viewModel.makeLocalServerActive(server.modelData.kind)
                        }
                        Label {
                            objectName: "inUse"
                            visible: server.modelData.active
                            text: qsTrId("onb.local_in_use")
                            textFormat: Text.PlainText
                            color: root.green
                            font.pixelSize: 11
                        }
                    }
                    Label {
                        objectName: "readiness"
                        text: server.modelData.detail === "" ? server.modelData.label
                              : server.modelData.label + " — " + server.modelData.detail
                        textFormat: Text.PlainText
                        color: server.modelData.state === "ready" ? root.green
                             : server.modelData.state === "checking" ? sysPalette.placeholderText : root.orange
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    // The on-device model instead of a cloud key, where it can run.
    Rectangle {
        id: onDeviceCard
        objectName: "onDeviceCard"
        visible: onDeviceCard.available
        readonly property bool chosen: root.viewModel.onDeviceChosen
        readonly property bool available: root.viewModel.onDeviceModelAvailable
        Layout.fillWidth: true
        implicitHeight: onDeviceColumn.implicitHeight + 24
        radius: 10
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        border.width: chosen ? 1 : 0.5
        border.color: chosen ? Qt.rgba(0.2, 0.78, 0.35, 0.45) : Qt.rgba(0.5, 0.5, 0.5, 0.2)

        ColumnLayout {
            id: onDeviceColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ProviderLogo { kind: "apple"; size: 20 }
                Label { text: qsTrId("onb.connect_apple_title"); textFormat: Text.PlainText; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
                SymbolIcon { objectName: "onDeviceCheck"; visible: onDeviceCard.chosen; symbol: "checkmark.circle.fill"; size: 14; color: root.green }
            }
            Label {
                text: qsTrId("onb.connect_apple_body"); textFormat: Text.PlainText; opacity: 0.7
                font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Label {
                objectName: "onDeviceDetail"
                visible: !onDeviceCard.available
                text: root.viewModel.onDeviceReadinessDetail
                textFormat: Text.PlainText
                color: root.orange
                font.pixelSize: 11
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "useOnDevice"
                    enabled: onDeviceCard.available
                    text: qsTrId("onb.groq_skip_use_apple")
                    font.pixelSize: 11
                    onClicked: root.viewModel.chooseOnDevice()
                }
                Label {
                    visible: onDeviceCard.chosen
                    text: qsTrId("onb.connect_apple_selected"); textFormat: Text.PlainText; color: root.green; font.pixelSize: 11
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    Label {
        objectName: "skipNote"
        text: qsTrId("onb.connect_skip_note")
        textFormat: Text.PlainText
        opacity: 0.5
        font.pixelSize: 11
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
