#pragma once

// The general clipboard as typed items: each item is an ordered list of (type, data)
// pairs. A snapshot keeps every type that yields data, so images, files and rich text
// survive a save and restore.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorvane {

struct PasteboardItem {
    QList<std::pair<QString, QByteArray>> values;
    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
public:
    static inline const QString plainTextType = QStringLiteral("text/plain");
    static inline const QString htmlType = QStringLiteral("text/html");

    virtual ~Pasteboard() = default;

    // Every item with every type that yields data.
    virtual QList<PasteboardItem> items() = 0;
    // Clears the clipboard and writes the items (none: left empty). False when refused.
    virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
    // The plain text, when the clipboard holds some.
    virtual std::optional<QString> string() = 0;

    bool clear() { return writeItems({}); }
    bool setString(const QString& text) { return writeItems({PasteboardItem{{{plainTextType, text.toUtf8()}}}}); }
};

} // namespace quorvane
