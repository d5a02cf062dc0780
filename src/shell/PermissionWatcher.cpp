#include "shell/PermissionWatcher.h"

#include "platform/axtrust/AxTrust.h"
#include "shell/Permissions.h"

#include <QPointer>

namespace quorvane {

PermissionWatcher& PermissionWatcher::shared()
{
    static PermissionWatcher* watcher = new PermissionWatcher(
        [] { return Permissions::ensureMailAutomation(false); }, [] { return AxTrust::shared()->trusted(false); });
    return *watcher;
}

PermissionWatcher::PermissionWatcher(Check mailAutomationCheck, Check accessibilityCheck,
                                     std::unique_ptr<RepeatingTimer> timer, QObject* parent)
    : QObject(parent)
    , m_mailAutomationCheck(std::move(mailAutomationCheck))
    , m_accessibilityCheck(std::move(accessibilityCheck))
    , m_timer(std::move(timer))
    , m_mailAutomation(m_mailAutomationCheck())
    , m_accessibility(m_accessibilityCheck())
{
}

PermissionWatcher::~PermissionWatcher() = default;

void PermissionWatcher::setMailAutomation(bool allowed)
{
    if (m_mailAutomation == allowed)
        return;
    m_mailAutomation = allowed;
    Q_EMIT mailAutomationChanged();
}

void PermissionWatcher::setAccessibility(bool trusted)
{
    if (m_accessibility == trusted)
        return;
    m_accessibility = trusted;
    Q_EMIT accessibilityChanged();
}

void PermissionWatcher::refresh()
{
    const bool wasFullyGranted = fullyGranted();
    const bool automation = m_mailAutomationCheck();
    const bool trusted = m_accessibilityCheck();
    setMailAutomation(automation);
    setAccessibility(trusted);
    if (!m_started || fullyGranted() == wasFullyGranted)
        return;
    schedule(fullyGranted() ? grantedInterval : missingInterval);
}

void PermissionWatcher::start()
{
    if (m_started)
        return;
    refresh();
    m_started = true;
    schedule(fullyGranted() ? grantedInterval : missingInterval);
}

void PermissionWatcher::schedule(std::chrono::milliseconds interval)
{
    QPointer<PermissionWatcher> self(this);
    m_timer->schedule(interval, [self] {
        if (self)
            self->refresh();
    });
}

} // namespace quorvane
