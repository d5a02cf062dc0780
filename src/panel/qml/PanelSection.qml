import QtQuick
import QtQuick.Layouts

// One row of the panel's section column. The view decides whether the row is present; a
// present row that nothing fills yet takes no space (no height, no spacing).
Item {
    id: section

    required property string name
    required property var present
    default property alias content: holder.data
    // False while the row's content has nothing to show.
    property bool filled: true

    objectName: "section." + name
    visible: section.filled && section.present.indexOf(section.name) >= 0 && holder.children.length > 0
    Layout.fillWidth: true
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: section.width
        height: childrenRect.height
    }
}
