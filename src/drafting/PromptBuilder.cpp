/*
 * Turns a panel action and a snapshot of inputs into the system and user texts for the model. The
 * build first fits the message text to the provider's budget, then branches: replies and draft
 * improvement run as their own coroutines because they wait on services, while the other actions
 * are assembled on the spot. The reply path combines fixed rules, language line, briefing,
 * optional style and modifiers. After each wait the generation is checked again before its result
 * is used.
 */
#include "drafting/PromptBuilder.h"

#include "composebridge/ComposeErrors.h"
#include "drafting/DraftRewrite.h"
#include "drafting/IdentityResolver.h"
#include "drafting/MessageBodyParser.h"
#include "drafting/ReplyTextRules.h"
#include "drafting/ThreadBudget.h"
#include "drafting/ThreadContext.h"
#include "drafting/TranslationTargets.h"
#include "mail/KeywordExpansionValidator.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"
#include "style/StyleIndexer.h"
#include "style/StyleTokenizer.h"

#include <QStringList>

#include <stdexcept>

namespace quorvane {

using namespace Qt::StringLiterals;

namespace {

// The fixed texts sent to the model. The mail program is named generically: on this system
// it is the mail host, not a branded client.
const QString kReplyHeader =
    u"You are Quorvane, an email assistant. Your task is to write a NEW reply email on the user's behalf.\n\nROLE\n"_s;
const QString kReplyRole = u"- The \"CURRENT EMAIL\" was sent TO the user by someone else.\n- You are writing a reply "
                           u"FROM the user, addressed back to that sender."_s;
// Chosen when the message's sender is the user. The ordinary role would state that someone else
// wrote the email and have the reply addressed back to the user.
const QString kFollowUpRole =
    u"- The \"CURRENT EMAIL\" was written BY the user and sent to the people in its To line.\n- You are writing a "
    u"short FOLLOW-UP from the user to those same people. It says only what the USER CUES ask for. It must not repeat "
    u"or summarize the current email."_s;
// The rules refer to other parts of the prompt by label, so those labels have to stay in step:
// CURRENT EMAIL opens the user text, USER CUES comes from modifierBlock, and the LANGUAGE line is
// expected below this text, which is why buildReply appends the language directly after it.
const QString kReplyRules =
    u"\n\nFORBIDDEN\n- Do NOT copy the current email back. Do NOT paraphrase or restate it.\n- Do NOT reuse "
    u"sentences, facts, names, places or plans from the STYLE EXAMPLES. They show tone only.\n- Do NOT add facts, "
    u"names, places, suggestions or opinions that are not in the USER CUES or the current email.\n- Do NOT include a "
    u"subject line. The mail program handles the subject.\n- Do NOT include the quoted original. The mail program "
    u"appends it automatically.\n- Do NOT add a closing phrase, sign-off, name, title, company, or contact details. "
    u"The mail program appends the user's complete signature after the reply body.\n\nREQUIRED\n- Output ONLY the "
    u"reply body — the new text the user is sending back.\n- If \"USER CUES\" appear below, they are the points the "
    u"reply must make. Cover every one, keep its meaning, and write them out as full sentences.\n- Write the reply "
    u"in the language named on the LANGUAGE line below.\n- Greet the sender by their first name when possible.\n\n"
    u"EXAMPLE\nCURRENT EMAIL: \"Can you send me the report by Friday?\" — Sara\nUSER CUES: ask for an extension\n"
    u"YOUR REPLY:\n  Hi Sara,\n\n  I won't be able to get the report ready by Friday — could we push it to next "
    u"Tuesday? Sorry for the inconvenience.\n\n"_s;
// Ends inside the subject line, so the subject must be the next thing appended.
const QString kReplyOpening = u"CURRENT EMAIL TO REPLY TO:\nSubject: "_s;
const QString kCueHeading = u"\n\nWHAT THE REPLY MUST SAY (USER CUES): "_s;
const QString kCueInstruction =
    u"\n\nWrite the reply as natural, complete sentences in the user's voice. Cover every one of these points, in "
    u"order, and keep each point's meaning exactly. Do not paste the points as a list, and do not add facts that are "
    u"not in them or in the email."_s;
const QString kAudienceLine =
    u"AUDIENCE: This reply goes to everyone on the thread — address the group where appropriate."_s;
// The trailing space matters, because modifierBlock is appended directly. The extraction
// instruction ends the same way.
const QString kSummaryInstruction =
    u"Summarize in 3 short bullets and call out any explicit asks or deadlines. "_s;
const QString kExtractionInstruction =
    u"Extract concrete action items addressed to the reader. One per line, imperative form, no preamble. "_s;
// Begins with the full stop that closes the sentence naming the language: a cue of "French" gives
// "Translate to French. Preserve meaning and register."
const QString kTranslationTail = u". Preserve meaning and register. Return only the translation."_s;
const QString kProofreadingInstruction =
    u"Proofread and tighten the email body below. Keep the user's voice. Fix grammar and clarity issues. Do NOT add "
    u"a name, title, company, contact details, or sign-off block — the user's signature will be re-attached "
    u"automatically.\n\n"_s;
const QString kFreeformInstruction = u"Be helpful, concrete, and brief."_s;

QString toneText(PanelTone tone)
{
    // An empty result means no tone line at all: modifierBlock leaves out TONE for auto_.
    switch (tone) {
    case PanelTone::auto_:
        return {};
    case PanelTone::direct:
        return u"Be direct, no hedging."_s;
    case PanelTone::warm:
        return u"Use a warm, friendly tone."_s;
    case PanelTone::apologetic:
        return u"Acknowledge any inconvenience and apologize where appropriate."_s;
    case PanelTone::pushback:
        return u"Push back politely on the request."_s;
    case PanelTone::decline:
        return u"Decline the request gracefully."_s;
    }
    return {};
}

QString lengthText(PanelLength length)
{
    // Unlike the tone, auto_ has a text of its own here, so the LENGTH line has content for each
    // listed value.
    switch (length) {
    case PanelLength::auto_:
        return u"Match the length of the incoming email."_s;
    case PanelLength::short_:
        return u"Keep it under 60 words."_s;
    case PanelLength::medium:
        return u"1-2 short paragraphs."_s;
    case PanelLength::long_:
        return u"Be thorough; up to 4 paragraphs if useful."_s;
    }
    return {};
}

bool isReply(PanelAction action)
{
    return action == PanelAction::reply || action == PanelAction::replyStyled;
}

QString cueOf(const PromptInputs& inputs)
{
    return TextAnalysis::trimmed(inputs.input);
}

// The message of the actions that read it; none, or one whose body is not loaded, is no
// selection.
const MailMessageRef& loadedMessage(const PromptInputs& inputs)
{
    if (!inputs.runtimeMessage || !inputs.runtimeMessage->hasLoadedContent)
        throw MailBridgeError::noSelection();
    return *inputs.runtimeMessage;
}

void throwIfAbandoned(const PromptInputs& inputs)
{
    // Cancellation is tested first, then the generation number: a build started as generation 4
    // ends once the panel reports 5. Without a currentGeneration function only the token can end
    // it.
    inputs.cancellation.throwIfCancelled();
    if (inputs.currentGeneration && inputs.currentGeneration() != inputs.generation)
        throw CancelledError();
}

// Word count of the message without its quoted history, then the indexer's answer. Runs on
// the thread pool over copies.
QString computeStyleContext(const std::function<QString(const StyleContextRequest&)>& styleContext,
                            const MailMessageRef& message, qint64 maxExamples)
{
    // Quoted replies are stripped first so that a two-line answer above a long thread counts as a
    // short message.
    const qint64 words = KeywordExpansionValidator::wordCount(StyleTokenizer::stripQuotedReplies(message.content));
    StyleContextRequest request;
    // The reply goes back to the sender, so the incoming message's sender is the recipient the
    // style is looked up for.
    request.recipient = message.senderAddress;
    request.subject = message.subject;
    request.account = message.account;
    request.accountID = message.accountID;
    // A count of 0, as for a message that holds nothing but quoted history, is passed on as
    // unknown and not as a length of zero.
    request.incomingWordCount = words > 0 ? std::optional<qint64>(words) : std::nullopt;
    request.maxExamples = maxExamples;
    return styleContext(request);
}

VoiceContextError missingVoice(const MailMessageRef& message)
{
    // The account ID decides which error is raised: missing or only spaces and tabs means the
    // account is unidentified, even if an account name is present. With an ID, the error carries
    // the name when there is one and the trimmed ID otherwise.
    const QString id = message.accountID ? TextAnalysis::trimmedSpacesAndTabs(*message.accountID) : QString();
    if (id.isEmpty())
        return VoiceContextError::accountUnidentified();
    if (message.account && !message.account->isEmpty())
        return VoiceContextError::voiceNotLearned(*message.account);
    return VoiceContextError::voiceNotLearned(id);
}

// Inputs and services are taken by value so that they live in the coroutine's frame; references to
// a caller's objects could dangle after the first suspension.
QCoro::Task<BuiltPrompt> buildReply(PanelAction action, PromptInputs inputs, PromptServices services)
{
    // Checked before the first wait, so a missing selection fails without the identity being
    // looked up.
    const MailMessageRef message = loadedMessage(inputs);
    const QString cue = cueOf(inputs);

    // The identity may have to come from the mail program: awaited, never waited for here.
    auto identityLookup = services.identity();
    const std::optional<UserIdentity> identity = co_await std::move(identityLookup);
    throwIfAbandoned(inputs);

    // Without an identity the briefing stays empty and the reply is still built.
    const QString briefing = identity ? ThreadContextBuilder::build(message, *identity).briefing() : QString();
    // The language is judged from the part that mostRecent picks out, not from the whole content.
    const QString language = Actions::languageInstruction(MessageBodyParser::mostRecent(message.content));
    // An unknown identity gives false, so the ordinary reply role is the fallback.
    const bool followUp = PromptBuilder::isFromUser(message.senderAddress, identity);
    // Only the styled reply uses this number: 2 examples for the on-device provider, 5 for the
    // others.
    const qint64 budget = inputs.activeProvider == AIProviderKind::apple ? PromptBuilder::onDeviceExampleBudget
                                                                          : PromptBuilder::exampleBudget;

    // Stays empty for a plain reply, which then carries no style block and raises no voice error.
    QString style;
    if (action == PanelAction::replyStyled) {
        // Not cancelled with the generation: an abandoned context finishes and is dropped.
        auto contextJob = runInPool([styleContext = services.styleContext, message, budget] {
            return computeStyleContext(styleContext, message, budget);
        });
        style = co_await std::move(contextJob);
        // Comes before the test for an empty style, so an abandoned generation ends as cancelled
        // and does not report a missing voice.
        throwIfAbandoned(inputs);
        if (style.isEmpty())
            throw missingVoice(message);
    }

    BuiltPrompt prompt;
    // The modifiers go last. They already contain the cue as a USER CUES line, so a cue reaches
    // the model twice: here and at the end of the user text.
    prompt.system = kReplyHeader + (followUp ? kFollowUpRole : kReplyRole) + kReplyRules + language + u"\n\n"_s
                    + briefing + u"\n\n"_s + style + u"\n\n"_s + PromptBuilder::modifierBlock(action, inputs);
    prompt.user = kReplyOpening + message.subject + u"\nFrom: "_s + message.sender + u"\nTo: "_s
                  + message.recipients.join(u", "_s) + u"\n\n"_s + message.content;
    // With an empty cue both heading and instruction are left out, since the instruction speaks of
    // points that would not be there.
    if (!cue.isEmpty())
        prompt.user += kCueHeading + cue + kCueInstruction;
    co_return prompt;
}

// Works from the open compose window and does not read the selected message, so it needs no
// selection.
QCoro::Task<BuiltPrompt> buildImprove(PanelAction action, PromptInputs inputs, PromptServices services)
{
    auto opening = services.openDraft();
    MailDraftRef draft = co_await std::move(opening);
    throwIfAbandoned(inputs);

    // Only the rewritable part of the draft is sent to the model, while the whole draft is handed
    // back in the result for the later insertion.
    const Actions::DraftRewriteScope scope = Actions::rewriteScope(draft.content);
    BuiltPrompt prompt;
    prompt.system = kProofreadingInstruction + PromptBuilder::modifierBlock(action, inputs);
    prompt.user = u"Subject: "_s + draft.subject + u"\n\n"_s + scope.rewritableText;
    // The draft is moved only after its subject and content have been read; moving it earlier
    // would leave the prompt built from a moved-from object.
    prompt.draft = std::move(draft);
    co_return prompt;
}

} // namespace

PromptServices PromptServices::system()
{
    PromptServices services;
    services.identity = [] { return IdentityResolver::currentAsync(false); };
    services.styleContext = [](const StyleContextRequest& r) {
        // The indexer is looked up at each call. When there is none the empty string makes
        // buildReply end with a voice error.
        const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking();
        return indexer ? indexer->contextFor(r.recipient, r.subject, r.account, r.accountID, true,
                                             r.incomingWordCount, r.maxExamples)
                       : QString();
    };
    services.openDraft = [] { return MailBridge::openDraftAsync(std::nullopt); };
    services.translationTarget = [] { return TranslationTargets::preferredTranslationTarget(); };
    return services;
}

namespace PromptBuilder {

bool isFromUser(const QString& address, const std::optional<UserIdentity>& identity)
{
    const QString wanted = TextAnalysis::trimmed(TextAnalysis::lowerCased(address));
    if (wanted.isEmpty() || !identity)
        return false;
    for (const QString& own : identity->allEmails)
        if (TextAnalysis::lowerCased(own) == wanted)
            return true;
    return false;
}

QString modifierBlock(PanelAction action, const PromptInputs& inputs)
{
    const QString cue = cueOf(inputs);
    QStringList lines;
    // The reply-all choice counts only for the two reply actions; a summary made while it is
    // selected gets no audience line.
    if (inputs.replyAllSelected && isReply(action))
        lines << kAudienceLine;
    if (const QString tone = toneText(inputs.tone); !tone.isEmpty())
        lines << u"TONE: "_s + tone;
    lines << u"LENGTH: "_s + lengthText(inputs.length);
    if (!cue.isEmpty())
        lines << u"USER CUES: "_s + cue;
    // With tone and length on auto and no cue, the block is the single line "LENGTH: Match the
    // length of the incoming email."
    return lines.join(u'\n');
}

QCoro::Task<BuiltPrompt> build(PanelAction action, PromptInputs inputs, PromptServices services)
{
    // Every prompt that carries the message, and the briefing read from it, sees the text
    // within the budget.
    bool shortened = false;
    // A message without loaded content is passed over here and not rejected, because improving a
    // draft and free-form requests work without one. The actions that need it throw in
    // loadedMessage.
    if (inputs.runtimeMessage && inputs.runtimeMessage->hasLoadedContent) {
        ThreadBudget::Fitted fitted =
            ThreadBudget::fit(inputs.runtimeMessage->content, ThreadBudget::forProvider(inputs.activeProvider));
        shortened = fitted.shortened;
        // Changes only this build's own copy of the inputs, and must happen before they are moved
        // into buildReply.
        inputs.runtimeMessage->content = std::move(fitted.text);
    }
    switch (action) {
    case PanelAction::reply:
    case PanelAction::replyStyled: {
        auto reply = buildReply(action, std::move(inputs), std::move(services));
        BuiltPrompt prompt = co_await std::move(reply);
        // buildReply does not know about the fitting, so the flag is added to its finished prompt.
        prompt.shortened = shortened;
        co_return prompt;
    }
    case PanelAction::improveDraft: {
        auto improve = buildImprove(action, std::move(inputs), std::move(services));
        BuiltPrompt prompt = co_await std::move(improve);
        // The shortened flag is not passed on, since this prompt carries the draft and not the
        // fitted message.
        co_return prompt;
    }
    case PanelAction::summarize: {
        // The reference points into inputs, which stays in the coroutine frame, and nothing is
        // awaited while it is in use.
        const MailMessageRef& message = loadedMessage(inputs);
        co_return BuiltPrompt{kSummaryInstruction + modifierBlock(action, inputs),
                              u"Subject: "_s + message.subject + u"\nFrom: "_s + message.sender + u"\n\n"_s
                                  + message.content,
                              std::nullopt, shortened};
    }
    case PanelAction::extractActions: {
        const MailMessageRef& message = loadedMessage(inputs);
        co_return BuiltPrompt{kExtractionInstruction + modifierBlock(action, inputs),
                              u"Subject: "_s + message.subject + u"\n\n"_s + message.content, std::nullopt,
                              shortened};
    }
    case PanelAction::translate: {
        const MailMessageRef& message = loadedMessage(inputs);
        const QString cue = cueOf(inputs);
        // For a translation the cue is the target language, not a point to make. The modifier
        // block is therefore absent, and tone and length have no effect.
        const QString target = cue.isEmpty() ? services.translationTarget() : cue;
        co_return BuiltPrompt{u"Translate to "_s + target + kTranslationTail,
                              u"Subject: "_s + message.subject + u"\n\n"_s + message.content, std::nullopt,
                              shortened};
    }
    case PanelAction::freeform:
        // The selected e-mail is not part of a free-form request.
        co_return BuiltPrompt{kFreeformInstruction, u"Task: "_s + cueOf(inputs), std::nullopt};
    }
    // Reached only by a value outside the listed actions, as each case above returns.
    throw std::logic_error("unknown panel action");
}

} // namespace PromptBuilder

} // namespace quorvane
