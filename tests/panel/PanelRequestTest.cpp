// The panel's request sections: the placeholder, recent cues and dictated text, the pills'
// states and texts, the modifier menus, the translate-to names and the guidance rows.

#include "PanelFixture.h"
#include "drafting/ProviderKeyPresence.h"
#include "drafting/TranslationTargets.h"
#include "foundation/Localization.h"
#include "panel/PanelRequest.h"
#include "style/StyleIndexerStatus.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quorvane::test {
namespace {

// Tests the request object without any QML: state is set on the view model, and the texts, pill
// maps and flags that the QML would bind to are read back from the view's request. Actions such as
// picking a tone or clicking a pill go the other way and are checked on the model. The indexer
// status belongs to the fixture, so tests play out learning by setting it themselves. Tests that
// need to see started runs replace the model, and must take down the view first because it was
// built on the old one.
struct RequestUnderTest : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    StyleIndexerStatus indexer;
    int reindexed = 0;

    // The layout setting is written before the model and view are built, so both start in the
    // layout under test.
    explicit RequestUnderTest(bool simple = false)
    {
        settings->setPanelSimpleMode(simple);
        model = makeModel(world);
        recordRefreshes(*model);
        PanelViewEnvironment env = viewEnvironment();
        env.indexerStatus = &indexer;
        // Asking to learn the voice just raises a counter here. No learning starts, and the tests
        // move the indexer status by hand.
        env.reindex = [this] { ++reindexed; };
        view = std::make_unique<PanelView>(*model, env);
    }
    // Goes through the view on every call, so a test that has rebuilt its view gets the new
    // request object.
    PanelRequest& request() { return view->request(); }
    // The list is in the order of the enum values, so the action's number is also its index:
    // free-form is read at 6 and carries the digit 7.
    QVariantMap pill(PanelAction action) { return request().pills()[int(action)].toMap(); }
};

// Reads UTF-8 because some expected texts hold characters outside Latin-1, such as the long dash
// in the pill help.
QString s(const char* text) { return QString::fromUtf8(text); }

// The simple layout changes the text for the two reply actions, while summarize keeps the same key
// in both layouts. Both replies share one placeholder within a layout.
TEST(PanelRequestTest, PlaceholderFollowsTheActionAndTheLayout)
{
    struct Case {
        PanelAction action;
        bool simple;
        const char* key;
    };
    for (const Case& c : {Case{PanelAction::reply, false, "panel.placeholder_reply"},
                          Case{PanelAction::replyStyled, false, "panel.placeholder_reply"},
                          Case{PanelAction::summarize, false, "panel.placeholder_summarize"},
                          Case{PanelAction::extractActions, false, "panel.placeholder_actions"},
                          Case{PanelAction::translate, false, "panel.placeholder_translate"},
                          Case{PanelAction::improveDraft, false, "panel.placeholder_improve"},
                          Case{PanelAction::freeform, false, "panel.placeholder_freeform"},
                          Case{PanelAction::reply, true, "panel.placeholder_simple_reply"},
                          Case{PanelAction::replyStyled, true, "panel.placeholder_simple_reply"},
                          Case{PanelAction::summarize, true, "panel.placeholder_summarize"}}) {
        SCOPED_TRACE(c.key);
        RequestUnderTest t(c.simple);
        t.model->setCurrentAction(c.action);
        EXPECT_EQ(t.request().placeholder(), quorvane::tr(c.key));
        // If a missing translation came back as the bare key, the comparison above would still
        // pass. This check demands real text.
        EXPECT_NE(t.request().placeholder(), s(c.key)) << "the text is translated";
    }
}

