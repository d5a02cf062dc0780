#pragma once

// The workspace's way back to the application: every call goes to the running delegate and
// does nothing while there is none. Main thread.

#include "workspace/WorkspaceHost.h"

namespace quorvane {

class DelegateWorkspaceHost final : public WorkspaceHost {
public:
    void showPanelWithCues() override;
    void useCue(const QString& text, bool persistInRecents, bool asReply) override;
    void runTemplate(const QUuid& id) override;
    void openInboxReset() override;
    void startReindex() override;
    void stopReindex() override;
};

} // namespace quorvane
