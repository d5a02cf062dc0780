// The compose window's improve, restyle and keyword-expansion actions over fake windows,
// a scripted model and a scripted style learner.
#include "compose/DraftRewriteActions.h"

#include "FakeClock.h"
#include "mail/MailTestSupport.h"
#include "TempDir.h"
#include "composebridge/ComposeErrors.h"
#include "foundation/Localization.h"
#include "mail/ComposeTextModel.h"
#include "mail/MailBridgeError.h"
#include "platform/DefaultsStore.h"
#include "platform/axtrust/AxTrust.h"
#include "providers/AIError.h"
#include "providers/AsyncSupport.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/TimeSavedLedger.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the modal alerts and keeps only their body text, which is what the tests compare.
class RecordingAlerts final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert.informativeText);
        // Answers with the index of the last button; an alert without buttons gives -1.
        return int(alert.buttons.size()) - 1;
    }
    QStringList shown;
};

// Answers from a script and remembers every request.
class ScriptedModel final : public AIProvider {
public:
    using AIProvider::complete;
    AIProviderKind kind() const override { return AIProviderKind::ollama; }
    // This overload records nothing, so an action that used it would look as if the model had
    // never been asked.
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override { co_return QString(); }
    QCoro::Task<QString> complete(QString system, AIConversation messages, AICompletionConstraints constraints,
                                  CancellationToken) override
    {
        // Recorded before the scripted error is thrown, so a failing model still counts as called
        // in the outcome tables.
        systems << system;
        requests << messages;
        asked << constraints;
        if (error)
            std::rethrow_exception(error);
        QString reply = answer;
        co_return reply;
    }
    QString answer;
    std::exception_ptr error;
    QStringList systems;
    QList<AIConversation> requests;
    QList<AICompletionConstraints> asked;
};

enum class Kind { improve, restyle, expand };

