import QtQuick
import QtQuick.Layouts
import "qrc:/qt/qml/Quorvane/SettingsUI"

// The providers group over the test's model, on a scrolling page as the settings window's AI
// tab hosts it.
SettingsTabPage {
    ProvidersPane {
        Layout.fillWidth: true
        pane: providersPane
    }
}
