import QtQuick
import Quorvane.UI

// The card every view shares: a rounded rectangle in the card tint, outlined by a hairline
// in the subtle border colour. Set cornerRadius for the rounding.
Rectangle {
    property real cornerRadius: 10

    radius: cornerRadius
    color: TovrelDesign.color.bgCard
    border.width: 0.5
    border.color: TovrelDesign.color.borderSubtle
}
