pragma ComponentBehavior: Bound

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

            Item {
                implicitWidth: scroller.availableWidth
                implicitHeight: panes.implicitHeight + 56

                // Every pane exists once; only the current step's shows and takes room, so each
                // keeps its own state while the user moves about.
                ColumnLayout {
                    id: panes
                    objectName: "panes"
                    x: 28
                    y: 28
                    width: parent.width - 56
                    spacing: 0

                    WelcomePane { visible: root.step === 0; Layout.fillWidth: true }
                    DemoPane { viewModel: root.viewModel; visible: root.step === 1; Layout.fillWidth: true }
                    ConnectPane { viewModel: root.viewModel; visible: root.step === 2; Layout.fillWidth: true }
                    PermissionPane {
                        viewModel: root.viewModel
                        accessibilityStep: false
                        visible: root.step === 3
                        Layout.fillWidth: true
                    }
                    PermissionPane {
                        viewModel: root.viewModel
                        accessibilityStep: true
                        visible: root.step === 4
                        Layout.fillWidth: true
                    }
                    MailExtensionPane { viewModel: root.viewModel; visible: root.step === 5; Layout.fillWidth: true }
                    TeachVoicePane { viewModel: root.viewModel; visible: root.step === 6; Layout.fillWidth: true }
                    ReadyPane { viewModel: root.viewModel; visible: root.step === root.tryItStep; Layout.fillWidth: true }
                }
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
            // The try-it step's primary button, after the provider's readiness.
            OnboardingCTA {
                objectName: "tryItPrimarySlot"
                visible: root.step === root.tryItStep
                enabled: root.viewModel.readyState !== 2
                text: root.viewModel.readyState === 3 ? qsTrId("onb.ready_cta")
                    : root.viewModel.readyState === 2 ? qsTrId("provider.readiness.status_checking")
                    : root.viewModel.readyNeedsModelChoice ? qsTrId("onb.choose_model_title")
                    : qsTrId("onb.ai_setup_cta")
                onClicked: root.viewModel.readyPrimaryAction()
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.step !== root.tryItStep || root.viewModel.readyState !== 2
        onActivated: root.step === root.tryItStep ? root.viewModel.readyPrimaryAction() : root.viewModel.goForward()
    }
}
