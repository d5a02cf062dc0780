#pragma once

// Modal alerts. The application shows them as message boxes and installs its presenter at
// start-up, so that the areas below it can ask the user too.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvane {

// A modal alert; the first button is the affirmative one.
struct AlertSpec {
    enum class Style { informational, warning };
    Style style = Style::warning;
    // The translation id of its message, which also tells alerts apart.
    QString id;
    QString informativeText;
    QStringList buttons;
    // Brings the application forward first.
    bool activates = true;
    // Shown instead of the id's text when set (a message with values filled in).
    std::optional<QString> messageText;
    // What closing the alert without a button (Escape, the window's close) answers; unset,
    // it counts as the last button. closedWithoutAnswer lets the caller tell it apart.
    std::optional<int> answerWhenClosed;
    static constexpr int closedWithoutAnswer = -1;

    int closedAnswer() const { return answerWhenClosed.value_or(int(buttons.size()) - 1); }
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert modally; the index of the button chosen, or the alert's closedAnswer()
    // when it was closed without one. Main thread.
    virtual int runModal(const AlertSpec& alert) = 0;

    // The application's presenter; nullptr until one is installed. Any thread.
    static std::shared_ptr<AlertPresenter> shared();
    // Installs one (tests install a recorder); returns the one it replaces.
    static std::shared_ptr<AlertPresenter> setShared(std::shared_ptr<AlertPresenter> presenter);
    // Runs `alert` with `presenter`; without one, the alert counts as closed.
    // Main thread.
    static int run(const std::shared_ptr<AlertPresenter>& presenter, const AlertSpec& alert);
};

} // namespace quorvane
