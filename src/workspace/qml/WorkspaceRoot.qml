pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The workspace window's content: the sidebar of the eight destinations, a divider and the page
// of the current destination. The page is made anew on every switch (its own state starts
// fresh) and gets the root view model as `rootModel`; everything it keeps across switches lives
// in C++ (WorkspaceViewModel and the stores).
Item {
    id: root

    required property var viewModel

    implicitWidth: 980
    implicitHeight: 720

    SystemPalette { id: pal }

    // A same-file switch (two placeholders) must still rebuild: clear, then load.
    function showPage() {
        detail.source = ""
        detail.setSource(root.viewModel.pageUrl, { rootModel: root.viewModel })
    }

    Connections {
        target: root.viewModel
        function onDestinationChanged() { root.showPage() }
    }

    Component.onCompleted: showPage()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        WorkspaceSidebar {
            Layout.preferredWidth: 210
            Layout.fillHeight: true
            viewModel: root.viewModel
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: pal.mid
        }

        Loader {
            id: detail
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
