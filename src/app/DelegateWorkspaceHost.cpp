/*
 * Passes the workspace's requests to the application delegate, looked up anew for each call,
 * asking for the panel through ensurePanel() so that one exists when a cue arrives.
 */
#include "app/DelegateWorkspaceHost.h"

#include "app/AppDelegate.h"

namespace quorvane {

void DelegateWorkspaceHost::showPanelWithCues()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->ensurePanel().showWithCues();
}

// Only hands the cue over; unlike showPanelWithCues() it does not ask the panel to show itself.
void DelegateWorkspaceHost::useCue(const QString& text, bool persistInRecents, bool asReply)
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->ensurePanel().useExternalCue(text, persistInRecents, asReply);
}

void DelegateWorkspaceHost::runTemplate(const QUuid& id)
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->useTemplateAction(id);
}

void DelegateWorkspaceHost::openInboxReset()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->openInboxReset();
}

void DelegateWorkspaceHost::startReindex()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->reindex();
}

void DelegateWorkspaceHost::stopReindex()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->cancelReindex();
}

} // namespace quorvane
