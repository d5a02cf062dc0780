import QtQuick
import QtQuick.Layouts

// The AI tab: the providers group and the My Style group, both open at first.
SettingsTabPage {
    id: root

    required property var viewModel

    SettingsGroup {
        objectName: "providersGroup"
        titleKey: "settings.providers"
        symbol: "sparkles"
        expanded: root.viewModel.expanded.providers
        onToggleRequested: root.viewModel.setExpanded("providers", !expanded)

        // Made once the window has its providers model (always, outside tests of the frame).
        Loader {
            Layout.fillWidth: true
            readonly property var pane: root.viewModel.providersPane
            onPaneChanged: load()
            Component.onCompleted: load()
            function load() {
                if (pane)
                    setSource("ProvidersPane.qml", { "objectName": "providersPane", "pane": pane })
                else
                    source = ""
            }
        }
    }

    SettingsGroup {
        objectName: "myStyleGroup"
        titleKey: "settings.tab_mystyle"
        symbol: "person.crop.circle"
        expanded: root.viewModel.expanded.myStyle
        onToggleRequested: root.viewModel.setExpanded("myStyle", !expanded)

        Loader {
            Layout.fillWidth: true
            readonly property var pane: root.viewModel.myStylePane
            onPaneChanged: load()
            Component.onCompleted: load()
            function load() {
                if (pane)
                    setSource("MyStylePane.qml", { "model": pane })
                else
                    source = ""
            }
        }
    }
}
