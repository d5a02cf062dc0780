pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The floating panel's content: the section column in its fixed order, then the toast, the
// first-run tour and the provider-switch suggestion above it. The view (PanelView) decides
// which sections are present; a section that nothing fills yet takes no space.
Item {
    id: root

    required property var panel
    required property var view
    required property var model

    implicitWidth: 720
    implicitHeight: 660

    // The background moves the panel, and resizes it from a few pixels around its edges.
    MouseArea {
        objectName: "background"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.panel ? root.panel.edgeCursor(mouseX, mouseY) : Qt.ArrowCursor
        onPressed: mouse => root.panel.beginSystemDrag(mouse.x, mouse.y)
    }

    HoverHandler {
        onHoveredChanged: if (hovered) root.view.pointerHovered()
    }

    ColumnLayout {
        objectName: "sectionColumn"
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        PanelSection {
            name: "killSwitchBanner"; present: root.view.presentSections
            filled: killSwitchBanner.shown
            PanelBanners { id: killSwitchBanner; view: root.view; kind: "killSwitch" }
        }
        PanelSection {
            name: "providerFailureBanner"; present: root.view.presentSections
            filled: failureBanner.shown
            PanelBanners { id: failureBanner; view: root.view; kind: "failure" }
        }
        PanelSection {
            name: "permissionBanner"; present: root.view.presentSections
            filled: permissionBanner.shown
            PanelBanners { id: permissionBanner; view: root.view; kind: "permission" }
        }
        PanelSection {
            name: "claudeUpgradeBanner"; present: root.view.presentSections
            filled: suggestionBanner.shown
            PanelBanners { id: suggestionBanner; view: root.view; kind: "suggestion" }
        }
        PanelSection {
            name: "contextChip"; present: root.view.presentSections
            filled: contextChip.shown
            ContextChip { id: contextChip; view: root.view }
        }
        PanelSection {
            name: "inboxCleanupTeaser"; present: root.view.presentSections
            CleanupTeaser { view: root.view }
        }
        PanelSection {
            name: "inputBlock"; present: root.view.presentSections
            InputBlock { view: root.view; model: root.model }
        }
        PanelSection {
            name: "actionPills"; present: root.view.presentSections
            ActionPills { view: root.view }
        }
        PanelSection {
            name: "freeformContextDisclosure"; present: root.view.presentSections
            filled: freeformRow.shown
            GuidanceRows { id: freeformRow; view: root.view; kind: "freeform" }
        }
        PanelSection {
            name: "modifierRow"; present: root.view.presentSections
            filled: modifierRow.shown
            ModifierRow { id: modifierRow; view: root.view }
        }
        PanelSection {
            name: "myStyleDefaultSwapNote"; present: root.view.presentSections
            filled: swapNoteRow.shown
            GuidanceRows { id: swapNoteRow; view: root.view; kind: "swapNote" }
        }
        PanelSection {
            name: "actionWhyLine"; present: root.view.presentSections
            filled: whyRow.shown
            GuidanceRows { id: whyRow; view: root.view; kind: "why" }
        }
        PanelSection {
            name: "myStyleVoiceDependencyRow"; present: root.view.presentSections
            filled: voiceRow.shown
            GuidanceRows { id: voiceRow; view: root.view; kind: "voice" }
        }
        PanelSection {
            name: "outputArea"; present: root.view.presentSections
            OutputArea {
                view: root.view
                actionItemsSlot: ActionItemList { view: root.view }
                PostOutputRow { view: root.view }
            }
        }
        PanelSection {
            name: "graduationOfferRow"; present: root.view.presentSections
            GraduationRow { view: root.view }
        }
        PanelSection {
            name: "errorRow"; present: root.view.presentSections
            filled: errorRow.shown
            ErrorRow { id: errorRow; view: root.view }
        }

        Item {
            objectName: "section.spacer"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }

        PanelSection {
            id: footerSection
            name: "footer"; present: root.view.presentSections
            PanelFooter { view: root.view }
        }
        PanelSection {
            id: simpleFooterSection
            name: "simpleFooter"; present: root.view.presentSections
            SimpleFooter { view: root.view }
        }
    }

    // The frameless window's edge.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: TovrelDesign.color.borderStrong
    }

    PanelToast {
        anchors.fill: parent
        view: root.view
        bottomInset: 14 + (footerSection.visible ? footerSection.height : 0) + (simpleFooterSection.visible ? simpleFooterSection.height : 0)
    }

    PanelTour {
        anchors.fill: parent
        view: root.view
    }

    ProviderSwitchCard {
        anchors.fill: parent
        z: 100
        view: root.view
    }

    // Out of sight but not hidden: the screen reader reads the alerts raised on it.
    Text {
        objectName: "announcement"

        property bool assertive

        x: -10000
        width: 1
        height: 1
        textFormat: Text.PlainText
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Accessible.description: assertive ? "assertive" : "polite"
    }
}