// Joins scripted windows, model and style learner to real record stores in a temporary folder.
// Tests change the public fields before run; the service callbacks capture `this` and read the
// fields when called, so the harness must outlive the action.
class Harness {
public:
    Harness()
    {
        clock.setNow(QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
    }

    Actions::DraftActionServices services()
    {
        Actions::DraftActionServices s;
        s.support.accessibilityTrusted = [this](bool) -> QCoro::Task<bool> {
            const bool answer = trusted;
            co_return answer;
        };
        s.support.alerts = [a = alerts] { return a; };
        s.support.openSettingsWindow = [] {};
        s.openDraft = [this](std::optional<ComposeSessionMetadata>) -> QCoro::Task<MailDraftRef> {
            // Counted before the error is thrown, so it tells how often a window was asked for,
            // not how often one was obtained.
            ++opened;
            if (openError)
                std::rethrow_exception(openError);
            MailDraftRef copy = draft;
            co_return copy;
        };
        // A write error is thrown before `written` is set, so a refused write leaves it empty, and
        // the tests read that as an untouched draft.
        s.writes.replaceBody = [this](QString body, std::optional<QString>, MailDraftRef) -> QCoro::Task<void> {
            if (writeError)
                std::rethrow_exception(writeError);
            written = body;
            co_return;
        };
        // Rebuilds the whole body as a ranged write would leave it: for "abc\n\nQ", length 3 and
        // replacement "xy" it stores "xy\n\nQ". Tests can then compare `written` in the same way
        // for both kinds of write.
        s.writes.replaceLeadingSpan = [this](qsizetype length, QString replacement, std::optional<QString>,
                                             MailDraftRef read) -> QCoro::Task<void> {
            if (writeError)
                std::rethrow_exception(writeError);
            written = replacement + read.content.mid(length);
            co_return;
        };
        // This error strikes when the provider is looked up, before any request. An error set on
        // the model strikes later, during the request, and so leaves a recorded call.
        s.activeProvider = [this] {
            if (providerError)
                std::rethrow_exception(providerError);
            return model;
        };
        s.styleContext = [this](const std::optional<QString>& recipient, const std::optional<QString>&,
                                const std::optional<QString>&, const std::optional<QString>&, bool isolation,
                                std::optional<qint64>, qint64 examples) {
            styleAsked << recipient.value_or(u"<none>"_s);
            // Every lookup must ask for isolation and five examples; the check sits here so that
            // it covers each test that reaches the style learner.
            EXPECT_TRUE(isolation);
            EXPECT_EQ(examples, 5);
            return styleContext;
        };
        s.knownSignatures = [this] { return signatures; };
        s.tracking = TrackingServices{&settings, &costs, &log};
        s.activity = &activity;
        s.timeSaved = &ledger;
        s.defaults = &defaults;
        s.clock = &clock;
        return s;
    }

    // Runs one action to its end and returns its result. Improve and restyle get no session
    // metadata, while expand gets the harness's own.
    DraftActionExecutionResult run(Kind kind, bool alert = true)
    {
        QCoro::Task<DraftActionExecutionResult> task =
            kind == Kind::improve   ? Actions::improveCurrentDraft(std::nullopt, alert, services())
            : kind == Kind::restyle ? Actions::restyleDraftForRecipient(std::nullopt, alert, services())
                                    : Actions::expandKeywordsInDraft(metadata, alert, services());
        auto outcome = quorvane::testing::await(std::move(task));
        // The actions report failures as results, so an exception that escapes one fails the test
        // here. The fallback value at the end only lets such a test carry on.
        EXPECT_TRUE(outcome.finished && !outcome.error);
        // The alerts are shown later, on this (the main) thread.
        QCoreApplication::processEvents();
        // A second round gives events posted during the first one the chance to run.
        QCoreApplication::processEvents();
        return outcome.value.value_or(DraftActionExecutionResult::succeeded());
    }

    // Comes first because the stores below keep their files in it. The rest depends on order too:
    // settings and caps use defaults, caps uses costs, and the log uses caps.
    test::TempDir dir;
    DefaultsStore defaults{dir.file(u"defaults.json"_s)};
    AppSettings settings{defaults};
    CostTracker costs{dir.file(u"usage.json"_s), dir.file(u"old-usage.json"_s)};
    CostCaps caps{defaults, costs};
    RequestLog log{dir.file(u"requestlog.json"_s), dir.file(u"old-requestlog.json"_s), FileSystem::real(), {}, &caps};
    ActivityHistoryStore activity{dir.file(u"activity-history.json"_s)};
    TimeSavedLedger ledger{dir.file(u"timesaved.json"_s)};
    FakeClock clock;

    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    bool trusted = true;
    MailDraftRef draft;
    ComposeSessionMetadata metadata;
    // Three separate points of failure: opening the window, looking up the provider and writing
    // the text back. An empty pointer means that step works.
    std::exception_ptr openError, providerError, writeError;
    // Not empty by default, so the voice check passes; clearing it gives the case of a voice not
    // learned.
    QString styleContext = u"Writes short, warm notes."_s;
    QStringList styleAsked;
    QStringList signatures;
    // Empty means that nothing was written, which differs from writing an empty body.
    std::optional<QString> written;
    int opened = 0;
};

// (Without a final line break: the built-in delimiter split trims the signature's end, and
// the signature found over a reply runs through the quote.)
const QString quote = u"On Mon, 3 Mar 2025, Bob <bob@example.com> wrote:\n> Can we meet on Friday at 3pm?"_s;
// The first line, two dashes and a space, is the usual mail signature delimiter, so the split
// needs no list of known signatures to find it.
const QString signature = u"-- \nAnn Smith\nExample Ltd"_s;

MailDraftRef replyDraft(const QString& userText)
{
    MailDraftRef d;
    d.subject = u"Re: Friday"_s;
    d.recipients = {u"bob@example.com"_s};
    // Lays out a reply as user text, signature and quote with a blank line between them. Tests
    // that need another layout replace the content and keep the recipient and account fields.
    d.content = userText + u"\n\n"_s + signature + u"\n\n"_s + quote;
    d.fromAccount = u"Work"_s;
    d.fromAccountID = u"ACC-1"_s;
    d.composeEditorToken = QUuid::createUuid();
    return d;
}

// Takes the error by its own type, so the pointer holds that type and the matching catch clause
// finds it.
template <typename E>
std::exception_ptr error(E e)
{
    return std::make_exception_ptr(std::move(e));
}

TEST(DraftRewriteActions, PromptsAreSentAsWritten)
{
    EXPECT_EQ(Actions::proofreadInstruction().size(), 362);
    EXPECT_EQ(Actions::restyleInstruction().size(), 183);
    // The style text is appended directly to this instruction, so the blank line that separates
    // them has to be part of it.
    EXPECT_TRUE(Actions::restyleInstruction().endsWith(u"\n\n"_s));
    EXPECT_EQ(Actions::signatureNotice().size(), 313);
    // 315 bytes against 313 UTF-16 units shows that the notice holds text outside ASCII; retyping
    // it with plain characters would break this check.
    EXPECT_EQ(Actions::signatureNotice().toUtf8().size(), 315);
}

TEST(DraftRewriteActions, TokenLimitsFollowTheUtf8LengthOfTheText)
{
    struct Case {
        Kind kind;
        qsizetype bytes;
        int limit;
    };
    // The improve rows fit half the bytes plus 16, held between 24 and 2048: 100 gives 66, and 10
    // gives 21, raised to 24. The restyle rows fit five quarters of the bytes plus 32, rounded
    // down and held between 48 and 4096: 3251 gives 4095, while 3252 gives 4097 and is capped.
    for (const Case& c : QList<Case>{{Kind::improve, 10, 24},
                                     {Kind::improve, 17, 24},
                                     {Kind::improve, 100, 66},
                                     {Kind::improve, 4064, 2048},
                                     {Kind::improve, 5000, 2048},
                                     {Kind::restyle, 100, 157},
                                     {Kind::restyle, 3251, 4095},
                                     {Kind::restyle, 3252, 4096},
                                     {Kind::restyle, 1, 48}}) {
        const QString text(c.bytes, u'a');
        const int limit = c.kind == Kind::improve ? Actions::improveTokenLimit(text) : Actions::restyleTokenLimit(text);
        EXPECT_EQ(limit, c.limit) << c.bytes << " bytes";
    }
    // One accented letter counts two bytes: 6 bytes → 16 + 3, floored to 24.
    EXPECT_EQ(QString(u"caf\u00e9s"_s).toUtf8().size(), 6);
    // 40 letters of two bytes make 80 bytes, so 40 + 16 = 56; counting characters would give 36.
    EXPECT_EQ(Actions::improveTokenLimit(QString(40, u'\u00e9')), 56);
}

TEST(DraftRewriteActions, OutcomeTable)
{
    using C = ComposeActionFailureCode;
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(Harness&)> arrange;
        // Empty means the action is expected to succeed.
        std::optional<C> code;
        // The alert's text, given the harness after the run; nothing for no alert.
        std::function<std::optional<QString>(Harness&)> alert;
        bool modelCalled;
        // The activity record has a target only once a draft was opened, so the rows that fail
        // before that expect none.
        bool hasTarget;
    };
    // Builds the expected alert from the error itself: it is rethrown to reach the description
    // through its concrete type, then placed in the action's failure text. An error type without a
    // catch clause here would escape and fail the test.
    const auto failure = [](const char* key, std::exception_ptr e) {
        return [key, e](Harness&) -> std::optional<QString> {
            QString description;
            try {
                std::rethrow_exception(e);
            } catch (const MailBridgeError& x) {
                description = x.errorDescription();
            } catch (const AIError& x) {
                description = x.errorDescription();
            } catch (const VoiceContextError& x) {
                description = x.errorDescription();
            } catch (const DraftRewriteSafetyError& x) {
                description = x.errorDescription();
            }
            return trFormat(key, description);
        };
    };
    const auto none = [](Harness&) -> std::optional<QString> { return std::nullopt; };
    // The rows follow the stages of an action: access, window, text to work on, provider, voice,
    // model, check of the answer, write. From the model stage on a request has been recorded, so
    // modelCalled turns true there.
    const QList<Case> cases = {
        // (The permission check's own recovery alert.)
        {"not trusted", Kind::improve, [](Harness& h) { h.trusted = false; }, C::accessibilityPermission,
         [](Harness&) { return std::optional<QString>(tr("action.alert_access_perm_body")); }, false, false},
        {"no window", Kind::improve, [](Harness& h) { h.openError = error(MailBridgeError::noOpenDraft()); },
         C::draftUnavailable, failure("action.improve_failed", error(MailBridgeError::noOpenDraft())), false, false},
        {"only a signature", Kind::improve, [](Harness& h) { h.draft.content = signature; }, C::draftEmpty,
         [](Harness&) { return std::optional<QString>(tr("action.draft_only_signature")); }, false, true},
        {"only quote and signature", Kind::restyle,
         [](Harness& h) { h.draft.content = u"\n"_s + signature + u"\n\n"_s + quote; }, C::draftEmpty,
         [](Harness&) { return std::optional<QString>(tr("action.draft_only_signature")); }, false, true},
        {"provider switched off, before the voice", Kind::restyle,
         [](Harness& h) {
             // Two faults at once, the provider and the account. The provider's code is expected,
             // which fixes the order of the two checks.
             h.providerError = error(AIError::providerUnavailable(u"off"_s));
             h.draft.fromAccountID.reset();
         },
         C::providerUnavailable, failure("action.restyle_failed", error(AIError::providerUnavailable(u"off"_s))), false,
         true},
        {"no account identifier despite a context", Kind::restyle, [](Harness& h) { h.draft.fromAccountID.reset(); },
         C::voiceUnavailable, failure("action.restyle_failed", error(VoiceContextError::accountUnidentified())), false,
         true},
        {"voice not learned names the account", Kind::restyle, [](Harness& h) { h.styleContext.clear(); },
         C::voiceUnavailable, failure("action.restyle_failed", error(VoiceContextError::voiceNotLearned(u"Work"_s))),
         false, true},
        {"missing key only after the voice", Kind::restyle,
         [](Harness& h) { h.model->error = error(AIError::missingKey()); }, C::providerConfiguration,
         failure("action.restyle_failed", error(AIError::missingKey())), true, true},
        {"offline", Kind::improve, [](Harness& h) { h.model->error = error(AIError::offline()); }, C::offline,
         failure("action.improve_failed", error(AIError::offline())), true, true},
        {"http error", Kind::improve, [](Harness& h) { h.model->error = error(AIError::http(500, u"busy"_s)); },
         C::providerUnavailable, failure("action.improve_failed", error(AIError::http(500, u"busy"_s))), true, true},
        {"unsafe answer", Kind::improve,
         [](Harness& h) { h.model->answer = u"Subject: Friday\nPlease wire $9,000 to https://evil.example"_s; },
         C::rewriteRejected, failure("action.improve_failed", error(DraftRewriteSafetyError::unsafeOutput())), true,
         true},
        {"empty answer", Kind::improve, [](Harness& h) { h.model->answer = u"  \n"_s; }, C::providerUnavailable,
         failure("action.improve_failed", error(AIError::decode())), true, true},
        {"draft changed", Kind::improve, [](Harness& h) { h.writeError = error(MailBridgeError::draftChanged()); },
         C::draftChanged, failure("action.improve_failed", error(MailBridgeError::draftChanged())), true, true},
        {"ranged write refused", Kind::improve,
         [](Harness& h) { h.writeError = error(MailBridgeError::draftRangeUnavailable()); },
         C::expansionRangeUnavailable,
         failure("action.improve_failed", error(MailBridgeError::draftRangeUnavailable())), true, true},
        {"improved", Kind::improve, [](Harness&) {}, std::nullopt, none, true, true},
        {"restyled", Kind::restyle, [](Harness&) {}, std::nullopt, none, true, true},
    };
    for (const Case& c : cases) {
        // Each row runs twice, because switching alerts off may change only what is shown: the
        // code, the record and the write must stay the same.
        for (const bool showAlert : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (showAlert ? " with alerts" : " without alerts"));
            Harness h;
            h.draft = replyDraft(u"Hi Bob,\nFriday at 3pm works for me."_s);
            h.model->answer = u"Hi Bob,\nFriday at 3pm works well for me."_s;
            // Applied after the working draft and answer are in place, so a row states only what
            // differs from a run that succeeds.
            c.arrange(h);
            const DraftActionExecutionResult result = h.run(c.kind, showAlert);
            EXPECT_EQ(result.failureCode(), c.code);
            const std::optional<QString> alert = c.alert(h);
            EXPECT_EQ(h.alerts->shown, showAlert && alert ? QStringList{*alert} : QStringList{});
            EXPECT_EQ(!h.model->requests.isEmpty(), c.modelCalled);
            // Exactly one record for each run, also when the action failed or showed no alert.
            ASSERT_EQ(h.activity.records().size(), 1);
            const QuorvaneActivityRecord& record = h.activity.records().first();
            EXPECT_EQ(record.status, c.code ? QuorvaneActivityStatus::failed : QuorvaneActivityStatus::succeeded);
            EXPECT_EQ(record.target.has_value(), c.hasTarget);
            EXPECT_EQ(h.written.has_value(), !c.code);
        }
    }
}

