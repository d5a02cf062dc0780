import QtQuick
import Quorvane.UI

// A comparison as one selectable running text. `source` writes the formatted runs into this
// text's document (never as markup): it offers attachDiffDocument(document).
TextEdit {
    id: diff

    required property var source

    objectName: "inlineDiffView"
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font: TovrelDesign.font.body
    color: diff.palette.windowText
    Component.onCompleted: diff.source.attachDiffDocument(diff.textDocument)
}
