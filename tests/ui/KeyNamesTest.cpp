#include "ui/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Keys are named as Linux names them ("Ctrl+Shift+M"); the other platform's key glyphs and
// words never reach a text, and no key is drawn as its "command" or "option" picture.
TEST(KeyNames, ShownTextsUseLinuxKeyNames)
{
    const QStringList foreign{QStringLiteral("⌘"), QStringLiteral("⌥"), QStringLiteral("⌃"), QStringLiteral("⇧"),
                              QStringLiteral("Cmd+"), QStringLiteral("Cmd-"), QStringLiteral("Command-"),
                              QStringLiteral("Command+"), QStringLiteral("Option-"), QStringLiteral("Option+")};
    QDirIterator files(QStringLiteral(QUORVANE_SOURCE_DIR), {"*.ts", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QLatin1String("/build")) || path.contains(QLatin1String("/.git/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++read;
        int lineNumber = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            ++lineNumber;
            for (const QString& word : foreign)
                EXPECT_FALSE(line.contains(word)) << path.toStdString() << ':' << lineNumber << ": " << word.toStdString();
        }
    }
    EXPECT_GT(read, 0);
}

TEST(KeyNames, ShortcutsReadAsLinuxNames)
{
    struct Case {
        QKeySequence keys;
        const char* shown;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), "Ctrl+Shift+M"},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1), "Ctrl+Alt+1"},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), "Ctrl+Q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.keys.toString(QKeySequence::NativeText), QLatin1String(c.shown));
}

TEST(KeyNames, TheKeyboardSymbolIsNoCommandGlyph)
{
    // The "command" symbol names the keyboard rows; here it draws a keyboard, the same
    // picture as "keyboard", never the other platform's looped-square key glyph.
    for (const char* symbol : {"command", "option"}) {
        const auto image = symbolImage(QLatin1String(symbol));
        if (!image)
            continue;
        EXPECT_EQ(image->fallback, symbolImage(QStringLiteral("keyboard"))->fallback) << symbol;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/qt/qml/Quorvane/UI/symbols/command.svg")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/qt/qml/Quorvane/UI/symbols/option.svg")));
}

} // namespace
} // namespace quorvane
