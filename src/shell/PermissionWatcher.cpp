#include "shell/PermissionWatcher.h"

#include "platform/axtrust/AxTrust.h"
#include "shell/Permissions.h"

namespace quorvane {

PermissionWatcher& PermissionWatcher::shared()
{
    static PermissionWatcher* watcher = new PermissionWatcher(&mailAutomationCheck, &accessibilityCheck);
    return *watcher;
}

QCoro::Task<bool> PermissionWatcher::mailAutomationCheck()
{
    return Permissions::mailAutomationAllowed();
}

QCoro::Task<bool> PermissionWatcher::accessibilityCheck()
{
    // The layer is held for the whole wait, even if another is installed meanwhile.
    const std::shared_ptr<AxTrust> trust = AxTrust::shared();
    co_return co_await trust->trustedAsync(false);
}

PermissionWatcher::PermissionWatcher(Check mailAutomationCheck, Check accessibilityCheck,
                                     std::unique_ptr<RepeatingTimer> timer, QObject* parent)
    : QObject(parent)
    , m_mailAutomationCheck(std::move(mailAutomationCheck))
    , m_accessibilityCheck(std::move(accessibilityCheck))
    , m_timer(std::move(timer))
{
    refresh();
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
    if (m_checking)
        return;
    m_checking = true;
    // Runs on by itself; answers that come quickly are applied before this returns.
    check(QPointer<PermissionWatcher>(this), m_mailAutomationCheck, m_accessibilityCheck);
}

QCoro::Task<> PermissionWatcher::check(QPointer<PermissionWatcher> watcher, Check mailAutomationCheck,
                                       Check accessibilityCheck)
{
    // Both questions are out before either answer is awaited.
    QCoro::Task<bool> automation = mailAutomationCheck();
    QCoro::Task<bool> trusted = accessibilityCheck();
    bool allowed = false;
    bool isTrusted = false;
    try {
        allowed = co_await automation;
        isTrusted = co_await trusted;
    } catch (...) {
        // A check that failed says nothing: the values stay, the next tick asks again.
        if (watcher)
            watcher->m_checking = false;
        co_return;
    }
    // The watcher may have gone while the answers were on their way.
    if (watcher)
        watcher->apply(allowed, isTrusted);
}

void PermissionWatcher::apply(bool automation, bool trusted)
{
    m_checking = false;
    setMailAutomation(automation);
    setAccessibility(trusted);
    if (!m_started || m_scheduledFor == fullyGranted())
        return;
    m_scheduledFor = fullyGranted();
    schedule(fullyGranted() ? grantedInterval : missingInterval);
}

void PermissionWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    // With the answers the timer starts; an earlier re-check still waiting brings them.
    refresh();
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
