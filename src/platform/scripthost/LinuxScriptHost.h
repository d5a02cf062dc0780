#pragma once

#include "platform/scripthost/ScriptHost.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>

namespace quorvane {

class Workspace;

// Scripts carried out by the mail host over D-Bus: the structured request goes to
// ai.quorvane.MailHost.Scripts.Run and the host answers with the text the program would
// answer. A request the host refuses as malformed never ran ("did not compile").
class LinuxScriptHost final : public ScriptHost {
public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Starts the mail host when a script finds it not running, as a script sent to a
        // program that is not running starts it. Without one, such a script fails.
        std::shared_ptr<Workspace> workspace;
    };

    LinuxScriptHost();
    explicit LinuxScriptHost(Options options);

    bool compiles(const Script& script) const override;
    ScriptExecution execute(const Script& script) override;

    // {"family": ..., "params": {...}}, the text the host reads.
    static QString requestText(const Script& script);
    // How long the host may work on a request before it stops. It lies past the caller's
    // deadline (budget + 2 s), so a request that overruns keeps the script queue busy until
    // the host has really finished, as a program still running in the mail program does.
    static double hostBudget(double budgetSeconds);
    // The host's reply (or the bus's error) as the outcome of the script.
    static ScriptExecution fromReply(const QDBusMessage& reply);

private:
    std::optional<ScriptExecution> startMailHost(const Script& script);

    Options m_options;
};

} // namespace quorvane
