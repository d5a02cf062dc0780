import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The filled brand button of the Inbox Reset screens.
Button {
    id: button
    property string symbol: ""
    padding: 0
    opacity: !enabled ? 0.42 : (down ? 0.78 : 1)
    contentItem: Row {
        spacing: 6
        leftPadding: 15; rightPadding: 15; topPadding: 8; bottomPadding: 8
        SymbolIcon { visible: button.symbol !== ""; symbol: button.symbol; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        Text { text: button.text; font: TovrelDesign.font.bodyEmph; color: "white"; anchors.verticalCenter: parent.verticalCenter }
    }
    background: Rectangle {
        radius: 8
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: TovrelDesign.brandGradient.stops[0] }
            GradientStop { position: 0.5; color: TovrelDesign.brandGradient.stops[1] }
            GradientStop { position: 1.0; color: TovrelDesign.brandGradient.stops[2] }
        }
    }
}
