#pragma once

// The floating panel as the application drives it: the panel library's window behind the
// delegate's FloatingPanelHost seam, and the delegate behind the panel's PanelDelegate.

#include "app/Seams.h"
#include "panel/PanelDelegate.h"

#include <memory>

namespace quorvane {

class FloatingPanel;

class AppFloatingPanel final : public FloatingPanelHost {
public:
    explicit AppFloatingPanel(std::unique_ptr<FloatingPanel> panel);
    ~AppFloatingPanel() override;

    bool isVisible() const override;
    void showWithCues() override;
    void orderOut() override;
    void useExternalCue(const QString& text, bool persistInRecents, bool asReply) override;
    void setLevel(WindowLevel level) override;

    FloatingPanel& panel() const { return *m_panel; }

private:
    std::unique_ptr<FloatingPanel> m_panel;
};

// The panel's requests, carried out by the running application delegate; nothing happens
// while there is none.
class AppPanelDelegate final : public PanelDelegate {
public:
    void openSettings(std::optional<SettingsTab> focusing) override;
    void openWorkspace() override;
    void openInboxReset() override;
    void requestMailAccess() override;
    void reindexSentMail() override;
    void run(Command command) override;
    void quit() override;
    void hidePanel() override;
    QCoro::Task<bool> mailExtensionRestartRequired() override;
    void offerMailExtensionRestart() override;
};

} // namespace quorvane
