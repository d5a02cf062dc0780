#include "ui/Symbols.h"
#include "ui/TovrelDesign.h"

#include "support/QmlHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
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
    static const QRegularExpression assignment(
        QStringLiteral(R"re((?<![\w-])symbol(?:Name)?"?\)?\s*[=:,]\s*([^;]*))re"));
    static const QRegularExpression call(QStringLiteral(R"re(Symbols\.(?:iconName|source)\(\s*"([^"]+)")re"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    static const QRegularExpression name(QStringLiteral(R"(^[a-z0-9]+(\.[a-z0-9]+)*$)"));
    std::map<QString, QString> used; // name -> where
    QDirIterator files(QStringLiteral(QUORVANE_SOURCE_DIR "/src"), {"*.qml", "*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QLatin1String("/ui/Symbols.cpp")))
            continue;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        int lineNumber = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            ++lineNumber;
            const QString where = path.mid(qsizetype(sizeof(QUORVANE_SOURCE_DIR))) + u':' + QString::number(lineNumber);
            if (const auto m = assignment.match(line); m.hasMatch()) {
                for (auto it = quoted.globalMatch(m.captured(1)); it.hasNext();) {
                    const QString candidate = it.next().captured(1);
                    if (name.match(candidate).hasMatch())
                        used.emplace(candidate, where);
                }
            }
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
        const QString resource = u':' + image->fallback.path();
        ASSERT_EQ(image->fallback.scheme(), QStringLiteral("qrc"));
        QSvgRenderer renderer(resource);
        ASSERT_TRUE(renderer.isValid()) << resource.toStdString();
        QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        renderer.render(&painter);
        painter.end();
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
    const QPalette before = palette;
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(palette);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(harness.rootItem()->property("accent").value<QColor>(), QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(before);
}

} // namespace
} // namespace quorvane
