#pragma once

// The plug-in's entry side towards the mail host: the extension itself (made once when the
// host loads the plug-in) and the handler it makes for every compose window. The handler
// publishes the window's metadata, removes the window's data when it closes, and gives
// the sidebar the two operations that file and re-send requests, each republishing the
// window's live metadata first so that the application reads it before the request.

#include "composebridge/ComposeActions.h"
#include "mailhost/plugin/ComposePlugin.h"

#include <functional>
#include <memory>

namespace quorvane {

class Announcer;
class ComposeHostLauncher;
class SharedDefaults;

struct ExtensionServices {
    std::shared_ptr<SharedDefaults> defaults;
    std::shared_ptr<ComposeHostLauncher> launcher;
    // How the sidebar announces; none: the desktop's accessibility alerts.
    std::function<std::unique_ptr<Announcer>(QWidget*)> makeAnnouncer;

    // The shared store, the session bus and the assistant beside the plug-in's own file.
    static std::shared_ptr<ExtensionServices> system();
};

class ComposeHandler final : public mailhost::ComposeSessionHandler {
public:
    ComposeHandler(QString sessionID, std::shared_ptr<ExtensionServices> services);

    const QString& sessionID() const { return m_sessionID; }

    void sessionDidBegin(mailhost::ComposeSession& session) override;
    void sessionDidEnd(mailhost::ComposeSession& session) override;
    QWidget* createSidebar(mailhost::ComposeSession& session, QWidget* parent) override;

private:
    QString m_sessionID;
    std::shared_ptr<ExtensionServices> m_services;
};

class ComposeExtension {
public:
    // Notes the plug-in's presence ("extensionLastSeen") at once.
    explicit ComposeExtension(std::shared_ptr<ExtensionServices> services);

    // Notes the presence again and makes a new handler; nothing is cached.
    std::unique_ptr<ComposeHandler> handlerForSession(mailhost::ComposeSession& session);

private:
    std::shared_ptr<ExtensionServices> m_services;
};

} // namespace quorvane
