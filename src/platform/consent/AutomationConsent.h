#pragma once

// Whether this program may drive the mail program, as the mail program's own consent
// records answer it, and the reset of those records (the trust reset tool).
//
// The answers carry the status values of the automation query of other desktops, so the
// layers above tell "denied" from "not decided" from "not running" the same way everywhere.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace quorvane {

class AutomationConsent {
public:
    // The user allowed it.
    static constexpr int granted = 0;
    // The user refused it.
    static constexpr int denied = -1743;
    // Nobody decided yet, and the question was not to be asked.
    static constexpr int wouldRequireUserConsent = -1744;
    // The mail program is not running, so nobody can answer.
    static constexpr int targetNotRunning = -600;
    // The mail program did not answer, or answered something unreadable.
    static constexpr int noAnswer = -1712;

    // The records the reset tool can forget.
    enum class Service { automation, accessibility };

    AutomationConsent() = default;
    AutomationConsent(const AutomationConsent&) = delete;
    AutomationConsent& operator=(const AutomationConsent&) = delete;
    virtual ~AutomationConsent();

    // The decision for this process. With `askUserIfNeeded` an undecided question is put to
    // the user and the call blocks until it is answered (never call that on the main
    // thread); without it the mail program answers within a few seconds, but the thread
    // still waits for it: worker threads only.
    virtual int determinePermission(bool askUserIfNeeded) = 0;
    // The same without blocking, for the main thread: the answer arrives through its event
    // loop, so a mail program that hangs delays only the answer.
    virtual QCoro::Task<int> determinePermissionAsync(bool askUserIfNeeded) = 0;
    // Forgets the user's decision about this process for one service, so that the next
    // request asks again; returns once the mail program has done it. A mail program that is
    // not running cannot be reached and nothing happens. Blocks: worker threads only.
    virtual void resetDecisions(Service service) = 0;
    // The same without blocking; done once the mail program has done it (or cannot).
    virtual QCoro::Task<> resetDecisionsAsync(Service service) = 0;

    // The process's consent layer: the mail host's records unless replaced.
    static std::shared_ptr<AutomationConsent> shared();
    // Replaces it (tests install a scripted one); nullptr restores the mail host's.
    static void setShared(std::shared_ptr<AutomationConsent> consent);
};

// The mail host's consent records over the session bus. The host names its clients by
// their executable, so that is what a reset names too.
class MailHostAutomationConsent final : public AutomationConsent {
public:
    explicit MailHostAutomationConsent(QDBusConnection bus = QDBusConnection::sessionBus());

    int determinePermission(bool askUserIfNeeded) override;
    QCoro::Task<int> determinePermissionAsync(bool askUserIfNeeded) override;
    void resetDecisions(Service service) override;
    QCoro::Task<> resetDecisionsAsync(Service service) override;

    // The status a reply of the host's "AutomationConsent" call stands for.
    static int statusForReply(const QDBusMessage& reply);
    // How an answer of the host's "AutomationConsent" call, or its error name when the call
    // failed, becomes a status.
    static int statusForAnswer(const QString& answer);
    static int statusForError(const QString& errorName);

private:
    QDBusConnection m_bus;
};

// Answers what a test tells it and remembers what it was asked. Thread-safe.
class ScriptedAutomationConsent final : public AutomationConsent {
public:
    int determinePermission(bool askUserIfNeeded) override;
    QCoro::Task<int> determinePermissionAsync(bool askUserIfNeeded) override;
    void resetDecisions(Service service) override;
    QCoro::Task<> resetDecisionsAsync(Service service) override;

    // The answer without asking, and the answer when asking is allowed (the user's choice).
    void setAnswer(int status);
    void setAnswerWhenAsking(int status);
    // The askUserIfNeeded flag of every question, in order.
    QList<bool> questions() const;
    QList<Service> resets() const;

private:
    mutable std::mutex m_mutex;
    int m_answer = wouldRequireUserConsent;
    int m_answerWhenAsking = wouldRequireUserConsent;
    QList<bool> m_questions;
    QList<Service> m_resets;
};

} // namespace quorvane
