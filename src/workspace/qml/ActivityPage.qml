import QtQuick

// The activity history page over the shared history, with a page model of its own.
Item {
    id: page

    required property var rootModel
    readonly property var model: page.rootModel.createActivityModel(page)

    Loader {
        id: view
        anchors.fill: parent
        Component.onCompleted: view.setSource("qrc:/qt/qml/Quorvane/Records/ActivityHistoryView.qml", { viewModel: page.model })
    }
}