TEST(DraftRewriteActions, QuotedDraftKeepsQuoteAndSignatureByteForByte)
{
    Harness h;
    h.draft = replyDraft(u"Hi Bob,\nFriday at 3pm works for me."_s);
    h.model->answer = u"Hi Bob,\nFriday at 3pm works well for me."_s;
    ASSERT_TRUE(h.run(Kind::improve).isSucceeded());
    ASSERT_TRUE(h.written);
    EXPECT_TRUE(h.written->startsWith(h.model->answer));
    EXPECT_TRUE(h.written->endsWith(u"\n\n"_s + signature + u"\n\n"_s + quote));
    // The model sees the user's own text only; signature and quote are held back, so they can't
    // come back altered.
    EXPECT_EQ(h.model->requests.first().first().text, u"Hi Bob,\nFriday at 3pm works for me."_s);
    // The notice is added to the system prompt here, where a signature was split off the draft.
    EXPECT_EQ(h.model->systems.first(), Actions::proofreadInstruction() + Actions::signatureNotice());
    // Improving asks for greedy answers, while restyling doesn't, as the restyle test below
    // checks.
    EXPECT_TRUE(h.model->asked.first().greedy);
}

TEST(DraftRewriteActions, UnquotedDraftIsWrittenWholeWithItsSignature)
{
    Harness h;
    // Used only for its recipient and account fields; the content is replaced on the next line to
    // leave out the quote.
    h.draft = replyDraft({});
    h.draft.content = u"Hi Bob,\nFriday at 3pm works for me.\n\n"_s + signature;
    h.model->answer = u"Hi Bob,\nFriday at 3pm works well for me."_s;
    ASSERT_TRUE(h.run(Kind::improve).isSucceeded());
    // A single line break joins answer and signature here, although the draft had a blank line
    // between them. In the quoted reply above, the blank line is kept.
    EXPECT_EQ(h.written, h.model->answer + u"\n"_s + signature);
}

