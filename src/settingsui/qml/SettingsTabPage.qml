import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One tab's page: a vertically scrolling column of groups, 14 apart and inset 20 on every
// side, with the scroll bar always shown.
ScrollView {
    id: page

    default property alias groups: column.data

    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 40
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: page.availableWidth - 40
        spacing: 14
    }
}
