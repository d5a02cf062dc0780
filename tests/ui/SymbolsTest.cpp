/*
 * Checks that symbol names written in the sources resolve to an image, that the bundled SVG files
 * really draw something, and that QML gets the same map and accent colour as C++. One helper scans
 * the source tree for names; another paints a bundled picture directly, as the reference for what
 * the QML view shows. The tests read the application's palette and icon theme, which are shared by
 * the whole process, so the one that changes the palette also puts it back.
 */
#include "ui/Symbols.h"
#include "ui/TovrelDesign.h"

#include "support/QmlHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Every symbol name written anywhere in the sources: a `symbol:` property in QML, a `symbol`
// field or key in C++ (`.symbol = "..."`, `{"symbol", "..."}`), or a call of the QML map. A
// statement ends at ";", so a later property on the same QML line is not read as a symbol.
std::map<QString, QString> symbolsUsedInTree()
{
    // The lookbehind rejects names that merely end in "symbol", such as "my-symbol". The capture
    // runs to the semicolon, so both branches of a conditional are collected. For {"symbol",
    // "chart.bar"} the optional quote and the comma are consumed, and the capture starts at
    // "chart.bar".
    static const QRegularExpression assignment(
        QStringLiteral(R"re((?<![\w-])symbol(?:Name)?"?\)?\s*[=:,]\s*([^;]*))re"));
    static const QRegularExpression call(QStringLiteral(R"re(Symbols\.(?:iconName|source)\(\s*"([^"]+)")re"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    // Filters the captured literals: "key.horizontal" passes, while a text with a space, a capital
    // letter or a hyphen does not count as a symbol name.
    static const QRegularExpression name(QStringLiteral(R"(^[a-z0-9]+(\.[a-z0-9]+)*$)"));
    std::map<QString, QString> used; // name -> where
    QDirIterator files(QStringLiteral(QUORVANE_SOURCE_DIR "/src"), {"*.qml", "*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Names in this file are not collected, so a name counts as used only if another source
        // file writes it.
        if (path.endsWith(QLatin1String("/ui/Symbols.cpp")))
            continue;
        QFile file(path);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a map.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        int lineNumber = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            ++lineNumber;
            // sizeof counts the literal's closing null, which makes up for the slash after the
            // root: with "/a/b" it is 5, and "/a/b/src/x.qml" becomes "src/x.qml".
            const QString where = path.mid(qsizetype(sizeof(QUORVANE_SOURCE_DIR))) + u':' + QString::number(lineNumber);
            if (const auto m = assignment.match(line); m.hasMatch()) {
                for (auto it = quoted.globalMatch(m.captured(1)); it.hasNext();) {
                    const QString candidate = it.next().captured(1);
                    // emplace leaves an existing entry alone, so a name keeps the first place
                    // where the scan met it.
                    if (name.match(candidate).hasMatch())
                        used.emplace(candidate, where);
                }
            }
            // Names in direct calls skip the pattern filter, so a misspelt one with odd characters
            // is still looked up and reported.
            for (auto it = call.globalMatch(line); it.hasNext();)
                used.emplace(it.next().captured(1), where);
        }
    }
    return used;
}

TEST(Symbols, EveryNameUsedInTheTreeMaps)
{
    const auto used = symbolsUsedInTree();
    // The scan itself works: the settings tabs' symbols are among what it finds.
    for (const char* known : {"sparkles", "key.horizontal", "chevron.down", "chart.bar"})
        EXPECT_TRUE(used.contains(QLatin1String(known))) << known;
    for (const auto& [symbol, where] : used)
        EXPECT_TRUE(symbolImage(symbol).has_value()) << symbol.toStdString() << " at " << where.toStdString();
}

TEST(Symbols, EveryFallbackIsABundledDrawableImage)
{
    for (const QString& symbol : knownSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const auto image = symbolImage(symbol);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->themeName.endsWith(QLatin1String("-symbolic")));
        // QSvgRenderer takes a file name rather than a qrc URL, so the URL's path gets the ":"
        // prefix of the resource system.
        const QString resource = u':' + image->fallback.path();
        ASSERT_EQ(image->fallback.scheme(), QStringLiteral("qrc"));
        QSvgRenderer renderer(resource);
        ASSERT_TRUE(renderer.isValid()) << resource.toStdString();
        QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        renderer.render(&painter);
        painter.end();
        // A valid SVG can still paint nothing, so at least one pixel must have some opacity.
        bool drawn = false;
        for (int y = 0; y < 16 && !drawn; ++y)
            for (int x = 0; x < 16 && !drawn; ++x)
                drawn = qAlpha(pixels.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
    EXPECT_FALSE(symbolImage(QStringLiteral("no.such.symbol")));
}

TEST(Symbols, QmlSeesTheMapAndTheAccentColour)
{
    registerDesignModule();
    EXPECT_EQ(accentColor(), QGuiApplication::palette().color(QPalette::Highlight));
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/SymbolProbe.qml"), {64, 64}));
    QQuickItem* icon = harness.findItem(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    // The theme's name is tried first (an icon image forgets it when the theme lacks it).
    EXPECT_EQ(harness.rootItem()->property("iconName").toString(), symbolImage(QStringLiteral("sparkles"))->themeName);
    EXPECT_EQ(icon->property("source").toUrl(), symbolImage(QStringLiteral("sparkles"))->fallback);
    EXPECT_EQ(harness.rootItem()->property("accent").value<QColor>(), accentColor());

    // A new palette reaches the views.
    QSignalSpy changed(&SymbolsQml::shared(), &SymbolsQml::accentChanged);
    QPalette palette = QGuiApplication::palette();
    // The palette belongs to the whole application; this copy lets the last line restore it for
    // the tests that follow.
    const QPalette before = palette;
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(palette);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(harness.rootItem()->property("accent").value<QColor>(), QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(before);
}

// The bundled picture as drawn, `size` square: the shape in its own colours, its marks white.
QImage bundledPicture(const SymbolImage& image, int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QSvgRenderer(u':' + image.fallback.path()).render(&painter);
    if (!image.marks.isEmpty()) {
        QImage marks(size, size, QImage::Format_ARGB32_Premultiplied);
        marks.fill(Qt::transparent);
        QPainter markPainter(&marks);
        QSvgRenderer(u':' + image.marks.path()).render(&markPainter);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill turns the
        // marks white without filling the area around them.
        markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        markPainter.fillRect(marks.rect(), Qt::white);
        markPainter.end();
        painter.drawImage(0, 0, marks);
    }
    painter.end();
    return picture;
}

TEST(Symbols, TintingKeepsTheWhiteMarksOfEveryBundledSymbol)
{
    registerDesignModule();
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/SymbolMarksProbe.qml"), {32, 32}));
    QStringList marked;
    for (const QString& symbol : knownSymbols()) {
        const auto image = symbolImage(symbol);
        ASSERT_TRUE(image);
        if (QIcon::hasThemeIcon(image->themeName))
            continue; // the theme's icon is shown; its marks are cut out of the shape
        SCOPED_TRACE(symbol.toStdString());
        const QImage expected = bundledPicture(*image, 32);
        harness.rootItem()->setProperty("symbol", symbol);
        const QImage shown = harness.grab().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(32, 32));
        int marks = 0;
        int lost = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = expected.pixel(x, y);
                // Both limits are needed: a white edge pixel at alpha 128 still has grey 255, but
                // it blends with what lies beneath and proves nothing about the mark.
                if (qAlpha(pixel) < 250 || qGray(pixel) < 250)
                    continue; // not a solid white mark
                ++marks;
                // The limit is looser than the 250 above, so small rendering differences pass: a
                // mark shown at grey 230 is kept, one at 150 is lost.
                if (qGray(shown.pixel(x, y)) < 200)
                    ++lost;
            }
        }
        if (marks > 0)
            marked.append(symbol);
        EXPECT_EQ(lost, 0) << lost << " of " << marks << " white mark pixels drawn in the tint";
    }
    // The check is not vacuous: it saw the tick of the check-circle.
    EXPECT_TRUE(marked.contains(QStringLiteral("checkmark.circle.fill")));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(Symbols, NoBundledShapeCarriesWhiteThatATintWouldHide)
{
    QDirIterator files(QStringLiteral(":/qt/qml/Quorvane/UI/symbols"), {"*.svg"}, QDir::Files);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        ++count;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll()).toLower();
        // The text was lower-cased before, so "#FFF" is found too, and the short form also matches
        // the start of "#ffffff".
        for (const char* white : {"#fff", "white"})
            EXPECT_FALSE(text.contains(QLatin1String(white))) << path.toStdString();
    }
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace quorvane