// Only the recognised text is trimmed; the typed text is kept as it stands and a space is put
// between them. So "word " and "text" give two spaces, one typed and one added. An empty request
// gets no leading space, and a recognised text of nothing but white space leaves the request
// unchanged.
TEST(PanelRequestTest, DictatedTextMergesWithOneSpace)
{
    struct Case {
        const char* input;
        const char* recognised;
        const char* merged;
    };
    for (const Case& c : {Case{"word", " text ", "word text"}, Case{"word ", "text", "word  text"},
                          Case{"", "  text \n", "text"}, Case{"word", " \n ", "word"}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(PanelRequest::mergedRequest(s(c.input), s(c.recognised)), s(c.merged));
    }
}

TEST(PanelRequestTest, RecentCueReplacesTheRequestWithoutRunning)
{
    QList<PanelAction> started;
    RequestUnderTest t;
    // The view was built on the model that is about to be replaced, so it goes first and is built
    // again on the new model, which records its runs.
    t.view.reset();
    t.model = makeModel(t.world, &started);
    t.view = std::make_unique<PanelView>(*t.model, t.viewEnvironment());
    EXPECT_FALSE(t.request().hasRecentCues());
    t.model->setRecentCues({QStringLiteral("Say yes, warmly"), QStringLiteral("Decline")});
    EXPECT_TRUE(t.request().hasRecentCues());
    t.model->setInput(QStringLiteral("old text"));
    // Both flags start out false on purpose. Choosing a cue must turn the first one back on, since
    // the replaced text may be kept again, and must leave the focus alone.
    t.model->setCurrentInputMayPersist(false);
    t.view->setInputFocused(false);
    t.request().chooseRecentCue(QStringLiteral("Decline"));
    EXPECT_EQ(t.model->input(), QStringLiteral("Decline"));
    EXPECT_TRUE(t.model->currentInputMayPersist());
    EXPECT_FALSE(t.view->inputFocused());
    EXPECT_TRUE(started.isEmpty());
}

TEST(PanelRequestTest, PillStatesAndTexts)
{
    // A message and a key: every pill is ready; reply explains itself with its shortcut.
    {
        RequestUnderTest t;
        t.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
        const QVariantList pills = t.request().pills();
        // Seven pills with the digits 1 to 7, each one more than the pill's index; the shortcuts
        // rely on this match.
        ASSERT_EQ(pills.size(), 7);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(pills[i].toMap().value("digit").toInt(), i + 1);
        const QVariantMap reply = pills[0].toMap();
        EXPECT_TRUE(reply.value("selected").toBool());
        EXPECT_FALSE(reply.value("disabled").toBool());
        // Reply has an explanation, so the help reads label, dash, explanation and the shortcut in
        // brackets. Summarize has none, and its shortcut follows the dash directly.
        EXPECT_EQ(reply.value("help").toString(),
                  label(PanelAction::reply) + s(" — ") + *why(PanelAction::reply) + s(" (Ctrl+1)"));
        EXPECT_EQ(pills[2].toMap().value("help").toString(), label(PanelAction::summarize) + s(" — Ctrl+3"));
        EXPECT_EQ(pills[2].toMap().value("accessibleHint").toString(),
                  trFormat("a11y.panel_action_shortcut_hint", 3));
        EXPECT_EQ(reply.value("accessibleName").toString(), trFormat("a11y.panel_pill_action", label(PanelAction::reply)));
        // Free-form not current and its own request empty: it only selects.
        const QVariantMap freeform = pills[6].toMap();
        // An empty free-form request would normally dim the pill. While another action is current
        // the pill stays clickable, because a click is then the way to reach the field where the
        // request is typed.
        EXPECT_TRUE(freeform.value("selectOnly").toBool());
        EXPECT_TRUE(freeform.value("iconOnly").toBool());
        EXPECT_FALSE(freeform.value("disabled").toBool());
    }
    // Free-form current with an empty request: dimmed with the enter-request reason.
    {
        RequestUnderTest t;
        t.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
        // The request is as empty as before, but now the action is current. Selecting would change
        // nothing, so the pill is dimmed and gives its reason as the help text too.
        t.model->selectAction(PanelAction::freeform);
        const QVariantMap freeform = t.pill(PanelAction::freeform);
        EXPECT_FALSE(freeform.value("selectOnly").toBool());
        EXPECT_TRUE(freeform.value("disabled").toBool());
        EXPECT_EQ(freeform.value("reason").toString(), quorvane::tr("panel.disabled.enter_request"));
        EXPECT_EQ(freeform.value("help").toString(), quorvane::tr("panel.disabled.enter_request"));
    }
    // No message: the selection pills stay active and say they look the selection up.
    {
        RequestUnderTest t;
        for (PanelAction action : {PanelAction::reply, PanelAction::replyStyled, PanelAction::summarize,
                                   PanelAction::extractActions, PanelAction::translate}) {
            const QVariantMap pill = t.pill(action);
            // Without a message these pills are marked for a recheck instead of being disabled.
            // The help tells that a click looks the selection up, while the accessible hint still
            // names the missing mail.
            EXPECT_TRUE(pill.value("recheck").toBool()) << rawValue(action).toStdString();
            EXPECT_FALSE(pill.value("disabled").toBool());
            EXPECT_EQ(pill.value("help").toString(), quorvane::tr("panel.selection_recheck_help"));
            EXPECT_EQ(pill.value("accessibleHint").toString(), quorvane::tr("panel.disabled.select_email"));
        }
    }
    // Streaming: every pill dimmed, the modifier row stays.
    {
        RequestUnderTest t;
        t.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
        t.model->setIsStreaming(true);
        for (const QVariant& pill : t.request().pills())
            EXPECT_TRUE(pill.toMap().value("disabled").toBool());
        // The current action is still the initial reply, so its tone and length row remains
        // although every pill is dimmed.
        EXPECT_EQ(t.request().modifierKind(), s("toneLength"));
    }
}

// Shortcuts and clicks lead to the same pills, but a shortcut names the digit and a click names
// the action's number. Digit 7 is free-form, whose number is 6.
TEST(PanelRequestTest, PillClicksSelectOrRunAndShortcutsReachTheirPills)
{
    QList<PanelAction> started;
    RequestUnderTest t;
    t.view.reset();
    t.model = makeModel(t.world, &started);
    t.view = std::make_unique<PanelView>(*t.model, t.viewEnvironment());
    t.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));

    // The select-only free-form pill selects and focuses; nothing runs.
    EXPECT_TRUE(t.request().triggerShortcut(7));
    EXPECT_EQ(t.model->currentAction(), PanelAction::freeform);
    EXPECT_TRUE(t.view->inputFocused());
    EXPECT_TRUE(started.isEmpty());
    // A dimmed pill still goes through the run, which publishes its reason.
    t.request().clickPill(int(PanelAction::freeform));
    // Free-form is current since the shortcut above and its request is still empty. The click is
    // not swallowed: the attempted run leaves the reason as the model's error.
    EXPECT_EQ(t.model->lastError(), quorvane::tr("panel.disabled.enter_request"));

    EXPECT_TRUE(t.request().triggerShortcut(3));
    ASSERT_TRUE(testing::spinUntil([&] { return !started.isEmpty(); }));
    EXPECT_EQ(started.last(), PanelAction::summarize);
    // No pill has the digit 8, and the false result tells the caller that the key was not used.
    EXPECT_FALSE(t.request().triggerShortcut(8));
}

