#include "compose/MailboxActions.h"

#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "mail/MailBridgeError.h"
#include "mail/MessageActions.h"
#include "mail/SelectedMessage.h"
#include "providers/ProviderKeyValidation.h"

#include <algorithm>

namespace quorvane::Actions {

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MailBridgeError& e) {
        return e.errorDescription();
    } catch (...) {
        return providerErrorDescription(error);
    }
}

// The warning both commands ask first; true only for the first (confirming) button.
bool confirmMailMutation(const ComposeActionServices& services, const char* titleKey, const QString& body,
                         const QString& actionTitle)
{
    return invokeOnMainBlocking([&] {
        const std::shared_ptr<AlertPresenter> presenter = services.alerts ? services.alerts() : nullptr;
        if (!presenter)
            return false;
        const AlertSpec alert{AlertSpec::Style::warning, QString::fromLatin1(titleKey), body,
                              {actionTitle, tr("alert.cancel")}, true};
        return presenter->runModal(alert) == 0;
    });
}

} // namespace

MailboxActionServices MailboxActionServices::system()
{
    MailboxActionServices services;
    services.support = ComposeActionServices::system();
    services.selectedMessage = [] { return MailBridge::selectedMessageMetadataAsync(); };
    services.markJunk = [](MailMessageRef expected) { return MailBridge::markSelectedAsJunkAsync(std::move(expected)); };
    services.runRuleScript = [](MailScript script) {
        return MailBridge::runScriptAsync(std::move(script), MailBridge::kSpamRuleBudget, true);
    };
    return services;
}

std::optional<QString> spamRuleSenderKey(const MailMessageRef& message)
{
    const QString key = (message.senderAddress.trimmed().isEmpty() ? message.sender : message.senderAddress).trimmed();
    const bool control = std::any_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    // The rule program refuses what isRuleableAddress refuses: refused here, the user is
    // never asked to confirm a rule that cannot be made.
    if (key.isEmpty() || control || !MailBridge::isRuleableAddress(key))
        return std::nullopt;
    return key;
}

namespace {

// Asks for mail automation, then reads the selected message. Nothing when refused; a failed read
// is reported with `failedKey` and gives nothing too. (Awaited at once by its caller, which owns
// `services`.)
QCoro::Task<std::optional<MailMessageRef>> permittedSelection(const MailboxActionServices& services,
                                                              const char* failedKey)
{
    auto permission = ensureMailAutomationOrPrompt(true, services.support);
    const bool allowed = co_await std::move(permission);
    if (!allowed)
        co_return std::nullopt;
    try {
        auto reading = services.selectedMessage();
        MailMessageRef message = co_await std::move(reading);
        co_return message;
    } catch (...) {
        notify(trFormat(failedKey, describe(std::current_exception())), services.support);
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<> markSelectionAsSpam(MailboxActionServices services)
{
    QCoro::Task<std::optional<MailMessageRef>> selecting = permittedSelection(services, "action.mark_spam_failed");
    const std::optional<MailMessageRef> selected = co_await std::move(selecting);
    if (!selected)
        co_return;
    const MailMessageRef& message = *selected;
    std::exception_ptr failure;

    if (!confirmMailMutation(services.support, "action.confirm_spam_title",
                             trFormat("action.confirm_spam_body", message.sender, message.subject),
                             tr("action.confirm_spam_action")))
        co_return;

    try {
        auto marking = services.markJunk(message);
        co_await std::move(marking);
    } catch (...) {
        failure = std::current_exception();
    }
    notify(failure ? trFormat("action.mark_spam_failed", describe(failure))
                   : trFormat("action.marked_spam", message.subject),
           services.support);
}

QCoro::Task<> createSpamRuleFromSelection(MailboxActionServices services)
{
    QCoro::Task<std::optional<MailMessageRef>> selecting = permittedSelection(services, "action.create_rule_failed");
    const std::optional<MailMessageRef> selected = co_await std::move(selecting);
    if (!selected)
        co_return;
    const MailMessageRef& message = *selected;
    std::exception_ptr failure;

    const std::optional<QString> key = spamRuleSenderKey(message);
    if (!key) {
        // A rule without a usable condition would send every incoming message to junk.
        notify(trFormat("action.create_rule_failed", tr("action.spam_rule_invalid_address")), services.support);
        co_return;
    }
    if (!confirmMailMutation(services.support, "action.confirm_rule_title",
                             trFormat("action.confirm_rule_body", *key, message.subject),
                             tr("action.confirm_rule_action")))
        co_return;

    try {
        // The key and the name travel as the rule program's parameters; the program itself
        // refuses a key that is not an address.
        MailScript script = MailBridge::spamRuleScript(*key, trFormat("action.spam_rule_name", *key));
        auto running = services.runRuleScript(std::move(script));
        const QString answer = co_await std::move(running);
        Q_UNUSED(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    notify(failure ? trFormat("action.create_rule_failed", describe(failure))
                   : trFormat("action.created_spam_rule", *key),
           services.support);
}

} // namespace quorvane::Actions
