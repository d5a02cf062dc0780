/*
 * Tracks an owed what's-new showing in two stored keys: the build last presented and the build
 * upgraded from. registerLaunch writes the pending build, automaticDecision later turns it into
 * none, ready or blocked, and shouldBeginAutomaticPresentation checks again just before the
 * showing. Both later steps drop the pending build when they find the build already presented.
 */
#include "onboarding/WhatsNewDeliveryStore.h"

#include "foundation/BuildNumber.h"
#include "platform/DefaultsStore.h"

namespace quorvane {

bool WhatsNewPresentationPolicy::shouldPresent(const std::optional<QString>& lastSeenBuild, const QString& currentBuild,
                                               const QString& releaseBuild, bool hasCompletedOnboarding)
{
    if (!hasCompletedOnboarding || !lastSeenBuild)
        return false;
    const std::optional<qint64> last = parseBuildNumber(*lastSeenBuild);
    if (!last)
        return false;
    const std::optional<qint64> current = parseBuildNumber(currentBuild);
    if (!current)
        return false;
    const std::optional<qint64> release = parseBuildNumber(releaseBuild);
    if (!release)
        return false;
    // With release 100, going from 99 to 100 gives true; 100 to 100 and 99 to 101 give false.
    return *last < *current && *current == *release;
}

WhatsNewDeliveryStore::WhatsNewDeliveryStore(DefaultsStore& defaults, QString releaseBuild)
    : m_defaults(defaults)
    , m_releaseBuild(std::move(releaseBuild))
{
}

std::optional<QString> WhatsNewDeliveryStore::read(const QString& key) const
{
    return m_defaults.string(key);
}

void WhatsNewDeliveryStore::registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild)
{
    if (!lastSeenBuild) {
        m_defaults.setString(lastPresentedBuildKey, currentBuild);
        m_defaults.remove(pendingPreviousBuildKey);
        return;
    }
    if (read(lastPresentedBuildKey) == currentBuild)
        return;
    // Onboarding is weighed later, by automaticDecision: an upgrade during onboarding stays owed.
    if (!WhatsNewPresentationPolicy::shouldPresent(lastSeenBuild, currentBuild, m_releaseBuild, true))
        return;
    if (read(pendingPreviousBuildKey))
        return;
    m_defaults.setString(pendingPreviousBuildKey, *lastSeenBuild);
}

WhatsNewDeliveryStore::Decision WhatsNewDeliveryStore::automaticDecision(const QString& currentBuild,
                                                                        bool hasCompletedOnboarding, int blockers)
{
    const std::optional<QString> pending = read(pendingPreviousBuildKey);
    if (!pending)
        return {};
    if (!WhatsNewPresentationPolicy::shouldPresent(pending, currentBuild, m_releaseBuild, hasCompletedOnboarding))
        return {};
    // Checked only after the policy accepts, so a pending build refused for unfinished onboarding
    // stays stored for a later call.
    if (read(lastPresentedBuildKey) == currentBuild) {
        m_defaults.remove(pendingPreviousBuildKey);
        return {};
    }
    // Neither outcome touches the keys, so a blocked showing can come back as ready once blockers
    // is 0.
    return {blockers == 0 ? Decision::Kind::ready : Decision::Kind::blocked, *pending};
}

bool WhatsNewDeliveryStore::shouldBeginAutomaticPresentation(const QString& build)
{
    if (build != m_releaseBuild) {
        m_defaults.remove(pendingPreviousBuildKey);
        return false;
    }
    // No recorded presentation counts as not yet shown. Returning true leaves both keys as they
    // are; nothing is marked as presented here.
    const std::optional<QString> presented = read(lastPresentedBuildKey);
    if (!presented)
        return true;
    if (*presented == build) {
        m_defaults.remove(pendingPreviousBuildKey);
        return false;
    }
    return true;
}

} // namespace quorvane
