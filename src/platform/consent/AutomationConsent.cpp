/*
 * Turns the mail host's textual consent answers into integer statuses, and sends it requests to
 * forget decisions. The blocking and coroutine forms of a question make the same bus call and pass
 * the reply through statusForReply, so both read an answer alike. A process-wide slot behind one
 * mutex holds the consent object that callers share, filled on first use. The scripted variant
 * keeps its answers and a log of calls behind its own mutex and never touches the bus.
 */
#include "platform/consent/AutomationConsent.h"

#include "platform/MailHostBus.h"

namespace quorvane {

namespace {

// Guards the slot below. sharedSlot() hands out a bare reference, so its callers must hold this
// lock for as long as they use it.
std::mutex sharedLock;

std::shared_ptr<AutomationConsent>& sharedSlot()
{
    static std::shared_ptr<AutomationConsent> slot;
    return slot;
}

QString serviceName(AutomationConsent::Service service)
{
    return service == AutomationConsent::Service::automation ? QStringLiteral("automation")
                                                             : QStringLiteral("accessibility");
}

// A call that may put the question to the user waits under userAnswer, any other under
// quickAnswer. Both forms of the question take their limit from here.
std::chrono::milliseconds answerBudget(bool askUserIfNeeded)
{
    return askUserIfNeeded ? mailhostbus::userAnswer : mailhostbus::quickAnswer;
}

} // namespace

AutomationConsent::~AutomationConsent() = default;

std::shared_ptr<AutomationConsent> AutomationConsent::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    // A slot emptied by setShared(nullptr) looks like one never filled, so the next call builds a
    // new bus-backed object. This happens under the lock, so two simultaneous first callers get
    // the same one.
    if (!slot)
        slot = std::make_shared<MailHostAutomationConsent>();
    return slot;
}

void AutomationConsent::setShared(std::shared_ptr<AutomationConsent> consent)
{
    // Callers that already hold the previous object keep it alive through their own pointer; later
    // shared() calls see the new one.
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(consent);
}

MailHostAutomationConsent::MailHostAutomationConsent(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

int MailHostAutomationConsent::determinePermission(bool askUserIfNeeded)
{
    return statusForReply(mailhostbus::call(m_bus, mailhostbus::controlPath, mailhostbus::controlInterface,
                                            QStringLiteral("AutomationConsent"), {askUserIfNeeded},
                                            answerBudget(askUserIfNeeded)));
}

QCoro::Task<int> MailHostAutomationConsent::determinePermissionAsync(bool askUserIfNeeded)
{
    const QVariantList arguments{askUserIfNeeded};
    const QDBusMessage reply = co_await mailhostbus::callAsync(m_bus, mailhostbus::controlPath,
                                                               mailhostbus::controlInterface,
                                                               QStringLiteral("AutomationConsent"), arguments,
                                                               answerBudget(askUserIfNeeded));
    co_return statusForReply(reply);
}

int MailHostAutomationConsent::statusForReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return statusForError(reply.errorName());
    const QVariantList arguments = reply.arguments();
    // Exactly one string is accepted: a reply of "denied" becomes -1743, while a number or two
    // strings become noAnswer, -1712.
    if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<QString>())
        return noAnswer;
    return statusForAnswer(arguments.first().toString());
}

void MailHostAutomationConsent::resetDecisions(Service service)
{
    const QString client = mailhostbus::ownClientId();
    // An empty client would make the host forget everybody's decisions.
    if (client.isEmpty())
        return;
    // The reply is dropped, so a reset that fails is not reported to the caller.
    mailhostbus::call(m_bus, mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("ResetConsent"),
                      {serviceName(service), client}, mailhostbus::quickAnswer);
}

QCoro::Task<> MailHostAutomationConsent::resetDecisionsAsync(Service service)
{
    const QString client = mailhostbus::ownClientId();
    if (client.isEmpty())
        co_return;
    const QVariantList arguments{serviceName(service), client};
    co_await mailhostbus::callAsync(m_bus, mailhostbus::controlPath, mailhostbus::controlInterface,
                                    QStringLiteral("ResetConsent"), arguments, mailhostbus::quickAnswer);
}

int MailHostAutomationConsent::statusForAnswer(const QString& answer)
{
    if (answer == QLatin1String("granted"))
        return granted;
    if (answer == QLatin1String("denied"))
        return denied;
    if (answer == QLatin1String("undetermined"))
        return wouldRequireUserConsent;
    // An unknown word must not pass for a decision. The comparisons are case-sensitive, so
    // "Granted" ends here too.
    return noAnswer;
}

int MailHostAutomationConsent::statusForError(const QString& errorName)
{
    return mailhostbus::isNotRunningError(errorName) ? targetNotRunning : noAnswer;
}

int ScriptedAutomationConsent::determinePermission(bool askUserIfNeeded)
{
    std::lock_guard lock(m_mutex);
    m_questions.append(askUserIfNeeded);
    return askUserIfNeeded ? m_answerWhenAsking : m_answer;
}

QCoro::Task<int> ScriptedAutomationConsent::determinePermissionAsync(bool askUserIfNeeded)
{
    // The blocking form takes and releases the mutex itself, so none may be held here; the
    // question is logged once whichever form is called.
    co_return determinePermission(askUserIfNeeded);
}

void ScriptedAutomationConsent::resetDecisions(Service service)
{
    std::lock_guard lock(m_mutex);
    m_resets.append(service);
}

QCoro::Task<> ScriptedAutomationConsent::resetDecisionsAsync(Service service)
{
    resetDecisions(service);
    co_return;
}

void ScriptedAutomationConsent::setAnswer(int status)
{
    std::lock_guard lock(m_mutex);
    m_answer = status;
}

void ScriptedAutomationConsent::setAnswerWhenAsking(int status)
{
    std::lock_guard lock(m_mutex);
    m_answerWhenAsking = status;
}

QList<bool> ScriptedAutomationConsent::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

QList<AutomationConsent::Service> ScriptedAutomationConsent::resets() const
{
    std::lock_guard lock(m_mutex);
    return m_resets;
}

} // namespace quorvane
