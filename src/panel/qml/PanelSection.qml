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
    // True for the one row that gives up height when the panel is too short for every row
    // (down to `shrunkHeight`); its content then fills the height it is given.
    property bool shrinks: false
    property real shrunkHeight: 0

    objectName: "section." + name
    visible: section.filled && section.present.indexOf(section.name) >= 0 && holder.children.length > 0
    Layout.fillWidth: true
    Layout.fillHeight: section.shrinks
    Layout.maximumHeight: section.shrinks ? section.implicitHeight : Infinity
    Layout.minimumHeight: section.shrinks ? Math.min(section.implicitHeight, section.shrunkHeight) : 0
    implicitHeight: section.shrinks ? (holder.children.length > 0 ? holder.children[0].implicitHeight : 0)
                                    : holder.childrenRect.height

    Item {
        id: holder
        width: section.width
        height: section.shrinks ? section.height : childrenRect.height
    }
}
