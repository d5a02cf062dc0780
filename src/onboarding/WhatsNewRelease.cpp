/*
 * Supplies the fixed content of the release notes and works out where their window fits.
 * fromBundle joins the bundle's version to the built-in build number and feature list, while
 * WhatsNewFit::compute picks a screen, settles a size, then places it. Both work from their
 * arguments and constants and keep no state.
 */
#include "onboarding/WhatsNewRelease.h"

#include <algorithm>

namespace quorvane {

QList<WhatsNewFeature> WhatsNewRelease::releaseFeatures()
{
    return {
        {WhatsNewFeatureID::maskNames, QStringLiteral("person.crop.circle.badge.questionmark"),
         QStringLiteral("whatsnew.release100.mask.title"), QStringLiteral("whatsnew.release100.mask.body")},
        {WhatsNewFeatureID::clearerTools, QStringLiteral("lightbulb"), QStringLiteral("whatsnew.release100.clear.title"),
         QStringLiteral("whatsnew.release100.clear.body")},
    };
}

WhatsNewRelease WhatsNewRelease::fromBundle(const std::optional<QString>& previousBuild, const BundleInfo& bundle)
{
    return {bundle.shortVersion.value_or(QString()), releaseBuild, previousBuild, releaseFeatures()};
}

std::optional<WhatsNewFit> WhatsNewFit::compute(const QList<QRect>& screens, const std::optional<QRect>& panelScreen,
                                               const std::optional<QRect>& windowScreen, const QRect& frame,
                                               bool resetToPreferredSize, bool ensurePreferredSize)
{
    std::optional<QRect> screen;
    const std::optional<QRect> mainScreen = screens.isEmpty() ? std::nullopt : std::optional<QRect>(screens.first());
    // A reset prefers the panel's screen, any other fit the window's own, so a window with a
    // screen of its own stays there.
    if (resetToPreferredSize)
        screen = panelScreen ? panelScreen : windowScreen ? windowScreen : mainScreen;
    else
        screen = windowScreen ? windowScreen : panelScreen ? panelScreen : mainScreen;
    if (!screen)
        return std::nullopt;
    const QRect area = screen->adjusted(inset, inset, -inset, -inset);
    if (area.width() <= 0 || area.height() <= 0)
        return std::nullopt;

    // On an area narrower than 620 the minimum shrinks to the area, so the minimum never exceeds
    // the maximum.
    const QSize minimumSize(std::min(area.width(), minimum.width()), std::min(area.height(), minimum.height()));
    QSize base = frame.size();
    if (resetToPreferredSize)
        base = preferred;
    else if (ensurePreferredSize)
        base = base.expandedTo(preferred);
    // A 1280 × 800 screen leaves an area of 1232 × 752, so the preferred 860 × 900 becomes 860 ×
    // 752.
    const QSize size = base.expandedTo(minimumSize).boundedTo(area.size());

    QPoint origin;
    if (resetToPreferredSize) {
        // Centred on the area's midpoint (QRect's right() is one short of the far edge).
        origin = QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    } else {
        // In that area, starting at x = 24, an 860-wide frame at x = 1000 moves to 24 + 1232 - 860
        // = 396.
        origin.setX(std::min(std::max(frame.x(), area.x()), area.x() + area.width() - size.width()));
        origin.setY(std::min(std::max(frame.y(), area.y()), area.y() + area.height() - size.height()));
    }
    return WhatsNewFit{minimumSize, area.size(), QRect(origin, size)};
}

} // namespace quorvane
