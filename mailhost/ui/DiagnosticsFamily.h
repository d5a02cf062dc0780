#pragma once

#include "mailhost/core/ScriptEndpoint.h"

namespace quorvane::mailhost {

class Host;

// "diagnostics": the support report of the mail program: its windows, open compose windows
// and selection, then each window's title length (never its text) and text areas.
class DiagnosticsFamily final : public ScriptFamily {
public:
    explicit DiagnosticsFamily(Host* host) : m_host(host) {}
    QString name() const override { return QStringLiteral("diagnostics"); }
    QString run(const nlohmann::json& params, ScriptContext& context) override;

    // The report for the host's state now. Main thread.
    static QString report(const Host& host);

private:
    Host* m_host;
};

} // namespace quorvane::mailhost