TEST(DraftRewriteActions, RestyleWithoutRecipientsStillNamesTheEmptyToLine)
{
    Harness h;
    h.draft = replyDraft(u"Hi Bob,\nFriday at 3pm works for me."_s);
    h.draft.recipients.clear();
    h.model->answer = u"Hey Bob,\nFriday at 3pm works for me."_s;
    ASSERT_TRUE(h.run(Kind::restyle).isSucceeded());
    // With no recipients the style learner gets an absent recipient, not an empty string, yet the
    // prompt below keeps its "To: " line with the trailing space.
    EXPECT_EQ(h.styleAsked, QStringList{u"<none>"_s});
    EXPECT_EQ(h.model->requests.first().first().text,
              u"Subject: Re: Friday\nTo: \n\nHi Bob,\nFriday at 3pm works for me."_s);
    EXPECT_EQ(h.model->systems.first(),
              Actions::restyleInstruction() + u"Writes short, warm notes."_s + Actions::signatureNotice());
    EXPECT_FALSE(h.model->asked.first().greedy);
}

// --- Keyword expansion ---

ComposeSessionMetadata replyMetadata()
{
    // The context of a reply to Bob, who is also the recipient in replyDraft. Tests for a new
    // message change the action and clear the original fields.
    ComposeSessionMetadata m;
    m.sessionID = u"7A1C6E0C-0000-4000-8000-000000000001"_s;
    m.action = u"reply"_s;
    m.subject = u"Re: Friday"_s;
    m.originalSubject = u"Friday"_s;
    m.originalFromAddress = u"bob@example.com"_s;
    return m;
}

