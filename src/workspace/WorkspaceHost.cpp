/*
 * Keeps one shared host for the process and forwards the static requests to it. They all pass
 * through one helper that looks the host up at the time of the call, so installing another host
 * takes effect from the next request.
 */
#include "workspace/WorkspaceHost.h"

namespace quorvane {

namespace {

// Main thread only, like every caller.
std::shared_ptr<WorkspaceHost>& slot()
{
    static std::shared_ptr<WorkspaceHost> host;
    return host;
}

template <typename Call>
void withHost(Call call)
{
    // The local copy shares ownership, so the host stays alive until the call returns, even if
    // that call installs another host or removes this one.
    if (const std::shared_ptr<WorkspaceHost> host = slot())
        call(*host);
}

} // namespace

std::shared_ptr<WorkspaceHost> WorkspaceHost::installed()
{
    return slot();
}

void WorkspaceHost::install(std::shared_ptr<WorkspaceHost> host)
{
    slot() = std::move(host);
}

void WorkspaceHost::requestPanel()
{
    withHost([](WorkspaceHost& host) { host.showPanelWithCues(); });
}

void WorkspaceHost::requestCue(const QString& text, bool persistInRecents, bool asReply)
{
    withHost([&](WorkspaceHost& host) { host.useCue(text, persistInRecents, asReply); });
}

void WorkspaceHost::requestTemplate(const QUuid& id)
{
    withHost([&](WorkspaceHost& host) { host.runTemplate(id); });
}

void WorkspaceHost::requestInboxReset()
{
    withHost([](WorkspaceHost& host) { host.openInboxReset(); });
}

void WorkspaceHost::requestReindex()
{
    withHost([](WorkspaceHost& host) { host.startReindex(); });
}

void WorkspaceHost::requestReindexStop()
{
    withHost([](WorkspaceHost& host) { host.stopReindex(); });
}

} // namespace quorvane