TEST(PanelRequestTest, ModifierMenusAndTranslationTargets)
{
    RequestUnderTest t;
    EXPECT_EQ(PanelRequest::toneItems().size(), 6);
    EXPECT_EQ(PanelRequest::lengthItems().size(), 4);
    EXPECT_EQ(PanelRequest::translateItems().size(), 20);
    // Picks go by position in the list and not by the shown text, so they do not depend on the
    // language: tone 2 is warm and length 1 is short.
    t.request().pickTone(2);
    EXPECT_EQ(t.model->tone(), PanelTone::warm);
    t.request().pickLength(1);
    EXPECT_EQ(t.model->length(), PanelLength::short_);

    struct Kind {
        PanelAction action;
        const char* kind;
    };
    // The kind decides which modifier row is shown. An empty string means none, as for summarize
    // and free-form.
    for (const Kind& k : {Kind{PanelAction::reply, "toneLength"}, Kind{PanelAction::improveDraft, "toneLength"},
                          Kind{PanelAction::translate, "translate"}, Kind{PanelAction::summarize, ""},
                          Kind{PanelAction::freeform, ""}}) {
        t.model->setCurrentAction(k.action);
        EXPECT_EQ(t.request().modifierKind(), s(k.kind)) << rawValue(k.action).toStdString();
    }

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    struct Name {
        const char* target;
        // A reference to one of the two locales above, which must stay alive for as long as the
        // table is read.
        const QLocale& locale;
        const char* shown;
    };
    // The lookup ignores case, so "german" is shown as "German", and the name follows the locale,
    // so French shows "allemand". A name outside the table, such as "Klingon", comes back as it
    // was typed.
    for (const Name& n : {Name{"German", english, "German"}, Name{"german", english, "German"},
                          Name{"German", french, "allemand"}, Name{"Klingon", english, "Klingon"}}) {
        SCOPED_TRACE(n.target);
        EXPECT_EQ(PanelRequest::localizedTranslationTarget(s(n.target), n.locale), s(n.shown));
    }
    // Plain "Chinese" must be shown with its script. Checking for a part of the name leaves its
    // exact form open.
    EXPECT_TRUE(PanelRequest::localizedTranslationTarget(s("Chinese"), english).contains(s("Simplified")));

    // The menu lists the table in order; picking a row writes its English name.
    const auto& options = TranslationTargets::options();
    // Row i of the menu must be entry i of the table, because a pick hands over nothing but the
    // index.
    for (size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(PanelRequest::translateItems()[int(i)].toString(),
                  PanelRequest::localizedTranslationTarget(options[i].prompt, QLocale()));
    t.model->setCurrentAction(PanelAction::translate);
    // With an empty request the menu shows the preferred target, so the user sees a language
    // before choosing one.
    t.model->setInput(QString());
    EXPECT_EQ(t.request().translateValue(),
              PanelRequest::localizedTranslationTarget(TranslationTargets::preferredTranslationTarget(), QLocale()));
    // Found by its language code, so that the test does not depend on where German stands in the
    // table.
    const auto german = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.code == u"de"; });
    ASSERT_NE(german, options.end());
    t.request().pickTranslateTarget(int(german - options.begin()));
    // The request gets the English name from the table, whatever language the menu is shown in.
    EXPECT_EQ(t.model->input(), s("German"));
    // Free text that matches no entry is kept and shown as the target.
    t.model->setInput(s("Quenya"));
    EXPECT_EQ(t.request().translateValue(), s("Quenya"));
}

