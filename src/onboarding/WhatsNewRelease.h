#pragma once

// The release whose notes ship with the application (build "100"): its version, the build
// the user came from, and the features its window presents, in order.

#include "foundation/BundleInfo.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace quorvane {

enum class WhatsNewFeatureID { maskNames, clearerTools };

struct WhatsNewFeature {
    WhatsNewFeatureID id;
    QString symbol;
    QString titleKey;
    QString bodyKey;

    bool operator==(const WhatsNewFeature&) const = default;
};

struct WhatsNewRelease {
    static inline const QString releaseBuild = QStringLiteral("100");

    QString version;
    QString build;
    std::optional<QString> previousBuild;
    QList<WhatsNewFeature> features;

    bool operator==(const WhatsNewRelease&) const = default;

    // The release for `bundle` (an empty version when it has none).
    static WhatsNewRelease fromBundle(const std::optional<QString>& previousBuild, const BundleInfo& bundle);
    static QList<WhatsNewFeature> releaseFeatures();

    // Whether the window names the build the user came from: only when there is one and it
    // is not this release's (exact strings).
    bool showsBuildTransition() const { return previousBuild && *previousBuild != build; }
};

// Where the what's-new window goes: on one screen's available area inset by 24, at least
// (min(w, 620), min(h, 540)), at most the area, at the preferred 860 × 900 when reset (and
// centred), grown back to it when ensured, otherwise its current size; the origin moved only
// as far as needed to keep it inside. Sizes are of the window's frame.
struct WhatsNewFit {
    static constexpr int inset = 24;
    static constexpr QSize minimum{620, 540};
    static constexpr QSize preferred{860, 900};

    QSize minimumSize;
    QSize maximumSize;
    QRect frame;

    bool operator==(const WhatsNewFit&) const = default;

    // `screens` are the available areas, the main screen's first. Nothing (leave the window
    // as it is) without a usable screen.
    static std::optional<WhatsNewFit> compute(const QList<QRect>& screens, const std::optional<QRect>& panelScreen,
                                             const std::optional<QRect>& windowScreen, const QRect& frame,
                                             bool resetToPreferredSize, bool ensurePreferredSize);
};

} // namespace quorvane
