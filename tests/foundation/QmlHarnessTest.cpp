/*
 * Checks the QML test harness itself: a view loads with a fake model, its items can be found and
 * rendered, and runtime warnings are collected.
 */
#include <gtest/gtest.h>

#include "QmlHarness.h"

#include <QQmlPropertyMap>
#include <QQuickItem>

using quorvane::test::QmlHarness;

namespace {
QString qmlFile(const char* name)
{
    return QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/") + QLatin1String(name);
}
} // namespace

TEST(QmlHarness, LoadsViewWithFakeModelFindsItemsAndGrabs)
{
    // Declared before the harness and so destroyed after it, which keeps the context property
    // alive as long as the view.
    QQmlPropertyMap probe;
    probe.insert(QStringLiteral("title"), QStringLiteral("Hello"));
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("probe"), &probe);
    ASSERT_TRUE(harness.load(qmlFile("Probe.qml")));

    QQuickItem* title = harness.findItem(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Hello"));

    const QImage image = harness.grab();
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 0);
}

TEST(QmlHarness, RecordsRuntimeWarnings)
{
    QmlHarness harness;
    // The result is ignored, as the test is about the recorded warnings.
    harness.load(qmlFile("Broken.qml"));
    const QStringList warnings = harness.takeWarnings();
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.join(QLatin1Char(' ')).contains(QLatin1String("missingModel")));
}