TEST(PanelRequestTest, WhyTextAndVoiceRowAndSwapNote)
{
    RequestUnderTest t;
    struct Case {
        PanelAction action;
        bool indexed;
        std::optional<QString> label;
        int samples;
        // Without a value the action has no why line at all, which differs from a line with empty
        // text.
        std::optional<QString> why;
    };
    const QString work = s("Work");
    // The named text needs a learned voice, an account label and a sample count above zero. With 0
    // samples or no label the general learned text is used, and without a learned voice the plain
    // one. Plain reply ignores the voice, and the last three actions have no line.
    for (const Case& c :
         {Case{PanelAction::replyStyled, true, work, 120, trFormat("panel.why_reply_styled_learned_named", work, s("120"))},
          Case{PanelAction::replyStyled, true, work, 0, quorvane::tr("panel.why_reply_styled_learned")},
          Case{PanelAction::replyStyled, true, std::nullopt, 120, quorvane::tr("panel.why_reply_styled_learned")},
          Case{PanelAction::replyStyled, false, work, 120, quorvane::tr("panel.why_reply_styled")},
          Case{PanelAction::reply, true, work, 120, quorvane::tr("panel.why_reply")},
          Case{PanelAction::summarize, true, work, 120, std::nullopt},
          Case{PanelAction::extractActions, true, work, 120, std::nullopt},
          Case{PanelAction::freeform, true, work, 120, std::nullopt}}) {
        // All rows share one fixture, so each row sets every value again before the text is read.
        t.model->setCurrentAction(c.action);
        t.model->setAccountResolvedForSelection(true);
        t.model->setVoiceIndexedForSelection(c.indexed);
        t.model->setVoiceAccountLabel(c.label);
        t.model->setVoiceSampleCount(c.samples);
        EXPECT_EQ(t.request().whyText(), c.why) << rawValue(c.action).toStdString() << c.samples;
    }

    // The voice row: needs voice (named or not), learning with progress, and its buttons.
    t.model->setCurrentAction(PanelAction::replyStyled);
    // The account is still resolved and labelled "Work" from the last row of the table, so the
    // first message names it. Removing the label then gives the general message.
    t.model->setVoiceIndexedForSelection(false);
    EXPECT_TRUE(t.request().showVoiceDependency());
    EXPECT_EQ(t.request().voiceDependencyMessage(), trFormat("panel.my_style_needs_voice_named", work));
    t.model->setVoiceAccountLabel(std::nullopt);
    EXPECT_EQ(t.request().voiceDependencyMessage(), quorvane::tr("panel.my_style_needs_voice"));
    t.request().teachVoice();
    // The button calls the reindex hook once. The hook does not touch the indexer status, so the
    // test starts the learning state itself in the next lines.
    EXPECT_EQ(t.reindexed, 1);
    t.indexer.setRunning(true);
    t.indexer.setProgressTotal(40);
    t.indexer.setProgressCurrent(3);
    // Running learning takes precedence over the needs-voice text, although the voice is still
    // missing. With 3 of 40 done, the progress text is given both numbers.
    EXPECT_EQ(t.request().voiceDependencyMessage(), quorvane::tr("panel.my_style_learning_now"));
    EXPECT_EQ(t.request().voiceDependencyProgress(), trFormat("panel.my_style_learning_progress", 3, 40));
    t.request().usePlainReply();
    // Falling back to a plain reply changes the action, and this alone removes the row, since a
    // plain reply does not depend on a voice.
    EXPECT_EQ(t.model->currentAction(), PanelAction::reply);
    EXPECT_FALSE(t.request().showVoiceDependency());

    // The swap note, once dismissed, stays away, also for the next run's settings.
    t.model->setShowMyStyleDefaultNote(true);
    EXPECT_TRUE(t.request().showSwapNote());
    t.request().dismissSwapNote();
    EXPECT_FALSE(t.request().showSwapNote());
    // A second settings object over the same stored defaults acts as the next start of the
    // program, which shows that the dismissal was saved and not just held in memory.
    AppSettings nextRun(t.defaults);
    EXPECT_TRUE(nextRun.hasSeenMyStyleDefaultNote());
}