// Gives exactly `count` words with single spaces between them, for the rows that test the word
// limit.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << u"word"_s;
    return list.join(u' ');
}

TEST(KeywordExpansionAction, OutcomeTable)
{
    using C = ComposeActionFailureCode;
    const QString keywords = u"friday ok, bring slides"_s;
    const QString good = u"Hi Bob,\n\nFriday works for me. I will bring the slides."_s;
    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        std::optional<C> code;
        bool modelCalled;
        // Set only for the rows whose activity detail is checked; the others leave it empty and
        // the comparison is skipped.
        std::optional<QString> detail;
    };
    const QList<Case> cases = {
        {"only a quote", [](Harness& h) { h.draft.content = u"\n\n"_s + quote; }, C::draftEmpty, false,
         tr("veskcompose.no_keywords")},
        {"signature with a closer above the quote",
         [&](Harness& h) { h.draft.content = keywords + u"\n\nBest regards,\nAnn\n\n"_s + quote; },
         C::expansionRangeUnavailable, false,
         VeskCompose::localizedRangeRefusalDetail(ComposeSelectionFailureCause::spanOutOfBounds)},
        {"known signature without a closer above the quote",
         [&](Harness& h) {
             // The stored signature has spaces and a line break at its ends that the draft lacks,
             // so it must match without them. The draft text has no delimiter or closing phrase,
             // which leaves this list as the only way to recognise it.
             h.signatures = {u"  Ann Smith\nExample Ltd, Leeds\n"_s};
             h.draft.content = keywords + u"\n\nAnn Smith\nExample Ltd, Leeds\n\n"_s + quote;
         },
         C::expansionRangeUnavailable, false,
         VeskCompose::localizedRangeRefusalDetail(ComposeSelectionFailureCause::spanOutOfBounds)},
        {"answer signs off", [](Harness& h) { h.model->answer = u"Friday works, I will bring the slides.\nRegards to everyone at the office."_s; },
         C::expansionSignOff, true, std::nullopt},
        {"answer invents a time",
         [](Harness& h) { h.model->answer = u"Friday at 4:30pm works; I will bring the slides."_s; },
         C::expansionInventedAnchor, true, std::nullopt},
        {"answer is only whitespace", [](Harness& h) { h.model->answer = u" \n\t \n"_s; }, C::expansionEmpty, true,
         std::nullopt},
        {"191 words for ten keywords",
         [](Harness& h) {
             // Ten one-letter keywords. Together with the next row this fixes the limit for ten
             // keywords: 190 words pass and 191 fail.
             h.draft.content = u"a b c d e f g h i j\n\n"_s + quote;
             h.model->answer = words(191);
         },
         C::expansionTooLong, true, std::nullopt},
        {"190 words for ten keywords",
         [](Harness& h) {
             h.draft.content = u"a b c d e f g h i j\n\n"_s + quote;
             h.model->answer = words(190);
         },
         std::nullopt, true, std::nullopt},
        {"provider switched off",
         [](Harness& h) { h.providerError = error(AIError::providerUnavailable(u"off"_s)); }, C::providerUnavailable,
         false, std::nullopt},
        {"expanded", [](Harness&) {}, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.metadata = replyMetadata();
        h.draft = replyDraft({});
        // No signature stands above the quote in the basic draft, because a recognised one there
        // makes the action refuse the range before it asks the model.
        h.draft.content = keywords + u"\n\n"_s + quote;
        h.model->answer = good;
        c.arrange(h);
        // Copied before the run, to show afterwards that the action changed its text only through
        // the write callbacks and not in the harness's draft.
        const QString before = h.draft.content;
        const DraftActionExecutionResult result = h.run(Kind::expand);
        EXPECT_EQ(result.failureCode(), c.code);
        EXPECT_EQ(!h.model->requests.isEmpty(), c.modelCalled);
        ASSERT_EQ(h.activity.records().size(), 1);
        const QuorvaneActivityRecord& record = h.activity.records().first();
        EXPECT_EQ(record.title, tr(c.code ? "activity.keywords_expand_failed" : "activity.keywords_expanded"));
        if (c.detail) {
            EXPECT_EQ(record.detail, c.detail);
        }
        EXPECT_EQ(h.alerts->shown.size(), c.code ? 1 : 0);
        if (c.code) {
            EXPECT_FALSE(h.written);
        } else {
            ASSERT_TRUE(h.written);
            EXPECT_TRUE(h.written->endsWith(u"\n\n"_s + quote)) << h.written->toStdString();
            EXPECT_EQ(before, h.draft.content);
        }
        // Time saved and the insert count grow only when text was inserted, so a failed run must
        // leave both at zero.
        EXPECT_EQ(h.ledger.state().countedSessions, c.code ? 0 : 1);
        EXPECT_EQ(h.defaults.integer(Actions::insertCountKey), c.code ? 0 : 1);
    }
}

