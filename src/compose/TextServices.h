#pragma once

// Summarize, extract action items, translate or improve text the user selected in any
// program, with the active model; the answer is shown in an alert from which it can be
// copied. Nothing is written back into the program the text came from.

#include "providers/AIProvider.h"
#include "shell/AlertPresenter.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane::TextServices {

enum class TextAction { summarize, actionItems, translate, improve };

// The name the command form and the desktop entries use ("action-items"); exact match.
QString commandName(TextAction action);
std::optional<TextAction> actionFromCommandName(QStringView name);

// The method of the assistant's bus interface ("ActionItems").
QString busMethodName(TextAction action);
std::optional<TextAction> actionFromBusMethodName(QStringView name);

inline const QString busInterface = QStringLiteral("ai.quorvane.app.TextServices");
inline const QString busObjectPath = QStringLiteral("/ai/quorvane/app/TextServices");
inline const QString noTextErrorName = QStringLiteral("ai.quorvane.app.TextServices.NoText");
inline const QString tooLongErrorName = QStringLiteral("ai.quorvane.app.TextServices.TooLong");

// The most text a service takes, in bytes of UTF-8.
constexpr qsizetype maxTextBytes = 256 * 1024;

const QString& languageLine();
QString systemText(TextAction action);
const char* resultTitleKey(TextAction action);

// The selected text as the model gets it, trimmed; none when nothing but whitespace is left.
std::optional<QString> acceptedText(const QString& selected);
// Whether `text` is at most maxTextBytes long in UTF-8; decided without encoding it, and
// at once for text far over the cap.
bool withinTextCap(QStringView text);

struct Services {
    // Throws the router's error when no provider may be used.
    std::function<std::shared_ptr<AIProvider>()> activeProvider;
    TrackingServices tracking;
    // Nothing when no presenter is installed: the alert is then skipped.
    std::function<std::shared_ptr<AlertPresenter>()> alerts;
    // Replaces the clipboard's content with plain text. Main thread.
    std::function<void(const QString& text)> copyPlainText;
    std::function<void()> openSettingsWindow;

    static Services system();
};

// Asks the model and shows the answer, or the error, on the main thread. `text` is an
// accepted text. Never throws.
QCoro::Task<> run(TextAction action, QString text, Services services = Services::system());

// The alerts, on the main thread. Copy puts the body on the clipboard; Close leaves it.
void presentResult(TextAction action, const QString& body, const Services& services);
// Offers the settings when the provider has no key (whatever the language of the texts).
void presentError(const std::exception_ptr& error, const Services& services);
// The alert for a text over the cap.
void presentTooLong(const Services& services);

} // namespace quorvane::TextServices
