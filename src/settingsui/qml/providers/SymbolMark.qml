import QtQuick

// A named symbol ("checkmark.circle.fill", "chevron.down", ...) drawn as a glyph in `color`,
// for the marks of the providers group. Names it does not know draw nothing.
Text {
    id: root

    property string name
    property real size: 12

    readonly property var glyphs: ({
        "checkmark.circle.fill": "\u2714",
        "xmark.octagon.fill": "\u2716",
        "exclamationmark.circle.fill": "\u0021",
        "exclamationmark.triangle.fill": "\u26a0",
        "circle": "\u25cb",
        "chevron.up": "\u25b4",
        "chevron.down": "\u25be",
        "arrow.clockwise": "\u21bb",
        "checkmark.seal.fill": "\u2714",
        "checkmark.shield": "\u2713",
        "lock.shield.fill": "\u25c8",
        "info.circle": "\u24d8",
        "safari": "\u2197",
        "gearshape": "\u2699"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: size
    textFormat: Text.PlainText
    Accessible.ignored: true
}
