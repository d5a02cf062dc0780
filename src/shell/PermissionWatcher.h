#pragma once

// The observable state of the two permissions: automation of the mail program and the
// accessibility trust, re-checked every 2 seconds while either is missing and every 10
// seconds once both are granted, after start(). Main thread only.

#include "shell/RepeatingTimer.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvane {

class PermissionWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mailAutomation READ mailAutomation WRITE setMailAutomation NOTIFY mailAutomationChanged)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY accessibilityChanged)

public:
    static constexpr std::chrono::seconds missingInterval{2};
    static constexpr std::chrono::seconds grantedInterval{10};

    using Check = std::function<bool()>;

    // The application's watcher over Permissions::ensureMailAutomation(false) and the
    // accessibility trust, created on first use with fresh answers and never released.
    static PermissionWatcher& shared();

    // Checks both at once; no timer until start().
    PermissionWatcher(Check mailAutomationCheck, Check accessibilityCheck,
                      std::unique_ptr<RepeatingTimer> timer = std::make_unique<QtRepeatingTimer>(),
                      QObject* parent = nullptr);
    ~PermissionWatcher() override;

    bool mailAutomation() const { return m_mailAutomation; }
    bool accessibility() const { return m_accessibility; }
    // For a caller that has just proven automation works; announced only when it changes.
    void setMailAutomation(bool allowed);

    // Re-checks both now. A value that did not change is not announced again; once started,
    // the interval follows a change of "both granted".
    void refresh();
    // Re-checks and starts the repeating re-check; a second call does nothing at all.
    void start();

Q_SIGNALS:
    void mailAutomationChanged();
    void accessibilityChanged();

private:
    bool fullyGranted() const { return m_mailAutomation && m_accessibility; }
    void schedule(std::chrono::milliseconds interval);
    void setAccessibility(bool trusted);

    Check m_mailAutomationCheck;
    Check m_accessibilityCheck;
    std::unique_ptr<RepeatingTimer> m_timer;
    bool m_started = false;
    bool m_mailAutomation = false;
    bool m_accessibility = false;
};

} // namespace quorvane
