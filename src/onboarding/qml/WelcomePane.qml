import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The welcome step: the hero, three promises and the reassurance about installing.
ColumnLayout {
    id: root

    spacing: 16

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        SymbolIcon {
            objectName: "hero"
            symbol: "sparkles.rectangle.stack"
            size: 44
            color: Symbols.accent
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label {
                text: qsTrId("onb.welcome_hero")
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 22
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                text: qsTrId("onb.welcome_subtitle")
                textFormat: Text.PlainText
                opacity: 0.7
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }

    ColumnLayout {
        spacing: 12
        Layout.fillWidth: true
        WelcomeBullet {
            objectName: "bullet"
            icon: "wand.and.stars"
            title: qsTrId("onb.welcome_bullet1_title")
            body: qsTrId("onb.welcome_bullet1_body")
            Layout.fillWidth: true
        }
        WelcomeBullet {
            objectName: "bullet"
            icon: "lock.shield"
            title: qsTrId("onb.welcome_bullet2_title")
            body: qsTrId("onb.welcome_bullet2_body")
            Layout.fillWidth: true
        }
        WelcomeBullet {
            objectName: "bullet"
            icon: "arrow.triangle.swap"
            title: qsTrId("onb.welcome_provider_title")
            body: qsTrId("onb.welcome_provider_body")
            Layout.fillWidth: true
        }
    }

    Rectangle {
        objectName: "reassurance"
        Layout.fillWidth: true
        implicitHeight: reassuranceRow.implicitHeight + 16
        radius: 6
        color: Qt.rgba(0.2, 0.7, 0.3, 0.08)
        RowLayout {
            id: reassuranceRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            SymbolIcon {
                symbol: "checkmark.shield.fill"
                size: 16
                color: "#34a853"
                Layout.alignment: Qt.AlignTop
            }
            Label {
                text: qsTrId("onb.quarantine_reassurance")
                textFormat: Text.PlainText
                font.pixelSize: 11
                opacity: 0.75
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }
}
