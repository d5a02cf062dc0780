/*
 * Connects the mail host's compose windows to the store shared with the assistant. A window's
 * metadata is published when its session begins and again when its sidebar is created, and the
 * sidebar receives callbacks instead of direct access to the store. A press or retry runs through
 * those callbacks into the store and then to the launcher, and the sidebar learns the outcome by
 * reading the store again. Extension, handlers and callbacks share one services object, so they
 * all see the same records.
 */
#include "extension/ComposeExtension.h"

#include "extension/ComposeHostLauncher.h"
#include "extension/ComposeSidebarView.h"
#include "extension/SessionMetadata.h"
#include "extension/SharedDefaults.h"
#include "platform/workspace/LinuxWorkspace.h"

namespace quorvane {

std::shared_ptr<ExtensionServices> ExtensionServices::system()
{
    auto services = std::make_shared<ExtensionServices>();
    services->defaults = std::make_shared<SharedDefaults>(SharedDefaults::systemSources());
    // The launcher gets the same store that the sidebar reads, so an opening or failed status it
    // writes appears at the next read. The containing application is looked up at each call, so an
    // assistant installed or removed later is noticed.
    services->launcher = std::make_shared<ComposeHostLauncher>(ComposeHostLauncher::Environment{
        services->defaults,
        std::make_shared<LinuxWorkspace>(),
        [] { return ComposeHostLauncher::containingApplication(ComposeHostLauncher::ownFile()); },
        &ComposeHostLauncher::executableOfProcess,
    });
    return services;
}

ComposeHandler::ComposeHandler(QString sessionID, std::shared_ptr<ExtensionServices> services)
    : m_sessionID(std::move(sessionID)), m_services(std::move(services))
{
}

void ComposeHandler::sessionDidBegin(mailhost::ComposeSession& session)
{
    m_services->defaults->publish(composeSessionMetadata(session, m_services->defaults->now()));
}

void ComposeHandler::sessionDidEnd(mailhost::ComposeSession&)
{
    // The handler's own session, whatever the host passes.
    m_services->defaults->removeComposeSession(m_sessionID);
}

QWidget* ComposeHandler::createSidebar(mailhost::ComposeSession& session, QWidget* parent)
{
    const std::shared_ptr<ExtensionServices> services = m_services;
    const ComposeSessionMetadata metadata = composeSessionMetadata(session, services->defaults->now());
    services->defaults->publish(metadata);

    // The host keeps the session alive for as long as the sidebar exists.
    mailhost::ComposeSession* live = &session;
    // Captures the services and the session but not this handler, so the callbacks do not depend
    // on the handler's lifetime. The identifier it returns comes from the metadata just published,
    // which keeps request and metadata under one session.
    const auto republish = [services, live] {
        const ComposeSessionMetadata fresh = composeSessionMetadata(*live, services->defaults->now());
        services->defaults->publish(fresh);
        return fresh.sessionID;
    };
    ComposeSidebarModel::Actions actions;
    actions.onAction = [services, republish](const QString& action) {
        const QString sessionID = republish();
        return services->defaults->requestComposeAction(action, sessionID);
    };
    actions.onRetry = [services, republish](const ComposeActionStatusEnvelope& status) {
        const QString sessionID = republish();
        return services->defaults->retryComposeAction(status, sessionID);
    };
    const QString sessionID = metadata.sessionID;
    // Polling uses the identifier taken at creation and does not touch the live session.
    actions.read = [services, sessionID] { return services->defaults->composeActionStatus(sessionID); };
    actions.launchIfNeeded = [services](const ComposeActionStatusEnvelope& status) {
        return services->launcher->launchContainingAppIfNeeded(status);
    };
    actions.openActivated = [services](const ComposeActionStatusEnvelope& status) {
        return services->launcher->openContainingApp(status, true);
    };
    return new ComposeSidebarView(sessionID, std::move(actions), parent, services->makeAnnouncer);
}

ComposeExtension::ComposeExtension(std::shared_ptr<ExtensionServices> services) : m_services(std::move(services))
{
    m_services->defaults->recordLastSeen();
}

std::unique_ptr<ComposeHandler> ComposeExtension::handlerForSession(mailhost::ComposeSession& session)
{
    m_services->defaults->recordLastSeen();
    // The window's data is later removed under this upper-case spelling.
    return std::make_unique<ComposeHandler>(session.sessionID().toUpper(), m_services);
}

} // namespace quorvane
