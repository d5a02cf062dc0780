/*
 * Reads, checks and repairs the rectangle the panel opens with. restore() takes the current saved
 * frame if a screen shows enough of it, adopts the earlier key's frame only when no valid current
 * one exists, and centres otherwise; the result always passes through repaired(). Writing is left
 * to the caller: saveNow tells it that save() is due.
 */
#include "panel/PanelFrame.h"

#include "platform/DefaultsStore.h"

#include <QVariantMap>

#include <algorithm>

namespace quorvane {

namespace {

// A saved frame is used only where some screen shows a useful part of it: after a monitor
// was removed the panel must not open where nobody can see it.
bool onSomeScreen(const QRect& frame, const QList<QRect>& screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect seen = screen.intersected(frame);
        // Both directions count: a visible strip 30 wide and 600 high is not enough.
        return seen.width() >= 40 && seen.height() >= 40;
    });
}

QRect centred(QSize size, const QRect& primary)
{
    QRect frame(QPoint(0, 0), size);
    if (primary.isValid())
        frame.moveCenter(primary.center());
    return frame;
}

} // namespace

std::optional<QRect> PanelFrame::read(const DefaultsStore& defaults, const QString& key)
{
    const std::optional<QVariantMap> saved = defaults.map(key);
    if (!saved)
        return std::nullopt;
    const QStringList names{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")};
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QVariant value = saved->value(names[i]);
        if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
            return std::nullopt;
        const qlonglong number = value.toLongLong();
        // Checked on the 64-bit value, since the narrowing below could turn a larger number into a
        // plausible one.
        if (number < -100000 || number > 100000)
            return std::nullopt;
        values[i] = int(number);
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void PanelFrame::save(DefaultsStore& defaults, const QRect& frame)
{
    // read() accepts only integer types, so storing another type here would make the saved frame
    // unreadable.
    defaults.setMap(savedKey, QVariantMap{{QStringLiteral("x"), qlonglong(frame.x())},
                                       {QStringLiteral("y"), qlonglong(frame.y())},
                                       {QStringLiteral("width"), qlonglong(frame.width())},
                                       {QStringLiteral("height"), qlonglong(frame.height())}});
}

QRect PanelFrame::repaired(const QRect& frame)
{
    // A frame of 400 × 800 fails on width alone and becomes 720 × 800; one of 500 × 600 passes
    // unchanged.
    if (frame.width() >= minimumSize.width() && frame.height() >= minimumSize.height())
        return frame;
    return QRect(frame.topLeft(), QSize(std::max(initialSize.width(), frame.width()),
                                        std::max(initialSize.height(), frame.height())));
}

PanelFrame::Restored PanelFrame::restore(const DefaultsStore& defaults, const QList<QRect>& screens,
                                         const QRect& primary)
{
    Restored restored;
    if (const std::optional<QRect> saved = read(defaults, savedKey); saved && onSomeScreen(*saved, screens)) {
        restored.frame = *saved;
    } else if (const std::optional<QRect> earlier = read(defaults, earlierKey);
               !saved && earlier && onSomeScreen(*earlier, screens)) {
        restored.frame = *earlier;
        restored.saveNow = true;
    } else {
        // A saved frame that no screen shows well enough loses its place but keeps its size, and
        // the earlier key is not used then.
        restored.frame = centred(saved ? saved->size() : initialSize, primary);
    }
    restored.frame = repaired(restored.frame);
    return restored;
}

} // namespace quorvane
