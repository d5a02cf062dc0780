#pragma once

// `quorvane --service <summarize|action-items|translate|improve>`: hands the text selected in
// any program (the primary selection, else the clipboard, else standard input) to the
// running assistant's text services, starting the assistant when none runs, so that the
// desktop can bind each service to a shortcut. The command ends as soon as the assistant
// has taken the text; the answer shows in the assistant.

#include "compose/TextServices.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QClipboard;

namespace quorvane::ServiceCommand {

// The exit status when the arguments ask for a service; none otherwise. Creates its own
// application object: call it before any other exists.
std::optional<int> runIfAsked(int argc, char** argv);

// The first non-blank of: the primary selection, the clipboard, then `readInput` (none
// when standard input is a terminal).
QString selectedText(QClipboard* clipboard, const std::function<QString()>& readInput);

struct Outcome {
    bool delivered = false;
    QString message; // why not, for the user
};
// Calls the service on `bus`; when the assistant's name has no owner, runs `startAssistant`
// and waits up to `patience` for the name to appear.
Outcome deliver(QDBusConnection bus, TextServices::TextAction action, const QString& text,
                const std::function<bool()>& startAssistant, std::chrono::milliseconds patience);

} // namespace quorvane::ServiceCommand
