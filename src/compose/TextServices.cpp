/*
 * Sends a text to the active model with a fixed instruction for the chosen action, then shows the
 * answer or the failure in an alert. One table ties an action to its command name, bus method name
 * and alert title, and the lookups in both directions read it. Callers apply acceptedText and
 * withinTextCap first, since run checks neither emptiness nor length. run itself shows nothing: it
 * posts presentResult or presentError to the main thread, with copies of what they need.
 */
#include "compose/TextServices.h"

#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "providers/AIError.h"
#include "providers/AIRouter.h"
#include "providers/ProviderKeyValidation.h"
#include "shell/SettingsWindowHook.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvane::TextServices {

namespace {

struct ActionText {
    TextAction action;
    const char* commandName;
    const char* methodName;
    const char* titleKey;
};
// Rows must stand in the order of the TextAction enumerators, since textsOf picks a row by
// position. Swapped rows would give an action another one's names and title.
constexpr ActionText actionTexts[] = {
    {TextAction::summarize, "summarize", "Summarize", "action.summary_title"},
    {TextAction::actionItems, "action-items", "ActionItems", "action.action_items_title"},
    {TextAction::translate, "translate", "Translate", "action.translation_title"},
    {TextAction::improve, "improve", "Improve", "services.improve_title"},
};

const ActionText& textsOf(TextAction action)
{
    return actionTexts[int(action)];
}

// Rethrows the stored exception to learn its type, so error must hold one. Anything but an AIError
// counts as not a missing key.
bool isMissingKey(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AIError& e) {
        return e.kind() == AIError::Kind::missingKey;
    } catch (...) {
        return false;
    }
}

int ask(const Services& services, const AlertSpec& alert)
{
    return AlertPresenter::run(services.alerts ? services.alerts() : nullptr, alert);
}

} // namespace

QString commandName(TextAction action)
{
    return QString::fromLatin1(textsOf(action).commandName);
}

std::optional<TextAction> actionFromCommandName(QStringView name)
{
    for (const ActionText& texts : actionTexts)
        if (name == QLatin1String(texts.commandName))
            return texts.action;
    return std::nullopt;
}

QString busMethodName(TextAction action)
{
    return QString::fromLatin1(textsOf(action).methodName);
}

std::optional<TextAction> actionFromBusMethodName(QStringView name)
{
    for (const ActionText& texts : actionTexts)
        if (name == QLatin1String(texts.methodName))
            return texts.action;
    return std::nullopt;
}

const QString& languageLine()
{
    static const QString text =
        QStringLiteral("\nLANGUAGE: Respond in the same language as the text. Match it exactly \u2014 do not translate.");
    return text;
}

QString systemText(TextAction action)
{
    switch (action) {
    case TextAction::summarize:
        return QStringLiteral("Summarize the text below in 3 short bullets. Call out explicit asks or deadlines.\n"
                              "Output: 3 bullets only. No preamble.") +
               languageLine();
    case TextAction::actionItems:
        return QStringLiteral("Extract concrete action items addressed to the reader. One per line, imperative form, "
                              "no preamble.") +
               languageLine();
    // The one instruction without languageLine, which asks for an answer in the text's own
    // language and would contradict the order to write English.
    case TextAction::translate:
        return QStringLiteral(
            "Translate the text below to English. Preserve meaning and register. Return only the translation.");
    case TextAction::improve:
        return QStringLiteral("Proofread and tighten the text below. Keep the author's voice. Fix grammar, awkward "
                              "phrasing, and clarity issues. Return only the revised text \u2014 no commentary, no "
                              "preamble.") +
               languageLine();
    }
    return {};
}

const char* resultTitleKey(TextAction action)
{
    return textsOf(action).titleKey;
}

std::optional<QString> acceptedText(const QString& selected)
{
    const QString trimmed = selected.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool withinTextCap(QStringView text)
{
    // Every UTF-16 unit takes one to three bytes (a surrogate pair four for two units, a
    // lone surrogate three as U+FFFD): only the middle range is counted.
    const qsizetype size = text.size();
    if (size > maxTextBytes)
        return false;
    // The cap is 262144 bytes: 87381 units fit whatever they hold (87381 * 3 = 262143), and 262145
    // units were refused above even as plain ASCII, so only 87382 to 262144 units reach the count.
    if (size * 3 <= maxTextBytes)
        return true;
    const char16_t* units = text.utf16();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // The bound test comes before units[i + 1] is read, so a high surrogate at the very
            // end falls through to the three bytes of a lone one. For a pair the extra step skips
            // the low half, which would otherwise add three more.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes <= maxTextBytes;
}

Services Services::system()
{
    Services services;
    // Looked up at each call, so a run uses the provider active when it starts, not when these
    // services were made.
    services.activeProvider = [] { return AIRouter::active(); };
    services.alerts = [] { return AlertPresenter::shared(); };
    services.copyPlainText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    services.openSettingsWindow = [] { SettingsWindowHook::open(); };
    return services;
}

QCoro::Task<> run(TextAction action, QString text, Services services)
{
    std::exception_ptr failure;
    try {
        const std::shared_ptr<AIProvider> provider = services.activeProvider();
        AICompletionConstraints constraints;
        constraints.greedy = false;
        auto completion = provider->completeTracked(systemText(action), AIConversation{{AIMessage::Role::user, text}},
                                                    constraints, {}, services.tracking);
        const QString answer = co_await std::move(completion);
        // The lambda owns copies, because this coroutine can finish before the main thread gets to
        // the alert.
        postToMain([action, answer, services] { presentResult(action, answer, services); });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after something in the block above threw, be it choosing the provider, the
    // request or the wait; success has already left by co_return.
    postToMain([failure, services] { presentError(failure, services); });
}

void presentResult(TextAction action, const QString& body, const Services& services)
{
    const AlertSpec alert{AlertSpec::Style::informational, QString::fromLatin1(resultTitleKey(action)), body,
                          {tr("alert.copy"), tr("alert.close")}, true};
    // Index 0 is Copy because it stands first in the alert's button list, so the list and this
    // test must change together.
    if (ask(services, alert) == 0 && services.copyPlainText)
        services.copyPlainText(body);
}

void presentTooLong(const Services& services)
{
    const AlertSpec alert{AlertSpec::Style::informational, QStringLiteral("action.alert_brand"),
                          tr("services.error_too_long"), {tr("alert.ok")}, true};
    ask(services, alert);
}

void presentError(const std::exception_ptr& error, const Services& services)
{
    const bool needsKey = isMissingKey(error);
    AlertSpec alert{AlertSpec::Style::informational, QStringLiteral("action.alert_brand"),
                    trFormat("services.error_failed", providerErrorDescription(error)), {}, true};
    if (needsKey)
        alert.buttons << tr("action.alert_open_settings");
    alert.buttons << tr("alert.ok");
    // Button 0 is the settings button only when needsKey put it first; otherwise it is OK. Without
    // the needsKey test, pressing OK on any other error would open the settings.
    if (ask(services, alert) == 0 && needsKey && services.openSettingsWindow)
        services.openSettingsWindow();
}

} // namespace quorvane::TextServices
