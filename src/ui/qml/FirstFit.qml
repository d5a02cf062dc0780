import QtQuick

// Shows the first of its arrangements whose natural width fits the width it is given (the
// last one when none fits), and says which in `shownIndex`. Each arrangement is an item of its
// own, stretched to the container's width; the others stay hidden.
Item {
    id: fit

    default property list<Item> arrangements
    readonly property int shownIndex: {
        for (let i = 0; i < arrangements.length; ++i) {
            if (arrangements[i].implicitWidth <= width)
                return i;
        }
        return arrangements.length - 1;
    }

    implicitWidth: arrangements.length > 0 ? arrangements[arrangements.length - 1].implicitWidth : 0
    implicitHeight: shownIndex >= 0 ? arrangements[shownIndex].implicitHeight : 0

    function adopt() {
        for (let i = 0; i < arrangements.length; ++i) {
            const item = arrangements[i];
            const index = i;
            item.parent = fit;
            item.width = Qt.binding(() => fit.width);
            item.height = Qt.binding(() => item.implicitHeight);
            item.visible = Qt.binding(() => fit.shownIndex === index);
        }
    }
    onArrangementsChanged: adopt()
    Component.onCompleted: adopt()
}
