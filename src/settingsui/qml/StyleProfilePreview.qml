import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// What was learned: the general profile as prompts receive it and, with several accounts,
// how many sent messages each contributed. All of it plain text.
ColumnLayout {
    id: preview

    required property var model

    Layout.fillWidth: true
    spacing: 8

    Label {
        Layout.fillWidth: true
        text: qsTrId("mystyle.learned_title")
        font: TovrelDesign.font.bodyEmph
    }

    Rectangle {
        objectName: "descriptionBox"
        Layout.fillWidth: true
        visible: preview.model.description.length > 0
        implicitHeight: description.implicitHeight
        radius: 6
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        TextEdit {
            id: description
            objectName: "description"
            width: parent.width
            padding: 10
            text: preview.model.description
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pointSize: TovrelDesign.font.bodySm.pointSize
            color: preview.palette.windowText
        }
    }

    ColumnLayout {
        objectName: "perAccount"
        Layout.fillWidth: true
        visible: preview.model.description.length > 0 && preview.model.showAccounts
        spacing: 4
        Label {
            Layout.topMargin: 8
            text: qsTrId("mystyle.per_account_title")
            font: TovrelDesign.font.bodyEmph
        }
        Repeater {
            objectName: "accountRows"
            model: preview.model.accounts
            RowLayout {
                id: accountRow
                required property var modelData
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: accountRow.modelData.name
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    elide: Text.ElideRight
                }
                Label {
                    text: accountRow.modelData.count
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
            }
        }
    }

    Label {
        objectName: "learnedEmpty"
        Layout.fillWidth: true
        visible: preview.model.loaded && preview.model.description.length === 0
        text: qsTrId("mystyle.learned_empty_v2")
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }
}
