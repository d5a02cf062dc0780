import QtQuick
import QtQuick.Layouts
import "qrc:/qt/qml/Quorvane/Panel"

Rectangle {
    color: palette.window

    ColumnLayout {
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        ContextChip { objectName: "probeChip"; Layout.fillWidth: true; view: panelView }
        CleanupTeaser { Layout.fillWidth: true; visible: panelView.presentSections.indexOf("inboxCleanupTeaser") >= 0; view: panelView }
        PanelEmptyState { Layout.fillWidth: true; visible: panelView.context.showEmptyState; view: panelView }
        GraduationRow { Layout.fillWidth: true; visible: panelView.showGraduationOffer; view: panelView }
        ErrorRow { Layout.fillWidth: true; view: panelView }
    }
}
