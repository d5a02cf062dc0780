#pragma once

// What the compose-window actions share: the two permissions they need (with an alert that
// leads to the right settings when one is missing), a plain notice, the record of a draft
// rewrite in the activity history, the failure code reported back to the compose plug-in
// for any error, and the count of insertions.

#include "composebridge/ComposeActions.h"
#include "records/ActivityRecord.h"
#include "shell/AlertPresenter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class ActivityHistoryStore;
class DefaultsStore;

namespace Actions {

// The system services behind these steps; tests replace them.
struct ComposeActionServices {
    // Whether this process may read and write the mail program's windows; with the flag an
    // undecided user is asked. Awaited on the calling thread's event loop.
    std::function<QCoro::Task<bool>(bool prompt)> accessibilityTrusted;
    // Whether the mail program may be automated; may block for seconds (run on the pool).
    std::function<bool(bool prompt)> ensureMailAutomation;
    std::function<void(const QString& modernAnchor, const QString& legacyAnchor)> openSettingsPane;
    // Nothing when no presenter is installed: the alert is then skipped.
    std::function<std::shared_ptr<AlertPresenter>()> alerts;
    std::function<void()> openSettingsWindow;

    static ComposeActionServices system();
};

// Trusted: true. Not trusted: false, after an alert that offers the accessibility settings
// when `showRecoveryUI` is set. Main thread.
QCoro::Task<bool> ensureAccessibilityOrPrompt(bool showRecoveryUI,
                                              ComposeActionServices services = ComposeActionServices::system());
// Asks with a prompt, and once more without one when that does not grant; false after an
// alert that offers the automation settings when `showRecoveryUI` is set. The asking runs
// on the thread pool. Main thread.
QCoro::Task<bool> ensureMailAutomationOrPrompt(bool showRecoveryUI,
                                               ComposeActionServices services = ComposeActionServices::system());

// Shows an already localized message later, on the main thread; a message about a missing
// provider key also offers the settings window. Any thread.
void notify(const QString& message, ComposeActionServices services = ComposeActionServices::system());

// Records a finished draft rewrite in the activity history (the shared one without a
// store): its title by the status, the error only as its class, never its text. Nothing
// once a factory reset has blocked the history. Main thread.
void recordDraftRewriteActivity(QuorvaneActivityStatus status, const std::optional<QString>& target,
                                const std::optional<QString>& account, const std::exception_ptr& error = nullptr,
                                ActivityHistoryStore* store = nullptr);

// The localized text a user is shown for any error of drafting: the mail program's, the
// provider's, a refused rewrite or expansion, a voice that cannot be used.
QString errorDescription(const std::exception_ptr& error);

// The code the compose plug-in is told for an error; actionFailed for any error not named.
ComposeActionFailureCode composeFailureCode(const std::exception_ptr& error);

// One more successful insertion in "panel.insertCount" (shared with the floating panel).
// Main thread.
inline const QString insertCountKey = QStringLiteral("panel.insertCount");
void countInsertion(DefaultsStore& defaults);

} // namespace Actions

} // namespace quorvane
