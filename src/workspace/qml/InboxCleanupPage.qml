import QtQuick

// Inbox cleanup: the Inbox Reset root view over the workspace's own view model, through a
// screen object of this page's own (mode, filter and open confirmations start fresh; the scan,
// plan and receipt stay in the view model).
Item {
    id: page

    required property var rootModel
    readonly property var screen: page.rootModel.createInboxResetScreen(page)

    Loader {
        id: view
        anchors.fill: parent
        Component.onCompleted: view.setSource("qrc:/qt/qml/Quorvane/InboxReset/InboxResetView.qml", { screen: page.screen })
    }

    Component.onCompleted: page.rootModel.presentInboxReset(page.screen)
}
