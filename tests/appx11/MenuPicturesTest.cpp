// Pictures of the status menu and the first-run hint as a user sees them, written to the
// build folder (status-menu.png, status-menu-my-actions.png, menubar-hint.png).

#include "support/Artifacts.h"
#include "app/AppFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

namespace quorvane::test {
namespace {

QString picturePath(const char* name)
{
    return quorvane::testing::artifactPath(QLatin1String(name));
}

// A picture that is more than one flat colour.
bool hasContent(const QImage& image)
{
    // A null image has no pixel to read at (0, 0), so a grab that came back empty counts as having
    // no content.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Samples every second row and column against the top-left pixel and stops at the first
    // difference. In an image 24 pixels high it reads rows 0, 2, up to 22, so a detail lying only
    // on odd rows or columns goes unseen.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

class MenuPicturesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->templates->list = {
            makeTemplate("{0a0a0a0a-0000-4000-8000-00000000000a}", QStringLiteral("Thanks, will review"),
                         QStringLiteral("Thank you, I'll review it this week."), 1),
            makeTemplate("{0b0b0b0b-0000-4000-8000-00000000000b}", QStringLiteral("Schedule a call"),
                         QStringLiteral("Could we find 30 minutes for a call?"), 2),
            makeTemplate("{0c0c0c0c-0000-4000-8000-00000000000c}", QStringLiteral("Polite decline"),
                         QStringLiteral("Thanks for thinking of me, but I have to pass.")),
        };
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->applicationDidFinishLaunching();
    }
    std::unique_ptr<FakeApp> app;
    // Declared after app so that it is destroyed first: it was built from app's environment.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(MenuPicturesTest, StatusMenu)
{
    std::unique_ptr<QMenu> menu = delegate->buildMenu();
    // popup() returns at once, where exec() would block until the menu closed and the grab could
    // not follow.
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    const QImage picture = menu->grab().toImage();
    // Not fatal, so a flat picture is still saved and can be looked at.
    EXPECT_TRUE(hasContent(picture));
    EXPECT_TRUE(picture.save(picturePath("status-menu.png")));

    QMenu* myActions = nullptr;
    // Finds the submenu by its presence, not its title. The loop does not stop at a match, so with
    // several submenus the last one would be pictured.
    for (QAction* item : menu->actions()) {
        if (item->menu())
            myActions = item->menu();
    }
    ASSERT_NE(myActions, nullptr);
    myActions->popup(QPoint(300, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(myActions));
    const QImage submenu = myActions->grab().toImage();
    EXPECT_TRUE(hasContent(submenu));
    EXPECT_TRUE(submenu.save(picturePath("status-menu-my-actions.png")));
    myActions->hide();
    menu->hide();
}

TEST_F(MenuPicturesTest, MenubarHint)
{
    app->statusItem->setGeometry(QRect(600, 0, 24, 24));
    delegate->showMenubarHintPopover();
    MenubarHintPopover* popover = delegate->menubarHintPopover();
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // Yields a QImage directly, so the toImage() step the menus need is absent.
    const QImage picture = popover->grabWindow();
    EXPECT_TRUE(hasContent(picture));
    EXPECT_TRUE(picture.save(picturePath("menubar-hint.png")));
}

} // namespace
} // namespace quorvane::test
