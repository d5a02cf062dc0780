import QtQuick
import "qrc:/qt/qml/Quorvane/SettingsUI"

// The providers group over the test's model, as the settings window's AI tab hosts it.
ProvidersPane {
    pane: providersPane
}
