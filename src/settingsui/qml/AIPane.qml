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

        ProvidersPane {
            objectName: "providersPane"
            Layout.fillWidth: true
            providersPane: root.viewModel.providersPane
        }
    }

    SettingsGroup {
        objectName: "myStyleGroup"
        titleKey: "settings.tab_mystyle"
        symbol: "person.crop.circle"
        expanded: root.viewModel.expanded.myStyle
        onToggleRequested: root.viewModel.setExpanded("myStyle", !expanded)

        NotBuiltYet {
            text: qsTrId("settings.not_built.my_style")
        }
    }
}
