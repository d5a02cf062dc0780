// The prompts of the panel's actions: golden system and user texts over tones, lengths,
// cues and reply-all, and the builder's refusals and its end when its generation moves on.
// QUORVANE_UPDATE_GOLDEN=1 rewrites the golden files (review the diff before committing).
#include "drafting/PromptBuilder.h"

#include "DraftingTestSupport.h"
#include "composebridge/ComposeErrors.h"
#include "drafting/ThreadBudget.h"
#include "foundation/Cancellation.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Builds prompts from a fixed mail, draft and identity, and compares the system and user texts
// with golden files or short excerpts. inputs() and scripted() supply the two halves of a call,
// build() runs the coroutine to its end, and errorOf() does the same but hands back the expected
// refusal as a value. Tests mostly start from these defaults and change a field or a service. The
// golden texts are made from the same fixtures, so a change to the mail, the identity or the style
// text can change the golden files too.
const UserIdentity kAna{u"ana.silva@northwind.example"_s,
                        {u"ana.silva@northwind.example"_s, u"ana@silva.example"_s},
                        u"Ana Silva"_s};

MailMessageRef offsiteMessage()
{
    MailMessageRef m;
    m.id = u"offsite-2@northwind.example"_s;
    m.subject = u"Q3 planning offsite"_s;
    m.sender = u"Chloe Martin <chloe.martin@northwind.example>"_s;
    m.senderAddress = u"chloe.martin@northwind.example"_s;
    m.recipients = {u"ana.silva@northwind.example"_s, u"ben.okafor@northwind.example"_s};
    // The new text stands on top and the user's own earlier mail is quoted below it, so the
    // prompts are built from a thread rather than a single message.
    m.content = u"Hi Ana,\n\nCould you book the venue for the offsite by Friday? We need room for twelve people "
                u"and a projector.\n\nThanks,\nChloe\n\nOn Mon, 3 Jun 2024, Ana Silva <ana.silva@northwind.example> "
                u"wrote:\n> Shall we plan the offsite for July?"_s;
    m.account = u"Work"_s;
    m.accountID = u"work-1"_s;
    // Without this flag the builder refuses the message as if nothing were selected;
    // RefusesWhatItCannotBuild turns it off to check that.
    m.hasLoadedContent = true;
    return m;
}

MailDraftRef openDraft()
{
    MailDraftRef d;
    d.subject = u"Re: Q3 planning offsite"_s;
    // The text has three parts: a sentence with a misspelling, a signature after its delimiter
    // line, and a quoted mail. Correcting "teh" would change what the improve action is given to
    // read.
    d.content = u"i can book teh venue for thursday\n\n-- \nAna Silva\nNorthwind\n\nOn Mon, Chloe wrote:\n> Venue?"_s;
    return d;
}

// The argument is taken by value, so the coroutine frame owns its copy and does not depend on the
// caller's variable.
QCoro::Task<std::optional<UserIdentity>> identityNow(std::optional<UserIdentity> identity)
{
    co_return identity;
}

QCoro::Task<MailDraftRef> draftNow(MailDraftRef draft)
{
    co_return draft;
}

// Scripted services: an identity, a style context that names what it was asked for, the
// draft above and Norwegian as the locale's language.
PromptServices scripted(std::optional<UserIdentity> identity = kAna)
{
    PromptServices s;
    // The lambda holds its own copy of the identity and can therefore run after scripted() has
    // returned.
    s.identity = [identity] { return identityNow(identity); };
    // Writes the request out as text, so the system prompt shows what the builder asked for.
    // Absent fields appear as "-" and an absent word count as "no". All six values go into one
    // arg() call, which fills the places in a single pass, so a percent sign inside a subject is
    // not taken for another place.
    s.styleContext = [](const StyleContextRequest& r) {
        return u"STYLE (recipient %1, subject %2, account %3 / %4, %5 incoming words, %6 examples)"_s.arg(
            r.recipient.value_or(u"-"_s), r.subject.value_or(u"-"_s), r.account.value_or(u"-"_s),
            r.accountID.value_or(u"-"_s),
            r.incomingWordCount ? QString::number(*r.incomingWordCount) : u"no"_s, QString::number(r.maxExamples));
    };
    s.openDraft = [] { return draftNow(openDraft()); };
    s.translationTarget = [] { return u"Norwegian"_s; };
    return s;
}

