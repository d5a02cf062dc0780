import QtQuick

// The few design tokens the activity page uses: the application's type sizes and the
// status colours, kept with the page until it takes them from the shared design tokens.
// Fill colours carry their opacity in the alpha channel (#AARRGGBB).
QtObject {
    readonly property font h2: Qt.font({ pointSize: 14, weight: Font.DemiBold })
    readonly property font bodyEmph: Qt.font({ pointSize: 13, weight: Font.DemiBold })
    readonly property font caption: Qt.font({ pointSize: 11 })
    readonly property font micro: Qt.font({ pointSize: 10, weight: Font.Medium })
    readonly property font statusBadge: Qt.font({ pointSize: 9, weight: Font.DemiBold })
    readonly property font originBadge: Qt.font({ pointSize: 9, weight: Font.Medium })

    readonly property color secondary: "#8e8e93"
    readonly property color orange: "#ff9500"
    readonly property color destructive: "#ff3b30"
    readonly property var tones: ({ blue: "#007aff", orange: "#ff9500", green: "#34c759", red: "#ff3b30", secondary: "#8e8e93" })

    readonly property color noticeFill: "#0f8e8e93"   // secondary at 0.06
    readonly property color warningFill: "#14ff9500"  // orange at 0.08
    readonly property color originFill: "#178e8e93"   // secondary at 0.09
    readonly property real toneFillOpacity: 0.1
}
