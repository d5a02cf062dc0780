#pragma once

// Inline Markdown of our own string-table texts, as Qt rich text: **bold**, *italic*, `code` and
// [links](https://...). Block syntax is not ours to interpret here: a line starting with "#",
// ">", "-", "+", "*", "1." or four spaces keeps those characters as written, and every line
// break stays a line break. Links are made only for http and https addresses; any other link
// shows its label as plain text. Text from outside the application (server reasons, model
// replies, error descriptions) must never go through this: it is shown as plain text.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace quorvane {

class InlineMarkdown {
public:
    InlineMarkdown() = delete;

    // The rich text of `text`, cached per text and language (main thread or any thread).
    static QString toRichText(const QString& text, const QString& language);
    // Texts rendered so far and kept; for tests of the cache.
    static qsizetype cachedCount();
    static void clearCache();

    // Whether a link may be opened: http and https with a host only.
    static bool isOpenable(const QUrl& url);
    // Opens an openable link with the desktop's handler; false for anything else.
    static bool openLink(const QUrl& url);
    // Replaces the desktop's handler (tests); an empty function restores it.
    static void setLinkOpener(std::function<bool(const QUrl&)> opener);
};

// The QML entry: the singleton InlineMarkdown of "Quorvane.UI".
class InlineMarkdownQml : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    static InlineMarkdownQml& shared();

    // `text` in the current language's rich text.
    Q_INVOKABLE QString richText(const QString& text) const;
    Q_INVOKABLE bool openLink(const QString& url) const;
};

} // namespace quorvane
