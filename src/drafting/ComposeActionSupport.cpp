/*
 * Carries a compose action through its surroundings: permission checks before the work, and
 * notices, history entries and failure codes after it. Permission questions, alerts and settings
 * go through the functions in ComposeActionServices, which each entry point takes by value. Errors
 * arrive as exception_ptr and are rethrown to find their type, once for the user's text and once
 * for the plug-in's code. Alert answers are button positions, so the order in which buttons are
 * added decides what an answer means.
 */
#include "drafting/ComposeActionSupport.h"

#include "composebridge/ComposeErrors.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "mail/ComposeTextModel.h"
#include "mail/MailBridgeError.h"
#include "platform/DefaultsStore.h"
#include "platform/axtrust/AxTrust.h"
#include "providers/AIError.h"
#include "foundation/PoolTask.h"
#include "providers/ProviderKeyValidation.h"
#include "records/ActivityHistoryStore.h"
#include "shell/Permissions.h"
#include "shell/SettingsWindowHook.h"

namespace quorvane::Actions {

namespace {

// The alert's answer on the main thread; without a presenter nobody can answer: the last
// (cancelling) button.
int ask(const ComposeActionServices& services, const AlertSpec& alert)
{
    // The references captured here stay valid because the call blocks until the alert has been
    // answered on the main thread.
    return invokeOnMainBlocking([&] {
        return AlertPresenter::run(services.alerts ? services.alerts() : nullptr, alert);
    });
}

void recover(const ComposeActionServices& services, const char* titleKey, const char* bodyKey,
             const char* settingsButtonKey, const QString& anchor)
{
    // The title goes in as a key while the body and buttons are already translated. Settings must
    // stay the first button and cancel the last, since 0 is the answer tested below and cancel is
    // what an unanswerable alert returns.
    const AlertSpec alert{AlertSpec::Style::warning, QString::fromLatin1(titleKey), tr(bodyKey),
                          {tr(settingsButtonKey), tr("action.cancel")}, true};
    if (ask(services, alert) == 0)
        services.openSettingsPane(anchor, anchor);
}

ComposeActionFailureCode mailFailureCode(const MailBridgeError& error)
{
    // Without a default label the compiler can point out a new kind that has no code yet; the
    // return after the switch covers a value outside the enum.
    switch (error.kind()) {
    case MailBridgeError::Kind::mailTimeout:
    case MailBridgeError::Kind::mailNotRunning:
        return ComposeActionFailureCode::mailUnavailable;
    case MailBridgeError::Kind::draftRangeUnavailable:
        return ComposeActionFailureCode::expansionRangeUnavailable;
    case MailBridgeError::Kind::noSelection:
    case MailBridgeError::Kind::noOpenDraft:
        return ComposeActionFailureCode::draftUnavailable;
    case MailBridgeError::Kind::draftChanged:
        return ComposeActionFailureCode::draftChanged;
    case MailBridgeError::Kind::scriptError:
    case MailBridgeError::Kind::draftWriteUnverified:
        return ComposeActionFailureCode::actionFailed;
    }
    return ComposeActionFailureCode::actionFailed;
}

ComposeActionFailureCode providerFailureCode(const AIError& error)
{
    switch (error.kind()) {
    case AIError::Kind::missingKey:
        return ComposeActionFailureCode::providerConfiguration;
    case AIError::Kind::offline:
        return ComposeActionFailureCode::offline;
    case AIError::Kind::http:
    case AIError::Kind::providerUnavailable:
    case AIError::Kind::decode:
        // An answer that could not be decoded is reported like an unreachable provider.
        // DraftRewrite.cpp throws this kind when a text is empty after trimming.
        return ComposeActionFailureCode::providerUnavailable;
    }
    return ComposeActionFailureCode::actionFailed;
}

} // namespace

ComposeActionServices ComposeActionServices::system()
{
    ComposeActionServices services;
    services.accessibilityTrusted = [](bool prompt) { return AxTrust::shared()->trustedAsync(prompt); };
    services.ensureMailAutomation = [](bool prompt) { return Permissions::ensureMailAutomation(prompt); };
    services.openSettingsPane = [](const QString& modern, const QString& legacy) {
        Permissions::openSettingsPane(modern, legacy);
    };
    // The presenter is looked up at each alert, not when the services are built, so one installed
    // later is still found.
    services.alerts = [] { return AlertPresenter::shared(); };
    services.openSettingsWindow = [] { SettingsWindowHook::open(); };
    return services;
}

// Services are taken by value so that the copy lives in the coroutine frame; a reference could
// dangle once the caller moves on during the wait.
QCoro::Task<bool> ensureAccessibilityOrPrompt(bool showRecoveryUI, ComposeActionServices services)
{
    // The system's own question only when recovery is wanted.
    auto check = services.accessibilityTrusted(showRecoveryUI);
    const bool trusted = co_await std::move(check);
    if (trusted)
        co_return true;
    // Without recovery the refusal is silent, and the caller has to report it.
    if (showRecoveryUI)
        recover(services, "action.alert_access_perm_title", "action.alert_access_perm_body",
                "setup.open_accessibility_settings", Permissions::accessibilityAnchor);
    co_return false;
}

QCoro::Task<bool> ensureMailAutomationOrPrompt(bool showRecoveryUI, ComposeActionServices services)
{
    // The prompted check may probe the mail program for seconds: never on the main thread.
    auto asking = runInPool([ensure = services.ensureMailAutomation] { return ensure(true) || ensure(false); });
    // The pool works on its own copy of the check. A grant on the first, prompting call skips the
    // second; a refusal costs both, so the wait can be twice as long.
    const bool allowed = co_await std::move(asking);
    if (allowed)
        co_return true;
    if (showRecoveryUI)
        recover(services, "action.alert_mail_perm_title", "action.alert_mail_perm_body",
                "alert.open_automation_settings", Permissions::automationAnchor);
    co_return false;
}

void notify(const QString& message, ComposeActionServices services)
{
    // Message and services are captured by value because the lambda runs after notify has
    // returned.
    postToMain([message, services = std::move(services)] {
        // A missing key is the one notice with a way out: the settings.
        // Also inside a failure text that quotes it ("Improving failed: <no key>").
        const bool offersSettings = message.contains(tr("error.ai_missing_key")) || message.contains(tr("panel.disabled.add_key"));
        AlertSpec alert{AlertSpec::Style::informational, QStringLiteral("action.alert_brand"), message, {}, true};
        if (offersSettings)
            alert.buttons << tr("action.alert_open_settings");
        // OK comes after the optional settings button. With settings offered, 0 means settings and
        // 1 means OK; without them 0 means OK, which is why the answer below is tested together
        // with offersSettings.
        alert.buttons << tr("alert.ok");
        if (ask(services, alert) == 0 && offersSettings)
            services.openSettingsWindow();
    });
}

void recordDraftRewriteActivity(QuorvaneActivityStatus status, const std::optional<QString>& target,
                                const std::optional<QString>& account, const std::exception_ptr& error,
                                ActivityHistoryStore* store)
{
    ActivityHistoryStore& history = store ? *store : ActivityHistoryStore::shared();
    // Tested before anything is added, so a blocked history gets no half-finished entry.
    if (history.writesBlockedByFactoryReset())
        return;
    // Any status other than succeeded takes the failure title.
    const QString title = tr(status == QuorvaneActivityStatus::succeeded ? "activity.draft_replaced"
                                                                           : "activity.draft_replace_failed");
    const std::optional<QString> detail =
        error ? std::optional<QString>(ActivityHistoryStore::safeErrorDetail(error)) : std::nullopt;
    // The rewrite is already over, so the entry is opened and closed in one go; finish needs the
    // id that add returns.
    const QUuid id = history.add(QuorvaneActivityKind::draftRewrite, QuorvaneActivityOrigin::user, title, target,
                                 account, detail);
    history.finish(id, status, detail);
}

QString errorDescription(const std::exception_ptr& error)
{
    // An exception_ptr does not reveal its type, so it is rethrown and sorted by the catch
    // clauses. What none of them names, AIError included, goes on to providerErrorDescription.
    try {
        std::rethrow_exception(error);
    } catch (const MailBridgeError& e) {
        return e.errorDescription();
    } catch (const VoiceContextError& e) {
        return e.errorDescription();
    } catch (const DraftRewriteSafetyError& e) {
        return e.errorDescription();
    } catch (const KeywordExpansionRejected& e) {
        return e.errorDescription();
    } catch (...) {
        return providerErrorDescription(error);
    }
}

ComposeActionFailureCode composeFailureCode(const std::exception_ptr& error)
{
    // Rethrowing needs a real exception, so a null pointer is answered first.
    if (!error)
        return ComposeActionFailureCode::actionFailed;
    try {
        std::rethrow_exception(error);
    } catch (const MailBridgeError& e) {
        return mailFailureCode(e);
    } catch (const AIError& e) {
        return providerFailureCode(e);
    } catch (const VoiceContextError&) {
        return ComposeActionFailureCode::voiceUnavailable;
    } catch (const DraftRewriteSafetyError&) {
        return ComposeActionFailureCode::rewriteRejected;
    } catch (...) {
        return ComposeActionFailureCode::actionFailed;
    }
}

void countInsertion(DefaultsStore& defaults)
{
    // Reading and writing are two steps; calls from two threads could both read 4 and both store
    // 5, losing one insertion.
    defaults.setInteger(insertCountKey, defaults.integer(insertCountKey) + 1);
}

} // namespace quorvane::Actions
