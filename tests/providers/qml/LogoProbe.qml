import QtQuick
import Quorvane.Providers

// Every provider's logo in a row at `logoSize`, then the free-tier badge.
Rectangle {
    id: root

    property real logoSize: 20

    color: "white"

    Row {
        x: 6
        y: 6
        spacing: 6

        Repeater {
            model: ["apple", "ollama", "localopenai", "groq", "claude", "openai", "gemini", "grok", "deepseek"]
            ProviderLogo {
                required property string modelData
                objectName: "logo_" + modelData
                kind: modelData
                size: root.logoSize
            }
        }

        FreeTierBadge {
            objectName: "badge"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
