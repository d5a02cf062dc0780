#pragma once

// What the workspace asks of the application around it: the floating panel (shown with its
// cues, made on first use, or handed a cue), running a reply template, opening Inbox Reset
// and style learning's re-index. The application installs its implementation at start-up (it
// lives above this area); until then, and in tests that install nothing, every call does
// nothing. Main thread.

#include <QString>
#include <QUuid>

#include <memory>

namespace quorvane {

class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;

    // Brings the floating panel forward with its cues, making it the first time.
    virtual void showPanelWithCues() = 0;
    // Puts a request into the panel's input (the reply action when asReply), making the panel
    // the first time.
    virtual void useCue(const QString& text, bool persistInRecents, bool asReply) = 0;
    // Runs the reply template with this id; an unknown id does nothing.
    virtual void runTemplate(const QUuid& id) = 0;
    virtual void openInboxReset() = 0;
    // Starts a re-index of the sent mail (ignored while one runs), and stops the running one.
    virtual void startReindex() = 0;
    virtual void stopReindex() = 0;

    // The installed host; null while none is.
    static std::shared_ptr<WorkspaceHost> installed();
    // nullptr removes it.
    static void install(std::shared_ptr<WorkspaceHost> host);

    // The calls above on the installed host, doing nothing while there is none.
    static void requestPanel();
    static void requestCue(const QString& text, bool persistInRecents, bool asReply);
    static void requestTemplate(const QUuid& id);
    static void requestInboxReset();
    static void requestReindex();
    static void requestReindexStop();
};

} // namespace quorvane
