#pragma once

// The few parts of the freedesktop desktop-entry format this application reads and writes:
// the "[Desktop Entry]" group's plain keys, string escapes, and the Exec command line.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

class DesktopEntry {
public:
    // The entry's "[Desktop Entry]" group; nothing when the bytes have no such group.
    static std::optional<DesktopEntry> parse(const QByteArray& bytes);
    static std::optional<DesktopEntry> read(const QString& path);

    // A key's value with the string escapes (\s \n \t \r \\) undone; localized variants
    // ("Name[de]") are separate keys. Empty when absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const { return m_values.contains(key); }
    // A Boolean key: true only for "true".
    bool boolean(const QString& key) const;

    // The Exec value's arguments: double-quoted arguments lose their quotes and escapes,
    // "%%" becomes "%". Field codes (%f, %U, ...) stay as they are.
    static QStringList execArguments(const QString& exec);
    // One argument quoted for an Exec value, and a value escaped for the file.
    static QString quoteExecArgument(const QString& argument);
    static QString escapeValue(const QString& value);

private:
    QHash<QString, QString> m_values;
};

} // namespace quorvane
