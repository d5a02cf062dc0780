#pragma once

// The interface between the mail host and the plug-ins it loads into its compose windows.
// A plug-in is a Qt plug-in (QPluginLoader) whose root object implements ComposePlugin;
// it sees the host only through this header: the host's own code is never linked into it.
//
// Every call comes on the main thread. The host owns every ComposeSession and keeps it
// alive from sessionDidBegin until sessionDidEnd has returned; a plug-in must not keep a
// pointer to one beyond that (nor beyond the sidebar it made for the session).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <memory>
#include <optional>

class QWidget;

namespace quorvane::mailhost {

// One compose window, as its plug-ins see it. Every value is read live from the window.
class ComposeSession {
public:
    virtual ~ComposeSession() = default;

    // Upper-case UUID text, fixed for the window's life.
    virtual QString sessionID() const = 0;
    virtual QString contextID() const = 0;
    // "new", "reply", "replyAll", "forward"; a newer host may report other kinds.
    virtual QString kind() const = 0;
    virtual QString subject() const = 0;
    // The address of each entry, in order; empty for an entry that has no address.
    virtual QString fromAddress() const = 0;
    virtual QStringList toAddresses() const = 0;
    virtual QStringList ccAddresses() const = 0;
    virtual QStringList bccAddresses() const = 0;
    // The message replied to or forwarded; nothing for a new message.
    struct OriginalMessage {
        QString subject;
        // Empty when its sender has no address.
        QString fromAddress;
    };
    virtual std::optional<OriginalMessage> originalMessage() const = 0;
};

// What a plug-in does for one compose window.
class ComposeSessionHandler {
public:
    virtual ~ComposeSessionHandler() = default;

    virtual void sessionDidBegin(ComposeSession& session) = 0;
    virtual void sessionDidEnd(ComposeSession& session) = 0;
    // The view the host places in the window's sidebar (it takes ownership), or nullptr.
    // The session outlives the view.
    virtual QWidget* createSidebar(ComposeSession& session, QWidget* parent) = 0;
};

// The root object of a plug-in. Made once, when the host loads the plug-in at start.
class ComposePlugin {
public:
    virtual ~ComposePlugin() = default;

    // A new handler for every compose window.
    virtual std::unique_ptr<ComposeSessionHandler> handlerForSession(ComposeSession& session) = 0;
};

} // namespace quorvane::mailhost

#define QuorvaneMailHostComposePlugin_iid "ai.quorvane.MailHost.ComposePlugin/1"
Q_DECLARE_INTERFACE(quorvane::mailhost::ComposePlugin, QuorvaneMailHostComposePlugin_iid)