// A styled reply without a voice shows one notice, the voice row, whose text tells a voice
// never learned from one that learning found too few messages for; when learning commits,
// the row and any stale "teach your voice" error go, and the why line gives the count.
TEST(PanelRequestTest, VoiceRowIsTheOneNoticeAndFollowsLearning)
{
    RequestUnderTest t;
    const QString work = s("Work");
    // The mail is selected in the fixture's world and not just set on the model, so the look-up
    // after learning has an account to work with.
    t.world.mail->select(sampleMessage(s("<m@x>")));
    t.model->setCurrentAction(PanelAction::replyStyled);
    t.model->setAccountResolvedForSelection(true);
    t.model->setVoiceIndexedForSelection(false);
    struct Case {
        bool learnedAnywhere;
        std::optional<QString> label;
        QString text;
    };
    // Two independent choices give four texts: whether a voice was learned for any account picks
    // "needs voice" or "too few", and the label picks the named form or the general one.
    for (const Case& c : {Case{false, work, trFormat("panel.my_style_needs_voice_named", work)},
                          Case{false, std::nullopt, quorvane::tr("panel.my_style_needs_voice")},
                          Case{true, work, trFormat("panel.my_style_too_few_named", work)},
                          Case{true, std::nullopt, quorvane::tr("panel.my_style_too_few")}}) {
        t.model->setVoiceLearnedAnywhere(c.learnedAnywhere);
        t.model->setVoiceAccountLabel(c.label);
        EXPECT_TRUE(t.request().showVoiceDependency());
        EXPECT_EQ(t.request().voiceDependencyMessage(), c.text) << c.learnedAnywhere;
    }

    // Teaching: progress while it runs.
    t.model->setVoiceLearnedAnywhere(false);
    t.model->setLastError(s("old voice error"));
    // A stale error is planted whose remedy is teaching the voice. The commit of the learning
    // further down must clear it.
    t.model->setLastErrorRecovery(PanelErrorRecovery::teachVoice);
    t.request().teachVoice();
    t.indexer.setRunning(true);
    t.indexer.setProgressTotal(14);
    t.indexer.setProgressCurrent(5);
    EXPECT_EQ(t.request().voiceDependencyMessage(), quorvane::tr("panel.my_style_learning_now"));
    EXPECT_EQ(t.request().voiceDependencyProgress(), trFormat("panel.my_style_learning_progress", 5, 14));

    // Learning commits with a voice for the account: every notice goes, the count shows.
    t.world.learnedSamples.insert(s("acct-1"), 14);
    t.indexer.setRunning(false);
    t.indexer.setVersion(t.indexer.version() + 1);
    EXPECT_FALSE(t.model->lastError());
    // The error is gone at once, but the new voice state comes in later, so the row and the why
    // line are read after this wait.
    ASSERT_TRUE(testing::spinUntil([&] { return t.model->voiceIndexedForSelection(); }));
    EXPECT_FALSE(t.request().showVoiceDependency());
    // The last row of the table left the label empty, so the "Work" shown here was filled in by
    // the new look-up, together with the count of 14.
    EXPECT_EQ(t.request().whyText(), trFormat("panel.why_reply_styled_learned_named", work, s("14")));
    EXPECT_EQ(t.model->currentAction(), PanelAction::replyStyled);

    // Learning that ends with too little for this account says so, not "never learned".
    t.world.learnedSamples.insert(s("acct-1"), 0);
    // This account ends with 0 samples while another one has 30. A voice thus exists somewhere,
    // which selects the "too few" text instead of "needs voice".
    t.world.learnedSamples.insert(s("acct-2"), 30);
    t.indexer.setVersion(t.indexer.version() + 1);
    ASSERT_TRUE(testing::spinUntil([&] { return !t.model->voiceIndexedForSelection(); }));
    ASSERT_TRUE(testing::spinUntil([&] { return t.model->voiceLearnedAnywhere(); }));
    EXPECT_TRUE(t.request().showVoiceDependency());
    EXPECT_EQ(t.request().voiceDependencyMessage(), trFormat("panel.my_style_too_few_named", work));
}

