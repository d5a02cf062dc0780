import QtQuick

Rectangle {
    width: missingModel.width
}
