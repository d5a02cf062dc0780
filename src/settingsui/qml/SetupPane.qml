import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The setup group: other copies, the compose plug-in, the two permissions, style learning,
// mail diagnostics and recovery. Every decision and text is the model's; outside text (the
// probe's answer, paths, errors, account names) is shown as plain text.
ColumnLayout {
    id: pane

    required property var model
    required property var settings
    property bool advancedOpen: false

    readonly property color orange: "#d9822b"
    readonly property color red: "#d13b3b"
    readonly property color yellow: "#c9a100"
    readonly property color purple: TovrelDesign.color.brandPurple

    objectName: "setupPane"
    Layout.fillWidth: true
    spacing: 18

    onVisibleChanged: if (visible) pane.model.refresh()

    component Caption: Label {
        Layout.fillWidth: true
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    component Headline: Label {
        Layout.fillWidth: true
        font: TovrelDesign.font.bodyEmph
        wrapMode: Text.Wrap
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Label {
            text: qsTrId("setup.title")
            font: TovrelDesign.font.h2
        }
        Caption {
            text: qsTrId("setup.intro")
        }
    }

    // Other installed copies: no space at all while there are none.
    Pane {
        objectName: "duplicateBanner"
        Layout.fillWidth: true
        visible: pane.model.duplicates.length > 0
        padding: 10
        background: Rectangle {
            radius: 8
            color: Qt.rgba(0.85, 0.51, 0.17, 0.12)
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    color: pane.orange
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Headline {
                        text: qsTrId("setup.duplicate_install_title")
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId("setup.duplicate_install_body")
                        wrapMode: Text.Wrap
                    }
                }
            }
            Repeater {
                objectName: "duplicateRows"
                model: pane.model.duplicateRows

                RowLayout {
                    id: copyRow
                    required property var modelData
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: copyRow.modelData.path
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pointSize: 11
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    Button {
                        objectName: "revealButton"
                        text: qsTrId("setup.duplicate_install_show")
                        onClicked: copyRow.modelData.reveal()
                    }
                }
            }
        }
    }

    // The compose plug-in.
    Pane {
        objectName: "mailExtensionCard"
        Layout.fillWidth: true
        padding: 12
        background: Rectangle {
            radius: 9
            color: Qt.rgba(pane.purple.r, pane.purple.g, pane.purple.b, 0.07)
            border.width: 1
            border.color: Qt.rgba(pane.purple.r, pane.purple.g, pane.purple.b, 0.22)
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "puzzlepiece.extension.fill"
                    color: TovrelDesign.color.brandPurple
                }
                Headline {
                    text: qsTrId("setup.mail_extension_title")
                }
            }
            Caption {
                text: qsTrId("setup.mail_extension_body")
            }
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "gearshape"
                    size: 12
                    color: pane.palette.windowText
                }
                TextEdit {
                    Layout.fillWidth: true
                    text: qsTrId("setup.mail_extension_path")
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: pane.palette.windowText
                    font.pointSize: 11
                    font.weight: Font.Medium
                }
            }
            Button {
                objectName: "openMailButton"
                text: qsTrId("setup.mail_extension_open_mail")
                onClicked: pane.model.openMail()
            }
        }
    }

    PermissionRow {
        objectName: "mailPermissionRow"
        titleKey: "setup.perm_mail_title"
        bodyKey: "setup.perm_mail_body"
        granted: pane.model.mailAccessGranted
        primaryKey: "setup.open_automation_settings"
        secondaryKey: "panel.banner.restart"
        onPrimaryClicked: pane.model.requestMailAutomation()
        onSecondaryClicked: pane.model.relaunch()
    }
    PermissionRow {
        objectName: "accessibilityPermissionRow"
        titleKey: "setup.perm_access_title"
        bodyKey: "setup.perm_access_body"
        granted: pane.model.accessibilityGranted
        primaryKey: "setup.open_accessibility_settings"
        secondaryKey: "panel.banner.restart"
        onPrimaryClicked: pane.model.requestAccessibility()
        onSecondaryClicked: pane.model.relaunch()
    }

    Divider {}

    // Style learning.
    ColumnLayout {
        objectName: "learningSection"
        Layout.fillWidth: true
        spacing: 6

        Headline {
            text: qsTrId("setup.reindex_title")
        }
        Caption {
            text: qsTrId("setup.reindex_body")
        }

        ColumnLayout {
            objectName: "runningView"
            Layout.fillWidth: true
            visible: pane.model.running
            spacing: 6

            RowLayout {
                spacing: 10
                BusyIndicator {
                    objectName: "learningSpinner"
                    visible: pane.model.progressIndeterminate
                    running: visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                }
                Label {
                    objectName: "progressText"
                    visible: pane.model.progressIndeterminate
                    text: pane.model.progressText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: pane.model.statusWarns ? pane.yellow : pane.palette.windowText
                    opacity: pane.model.statusWarns ? 1 : 0.7
                }
                ProgressBar {
                    objectName: "progressBar"
                    visible: !pane.model.progressIndeterminate
                    Layout.preferredWidth: 240
                    Layout.maximumWidth: 240
                    from: 0
                    to: pane.model.progressMaximum
                    value: pane.model.progressValue
                }
                Label {
                    objectName: "progressCounter"
                    visible: !pane.model.progressIndeterminate
                    text: pane.model.counterText
                    font.pointSize: 11
                    opacity: 0.7
                }
            }
            Label {
                objectName: "latestSentence"
                Layout.fillWidth: true
                visible: pane.model.sentenceText.length > 0
                text: pane.model.sentenceText
                textFormat: Text.PlainText
                font.pointSize: 10
                font.italic: true
                opacity: 0.5
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Button {
                objectName: "stopButton"
                text: qsTrId("settings.reindex_stop")
                onClicked: pane.model.stopReindex()
            }
        }

        ColumnLayout {
            objectName: "idleView"
            Layout.fillWidth: true
            visible: !pane.model.running
            spacing: 2

            RowLayout {
                spacing: 8
                Button {
                    objectName: "reindexButton"
                    text: qsTrId("settings.reindex_now")
                    highlighted: true
                    onClicked: pane.model.reindexNow()
                }
                Button {
                    objectName: "dataFolderButton"
                    text: qsTrId("settings.open_data_folder")
                    onClicked: pane.model.openDataFolder()
                }
                Label {
                    objectName: "lastIndexed"
                    visible: text.length > 0
                    text: pane.model.lastIndexedText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
            }
            RowLayout {
                objectName: "errorRow"
                Layout.fillWidth: true
                visible: pane.model.showError
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    size: 12
                    color: pane.orange
                }
                Label {
                    Layout.fillWidth: true
                    text: pane.model.errorText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: pane.orange
                    wrapMode: Text.Wrap
                }
            }
        }

        // Advanced, closed at first.
        AbstractButton {
            objectName: "advancedToggle"
            Accessible.name: qsTrId("setup.advanced")
            onClicked: pane.advancedOpen = !pane.advancedOpen
            contentItem: RowLayout {
                spacing: 4
                SymbolIcon {
                    symbol: pane.advancedOpen ? "chevron.down" : "chevron.right"
                    size: 10
                    color: pane.palette.windowText
                }
                Label {
                    text: qsTrId("setup.advanced")
                    font: TovrelDesign.font.caption
                }
            }
        }
        ColumnLayout {
            objectName: "advancedContent"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: pane.advancedOpen
            spacing: 6

            TextField {
                objectName: "accountField"
                Layout.fillWidth: true
                placeholderText: qsTrId("setup.limit_account")
                font: TovrelDesign.font.caption
                text: pane.settings.indexFromAccount
                onTextEdited: pane.settings.indexFromAccount = text
            }
            RowLayout {
                spacing: 8
                Label {
                    objectName: "maxMessagesLabel"
                    text: pane.model.maxMessagesLabel
                    font: TovrelDesign.font.caption
                }
                SpinBox {
                    objectName: "maxMessagesStepper"
                    from: pane.model.maxMessagesMinimum
                    to: pane.model.maxMessagesMaximum
                    stepSize: pane.model.maxMessagesStep
                    value: pane.settings.maxIndexedMessages
                    onValueModified: pane.settings.maxIndexedMessages = value
                }
            }
        }
    }

    Divider {}

    // Mail diagnostics and the report.
    ColumnLayout {
        objectName: "diagnosticsSection"
        Layout.fillWidth: true
        spacing: 6

        Headline {
            text: qsTrId("setup.diagnose_title")
        }
        Caption {
            text: qsTrId("setup.diagnose_body")
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            BusyButton {
                objectName: "runDiagnosticButton"
                text: qsTrId("setup.run_diagnostic")
                busy: pane.model.diagnosticBusy
                onClicked: pane.model.runDiagnostic()
            }
            BusyButton {
                objectName: "sentCountsButton"
                text: qsTrId("setup.diagnose_sent_button")
                tip: qsTrId("setup.diagnose_sent_help")
                busy: pane.model.sentCountsBusy
                onClicked: pane.model.listSentCounts()
            }
            BusyButton {
                objectName: "reportButton"
                text: qsTrId("setup.send_diagnostics")
                tip: qsTrId("setup.send_diagnostics_help")
                busy: pane.model.reportBusy
                onClicked: pane.model.sendDiagnostics()
            }
        }
        ScrollView {
            objectName: "resultBox"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(result.implicitHeight, 160)
            Layout.maximumHeight: 160
            visible: pane.model.showDiag
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            background: Rectangle {
                radius: 6
                color: Qt.rgba(0.5, 0.5, 0.5, 0.08)
            }

            TextArea {
                id: result
                objectName: "resultText"
                text: pane.model.diagnosis
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                padding: 8
                font.family: "monospace"
                font.pointSize: 11
                background: null
            }
        }
        Button {
            objectName: "copyButton"
            visible: pane.model.showDiag
            text: qsTrId("alert.copy")
            onClicked: pane.model.copyDiagnosis()
        }
    }

    Divider {}

    CalendarExportRow {
        model: pane.model.calendarExport
    }

    Divider {}

    // Recovery.
    Pane {
        objectName: "recoveryCard"
        Layout.fillWidth: true
        padding: 10
        background: Rectangle {
            radius: 8
            color: Qt.rgba(0.82, 0.23, 0.23, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(0.82, 0.23, 0.23, 0.18)
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 6
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "exclamationmark.arrow.circlepath"
                    color: pane.red
                }
                Headline {
                    text: qsTrId("setup.recovery_title")
                    color: pane.red
                }
            }
            Caption {
                text: qsTrId("setup.recovery_body")
            }
            RowLayout {
                spacing: 8
                Button {
                    objectName: "resetOnboardingButton"
                    text: qsTrId("setup.reset_onboarding")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("setup.reset_onboarding_help")
                    onClicked: pane.model.resetOnboarding()
                }
                Button {
                    objectName: "resetPermissionsButton"
                    text: qsTrId("panel.banner.reset_and_regrant")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("panel.banner.reset_explain")
                    onClicked: pane.model.resetAndRegrant()
                }
            }
        }
    }
}
