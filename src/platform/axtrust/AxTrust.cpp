/*
 * Asks the mail host over D-Bus whether this process has the accessibility permission, and holds
 * the process-wide object that does the asking. The blocking and the awaiting check send the same
 * "IsTrusted" call and judge the reply with isYes(). The scripted variant answers from a flag
 * instead and logs each check.
 */
#include "platform/axtrust/AxTrust.h"

#include "platform/MailHostBus.h"

#include <QDBusMessage>

namespace quorvane {

namespace {

std::mutex sharedLock;

// Callers must hold sharedLock while they use the returned reference.
std::shared_ptr<AxTrust>& sharedSlot()
{
    static std::shared_ptr<AxTrust> slot;
    return slot;
}

} // namespace

AxTrust::~AxTrust() = default;

std::shared_ptr<AxTrust> AxTrust::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    // Made on first use, and again after setShared(nullptr) has emptied the slot. Callers that
    // still hold the earlier object keep it alive.
    if (!slot)
        slot = std::make_shared<MailHostAxTrust>();
    return slot;
}

void AxTrust::setShared(std::shared_ptr<AxTrust> trust)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(trust);
}

MailHostAxTrust::MailHostAxTrust(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool MailHostAxTrust::isYes(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    const QVariant answer = reply.arguments().first();
    // The type is checked because toBool() converts: a string "true" would otherwise count as yes.
    // Error replies and timeouts fail the test above.
    return answer.metaType() == QMetaType::fromType<bool>() && answer.toBool();
}

bool MailHostAxTrust::trusted(bool prompt)
{
    // The host answers at once even when it puts the question to the user.
    return isYes(mailhostbus::call(m_bus, mailhostbus::accessibilityPath, mailhostbus::accessibilityInterface,
                                   QStringLiteral("IsTrusted"), {prompt}, mailhostbus::quickAnswer));
}

QCoro::Task<bool> MailHostAxTrust::trustedAsync(bool prompt)
{
    const QVariantList arguments{prompt};
    const QDBusMessage reply = co_await mailhostbus::callAsync(m_bus, mailhostbus::accessibilityPath,
                                                               mailhostbus::accessibilityInterface,
                                                               QStringLiteral("IsTrusted"), arguments,
                                                               mailhostbus::quickAnswer);
    co_return isYes(reply);
}

ScriptedAxTrust::ScriptedAxTrust(bool trusted)
    : m_trusted(trusted)
{
}

bool ScriptedAxTrust::trusted(bool prompt)
{
    std::lock_guard lock(m_mutex);
    m_checks.append(prompt);
    return m_trusted;
}

QCoro::Task<bool> ScriptedAxTrust::trustedAsync(bool prompt)
{
    // Goes through trusted(), so the check is logged and locked the same way.
    co_return trusted(prompt);
}

void ScriptedAxTrust::setTrusted(bool trusted)
{
    std::lock_guard lock(m_mutex);
    m_trusted = trusted;
}

QList<bool> ScriptedAxTrust::checks() const
{
    std::lock_guard lock(m_mutex);
    return m_checks;
}

} // namespace quorvane
