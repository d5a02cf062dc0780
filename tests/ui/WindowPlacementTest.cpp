/*
 * Checks the pure geometry of window placement: a frame is moved, and shrunk if it must be, to fit
 * a screen, and a hint is placed beside a tray icon. The functions get the rectangles as
 * arguments, so no real screen or window is needed.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(WindowPlacement, AWindowLiesWhollyInsideItsScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    // Only the offending edge moves the frame: 1600 - 280 gives x 1320, while y stays at 30.
    const Case cases[] = {
        {"already inside", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"past the right edge", {1572, 30, 280, 120}, {1320, 30, 280, 120}},
        {"past the bottom", {10, 950, 300, 200}, {10, 800, 300, 200}},
        {"before the top left", {-50, -20, 300, 200}, {0, 0, 300, 200}},
        {"larger than the screen", {200, 100, 2000, 1200}, {0, 0, 1600, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedInto(c.frame, screen), c.expected) << c.what;
    // A second screen to the right keeps its own origin.
    EXPECT_EQ(clampedInto({3150, 10, 280, 120}, {1600, 0, 1600, 1000}), QRect(2920, 10, 280, 120));
}

TEST(WindowPlacement, TheTrayHintSitsNextToTheIconOnScreen)
{
    const QRect screen(0, 24, 1600, 976); // a top bar takes 24 px
    const QSize hint(280, 120);
    struct Case {
        const char* what;
        QRect icon;
        QRect expected;
    };
    // The usable area ends at y 24 + 976 = 1000. Below the bottom icon there is no room, so the
    // hint goes above it, at 976 - 120 = 856.
    const Case cases[] = {
        {"icon at the top right", {1572, 0, 24, 24}, {1320, 24, 280, 120}},
        {"icon at the top left", {8, 0, 24, 24}, {8, 24, 280, 120}},
        {"icon at the bottom right (bottom panel)", {1572, 1000 - 24, 24, 24}, {1320, 1000 - 24 - 120, 280, 120}},
    };
    for (const Case& c : cases) {
        const QRect placed = placedNextTo(c.icon, hint, screen);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(screen.contains(placed)) << c.what;
    }
}

} // namespace
} // namespace quorvane
