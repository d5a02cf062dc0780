import QtQuick

// The workspace's voice destination: the voice studio over a model made for this visit and
// owned by the page, so it (and its observer of preference changes) goes when the user leaves.
Item {
    id: root

    required property var rootModel

    VoiceStudioView {
        anchors.fill: parent
        model: root.rootModel.createVoiceStudioModel(root)
    }
}
