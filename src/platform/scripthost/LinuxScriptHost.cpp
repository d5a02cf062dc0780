/*
 * Turns a script into one D-Bus call to the mail host and the reply back into an outcome.
 * execute() checks the script's shape, looks for an owner of the host's bus name, has
 * startMailHost() bring one up if there is none, then sends the request as JSON and blocks for the
 * reply. A failed start ends the run before anything is sent.
 */
#include "platform/scripthost/LinuxScriptHost.h"

#include "foundation/Clock.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "platform/MailHostBus.h"

#include <algorithm>
#include <cmath>
#include <latch>

namespace quorvane {

namespace {

constexpr double kHostGraceSeconds = 3;  // past the caller's deadline
constexpr double kHostMaxBudgetSeconds = 600; // the most the host accepts
constexpr int kReplyMarginMs = 5000;     // the bus waits this much longer than the host works
constexpr auto kLaunchPoll = std::chrono::milliseconds(100);

} // namespace

LinuxScriptHost::LinuxScriptHost() : LinuxScriptHost(Options{}) {}

LinuxScriptHost::LinuxScriptHost(Options options) : m_options(std::move(options)) {}

bool LinuxScriptHost::compiles(const Script& script) const
{
    // Null params pass because requestText() writes an empty object in their place; arrays and
    // plain values do not.
    return !script.family.trimmed().isEmpty() && (script.params.is_object() || script.params.is_null());
}

QString LinuxScriptHost::requestText(const Script& script)
{
    const nlohmann::json request = {{"family", script.family.toStdString()},
                                    {"params", script.params.is_null() ? nlohmann::json::object() : script.params}};
    return QString::fromStdString(request.dump());
}

double LinuxScriptHost::hostBudget(double budgetSeconds)
{
    // A budget of 10.2 s gives 11 + 2 + 3 = 16 s; from 595 s upwards the result stays at 600.
    return std::min(std::ceil(budgetSeconds) + 2 + kHostGraceSeconds, kHostMaxBudgetSeconds);
}

ScriptExecution LinuxScriptHost::fromReply(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QVariant first = reply.arguments().value(0);
        // A reply without arguments yields an invalid QVariant here, so it counts as answered with
        // no text.
        if (first.typeId() == QMetaType::QString)
            return ScriptExecution::answered(first.toString());
        return ScriptExecution::answered(std::nullopt);
    }
    // Only this error means the script never ran; every other one, a bus timeout included, becomes
    // Failed.
    if (reply.errorName() == mailhostbus::errorPrefix + QStringLiteral("InvalidRequest"))
        return ScriptExecution::malformed();
    const QString message = reply.errorMessage();
    return ScriptExecution::failed(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
}

std::optional<ScriptExecution> LinuxScriptHost::startMailHost(const Script& script)
{
    const QString mail = QStringLiteral("com.apple.mail");
    const auto location = m_options.workspace ? m_options.workspace->applicationLocation(mail) : std::nullopt;
    if (!location)
        return ScriptExecution::failed(QStringLiteral("Mail Host is not running and cannot be found to start it."));
    std::optional<QString> launchError;
    // The callback writes to locals by reference, so this function must not return before it has
    // run.
    std::latch opened(1);
    m_options.workspace->openApplication(*location, OpenConfiguration{}, [&](std::optional<QString> error) {
        launchError = std::move(error);
        opened.count_down();
    });
    opened.wait();
    if (launchError)
        return ScriptExecution::failed(*launchError);
    // It may take as long as the script's budget to come up.
    const auto budget = std::chrono::milliseconds(qint64(std::ceil(script.budgetSeconds) * 1000));
    // Counted from the end of the launch; the script still gets its full budget afterwards.
    const auto deadline = defaultClock().elapsed() + budget;
    // The owner is looked up before the deadline is tested, so even a zero budget gets one look.
    while (!LinuxWorkspace::nameHasOwner(m_options.bus, mailhostbus::service)) {
        if (defaultClock().elapsed() >= deadline)
            return ScriptExecution::failed(QStringLiteral("Mail Host did not start in time."));
        defaultSleeper().sleep(kLaunchPoll);
    }
    return std::nullopt;
}

ScriptExecution LinuxScriptHost::execute(const Script& script)
{
    if (!compiles(script))
        return ScriptExecution::malformed();
    if (!LinuxWorkspace::nameHasOwner(m_options.bus, mailhostbus::service)) {
        if (auto failure = startMailHost(script))
            return *failure;
    }
    // For a 10 s script the host gets 15 s and the bus waits 20000 ms, leaving the host time to
    // report its own overrun.
    const double budget = hostBudget(script.budgetSeconds);
    QDBusMessage call = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::scriptsPath,
                                                       mailhostbus::scriptsInterface, QStringLiteral("Run"));
    call << requestText(script) << budget;
    call.setAutoStartService(false);
    // Blocks this (script-queue) thread only; the host answers by `budget` at the latest.
    const QDBusMessage reply = m_options.bus.call(call, QDBus::Block, int(budget * 1000) + kReplyMarginMs);
    return fromReply(reply);
}

} // namespace quorvane