PromptInputs inputs(QString input = {}, PanelTone tone = PanelTone::auto_, PanelLength length = PanelLength::auto_,
                    bool replyAll = false)
{
    PromptInputs in;
    in.input = std::move(input);
    in.tone = tone;
    in.length = length;
    in.replyAllSelected = replyAll;
    in.runtimeMessage = offsiteMessage();
    in.activeProvider = AIProviderKind::claude;
    // The build is current as long as currentGeneration returns this same 7. The generation test
    // swaps the callback to make the two differ.
    in.generation = 7;
    in.currentGeneration = [] { return qint64(7); };
    return in;
}

// Runs the build to its end and returns the prompt; a refusal leaves as an exception. The
// parameters are copies, so a test can pass the same inputs to several calls.
BuiltPrompt build(PanelAction action, PromptInputs in, PromptServices services = scripted())
{
    return test::awaited(PromptBuilder::build(action, std::move(in), std::move(services)));
}

// Returns the error if the build ends with one of the given type, and nullopt if it succeeds. An
// exception of another type is not caught here, so it cannot pass for the expected refusal.
template <typename Error>
std::optional<Error> errorOf(PanelAction action, PromptInputs in, PromptServices services = scripted())
{
    try {
        build(action, std::move(in), std::move(services));
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// The file is named by the action's stored word, so a changed raw value also needs a renamed
// golden file. The directory macro has to be a string literal, because it is joined to the next
// literal at compile time.
QString goldenPath(PanelAction action)
{
    return QStringLiteral(QUORVANE_TEST_DATA_DIR "/golden/prompts/") + rawValue(action) + u".txt"_s;
}

// A long thread is cut to the provider kind's budget before any prompt carries it: its
// newest text stays, the oldest quoted text goes, and the prompt says so.
TEST(PromptBuilder, ALongThreadIsCutToTheProvidersBudget)
{
    // Each line has 30 fixed characters, line break included, plus its number. 6000 lines give
    // 180,000 + 22,890 = 202,890 characters, just above the 200,000 asserted below; a hundred
    // lines fewer would fail that check.
    QString history;
    for (int i = 0; i < 6000; ++i)
        history += u"> an old quoted line, number "_s + QString::number(i) + u'\n';
    for (const AIProviderKind kind : {AIProviderKind::apple, AIProviderKind::ollama, AIProviderKind::claude}) {
        // These five actions need the selected message. The other two are left out: improveDraft
        // reads the open draft and freeform ignores the message.
        for (const PanelAction action : {PanelAction::reply, PanelAction::replyStyled, PanelAction::summarize,
                                         PanelAction::extractActions, PanelAction::translate}) {
            SCOPED_TRACE(rawValue(action).toStdString() + " / " + rawValue(kind).toStdString());
            PromptInputs in = inputs();
            in.activeProvider = kind;
            in.runtimeMessage->content = u"Hi Ana,\nPlease see the thread below.\n\n"_s + history;
            ASSERT_GT(in.runtimeMessage->content.size(), 200'000);
            const BuiltPrompt prompt = build(action, in);
            EXPECT_TRUE(prompt.shortened);
            EXPECT_TRUE(prompt.user.contains(u"Please see the thread below."_s));
            EXPECT_TRUE(prompt.user.contains(ThreadBudget::marker));
            EXPECT_FALSE(prompt.user.contains(u"number 5999"_s));
            EXPECT_LE(prompt.user.size(), ThreadBudget::forProvider(kind) + 1000); // the headers and cue
            EXPECT_LE(prompt.system.size(), 20'000) << "the briefing reads the cut text too";
        }
    }
    // The control case: the short default mail fits whole, so the flag must stay false.
    EXPECT_FALSE(build(PanelAction::reply, inputs()).shortened);
}

TEST(PromptBuilder, GoldenPromptsOfEveryAction)
{
    // One combination of modifiers. The name also heads the section in the golden file, so
    // renaming a variant changes the files of all actions.
    struct Variant {
        const char* name;
        QString input;
        PanelTone tone;
        PanelLength length;
        bool replyAll;
    };
    // Six rows use each tone once and each length at least once, with and without a cue or
    // reply-all, instead of every combination. Their order is the order of the sections in the
    // golden files.
    const QList<Variant> variants = {
        {"plain", {}, PanelTone::auto_, PanelLength::auto_, false},
        {"warm, short, cue with spaces around, reply-all", u"  \n book it for Thursday\n "_s, PanelTone::warm,
         PanelLength::short_, true},
        {"decline, long, cue", u"not before August"_s, PanelTone::decline, PanelLength::long_, false},
        {"direct, medium, reply-all", {}, PanelTone::direct, PanelLength::medium, true},
        {"apologetic, auto, cue, reply-all", u"sorry for the delay"_s, PanelTone::apologetic, PanelLength::auto_, true},
        {"pushback, short", {}, PanelTone::pushback, PanelLength::short_, false},
    };
    // Only the presence of the variable counts, so setting it to 0 or to nothing also rewrites the
    // files. In that mode no text is compared.
    const bool update = qEnvironmentVariableIsSet("QUORVANE_UPDATE_GOLDEN");
    for (PanelAction action : allPanelActions) {
        QString text;
        for (const Variant& v : variants) {
            const BuiltPrompt prompt = build(action, inputs(v.input, v.tone, v.length, v.replyAll));
            text += u"### "_s + QString::fromUtf8(v.name) + u"\n--- system\n"_s + prompt.system + u"\n--- user\n"_s
                    + prompt.user + u"\n"_s;
        }
        QFile file(goldenPath(action));
        if (update) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
            continue;
        }
        // A golden file that cannot be opened ends the whole test, so the actions after it are not
        // compared. A new action needs its file written by an update run first.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << goldenPath(action).toStdString();
        EXPECT_EQ(text, QString::fromUtf8(file.readAll())) << rawValue(action).toStdString();
    }
}

TEST(PromptBuilder, EdgesOfTheModifiersAndRoles)
{
    // No tone, length or cue: the block is the bare length line, and no cue block follows.
    const BuiltPrompt plain = build(PanelAction::reply, inputs());
    EXPECT_TRUE(plain.system.endsWith(u"\n\nLENGTH: Match the length of the incoming email."_s));
    EXPECT_FALSE(plain.user.contains(u"USER CUES"_s));
    EXPECT_TRUE(plain.system.contains(u"- The \"CURRENT EMAIL\" was sent TO the user"_s));

    // Reply-all is an audience only for the replies.
    EXPECT_FALSE(build(PanelAction::summarize, inputs({}, PanelTone::auto_, PanelLength::auto_, true))
                     .system.contains(u"AUDIENCE"_s));

    // The user's own address (any case, spaces around) makes it a follow-up.
    PromptInputs own = inputs();
    own.runtimeMessage->senderAddress = u"  ANA@Silva.example "_s;
    EXPECT_TRUE(build(PanelAction::reply, own).system.contains(u"You are writing a short FOLLOW-UP"_s));

    // Without an identity there is no briefing: six line breaks between language line and block.
    const BuiltPrompt anonymous = build(PanelAction::reply, inputs(), scripted(std::nullopt));
    EXPECT_TRUE(anonymous.system.contains(u"do not translate.\n\n\n\n\n\nLENGTH: "_s)) << anonymous.system.toStdString();
    // With no known address the sender cannot be recognised as the user, so the mail is treated as
    // a received one.
    EXPECT_TRUE(anonymous.system.contains(u"was sent TO the user"_s));

    // A typed language is the target, with nothing else in the system text.
    EXPECT_EQ(build(PanelAction::translate, inputs(u" German "_s)).system,
              u"Translate to German. Preserve meaning and register. Return only the translation."_s);

    // A free-form request ignores the message, even when none is selected.
    PromptInputs empty = inputs(u"  "_s);
    empty.runtimeMessage.reset();
    const BuiltPrompt freeform = build(PanelAction::freeform, empty);
    EXPECT_EQ(freeform.system, u"Be helpful, concrete, and brief."_s);
    // The two typed spaces are trimmed away, which leaves only the fixed prefix.
    EXPECT_EQ(freeform.user, u"Task: "_s);

    // The improve action hands back the draft it read, for the insertion.
    EXPECT_EQ(build(PanelAction::improveDraft, inputs()).draft, openDraft());
}

TEST(PromptBuilder, OnDeviceModelGetsFewerStyleExamples)
{
    PromptInputs onDevice = inputs();
    onDevice.activeProvider = AIProviderKind::apple;
    // The number is the maxExamples of the style request, which the scripted style context prints:
    // 2 for apple here, 5 for the default claude below.
    EXPECT_TRUE(build(PanelAction::replyStyled, onDevice).system.contains(u", 2 examples)"_s));
    EXPECT_TRUE(build(PanelAction::replyStyled, inputs()).system.contains(u", 5 examples)"_s));
}

TEST(PromptBuilder, RefusesWhatItCannotBuild)
{
    PromptServices noVoice = scripted();
    // An empty style context means that no voice is known for the account. The styled reply then
    // has to refuse instead of building a prompt without a style.
    noVoice.styleContext = [](const StyleContextRequest&) { return QString(); };
    // Both parts are optional because an absent id and a blank one are separate cases, though they
    // end in the same error.
    const auto withAccount = [](std::optional<QString> account, std::optional<QString> id) {
        PromptInputs in = inputs();
        in.runtimeMessage->account = std::move(account);
        in.runtimeMessage->accountID = std::move(id);
        return in;
    };
    struct VoiceCase {
        const char* name;
        PromptInputs in;
        VoiceContextError expected;
    };
    // The id decides first: without a usable one the account is unidentified, even when it has a
    // name. With an id the error carries the account's name, or the trimmed id if the name is
    // empty, so "" with " \twork-1 " gives work-1.
    const QList<VoiceCase> voiceCases = {
        {"account named", withAccount(u"Work"_s, u"work-1"_s), VoiceContextError::voiceNotLearned(u"Work"_s)},
        {"unnamed account: its trimmed id", withAccount(u""_s, u" \twork-1 "_s),
         VoiceContextError::voiceNotLearned(u"work-1"_s)},
        {"no account id", withAccount(u"Work"_s, std::nullopt), VoiceContextError::accountUnidentified()},
        {"blank account id", withAccount(u"Work"_s, u" \t"_s), VoiceContextError::accountUnidentified()},
    };
    for (const VoiceCase& c : voiceCases)
        EXPECT_EQ(errorOf<VoiceContextError>(PanelAction::replyStyled, c.in, noVoice), c.expected) << c.name;

    // A message whose content is not loaded and no message at all give the same error, so a caller
    // cannot tell the two apart by it.
    PromptInputs unloaded = inputs();
    unloaded.runtimeMessage->hasLoadedContent = false;
    PromptInputs none = inputs();
    none.runtimeMessage.reset();
    for (PanelAction action : {PanelAction::reply, PanelAction::replyStyled, PanelAction::summarize,
                               PanelAction::extractActions, PanelAction::translate}) {
        EXPECT_EQ(errorOf<MailBridgeError>(action, unloaded), MailBridgeError::noSelection()) << rawValue(action).toStdString();
        EXPECT_EQ(errorOf<MailBridgeError>(action, none), MailBridgeError::noSelection()) << rawValue(action).toStdString();
    }

    PromptServices noDraft = scripted();
    // The return type is written out because the body only throws. With no co_return or co_await
    // this is a plain function, so the error leaves at the call and not when a task is awaited.
    noDraft.openDraft = []() -> QCoro::Task<MailDraftRef> { throw MailBridgeError::noOpenDraft(); };
    EXPECT_EQ(errorOf<MailBridgeError>(PanelAction::improveDraft, inputs(), noDraft), MailBridgeError::noOpenDraft());
}

TEST(PromptBuilder, ANewerGenerationEndsABuildWaitingForItsStyle)
{
    // The style context waits until released; meanwhile the panel starts another generation.
    auto gate = std::make_shared<QSemaphore>();
    // Shared with the callback below, so this test can move the generation on while a build is
    // under way. It is atomic so that a read from another thread stays well defined.
    auto current = std::make_shared<std::atomic<qint64>>(7);
    PromptServices services = scripted();
    services.styleContext = [gate](const StyleContextRequest&) {
        // The semaphore starts at zero, so this blocks its thread until release(). A builder that
        // called it directly on the test's thread would never return from build().
        gate->acquire();
        return u"STYLE"_s;
    };
    PromptInputs in = inputs();
    in.currentGeneration = [current] { return current->load(); };

    // A QCoro task starts at once and runs to its first suspension, so the build is already under
    // way when the next line changes the generation.
    QCoro::Task<BuiltPrompt> first = PromptBuilder::build(PanelAction::replyStyled, in, services);
    // 8 no longer matches the 7 in the inputs. It is stored before the gate opens, so the style
    // text can only arrive when the build is already out of date.
    current->store(8);
    gate->release();
    EXPECT_THROW(test::awaited(std::move(first)), CancelledError);

    // Cancelled outright while waiting: the same end.
    CancellationSource source;
    in.cancellation = source.token();
    // Back to 7, so the generation check passes again and only the cancelled token can end the
    // second build.
    current->store(7);
    QCoro::Task<BuiltPrompt> second = PromptBuilder::build(PanelAction::replyStyled, in, services);
    source.cancel();
    // The gate is opened although the build is already cancelled, because a callback left in
    // acquire() would hold its thread for good.
    gate->release();
    EXPECT_THROW(test::awaited(std::move(second)), CancelledError);
}

} // namespace
