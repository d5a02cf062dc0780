// The panel's QML: every file loads without a warning, the layers are pictured for people to
// look at, and the toast lets clicks through only while it offers no undo.

#include "Artifacts.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "WarningRecorder.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

// Stands in for the window: records the background presses that would move it.
QQuickItem* findIn(QQuickWindow& window, const QString& name)
{
    return window.contentItem()->findChild<QQuickItem*>(name);
}

bool settled(QQuickWindow& window, const QString& layer, qreal opacity)
{
    return testing::spinUntil([&] {
        QQuickItem* item = findIn(window, layer);
        return item && qFuzzyCompare(item->opacity() + 1, opacity + 1);
    });
}

void picture(QQuickWindow& window, const QString& name)
{
    EXPECT_TRUE(window.grabWindow().save(testing::artifactPath(name)));
}

TEST(PanelQmlTest, ThePanelAndItsLayersLoadWithoutAWarning)
{
    WarningRecorder warnings;
    PanelFixture f;
    f.settings->setHasCompletedOnboarding(true);
    FloatingPanel::Environment env;
    env.model = f.world.environment();
    env.view = f.viewEnvironment();
    env.view.announcer = nullptr; // the scene's own: an alert on its out-of-sight text
    env.frames = &f.defaults;
    env.activeWindow = std::make_shared<RecordingActiveWindow>();
    FloatingPanel panel(std::move(env));
    panel.showWithCues();
    QQuickWindow& window = panel.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Empty sections take no space: only the flexible space, the context row (no message yet),
    // the request's rows, the answer area and the simple layout's footer are laid out.
    const QStringList filled{QStringLiteral("spacer"), QStringLiteral("contextChip"), QStringLiteral("inputBlock"),
                             QStringLiteral("actionPills"),
                             QStringLiteral("modifierRow"), QStringLiteral("actionWhyLine"),
                             QStringLiteral("outputArea"), QStringLiteral("simpleFooter")};
    for (const QString& section : PanelView::allSections()) {
        if (QQuickItem* item = findIn(window, QStringLiteral("section.") + section); item && !filled.contains(section)) {
            EXPECT_FALSE(item->isVisible()) << section.toStdString();
        }
    }

    f.settings->setPanelSimpleMode(false);
    ASSERT_TRUE(settled(window, QStringLiteral("tourLayer"), 1));
    picture(window, QStringLiteral("panel-tour.png"));
    panel.view().dismissTour();
    ASSERT_TRUE(settled(window, QStringLiteral("tourLayer"), 0));
    picture(window, QStringLiteral("panel-full.png"));
    f.settings->setPanelSimpleMode(true);
    picture(window, QStringLiteral("panel-simple.png"));

    panel.view().showToast(QStringLiteral("Inserted into the reply window"), 60);
    ASSERT_TRUE(settled(window, QStringLiteral("toast"), 1));
    picture(window, QStringLiteral("panel-toast.png"));
    EXPECT_EQ(findIn(window, QStringLiteral("announcement"))->property("text").toString(),
              QStringLiteral("Inserted into the reply window"));
    panel.view().showToast(QStringLiteral("Archived <b>Quarterly plan</b>"), 60, [] {});
    picture(window, QStringLiteral("panel-toast-undo.png"));
    EXPECT_EQ(findIn(window, QStringLiteral("toastText"))->property("textFormat").toInt(), int(Qt::PlainText));

    panel.viewModel().setShowClaudeNudge(true);
    ASSERT_TRUE(settled(window, QStringLiteral("providerSwitchLayer"), 1));
    picture(window, QStringLiteral("panel-provider-switch.png"));
    panel.orderOut();
    // The offscreen platform cannot raise windows and says so.
    warnings.warnings().removeAll(QStringLiteral("This plugin does not support raise()"));
}

TEST(PanelQmlTest, TheCheatSheetContentLoadsAndIsPictured)
{
    registerDesignModule();
    PanelFixture f;
    auto model = makeModel(f.world);
    PanelView view(*model, f.viewEnvironment());
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("panelView"), &view);
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/CheatSheetProbe.qml"), {352, 420}));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("panel-cheat-sheet.png"))));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());

    // This desktop's names of the keys; a separator after the eighth row.
    const QVariantList rows = PanelView::cheatSheetRows();
    ASSERT_EQ(rows.size(), 11);
    QStringList shortcuts;
    for (const QVariant& row : rows)
        shortcuts.append(row.toMap().value(QStringLiteral("shortcut")).toString());
    EXPECT_EQ(shortcuts, (QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7",
                                      "Ctrl+Shift+R", "Ctrl+Shift+M", QStringLiteral("Ctrl+Alt+1\u20139"), "Esc"}));
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].toMap().value(QStringLiteral("separatorAfter")).toBool(), i == 7);
}

TEST(PanelQmlTest, TheToastLetsClicksThroughOnlyWithoutAnUndo)
{
    registerDesignModule();
    registerProviderModule();
    PanelFixture f;
    auto model = makeModel(f.world);
    PanelView view(*model, f.viewEnvironment());
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("panelView"), &view);
    harness.setContextProperty(QStringLiteral("panelModel"), model.get());
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PanelRootProbe.qml"), {720, 660}));
    // The probe's stand-in for the panel's window counts the drags it is asked for.
    QObject* window = harness.rootItem()->property("panel").value<QObject*>();
    ASSERT_TRUE(window);

    struct Case {
        const char* name;
        bool undo;
        int drags;
    };
    for (const Case& c : {Case{"without undo", false, 1}, Case{"with undo", true, 0}}) {
        SCOPED_TRACE(c.name);
        window->setProperty("drags", 0);
        view.showToast(QStringLiteral("Copied"), 60, c.undo ? PanelView::Action([] {}) : PanelView::Action());
        ASSERT_TRUE(settled(harness.view(), QStringLiteral("toast"), 1));
        QQuickItem* text = harness.findItem(QStringLiteral("toastText"));
        const QPointF at = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        EXPECT_EQ(window->property("drags").toInt(), c.drags);
    }
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
