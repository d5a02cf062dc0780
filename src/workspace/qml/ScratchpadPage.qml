// The workspace's scratchpad: the same view as the scratchpad window, over a view model of
// this page's own, made anew on each visit and owned by the page (its text goes with it).
import QtQuick

Item {
    id: page

    required property var rootModel
    readonly property var viewModel: page.rootModel.createScratchpadModel(page)

    ScratchpadView {
        anchors.fill: parent
        viewModel: page.viewModel
    }
}