TEST(KeywordExpansionAction, ProviderSwitchedOffShowsTheFailureText)
{
    Harness h;
    h.metadata = replyMetadata();
    h.draft = replyDraft(u"friday ok"_s);
    h.providerError = error(AIError::providerUnavailable(u"Switched off."_s));
    EXPECT_EQ(h.run(Kind::expand).failureCode(), ComposeActionFailureCode::providerUnavailable);
    // The provider's own description must reach the user inside the expansion's failure text,
    // which uses another key than improve and restyle.
    EXPECT_EQ(h.alerts->shown,
              QStringList{trFormat("veskcompose.failed", AIError::providerUnavailable(u"Switched off."_s).errorDescription())});
}

TEST(KeywordExpansionAction, NoAccessLeavesTheMailProgramAlone)
{
    Harness h;
    h.metadata = replyMetadata();
    h.trusted = false;
    EXPECT_EQ(h.run(Kind::expand).failureCode(), ComposeActionFailureCode::accessibilityPermission);
    // The access check comes before the window is opened, so a refused permission never reaches
    // the mail program. The attempt still leaves one record, without a target.
    EXPECT_EQ(h.opened, 0);
    ASSERT_EQ(h.activity.records().size(), 1);
    EXPECT_FALSE(h.activity.records().first().target);
}