// The pinned message decides whether the row appears and which link it opens; the live message
// counts when nothing is pinned. Links are recorded by the fixture, so no browser opens.
TEST(PanelRequestTest, UnsubscribeRowPrefersThePinAndOpensOnlyWebLinks)
{
    RequestUnderTest t;
    MailMessageRef live = sampleMessage(QStringLiteral("<live@x>"));
    live.content = s("Bye: https://news.example.com/unsubscribe?u=1.");
    MailMessageRef pinned = sampleMessage(QStringLiteral("<pin@x>"));
    // This link ends at the space before "for", and its path says opt-out instead of unsubscribe.
    pinned.content = s("See https://pinned.example.com/opt-out/42 for more");
    t.model->setLiveMessage(live);
    ASSERT_TRUE(t.request().hasUnsubscribe());
    t.model->setPinnedMessage(pinned);
    ASSERT_TRUE(t.request().hasUnsubscribe());
    t.request().openUnsubscribe();
    EXPECT_EQ(t.links, (QList<QUrl>{QUrl(s("https://pinned.example.com/opt-out/42"))}));
    pinned.content = s("No link here");
    t.model->setPinnedMessage(pinned);
    // A pinned message without a link hides the row even though the live message still has one.
    // There is no fallback, since a link from another mail than the pinned one would mislead the
    // user.
    EXPECT_FALSE(t.request().hasUnsubscribe());
    t.model->setPinnedMessage(std::nullopt);
    EXPECT_TRUE(t.request().hasUnsubscribe());
    t.model->setLiveMessage(std::nullopt);
    EXPECT_FALSE(t.request().hasUnsubscribe());
}

