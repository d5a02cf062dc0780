#pragma once

// Where the panel opens: the content rectangle saved under "QuorvanePanel" (adopting one saved
// under the earlier name "TovrelPanel" once), or the middle of the primary screen, and never
// smaller than the content minimum.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace quorvane {

class DefaultsStore;

struct PanelFrame {
    static inline const QString savedKey = QStringLiteral("QuorvanePanel");
    static inline const QString earlierKey = QStringLiteral("TovrelPanel");
    static constexpr QSize initialSize{720, 660};
    static constexpr QSize minimumSize{440, 540};

    struct Restored {
        QRect frame;
        // The frame came from the earlier name and is to be saved under the current one now.
        bool saveNow = false;
    };

    // The frame to open with, given what the defaults hold, the screens' available areas and
    // the primary screen's.
    static Restored restore(const DefaultsStore& defaults, const QList<QRect>& screens, const QRect& primary);
    // A frame that is too small in either dimension grows to at least 720 × 660 in both.
    static QRect repaired(const QRect& frame);
    // A saved rectangle, or nothing when the value is not one.
    static std::optional<QRect> read(const DefaultsStore& defaults, const QString& key);
    static void save(DefaultsStore& defaults, const QRect& frame);
};

} // namespace quorvane
