#pragma once

// Which release's "what's new" the user has been shown, kept in two defaults keys, and
// whether an automatic showing is owed now. It draws nothing: the application joins it to
// the what's-new window. Main thread.
//
// Build numbers compare as integers only in the presentation rule; every other comparison
// is of the exact strings ("0100" is not "100").

#include <QString>

#include <optional>

namespace quorvane {

class DefaultsStore;

class WhatsNewPresentationPolicy {
public:
    WhatsNewPresentationPolicy() = delete;

    // True only for an upgrade from a numerically lower build onto the release build itself,
    // once onboarding is complete. A build that is not a plain integer makes it false.
    static bool shouldPresent(const std::optional<QString>& lastSeenBuild, const QString& currentBuild,
                              const QString& releaseBuild, bool hasCompletedOnboarding);
};

// What holds back an automatic showing (the bits the application passes).
enum WhatsNewBlocker : int { whatsNewBlockedByModalWindow = 1, whatsNewBlockedByRecovery = 2 };

class WhatsNewDeliveryStore {
public:
    static inline const QString lastPresentedBuildKey = QStringLiteral("whatsNew.lastPresentedBuild");
    static inline const QString pendingPreviousBuildKey = QStringLiteral("whatsNew.pendingPreviousBuild");

    struct Decision {
        enum class Kind { none, ready, blocked };
        Kind kind = Kind::none;
        // The build the user upgraded from, for ready and blocked.
        QString previousBuild;

        bool operator==(const Decision&) const = default;
    };

    WhatsNewDeliveryStore(DefaultsStore& defaults, QString releaseBuild);

    const QString& releaseBuild() const { return m_releaseBuild; }

    // Early in every launch, with the build seen at the previous launch (nothing on the very
    // first) and the running build. A first launch records the running build as presented,
    // so a fresh install never owes anything; an upgrade onto the release build owes a
    // showing for the build it came from (an older owed build is kept).
    void registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild);
    // Whether a showing is owed now; `blockers` is a set of WhatsNewBlocker bits. Removes an
    // owed build that the running build has already presented.
    Decision automaticDecision(const QString& currentBuild, bool hasCompletedOnboarding, int blockers);
    // Asked right before an automatic showing: false (dropping the owed build) when `build`
    // is not the release build or was already presented.
    bool shouldBeginAutomaticPresentation(const QString& build);

private:
    std::optional<QString> read(const QString& key) const;

    DefaultsStore& m_defaults;
    QString m_releaseBuild;
};

} // namespace quorvane
