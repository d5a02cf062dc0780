import QtQuick
import Quorvane.UI

// A text from our own string table that may carry inline emphasis and web links. Only texts of
// the string table go here; anything from outside is shown as plain text elsewhere.
Text {
    property string markdown
    text: InlineMarkdown.richText(markdown)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    onLinkActivated: (link) => InlineMarkdown.openLink(link)
}
