import QtQuick
import Quorvane.Providers

// A provider's logo: a circle or rounded square in the provider's colour (or the brand
// gradient) with its symbol in white on top, `size` by `size`, centred in the item.
// `kind` is the provider's raw value ("claude", "ollama", ...), fixed at creation; an
// unknown kind draws nothing. The symbols are images whose stroke already has the kind's
// weight.
Item {
    id: root

    required property string kind
    required property real size

    readonly property var spec: ProviderCatalogue.logo(kind)

    implicitWidth: size
    implicitHeight: size

    ProviderLogoFill {
        objectName: "logoFill"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        radius: root.size * root.spec.cornerFactor
        color: root.spec.color
        gradient: root.spec.gradient
        mirrored: Qt.application.layoutDirection === Qt.RightToLeft
    }

    Image {
        objectName: "logoSymbol"
        anchors.centerIn: parent
        width: root.size * root.spec.symbolFactor
        height: width
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectFit
        source: root.spec.symbolSource
    }
}
