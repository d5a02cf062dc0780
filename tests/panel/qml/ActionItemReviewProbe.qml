import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

Rectangle {
    color: palette.window

    ActionItemReviewView {
        x: 16
        y: 16
        width: parent.width - 32
        height: parent.height - 32
        review: reviewModel
    }
}
