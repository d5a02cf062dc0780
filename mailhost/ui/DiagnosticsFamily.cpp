#include "mailhost/ui/DiagnosticsFamily.h"

#include "foundation/Graphemes.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/ui/Host.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace quorvane::mailhost {

QString DiagnosticsFamily::run(const nlohmann::json&, ScriptContext& context)
{
    QString out;
    context.onMainThread([&] { out = report(*m_host); });
    return out;
}

QString DiagnosticsFamily::report(const Host& host)
{
    const QList<QWidget*> windows = host.windows()->frontToBack();
    QString out;
    const auto line = [&out](const QString& text) { out += text + u'\n'; };
    line(QStringLiteral("Mail running: yes"));
    line(QStringLiteral("Mail windows: %1").arg(windows.size()));
    line(QStringLiteral("outgoing messages: %1").arg(host.composeWindows().size()));
    line(QStringLiteral("selected: %1").arg(host.selection()->ids().size()));
    // The windows as the accessibility interface lists them: what reads and writes reach.
    line(QStringLiteral("accessibility windows: %1").arg(windows.size()));
    for (QWidget* window : windows) {
        // A title is a subject: only its length goes into a report meant for support.
        line(QStringLiteral("  win: <title %1 chars>").arg(graphemeCount(window->windowTitle())));
        const qsizetype areas =
            window->findChildren<QTextEdit*>().size() + window->findChildren<QPlainTextEdit*>().size();
        line(QStringLiteral("    text areas: %1").arg(areas));
    }
    return out;
}

} // namespace quorvane::mailhost
