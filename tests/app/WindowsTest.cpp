/*
 * Checks the menu bar hint at several depths and then the registry that finds an already running
 * instance. The delegate tests use the fake application and its virtual clock to decide when the
 * hint appears, where it sits and when it closes. The view tests load the real QML and look at its
 * text, its dismissal and its warnings. The registry test works on a real session bus, with two
 * connections of this process playing two instances.
 */
#include "AppFakes.h"
#include "app/DBusInstanceRegistry.h"
#include "app/MenubarHintPopover.h"
#include "foundation/Localization.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"
#include "support/WarningRecorder.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QDBusConnection>
#include <QLabel>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace quorvane::test {
namespace {

class HintPopoverTest : public TempDirTest {
protected:
    // The application is not launched here, so that a test can try the hint before a status item
    // exists or change the fake before launching.
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        delegate = std::make_unique<AppDelegate>(app->environment());
    }
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(HintPopoverTest, ShowsOnceUnderTheStatusItemAndClosesAfterTwelveSeconds)
{
    // The shown flag has to stay unset here, or the only showing would be spent without anybody
    // having seen it.
    delegate->showMenubarHintPopover(); // no status item yet: nothing
    EXPECT_EQ(delegate->menubarHintPopover(), nullptr);
    EXPECT_FALSE(app->settings.hasShownMenubarHint());

    delegate->applicationDidFinishLaunching();
    // Drops the steps left by launching, so that runAll() below runs the closing of the popover
    // alone.
    app->scheduler->pending.clear();
    // The tray icon near the right edge of the screen: the hint opens under it, wholly on
    // the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The icon is 24 high and starts at the top of the area, so the hint belongs at top + 24. This
    // near to the right edge, a hint wider than the icon has to move left to fit.
    app->statusItem->setGeometry(QRect(area.right() - 28, area.top(), 24, 24));
    app->take();

    delegate->showMenubarHintPopover();
    MenubarHintPopover* popover = delegate->menubarHintPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(app->settings.hasShownMenubarHint());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->position().y(), area.top() + 24);
    EXPECT_TRUE(area.contains(QRect(popover->position(), popover->size())))
        << popover->position().x() << "+" << popover->width() << " on " << area.width();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("schedule 12000ms")});

    delegate->showMenubarHintPopover(); // once per user
    // The same pointer and an empty trace show that the second call neither made a new popover nor
    // scheduled another closing.
    EXPECT_EQ(delegate->menubarHintPopover(), popover);
    EXPECT_TRUE(app->take().isEmpty());

    app->scheduler->runAll();
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(HintPopoverTest, NoHintWithoutATray)
{
    // Set before launching, which is when the status item is made.
    app->statusItemHasButton = false;
    // The capture keeps what launching prints out of the test log; the text itself is not
    // examined.
    testing::internal::CaptureStderr();
    delegate->applicationDidFinishLaunching();
    testing::internal::GetCapturedStderr();
    delegate->showMenubarHintPopover();
    EXPECT_EQ(delegate->menubarHintPopover(), nullptr);
    // With the flag still unset, the hint can appear in a later session that has a tray.
    EXPECT_FALSE(app->settings.hasShownMenubarHint());
}

TEST(HintPopoverView, LoadsWithoutWarningsAndReturnDismisses)
{
    installTranslations();
    registerDesignModule();
    int dismissed = 0;
    MenubarHintPopoverView view([&] { ++dismissed; });
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("hint"), &view);
    ASSERT_TRUE(harness.load(MenubarHintPopover::source, QSize(280, 160)));
    QQuickItem* title = harness.findItem(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Quorvane lives up here"));
    EXPECT_FALSE(harness.findItem(QStringLiteral("body"))->property("text").toString().isEmpty());

    // The key event is meant for the active window, so activation is requested first.
    harness.view().requestActivate();
    QTest::keyClick(&harness.view(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    // Emitting the button's signal goes the same way as Return. The view passes on each dismissal,
    // so the count goes from 1 to 2.
    QMetaObject::invokeMethod(harness.findItem(QStringLiteral("gotIt")), "clicked");
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(HintPopoverView, GoesAwayWithoutAWarning)
{
    installTranslations();
    // Declared before the popover, so both its building and its destruction fall within the
    // recorder's lifetime.
    WarningRecorder warnings;
    auto popover = std::make_unique<MenubarHintPopover>();
    ASSERT_NE(popover->rootObject(), nullptr);
    popover.reset();
}

// The test runs inside a private session bus.
TEST(DBusInstanceRegistryTest, FirstClaimsTheNameAndALaterOneActivatesIt)
{
    const QString name = QStringLiteral("ai.quorvane.apptest");
    // Connections with different names are separate peers on the bus, even within one process, so
    // the two registries can compete for the name.
    DBusInstanceRegistry first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("first")), name);
    EXPECT_TRUE(first.otherInstancePids().empty());
    EXPECT_TRUE(first.ownsName());

    // Another connection of this same process: the holder is this process, which is dropped.
    DBusInstanceRegistry second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")), name);
    EXPECT_TRUE(second.otherInstancePids().empty());
    EXPECT_FALSE(second.ownsName());

    QSignalSpy activated(&first, &DBusInstanceRegistry::activationRequested);
    // The call runs on another thread because this one has to spin its event loop in wait() for
    // the first registry to receive the request.
    QFuture<void> call = QtConcurrent::run([&] { second.activate(0); });
    EXPECT_TRUE(activated.wait(3000));
    // The lambda holds a reference to the second registry, so the call must be over before that
    // goes out of scope.
    call.waitForFinished();
}

} // namespace
} // namespace quorvane::test
