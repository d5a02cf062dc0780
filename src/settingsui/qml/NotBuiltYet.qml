import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The line an empty group shows until its content is built: what is missing, in the caption
// font and the secondary colour.
Label {
    Layout.fillWidth: true
    font: TovrelDesign.font.caption
    opacity: 0.7
    wrapMode: Text.Wrap
}