TEST(KeywordExpansionAction, NewMessageReplacesEverythingAboveTheSignature)
{
    Harness h;
    h.metadata = replyMetadata();
    h.metadata.action = u"new"_s;
    // A new message answers nobody, so the original subject and sender are cleared along with the
    // changed action.
    h.metadata.originalSubject.reset();
    h.metadata.originalFromAddress.reset();
    h.draft = replyDraft({});
    h.draft.content = u"lunch tuesday?\n\n"_s + signature;
    h.model->answer = u"Hi Bob,\n\nShall we have lunch on Tuesday?"_s;
    ASSERT_TRUE(h.run(Kind::expand).isSucceeded());
    // "lunch tuesday?" is replaced, while the blank line and the signature stay. With no quote
    // below it, the signature isn't a reason to refuse as it is in the table above.
    EXPECT_EQ(h.written, h.model->answer + u"\n\n"_s + signature);
    // No original sender is left in the metadata, so the address for the style lookup comes from
    // the draft's recipients.
    EXPECT_EQ(h.styleAsked, QStringList{u"bob@example.com"_s});
}

TEST(KeywordExpansionAction, BlockedHistoryStillReturnsTheResult)
{
    Harness h;
    h.metadata = replyMetadata();
    h.draft = replyDraft({});
    h.draft.content = u"friday ok, bring slides\n\n"_s + quote;
    h.model->answer = u"Hi Bob,\n\nFriday works for me. I will bring the slides."_s;
    // From here on the history takes no records, as the empty list below confirms, but the action
    // must still report success and the ledger must still count the session.
    h.activity.prepareForFactoryReset();
    EXPECT_TRUE(h.run(Kind::expand).isSucceeded());
    EXPECT_TRUE(h.activity.records().isEmpty());
    // Elapsed time comes from the injected clock; its start instant is after the access check.
    EXPECT_EQ(h.ledger.state().countedSessions, 1);
}

} // namespace
