pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Providers
import Quorvane.UI

// The request log: its header with the count, the newest calls (a row opens its detail
// sheet) and the button that shows more or fewer. Texts from the log are plain text.
ColumnLayout {
    id: section

    required property var log

    objectName: "requestLogSection"
    Layout.fillWidth: true
    spacing: 6

    Label {
        objectName: "requestsCount"
        text: section.log.countText
        textFormat: Text.PlainText
        font: TovrelDesign.font.bodyEmph
    }
    Label {
        Layout.fillWidth: true
        text: qsTrId("privacy.requests_body")
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "requestsEmpty"
        visible: section.log.empty
        text: qsTrId("privacy.requests_empty")
        font: TovrelDesign.font.caption
        opacity: 0.7
    }
    Repeater {
        objectName: "requestRows"
        model: section.log.rows

        AbstractButton {
            id: row

            required property var modelData

            objectName: "requestRow"
            Layout.fillWidth: true
            padding: 4
            onClicked: section.log.select(row.modelData.row)

            background: Rectangle {
                radius: 6
                color: row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.1) : "transparent"
            }
            contentItem: RowLayout {
                spacing: 8

                ProviderLogo {
                    kind: row.modelData.kind
                    size: 14
                }
                Label {
                    text: row.modelData.action
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.bodyEmph
                }
                Label {
                    text: "· " + row.modelData.time
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
                Label {
                    text: row.modelData.tokens
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
                Label {
                    objectName: "preview"
                    Layout.fillWidth: true
                    text: row.modelData.preview
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }
    Button {
        objectName: "requestsToggle"
        visible: section.log.showToggle
        flat: true
        text: section.log.toggleText
        onClicked: section.log.toggleExpanded()
    }

    RequestDetailSheet {
        log: section.log
    }
}
