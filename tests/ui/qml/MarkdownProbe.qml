import QtQuick
import Quorvane.UI

Text {
    readonly property string rich: InlineMarkdown.richText("**Free** tier")

    text: rich
    textFormat: Text.RichText
    onLinkActivated: link => InlineMarkdown.openLink(link)
}
