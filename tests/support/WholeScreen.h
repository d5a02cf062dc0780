#pragma once

// A picture of the whole X screen, other programs' windows included, for the end-to-end tests
// that run on a private X server.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

namespace quorvane::testing {

// Saves the screen as it is now to `path` (PNG); false when there is no screen to grab.
inline bool saveWholeScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(path, "PNG");
}

} // namespace quorvane::testing
