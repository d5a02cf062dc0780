// The panel's window: how it is made, where it opens, how it hides and hands the keyboard
// back, and the editing shortcuts on its focused text item.

#include "PanelFixture.h"
#include "panel/PanelFrame.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

namespace quorvane::test {
namespace {

// The panel is a member of the derived struct, so it is destroyed before the fixture's defaults,
// which it uses through a plain pointer.
struct PanelUnderTest : PanelFixture {
    std::shared_ptr<RecordingActiveWindow> active = std::make_shared<RecordingActiveWindow>();
    std::unique_ptr<FloatingPanel> panel;

    // Builds the panel from the fixture as it stands now: a frame the panel should restore has to
    // be in the defaults before this call.
    FloatingPanel& make()
    {
        FloatingPanel::Environment env;
        env.model = world.environment();
        env.view = viewEnvironment();
        env.frames = &defaults;
        env.activeWindow = active;
        panel = std::make_unique<FloatingPanel>(std::move(env));
        recordRefreshes(panel->viewModel());
        return *panel;
    }
};

QRect primaryArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Stores a frame as a map of four 64-bit integers, the form that PanelFrame::read turns back into
// a QRect.
void saveUnder(DefaultsStore& defaults, const QString& key, QRect frame)
{
    defaults.setMap(key, {{QStringLiteral("x"), qlonglong(frame.x())},
                          {QStringLiteral("y"), qlonglong(frame.y())},
                          {QStringLiteral("width"), qlonglong(frame.width())},
                          {QStringLiteral("height"), qlonglong(frame.height())}});
}

TEST(FloatingPanelTest, IsAFramelessFloatingUtilityWindowOfTheGivenSizes)
{
    PanelUnderTest t;
    FloatingPanel& panel = t.make();
    const QQuickWindow& window = panel.window();
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits, and Qt::SplashScreen contains all those of Qt::Tool, so the type is
    // compared whole under the mask instead of with testFlag().
    EXPECT_EQ(window.flags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window.size(), QSize(720, 660));
    EXPECT_EQ(window.minimumSize(), QSize(440, 540));
    EXPECT_FALSE(panel.isVisible());
    // The model is the panel's own and the view reads the same one.
    EXPECT_EQ(&panel.view().model(), &panel.viewModel());

    panel.setStaysOnTop(false);
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    panel.setStaysOnTop(true);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
}

// A saved size is kept when both sides reach the 440x540 minimum. If either falls short, each side
// becomes the larger of the saved and the initial 720x660: 800x500 gives 800x660, and 400x600
// gives 720x660 although its height alone would have passed.
TEST(FloatingPanelTest, RestoresTheSavedFrameRepairedToTheContentMinimum)
{
    const QRect area = primaryArea();
    const QPoint at = area.topLeft() + QPoint(20, 20);
    struct Case {
        const char* name;
        std::optional<QRect> current;
        std::optional<QRect> earlier;
        QSize expectedSize;
        bool centred;
        std::optional<QRect> savedAfter;
    };
    // Far past the corner of the primary screen. Only the position is given up in this case; the
    // saved 800x700 is large enough and stays.
    const QRect offScreen(area.right() + 5000, area.bottom() + 5000, 800, 700);
    const Case cases[] = {
        {"800x500 grows in height", QRect(at, QSize(800, 500)), {}, {800, 660}, false, QRect(at, QSize(800, 500))},
        {"400x600 grows to the initial size", QRect(at, QSize(400, 600)), {}, {720, 660}, false, {}},
        {"500x540 kept", QRect(at, QSize(500, 540)), {}, {500, 540}, false, {}},
        {"earlier name adopted", {}, QRect(at, QSize(760, 600)), {760, 600}, false, QRect(at, QSize(760, 600))},
        {"nothing saved: centred", {}, {}, {720, 660}, true, {}},
        {"off every screen: centred", offScreen, {}, {800, 700}, true, offScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelUnderTest t;
        if (c.current)
            saveUnder(t.defaults, PanelFrame::savedKey, *c.current);
        if (c.earlier)
            saveUnder(t.defaults, PanelFrame::earlierKey, *c.earlier);
        FloatingPanel& panel = t.make();
        const QRect frame = panel.contentFrame();
        EXPECT_EQ(frame.size(), c.expectedSize);
        // QRect::center() works in whole pixels, so the two centres may differ by a pixel in each
        // direction.
        if (c.centred)
            EXPECT_LE((frame.center() - area.center()).manhattanLength(), 2);
        else
            EXPECT_EQ(frame.topLeft(), at);
        // An empty savedAfter means the entry is not checked. Where it is given, it shows that
        // opening the panel does not write the repaired or centred frame back, and that a frame
        // found under the earlier key is copied to the present one.
        if (c.savedAfter) {
            EXPECT_EQ(PanelFrame::read(t.defaults, PanelFrame::savedKey), c.savedAfter);
        }
        if (c.earlier) { // the earlier entry is kept
            EXPECT_EQ(PanelFrame::read(t.defaults, PanelFrame::earlierKey), c.earlier);
        }
    }
}

TEST(FloatingPanelTest, SavesTheFrameOnceAMoveSettles)
{
    PanelUnderTest t;
    FloatingPanel& panel = t.make();
    panel.showWithCues();
    const QRect moved(primaryArea().topLeft() + QPoint(40, 30), QSize(700, 640));
    panel.window().setGeometry(moved);
    // Saving happens some time after the move, so the event loop has to run until an entry
    // appears; the defaults start without one.
    ASSERT_TRUE(testing::spinUntil([&] { return PanelFrame::read(t.defaults, PanelFrame::savedKey).has_value(); }));
    // Compared with the frame the window really has, not with `moved`, because a window manager
    // may place or size it differently.
    EXPECT_EQ(PanelFrame::read(t.defaults, PanelFrame::savedKey), panel.contentFrame());
}

TEST(FloatingPanelTest, ShowWithCuesShowsThenChecksReadinessThenPrefetchesThenFocuses)
{
    PanelUnderTest t;
    FloatingPanel& panel = t.make();
    NotificationObserver focus = t.center.addObserver(notifications::panelFocusInput, nullptr,
                                                      NotificationDelivery::PostingThread,
                                                      [&](const Notification&) { t.order.append(QStringLiteral("focus")); });
    t.world.provider = AIProviderKind::ollama;
    // The model hands out its environment as const, so the cast is what lets the test replace a
    // hook after construction. The hook notes whether the panel was visible when it ran, which
    // ties the prefetch to a moment after the window is shown.
    PanelEnvironment& env = const_cast<PanelEnvironment&>(panel.viewModel().environment());
    env.warmProvider = [&](AIProviderKind) {
        t.order.append(panel.isVisible() ? QStringLiteral("prefetch") : QStringLiteral("prefetch while hidden"));
    };
    panel.showWithCues(); // the first show also runs the view's appear steps
    panel.orderOut();
    // Drops what the first show recorded, so the list below holds the steps of the second show
    // alone.
    t.order.clear();

    panel.showWithCues();
    EXPECT_EQ(t.order, (QStringList{QStringLiteral("readiness"), QStringLiteral("prefetch"), QStringLiteral("focus")}));
    EXPECT_TRUE(panel.isVisible());
}

TEST(FloatingPanelTest, EveryRoadToHidingReleasesExactlyOnce)
{
    struct Case {
        const char* name;
        std::function<void(FloatingPanel&)> hide;
    };
    const Case cases[] = {
        {"orderOut", [](FloatingPanel& panel) { panel.orderOut(); }},
        {"Escape", [](FloatingPanel& panel) { QTest::keyClick(&panel.window(), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelUnderTest t;
        FloatingPanel& panel = t.make();
        PanelViewModel& model = panel.viewModel();
        panel.showWithCues();
        // A reply window opened ahead for the shown message is what a close releases.
        model.setRuntimeMessage(sampleMessage(QStringLiteral("m1")));
        model.applyPrewarmTransition({{PrewarmReplyState::Case::ready, QStringLiteral("m1"), false}, {}});
        QList<bool> visibleAtClose;
        // One entry is added per signal, so a list of exactly one false proves both that closed
        // came once and that the window was hidden by then.
        QObject::connect(&panel, &FloatingPanel::closed, [&] { visibleAtClose.append(panel.isVisible()); });
        c.hide(panel);
        EXPECT_EQ(visibleAtClose, QList<bool>{false});
        // The reply window's release finishes later than the hide, so it is waited for. The list
        // compared next would hold m1 twice if it had been released twice.
        ASSERT_TRUE(testing::spinUntil([&] { return t.world.windows->closeFinished >= 1; }));
        EXPECT_EQ(t.world.windows->closedNow(), QStringList{QStringLiteral("m1")});
    }
}

TEST(FloatingPanelTest, TakesTheKeyboardAndHandsItBackToTheWindowThatHadIt)
{
    PanelUnderTest t;
    // Set before the panel opens: this is the window expected to get the keyboard back.
    t.active->active = 0x4200001u;
    FloatingPanel& panel = t.make();
    panel.showWithCues();
    const auto own = ActiveWindow::Id(panel.window().winId());
    // Asked for once the window is on screen.
    ASSERT_TRUE(testing::spinUntil([&] { return !t.active->activated.isEmpty(); }));
    EXPECT_EQ(t.active->activated, QList<ActiveWindow::Id>{own});
    QTest::keyClick(&panel.window(), Qt::Key_Escape);
    EXPECT_EQ(t.active->activated, (QList<ActiveWindow::Id>{own, 0x4200001u}));

    // A window the user chose while the panel was open keeps the keyboard.
    panel.showWithCues();
    ASSERT_TRUE(testing::spinUntil([&] { return t.active->activated.size() == 3; }));
    // Another window is active by the time the panel hides, so the list must stay at its three
    // entries: the panel, the first window, the panel again.
    t.active->active = 0x4300002u;
    panel.orderOut();
    EXPECT_EQ(t.active->activated, (QList<ActiveWindow::Id>{own, 0x4200001u, own}));
}

TEST(FloatingPanelTest, EditingShortcutsActOnTheFocusedTextItemOnly)
{
    PanelUnderTest t;
    FloatingPanel& panel = t.make();
    panel.showWithCues();
    // The item is created in the view's own engine, because it is going to live in that view's
    // scene.
    QQmlComponent component(static_cast<QQuickView&>(panel.window()).engine());
    component.setData("import QtQuick\nTextEdit { width: 200; height: 40; text: \"hello\" }", QUrl());
    auto* field = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(field, nullptr);
    // An item takes active focus only inside a window's scene. This sets the visual parent and not
    // the owner, so the test still has to delete the item.
    field->setParentItem(panel.window().contentItem());
    field->forceActiveFocus();
    // Stops the test here if focus went elsewhere, as the keys below would then act on another
    // item.
    ASSERT_EQ(panel.window().activeFocusItem(), field);

    auto key = [&](Qt::KeyboardModifiers modifiers, Qt::Key k) { QTest::keyClick(&panel.window(), k, modifiers); };
    auto selected = [&] { return field->property("selectedText").toString(); };

    key(Qt::ControlModifier, Qt::Key_A);
    EXPECT_EQ(selected(), QStringLiteral("hello"));
    // Cutting empties the item and fills the clipboard. The two pastes then give hellohello as
    // separate undo steps, so one undo leaves hello and one redo brings the second back.
    key(Qt::ControlModifier, Qt::Key_X);
    EXPECT_EQ(field->property("text").toString(), QString());
    key(Qt::ControlModifier, Qt::Key_V);
    key(Qt::ControlModifier, Qt::Key_V);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("hellohello"));
    key(Qt::ControlModifier, Qt::Key_Z);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("hello"));
    key(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("hellohello"));
    key(Qt::ControlModifier, Qt::Key_A);
    key(Qt::ControlModifier, Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hellohello"));

    // Not exactly Ctrl: the panel's table does not take it (the item's own handling may).
    QKeyEvent altZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("z"));
    // Called directly instead of through a key click, so the result is the panel's answer alone.
    // Each refused event differs from a shortcut in one way: Alt is added, Ctrl is missing, the
    // letter has no entry, or the key is released rather than pressed.
    EXPECT_FALSE(panel.performKeyEquivalent(altZ));
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(panel.performKeyEquivalent(plainA));
    QKeyEvent ctrlB(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"));
    EXPECT_FALSE(panel.performKeyEquivalent(ctrlB));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    EXPECT_FALSE(panel.performKeyEquivalent(release));
    // Deleted while the panel, and with it the QML engine that made the item, still exists.
    delete field;
}

TEST(FloatingPanelTest, BackgroundPressesResizeNearTheEdgesAndMoveElsewhere)
{
    PanelUnderTest t;
    FloatingPanel& panel = t.make();
    const QSize size = panel.window().size();
    EXPECT_EQ(panel.edgesAt({2, 300}), Qt::LeftEdge);
    // Two pixels in from the bottom right corner, (718, 658) at the initial size, is near both
    // edges, so the two are combined for a diagonal resize.
    EXPECT_EQ(panel.edgesAt({size.width() - 2.0, size.height() - 2.0}), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(panel.edgesAt({300, 300}), Qt::Edges());
    EXPECT_EQ(panel.edgeCursor(300, 2), int(Qt::SizeVerCursor));
    EXPECT_EQ(panel.edgeCursor(300, 300), int(Qt::ArrowCursor));
}

} // namespace
} // namespace quorvane::test
