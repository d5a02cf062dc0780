import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The onboarding window: the progress capsules, the current step's pane in a scrolling
// column, a divider and the footer with back, skip and continue (the try-it step puts its own
// primary button where continue stands).
Item {
    id: root

    required property var viewModel

    readonly property int step: root.viewModel.step
    readonly property int tryItStep: 7

    implicitWidth: 600
    implicitHeight: 560

    SystemPalette { id: sysPalette }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "progress"
            spacing: 6
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 16

            Repeater {
                model: root.viewModel.stepCount

                Rectangle {
                    required property int index
                    readonly property bool reached: index <= root.step
                    objectName: "capsule"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 4
                    radius: 2
                    color: reached ? Symbols.accent
                                   : Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.2)
                }
            }
        }

        ScrollView {
            id: scroller
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Loader {
                id: pane
                objectName: "paneLoader"
                x: 28
                y: 28
                width: scroller.availableWidth - 56
                height: item ? item.implicitHeight + 28 : 0
                sourceComponent: root.step === 0 ? welcome
                               : root.step === 1 ? demo
                               : root.step === 2 ? connect
                               : root.step === 3 ? permissionMail
                               : root.step === 4 ? permissionAccessibility
                               : root.step === 5 ? mailExtension
                               : root.step === 6 ? teachVoice
                               : tryIt
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.15)
        }

        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.margins: 16

            Button {
                objectName: "backButton"
                visible: root.step > 0
                text: qsTrId("onboarding.back")
                onClicked: root.viewModel.goBack()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "skipButton"
                flat: true
                text: qsTrId("onboarding.skip")
                onClicked: root.viewModel.finishOnboarding()
            }
            Button {
                objectName: "continueButton"
                visible: root.step !== root.tryItStep
                highlighted: true
                text: qsTrId("onboarding.continue")
                onClicked: root.viewModel.goForward()
            }
            // The try-it step's primary button comes with that step.
            Item {
                objectName: "tryItPrimarySlot"
                visible: root.step === root.tryItStep
                implicitWidth: 1
                implicitHeight: 1
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.step !== root.tryItStep
        onActivated: root.viewModel.goForward()
    }

    Component { id: welcome; WelcomePane {} }
    Component { id: demo; DemoPane { viewModel: root.viewModel } }
    Component { id: connect; PendingPane { titleText: qsTrId("onb.connect_title"); pendingText: qsTrId("onb.connect_pending") } }
    Component {
        id: permissionMail
        PermissionPane {
            viewModel: root.viewModel
            accessibilityStep: false
        }
    }
    Component {
        id: permissionAccessibility
        PermissionPane {
            viewModel: root.viewModel
            accessibilityStep: true
        }
    }
    Component { id: mailExtension; MailExtensionPane { viewModel: root.viewModel } }
    Component { id: teachVoice; TeachVoicePane { viewModel: root.viewModel } }
    Component { id: tryIt; PendingPane { titleText: qsTrId("onb.tryit_title"); pendingText: qsTrId("onb.tryit_pending") } }
}