// The key presence caches what the reader says, and the model and the view both work from that one
// cache. Building the pills may ask the cache as often as it likes, while the reader itself runs
// on a refresh.
TEST(PanelRequestTest, TypingNeverReadsTheKeyringAndKeyChangesRedrawThePills)
{
    // Atomic, so that the reader may run on another thread while the test polls the count. Both
    // values are declared before the presence object, whose reader refers to them.
    std::atomic<int> reads{0};
    std::atomic<bool> stored{false};
    ProviderKeyPresence presence([&](AIProviderKind) -> std::optional<QString> {
        ++reads;
        return stored ? std::optional<QString>(s("sk-test")) : std::nullopt;
    });
    PanelFixture f;
    PanelEnvironment modelEnv = f.world.environment();
    // The model asks the same presence object that the view is given below, so the reasons and the
    // redraw of the pills follow one cache.
    modelEnv.hasKey = [&](AIProviderKind kind) { return presence.hasKey(kind); };
    PanelViewModel model(modelEnv);
    model.setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
    PanelViewEnvironment env = f.viewEnvironment();
    env.keyPresence = &presence;
    PanelView view(model, env);
    presence.refresh(AIProviderKind::claude);
    ASSERT_TRUE(testing::spinUntil([&] { return reads.load() >= 1; }));
    // Lets a queued result of the first read arrive before the count is taken as the baseline.
    QCoreApplication::processEvents();
    const int readsBefore = reads.load();
    // The expected reason is taken from the model while no key is stored, so the comparison at the
    // end does not depend on its wording. It must not be empty, because an empty reason stands for
    // a pill that is ready.
    const QString noKey = model.reasonDisabled(PanelAction::reply, true, false).value_or(QString());
    ASSERT_FALSE(noKey.isEmpty());

    QString typed;
    // A hundred edits, each followed by building all the pills as a redraw would do. One read per
    // edit would raise the count by 100; it must not move at all.
    for (int i = 0; i < 100; ++i) {
        typed.append(u'a');
        model.setInput(typed);
        (void)view.request().pills();
    }
    EXPECT_EQ(reads.load(), readsBefore);

    // The cache answers once the new read is in; the pills follow its announcement.
    const auto replyReason = [&] { return view.request().pills()[0].toMap().value("reason").toString(); };
    // Changing the stored value is not enough by itself, as the cache keeps its answer until a
    // refresh reads again. The wait ends when the pill's reason has become empty.
    stored = true;
    presence.refresh(AIProviderKind::claude);
    EXPECT_TRUE(testing::spinUntil([&] { return replyReason().isEmpty(); }));
    // The other direction: once the key is gone and a refresh has run, the pill must give the same
    // reason as at the start.
    stored = false;
    presence.refresh(AIProviderKind::claude);
    EXPECT_TRUE(testing::spinUntil([&] { return replyReason() == noKey; }));
}

} // namespace
} // namespace quorvane::test
