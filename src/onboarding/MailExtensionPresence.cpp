#include "onboarding/MailExtensionPresence.h"

namespace quorvane::mailextensionpresence {

MailExtensionPresence resolve(const std::optional<QDateTime>& lastSeen, const std::optional<QDateTime>& mailLaunchedAt,
                              const QDateTime& now)
{
    if (!mailLaunchedAt || !mailLaunchedAt->isValid())
        return MailExtensionPresence::mailNotRunning;
    if (!lastSeen || !lastSeen->isValid())
        return MailExtensionPresence::unknown;
    const qint64 slackMs = std::chrono::milliseconds(tolerance).count();
    if (*lastSeen <= now.addMSecs(slackMs) && *lastSeen >= mailLaunchedAt->addMSecs(-slackMs))
        return MailExtensionPresence::enabled;
    return MailExtensionPresence::unknown;
}

} // namespace quorvane::mailextensionpresence
