import QtQuick

// A text from our own string table that may carry inline emphasis. Shown as plain text here;
// the settings window renders it through its inline-markdown view instead.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
}
