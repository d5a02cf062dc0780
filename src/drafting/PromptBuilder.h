#pragma once

// The prompts of the panel's seven actions: the system text and the single user message a
// generation sends to the language model. This is where the drafting rules live: the reply
// role, what is forbidden and required, the example, the thread briefing, the language line,
// the learned style for the styled reply, and the tone, length, audience and cue modifiers.
//
// A build starts on the main thread over a snapshot of the panel's inputs and leaves it only
// to wait: for the user's identity, for the style context (computed on the thread pool over
// copies) and for the open draft. After each wait it checks that it was not cancelled and
// that its generation is still the panel's current one, and ends with CancelledError
// otherwise, so that a prompt built for an abandoned generation is never returned.

#include "drafting/PanelAction.h"
#include "drafting/UserIdentity.h"
#include "foundation/Cancellation.h"
#include "mail/ComposeReplies.h"
#include "mail/MailMessageRef.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

// The panel's state when the build starts.
struct PromptInputs {
    // The request field as typed; the cue is this text trimmed.
    QString input;
    PanelTone tone = PanelTone::auto_;
    PanelLength length = PanelLength::auto_;
    bool replyAllSelected = false;
    // The message the generation works on.
    std::optional<MailMessageRef> runtimeMessage;
    // Only whether it is the on-device model matters: it gets fewer style examples.
    AIProviderKind activeProvider = AIProviderKind::ollama;
    // The generation that asks for the prompts, and the panel's current generation number
    // (read on the main thread after every wait; none: never moves on).
    qint64 generation = 0;
    std::function<qint64()> currentGeneration;
    CancellationToken cancellation;
};

// What the style context is asked for; account isolation is always required.
struct StyleContextRequest {
    std::optional<QString> recipient;
    std::optional<QString> subject;
    std::optional<QString> account;
    std::optional<QString> accountID;
    // The words of the message without its quoted history; none for a message without any.
    std::optional<qint64> incomingWordCount;
    qint64 maxExamples = 0;
};

struct PromptServices {
    // The user's identity, awaited (it may ask the mail program).
    std::function<QCoro::Task<std::optional<UserIdentity>>()> identity;
    // The style block for the styled reply; runs on the thread pool and never fails.
    std::function<QString(const StyleContextRequest&)> styleContext;
    // The mail program's current compose window, for the improve action.
    std::function<QCoro::Task<MailDraftRef>()> openDraft;
    // The language to translate into when the user named none.
    std::function<QString()> translationTarget;

    // IdentityResolver, the shared style indexer, the mail bridge and the locale's language.
    static PromptServices system();
};

struct BuiltPrompt {
    QString system;
    QString user;
    // The improve action's draft: the insertion of the improved text writes into it.
    std::optional<MailDraftRef> draft;
    // The message's text was over the provider kind's budget and went shortened.
    bool shortened = false;
};

namespace PromptBuilder {

inline constexpr qint64 onDeviceExampleBudget = 2;
inline constexpr qint64 exampleBudget = 5;

// The message text the prompts carry is kept within ThreadBudget::forProvider() of the
// active provider. Throws MailBridgeError::noSelection when an action that reads the message finds none
// loaded, VoiceContextError when the styled reply gets no style context, the draft's error
// when the improve action cannot open it, and CancelledError as described above.
QCoro::Task<BuiltPrompt> build(PanelAction action, PromptInputs inputs,
                               PromptServices services = PromptServices::system());

// Whether the address (any case, surrounding white space) is one of the user's own.
bool isFromUser(const QString& address, const std::optional<UserIdentity>& identity);

// The modifier lines that apply, in the order audience, tone, length, cue, joined with line
// feeds; the length line is always there.
QString modifierBlock(PanelAction action, const PromptInputs& inputs);

} // namespace PromptBuilder

} // namespace quorvane
