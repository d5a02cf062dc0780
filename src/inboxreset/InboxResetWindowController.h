#pragma once

// The Inbox Reset window: InboxResetView.qml over one view model of its own, content
// 1020 × 790, titled "inbox_reset.title", only hidden when closed. The controller keeps the
// window inside the usable part of the screen where the user works, guards a close that would
// drop an unresolved receipt or a staged plan, and returns the workflow to its start when the
// window closes. One shared controller per process; main thread.

#include "inboxreset/InboxResetScreens.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>

#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace quorvane {

class AlertPresenter;
class AccessibleItemAnnouncer;
class InboxResetScreen;
struct AlertSpec;

// What a close attempt needs of the view model.
struct InboxResetCloseState {
    bool mailOperationInFlight = false;
    InboxResetViewModel::Phase phase = InboxResetViewModel::Phase::start;
    bool hasUnresolvedReceipt = false;
    bool hasUncertainReceipt = false;
    qint64 planTotal = 0;
};
// The alert a close must ask first; nothing when the close goes ahead or is refused (see
// inboxResetCloseRefused). The second button closes.
std::optional<AlertSpec> inboxResetCloseAlert(const InboxResetCloseState& state);
inline bool inboxResetCloseRefused(const InboxResetCloseState& state)
{
    return state.mailOperationInFlight;
}

class InboxResetWindowController : public QObject {
    Q_OBJECT

public:
    struct Environment {
        std::function<std::optional<QRect>()> panelScreen; // the floating panel's available geometry
        std::function<std::shared_ptr<AlertPresenter>()> alerts; // the shared presenter when empty
        std::function<void()> openMailHost;
        std::function<void()> requestAccess;
        std::function<void()> windowDidClose; // tells the application
        bool watchMailHost = true;            // watches the host's bus name (off in tests)
    };

    InboxResetWindowController(std::unique_ptr<InboxResetViewModel> model, Environment environment,
                               QObject* parent = nullptr);
    ~InboxResetWindowController() override;

    // Made on first use over the shared service and choice store; never released. `environment`
    // counts only on the first call.
    static InboxResetWindowController& shared(Environment environment);
    static InboxResetWindowController& shared();

    InboxResetViewModel& viewModel() const { return *m_model; }
    InboxResetScreen& screen() const { return *m_screen; }
    // The window; made with the controller. Its owner (the application's window adapter) may
    // take it; the controller keeps a guarded pointer.
    std::unique_ptr<QQuickView> takeWindow();
    QQuickView* window() const { return m_window; }

    void fitToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight);
    void prepareForShowing();
    // Whether the window may close; asks the user when work would be lost.
    bool shouldClose();
    void willClose();

private:
    InboxResetCloseState closeState() const;

    std::unique_ptr<InboxResetViewModel> m_model;
    Environment m_env;
    std::unique_ptr<AccessibleItemAnnouncer> m_announcer;
    InboxResetScreen* m_screen = nullptr;
    std::unique_ptr<QQuickView> m_ownedWindow;
    QPointer<QQuickView> m_window;
    std::unique_ptr<QDBusServiceWatcher> m_hostWatcher;
};

} // namespace quorvane
