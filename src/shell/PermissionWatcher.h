#pragma once

// The observable state of the two permissions: automation of the mail program and the
// accessibility trust, re-checked every 2 seconds while either is missing and every 10
// seconds once both are granted, after start(). Main thread only.
//
// The checks are asynchronous: a mail program that is slow to answer delays the new values,
// never the thread. While one re-check waits for its answers, further requests for one are
// dropped (the next tick asks again).

#include "shell/RepeatingTimer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class PermissionWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mailAutomation READ mailAutomation WRITE setMailAutomation NOTIFY mailAutomationChanged)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY accessibilityChanged)

public:
    static constexpr std::chrono::seconds missingInterval{2};
    static constexpr std::chrono::seconds grantedInterval{10};

    using Check = std::function<QCoro::Task<bool>()>;

    // The application's watcher over the two checks below, created on first use (asking at
    // once) and never released.
    static PermissionWatcher& shared();

    // The mail program's automation records (never prompting) and its accessibility trust,
    // asked over the bus without blocking.
    static QCoro::Task<bool> mailAutomationCheck();
    static QCoro::Task<bool> accessibilityCheck();

    // Asks both at once; no timer until start().
    PermissionWatcher(Check mailAutomationCheck, Check accessibilityCheck,
                      std::unique_ptr<RepeatingTimer> timer = std::make_unique<QtRepeatingTimer>(),
                      QObject* parent = nullptr);
    ~PermissionWatcher() override;

    bool mailAutomation() const { return m_mailAutomation; }
    bool accessibility() const { return m_accessibility; }
    // For a caller that has just proven automation works; announced only when it changes.
    void setMailAutomation(bool allowed);

    // Re-checks both (nothing new while a re-check waits). A value that did not change is
    // not announced again; once started, the interval follows a change of "both granted".
    void refresh();
    // Re-checks and, with its answers, starts the repeating re-check; a second call does
    // nothing at all.
    void start();
    // Whether a re-check waits for its answers.
    bool isChecking() const { return m_checking; }

Q_SIGNALS:
    void mailAutomationChanged();
    void accessibilityChanged();

private:
    bool fullyGranted() const { return m_mailAutomation && m_accessibility; }
    static QCoro::Task<> check(QPointer<PermissionWatcher> watcher, Check mailAutomationCheck,
                               Check accessibilityCheck);
    void apply(bool automation, bool trusted);
    void schedule(std::chrono::milliseconds interval);
    void setAccessibility(bool trusted);

    Check m_mailAutomationCheck;
    Check m_accessibilityCheck;
    std::unique_ptr<RepeatingTimer> m_timer;
    bool m_started = false;
    bool m_checking = false;
    // The "both granted" the running timer's interval was chosen for; none before start().
    std::optional<bool> m_scheduledFor;
    bool m_mailAutomation = false;
    bool m_accessibility = false;
};

} // namespace quorvane
