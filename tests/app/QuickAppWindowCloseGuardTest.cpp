// A Qt Quick window whose close is guarded: a refused close keeps it on screen and tells
// nobody; an accepted one hides it and tells the delegate.

#include "app/QuickAppWindow.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSignalSpy>

namespace quorvane::test {
namespace {

TEST(QuickAppWindowCloseGuard, RefusedCloseKeepsTheWindowAndSaysNothing)
{
    bool allow = false;
    int asked = 0;
    QuickAppWindow window(std::make_unique<QQuickView>());
    window.setCloseGuard([&] {
        ++asked;
        return allow;
    });
    QSignalSpy closing(&window, &AppWindow::willClose);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.isVisible());

    for (const bool accepted : {false, true}) {
        allow = accepted;
        QCloseEvent event;
        QCoreApplication::sendEvent(window.view(), &event);
        EXPECT_EQ(window.isVisible(), !accepted);
        EXPECT_EQ(closing.size(), accepted ? 1 : 0);
    }
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace quorvane::test
