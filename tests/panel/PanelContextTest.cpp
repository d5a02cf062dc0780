// What the panel says it acts on and what went wrong: the context chip's forms, the sender's
// history, pin drift and reply scope, the teaser and recovery entry, the empty state, the
// error row and the graduation offer.

#include "PanelFixture.h"
#include "panel/PanelContext.h"
#include "platform/workspace/FakeWorkspace.h"
#include "shell/PermissionWatcher.h"
#include "shell/RepeatingTimer.h"
#include "style/StyleIndexerStatus.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace quorvane::test {
namespace {

// Drops the callback it is given, so the permission watcher never checks by itself and its state
// changes just when a test sets it.
struct SilentTimer final : RepeatingTimer {
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
};

// Records the requests the panel makes of the application, in order, so that a test can compare
// the whole list and also notice an unwanted extra call.
struct ContextDelegate final : PanelDelegate {
    QStringList calls;
    void openSettings(std::optional<SettingsTab> tab) override
    {
        // An empty optional compares unequal to the tab, so opening settings without a tab is
        // logged as plain "settings".
        calls.append(tab == SettingsTab::providers ? QStringLiteral("settings:providers") : QStringLiteral("settings"));
    }
    // This call, run and quit leave no entry, so the list of calls says nothing about them.
    void openWorkspace() override {}
    void openInboxReset() override { calls.append(QStringLiteral("inboxReset")); }
    void requestMailAccess() override { calls.append(QStringLiteral("requestMailAccess")); }
    void reindexSentMail() override { calls.append(QStringLiteral("reindex")); }
    void run(Command) override {}
    void quit() override {}
};

// A panel view on a fake world, with the sender lookup, provider readiness and mail launch
// replaced by members a test can set or count. The view is declared last and so destroyed first,
// while the model, the watcher and the indexer status it points to still exist.
struct ContextUnderTest : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PermissionWatcher> perms;
    StyleIndexerStatus indexerStatus;
    std::shared_ptr<ContextDelegate> delegate = std::make_shared<ContextDelegate>();
    // Sender lookups: how many ran and what they answer, by address.
    int lookups = 0;
    // An address missing here is answered with an empty profile and no summary, as for a sender
    // the user never wrote to.
    QHash<QString, SenderInsight> insights;
    // Read at the time of the call, so a test may change it after construction. Other providers
    // are reported ready regardless.
    ProviderReadinessState ollamaReadiness = ProviderReadinessState::ready();
    int mailOpened = 0;
    std::unique_ptr<PanelView> view;

    // The optional callback writes stored defaults before the panel exists, which is how a test
    // imitates a relaunch with earlier choices on disk.
    explicit ContextUnderTest(std::function<void(DefaultsStore&)> prepare = {})
    {
        if (prepare) {
            prepare(defaults);
            // The settings object is made anew so that it starts from the values just written.
            // This has to come before the model and the view, which are built against the settings
            // in place at that moment.
            settings = std::make_unique<AppSettings>(defaults);
        }
        model = makeModel(world);
        recordRefreshes(*model);
        perms = std::make_unique<PermissionWatcher>([]() -> QCoro::Task<bool> { co_return true; },
                                                    []() -> QCoro::Task<bool> { co_return true; },
                                                    std::make_unique<SilentTimer>());
        // Access starts as granted. A test of the refused state sets it to false itself.
        perms->setMailAutomation(true);
        // The installed delegate is global, so with several fixtures in one test the latest one
        // receives the calls. A test that reads a fixture's call list must therefore act on it
        // before building the next fixture.
        PanelDelegate::install(delegate);
        view = std::make_unique<PanelView>(*model, environment());
    }
    ~ContextUnderTest() { PanelDelegate::install(nullptr); }

    PanelViewEnvironment environment()
    {
        PanelViewEnvironment env = viewEnvironment();
        env.permissions = perms.get();
        env.indexerStatus = &indexerStatus;
        // Nothing is awaited inside, and a QCoro task starts running at the call, so the lookup is
        // complete when the call returns. That is why tests can check the badge right after
        // setting a message, without running the event loop.
        env.context.senderInsight = [this](QString address) -> QCoro::Task<SenderInsight> {
            ++lookups;
            SenderInsight insight = insights.value(address, SenderInsight{SenderProfile{address}, std::nullopt});
            co_return insight;
        };
        env.context.readiness = [this](AIProviderKind kind) {
            return kind == AIProviderKind::ollama ? ollamaReadiness : ProviderReadinessState::ready();
        };
        env.context.openMailProgram = [this] { ++mailOpened; };
        return env;
    }

    PanelContext& context() { return view->context(); }
};

MailMessageRef message(const QString& id, const QString& sender, QStringList recipients = {})
{
    MailMessageRef m = sampleMessage(id, QStringLiteral("Subject ") + id);
    m.sender = sender;
    m.senderAddress = id + QStringLiteral("@example.org");
    m.recipients = std::move(recipients);
    return m;
}

TEST(PanelContextTest, TheFormFollowsTheActionAndTheMessage)
{
    struct Case {
        PanelAction action;
        bool withMessage;
        const char* form;
    };
    // The draft form and the empty form of freeform do not depend on a message, so both actions
    // appear with and without one. For the other actions the message decides between the chip and
    // the no-selection row.
    const Case cases[] = {
        {PanelAction::reply, true, "message"},          {PanelAction::replyStyled, false, "noSelection"},
        {PanelAction::summarize, true, "message"},      {PanelAction::extractActions, false, "noSelection"},
        {PanelAction::translate, true, "message"},      {PanelAction::improveDraft, true, "draft"},
        {PanelAction::improveDraft, false, "draft"},    {PanelAction::freeform, true, ""},
        {PanelAction::freeform, false, ""},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that no action or message carries over from the case
        // before.
        ContextUnderTest t;
        t.model->setCurrentAction(c.action);
        if (c.withMessage)
            t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
        EXPECT_EQ(t.context().chipForm(), QString::fromLatin1(c.form)) << rawValue(c.action).toStdString();
    }
}

TEST(PanelContextTest, DisplayNameTakesTheNameBeforeTheAddress)
{
    // Surrounding quotes and spaces are dropped, and the name ends at the first angle bracket: the
    // last case has two addresses and still gives Bo. When no name is left, as with empty quotes
    // or a bare address, the whole text is returned unchanged so that the chip is never blank.
    const std::pair<const char*, const char*> cases[] = {
        {"\"Ann Lee\" <ann@x.org>", "Ann Lee"}, {"Ann Lee <ann@x.org>", "Ann Lee"},
        {"<ann@x.org>", "<ann@x.org>"},         {"ann@x.org", "ann@x.org"},
        {"\"\" <ann@x.org>", "\"\" <ann@x.org>"}, {"  \"Bo\"  <b@x.org> <c@x.org>", "Bo"},
    };
    for (const auto& [sender, expected] : cases)
        EXPECT_EQ(PanelContext::displayName(QString::fromUtf8(sender)), QString::fromUtf8(expected)) << sender;
}

TEST(PanelContextTest, ReplyScopeNeedsTwoRecipientsAndTheSelectedSegmentDoesNothing)
{
    ContextUnderTest t;
    // One recipient leaves nobody else to include, so the choice between reply and reply all is
    // not offered.
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann"), {QStringLiteral("me@x.org")}));
    EXPECT_FALSE(t.context().showReplyScope());
    t.model->setLiveMessage(
        message(QStringLiteral("m2"), QStringLiteral("Ann"), {QStringLiteral("me@x.org"), QStringLiteral("bo@x.org")}));
    EXPECT_TRUE(t.context().showReplyScope());

    QSignalSpy changes(t.model.get(), &PanelViewModel::replyAllSelectedChanged);
    // Reply is already the selected segment, so choosing it must not emit a change.
    t.context().setReplyAll(false);
    EXPECT_TRUE(changes.isEmpty());
    t.context().setReplyAll(true);
    EXPECT_TRUE(t.context().replyAll());
    t.context().setReplyAll(true);
    // Two calls with true give one signal, because the second finds the value already set.
    EXPECT_EQ(changes.size(), 1);
}

TEST(PanelContextTest, TheSenderIsLookedUpOncePerShownMessageAndAgainAfterLearning)
{
    ContextUnderTest t;
    SenderProfile known{QStringLiteral("m1@example.org")};
    known.totalSent = 3;
    t.insights.insert(QStringLiteral("m1@example.org"),
                      {known, QStringLiteral("3 messages · neutral, concise")});
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("\"Ann\" <m1@example.org>")));
    // The lookup ran within setLiveMessage, so its result can be checked straight away.
    EXPECT_EQ(t.lookups, 1);
    EXPECT_EQ(t.context().historyBadge(), QStringLiteral("3 past"));
    EXPECT_EQ(t.context().styleSummary(), QStringLiteral("3 messages · neutral, concise"));
    EXPECT_EQ(t.context().helpText(),
              QStringLiteral("Ann \u2014 Subject m1\n3 messages · neutral, concise"));

    // Redraws for other reasons, and the same message read again, look nothing up.
    t.model->setInput(QStringLiteral("thanks"));
    t.model->setCurrentAction(PanelAction::summarize);
    // A separate object with the same id and sender, as when the same selection is read again. It
    // must not count as a new message.
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("\"Ann\" <m1@example.org>")));
    EXPECT_EQ(t.lookups, 1);

    // A finished learning run may know more.
    t.indexerStatus.setVersion(t.indexerStatus.version() + 1);
    // The message is unchanged here; the raised version alone causes the second lookup.
    EXPECT_EQ(t.lookups, 2);
    // Another message asks again; a sender without samples shows no badge and no summary.
    t.model->setLiveMessage(message(QStringLiteral("m2"), QStringLiteral("Bo")));
    EXPECT_EQ(t.lookups, 3);
    EXPECT_TRUE(t.context().historyBadge().isEmpty());
    EXPECT_FALSE(t.context().styleSummary());
}

TEST(PanelContextTest, SenderDetailsListWhatIsKnownInOrder)
{
    SenderProfile nothing{QStringLiteral("a@x.org")};
    // The count is printed even when it is 0, while the fields that are not set leave out their
    // lines entirely.
    EXPECT_EQ(PanelContext::senderInfoLines(nothing), QStringList{QStringLiteral("Messages you sent: 0")});

    SenderProfile full{QStringLiteral("a@x.org")};
    full.totalSent = 4;
    full.firstSeen = QDateTime(QDate(2025, 1, 3), QTime(12, 0), QTimeZone::utc());
    full.lastSeen = QDateTime(QDate(2026, 2, 9), QTime(12, 0), QTimeZone::utc());
    full.topics = {QStringLiteral("budget"), QStringLiteral("roadmap")};
    full.avgUserReplyLength = 41.9;
    // The dates go through the same formatting function as the panel, so the test does not depend
    // on how a date is written. The average of 41.9 is cut to 41, not rounded to 42.
    EXPECT_EQ(PanelContext::senderInfoLines(full),
              (QStringList{QStringLiteral("Messages you sent: 4"),
                           QStringLiteral("First: ") + abbreviatedDate(*full.firstSeen),
                           QStringLiteral("Latest: ") + abbreviatedDate(*full.lastSeen),
                           QStringLiteral("Topics: budget, roadmap"), QStringLiteral("Your replies average 41 words")}));

    ContextUnderTest t;
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("\"Ann\" <m1@example.org>")));
    t.context().showSenderInfo();
    ASSERT_EQ(t.alerts->shown.size(), 1);
    EXPECT_EQ(t.alerts->shown[0].messageText, QStringLiteral("You and Ann"));
    // No insight was stored for this address, so the alert falls back to the single count line.
    EXPECT_EQ(t.alerts->shown[0].informativeText, QStringLiteral("Messages you sent: 0"));
    EXPECT_EQ(t.alerts->shown[0].buttons, QStringList{QStringLiteral("OK")});
}

TEST(PanelContextTest, PinDriftWarnsAndAnnouncesOnce)
{
    ContextUnderTest t;
    // Its address has no stored insight, so the help text has no style line and its second line is
    // free for the drift notice.
    const MailMessageRef first = message(QStringLiteral("m1"), QStringLiteral("Ann"));
    t.model->setLiveMessage(first);
    EXPECT_FALSE(t.context().pinned());
    EXPECT_EQ(t.context().pinHelp(), QStringLiteral("Pin this message"));
    t.context().togglePin();
    EXPECT_TRUE(t.context().pinned());
    // The pinned message is still the live one, so there is no drift yet.
    EXPECT_FALSE(t.context().pinDrift());
    EXPECT_EQ(t.context().pinHelp(), QStringLiteral("Unpin and follow Mail's selection"));

    t.model->setLiveMessage(message(QStringLiteral("m2"), QStringLiteral("\"Bo\" <b@x.org>")));
    EXPECT_TRUE(t.context().pinDrift());
    // The chip goes on describing the pinned m1 although m2 is now live.
    EXPECT_EQ(t.context().subject(), QStringLiteral("Subject m1"));
    // The first line names the pinned message and the second the live sender. value(1) yields an
    // empty string if the second line is absent, so a failure shows as a mismatch and not as a
    // crash.
    EXPECT_EQ(t.context().helpText().split(u'\n').value(1), QStringLiteral("Mail now shows a message from Bo"));
    t.model->setLiveMessage(message(QStringLiteral("m3"), QStringLiteral("Cy")));
    // Counts by exact text, since the announcer may hold other announcements too.
    const auto drifts = [&] {
        return std::count_if(t.announcer.announcements().cbegin(), t.announcer.announcements().cend(),
                             [](const auto& a) { return a.text == QStringLiteral("Pinned message differs from Mail's selection"); });
    };
    // Moving from m2 to m3 keeps the drift going, so it is not announced a second time.
    EXPECT_EQ(drifts(), 1);

    // No live message: nothing to drift from.
    t.model->setLiveMessage(std::nullopt);
    EXPECT_TRUE(t.context().pinned());
    EXPECT_FALSE(t.context().pinDrift());
    // With the drift over, the help text is back to its one line about the pinned message.
    EXPECT_EQ(t.context().helpText(), QStringLiteral("Ann \u2014 Subject m1"));
}

TEST(PanelContextTest, TheNoSelectionRowShowsTheErrorOrTheHint)
{
    ContextUnderTest t;
    // An error that is present but empty counts as no error, so the hint is shown and not a blank
    // row.
    t.model->setContextError(QString());
    EXPECT_FALSE(t.context().errorForm());
    EXPECT_EQ(t.context().noEmailHint(), QStringLiteral("Select a message in Mail to work on it"));
    // Set directly on the watcher; the hint changes from selecting a message to allowing access.
    t.perms->setMailAutomation(false);
    EXPECT_EQ(t.context().noEmailHint(), QStringLiteral("Allow Quorvane to read Mail to see your selection"));

    // Markup and a line break check that the text reaches the row exactly as it was given.
    const QString raw = QStringLiteral("Mail refused: <b>not allowed</b>\nline two");
    t.model->setContextError(raw);
    EXPECT_TRUE(t.context().errorForm());
    EXPECT_EQ(t.context().errorText(), raw);
    t.context().grantMailAccess();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("requestMailAccess")});
    t.context().openMail();
    EXPECT_EQ(t.mailOpened, 1);

    // With a message in context the error is not shown at all.
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
    EXPECT_EQ(t.context().chipForm(), QStringLiteral("message"));
    // The context error is still set in the model. The message in context is what keeps it from
    // being shown.
    EXPECT_FALSE(t.context().errorForm());
}

// Runs the real launch routine on a fake workspace that records what was opened, and how.
TEST(PanelContextTest, OpenMailStartsTheMailProgramOnlyWhenItIsNotRunning)
{
    const QString mail = QStringLiteral("com.apple.mail");
    const ApplicationLocation location{QStringLiteral("/usr/bin/quorvane-mailhost"), {}};
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->setInstalled(mail, location);
    // Blocks until the coroutine has finished, so the checks below see its final effect.
    QCoro::waitFor(PanelContext::openMailProgram(workspace));
    EXPECT_EQ(workspace->opened(), QList<ApplicationLocation>{location});
    ASSERT_EQ(workspace->openedConfigurations().size(), 1);
    // The program has to come to the front when started, as the user asked to see it.
    EXPECT_TRUE(workspace->openedConfigurations()[0].activates);
    // Running now: brought forward, not started again.
    QCoro::waitFor(PanelContext::openMailProgram(workspace));
    EXPECT_EQ(workspace->opened().size(), 1);

    // Nothing is installed in this workspace, so the call must end without opening anything.
    auto nowhere = std::make_shared<FakeWorkspace>();
    QCoro::waitFor(PanelContext::openMailProgram(nowhere));
    EXPECT_TRUE(nowhere->opened().isEmpty());
}

TEST(PanelContextTest, TheRecoveryEntryFollowsTheJournalLive)
{
    // These locals are captured by reference in a reader that the whole class shares, so the
    // reader has to be removed before the test returns.
    InboxResetRecoveryIndicator indicator = InboxResetRecoveryIndicator::none;
    int journalReads = 0;
    PanelView::installRecoveryIndicatorReader([&] {
        ++journalReads;
        return indicator;
    });
    ContextUnderTest t;
    // Redraws read the journal's last answer, never the journal.
    const int readsBefore = journalReads;
    // Typing, changing the action, and setting and clearing an error each alter the panel, and
    // none of them may lead to a read of the journal.
    t.model->setInput(QStringLiteral("thanks"));
    t.model->setCurrentAction(PanelAction::summarize);
    t.model->setContextError(QStringLiteral("Mail is busy."));
    t.model->setContextError(std::nullopt);
    EXPECT_EQ(journalReads, readsBefore);
    struct Case {
        InboxResetRecoveryIndicator indicator;
        const char* label;
        const char* symbol;
    };
    // The last case returns to none, which shows that the entry also disappears again and does not
    // just change its label.
    const Case cases[] = {
        {InboxResetRecoveryIndicator::review, "Review cleanup", "checkmark.circle.fill"},
        {InboxResetRecoveryIndicator::verification, "Check cleanup", "exclamationmark.triangle.fill"},
        {InboxResetRecoveryIndicator::none, "", ""},
    };
    for (const Case& c : cases) {
        // The new answer must be in place before the notification goes out, because the
        // notification is what triggers the read.
        indicator = c.indicator;
        t.center.post(inboxCleanupRecoveryDidChange);
        // The label is awaited because the reading may finish after the post returns.
        EXPECT_TRUE(testing::spinUntil([&] { return t.context().cleanupEntryLabel() == QString::fromUtf8(c.label); }))
            << c.label;
        // The first character of an empty label is the terminating zero, so the none case expects
        // a hidden entry and the other two a visible one.
        EXPECT_EQ(t.context().showRecoveryEntry(), *c.label != 0);
        EXPECT_EQ(t.context().cleanupEntrySymbol(), QString::fromLatin1(c.symbol));
    }
    t.context().openInboxReset();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("inboxReset")});
    // Removed while the captured locals still exist; a later read would otherwise use dead
    // variables.
    PanelView::installRecoveryIndicatorReader({});
}

TEST(PanelContextTest, TheTeaserShowsUntilDismissedOrOpened)
{
    // Asks the view which sections are present, so no QML scene is needed.
    auto teaserShown = [](ContextUnderTest& t) {
        return t.view->presentSections().contains(QStringLiteral("inboxCleanupTeaser"));
    };
    ContextUnderTest t;
    t.settings->setPanelSimpleMode(false);
    // The full layout is not enough by itself: without a message in context the teaser stays away.
    EXPECT_FALSE(teaserShown(t));
    t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
    EXPECT_TRUE(teaserShown(t));
    // The simple layout hides the teaser without dismissing it, so it would be back once the full
    // layout returns. It is the dismissal below that lasts.
    t.settings->setPanelSimpleMode(true);
    EXPECT_FALSE(teaserShown(t));
    t.settings->setPanelSimpleMode(false);
    t.context().dismissTeaser();
    EXPECT_FALSE(teaserShown(t));
    EXPECT_TRUE(t.defaults.boolean(PanelView::teaserDismissedKey));
    // Reopened and relaunched: the stored dismissal keeps it hidden.
    ContextUnderTest relaunched([](DefaultsStore& d) { d.setBool(PanelView::teaserDismissedKey, true); });
    relaunched.settings->setPanelSimpleMode(false);
    relaunched.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
    EXPECT_FALSE(teaserShown(relaunched));

    // Open dismisses, then opens Inbox Reset; the notification hides another panel's at once.
    ContextUnderTest opened;
    opened.settings->setPanelSimpleMode(false);
    opened.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
    // Checked before the next fixture is built, since that one installs its own delegate in place
    // of this one.
    opened.context().openFromTeaser();
    EXPECT_FALSE(teaserShown(opened));
    EXPECT_EQ(opened.delegate->calls, QStringList{QStringLiteral("inboxReset")});
    ContextUnderTest other;
    other.settings->setPanelSimpleMode(false);
    other.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
    // Posted to this fixture's own center without touching its teaser, as if Inbox Reset had been
    // opened from another panel.
    other.center.post(notifications::inboxCleanupDidOpen);
    EXPECT_TRUE(testing::spinUntil([&] { return !teaserShown(other); }));
}

TEST(PanelContextTest, TheEmptyStateIsForTheMessageActionsWithoutAMessage)
{
    for (PanelAction action : allPanelActions) {
        ContextUnderTest t;
        t.model->setCurrentAction(action);
        // Drafting and freeform work without a selected message, so they are the two actions with
        // no empty state.
        const bool messageAction = action != PanelAction::improveDraft && action != PanelAction::freeform;
        EXPECT_EQ(t.context().showEmptyState(), messageAction) << rawValue(action).toStdString();
        t.model->setLiveMessage(message(QStringLiteral("m1"), QStringLiteral("Ann")));
        EXPECT_FALSE(t.context().showEmptyState());
    }
}

TEST(PanelContextTest, TheErrorRowOffersOneRecovery)
{
    struct Case {
        const char* name;
        QString error;
        std::optional<PanelErrorRecovery> recovery;
        AIProviderKind provider;
        ProviderReadinessState ollama;
        PanelContext::Recovery expected;
    };
    // The texts come from the same translation keys as the panel's, because the row recognises
    // these two errors by their wording.
    const QString addKey = quorvane::tr("panel.disabled.add_key");
    const QString missingKey = quorvane::tr("error.ai_missing_key");
    const QString other = QStringLiteral("The server closed the connection.");
    const auto ready = ProviderReadinessState::ready();
    const auto down = ProviderReadinessState::unavailable(ProviderReadinessIssue(ProviderReadinessIssue::Kind::ollamaUnreachable));
    // A recovery named by the model wins over the text. Failing that, the add-key and missing-key
    // texts lead to the provider settings whichever provider is active, but by exact match: one
    // trailing space gives none. An unrelated error leads there just when Ollama is active and
    // known to be unreachable, so the same error with a ready Ollama gets no button.
    const Case cases[] = {
        {"the model's own", other, PanelErrorRecovery::copyResult, AIProviderKind::claude, ready,
         PanelContext::Recovery::copyResult},
        {"teach voice", other, PanelErrorRecovery::teachVoice, AIProviderKind::claude, ready,
         PanelContext::Recovery::teachVoice},
        {"add key, any provider", addKey, std::nullopt, AIProviderKind::groq, ready,
         PanelContext::Recovery::providerSettings},
        {"missing key", missingKey, std::nullopt, AIProviderKind::ollama, ready,
         PanelContext::Recovery::providerSettings},
        {"a longer text is another error", addKey + QStringLiteral(" "), std::nullopt, AIProviderKind::claude, ready,
         PanelContext::Recovery::none},
        {"unrelated, cloud", other, std::nullopt, AIProviderKind::openai, ready, PanelContext::Recovery::none},
        {"unrelated, Ollama down", other, std::nullopt, AIProviderKind::ollama, down,
         PanelContext::Recovery::providerSettings},
        {"unrelated, never probed", other, std::nullopt, AIProviderKind::ollama, ready, PanelContext::Recovery::none},
    };
    for (const Case& c : cases) {
        ContextUnderTest t;
        // The readiness stub reads this member when called, so setting it after construction is
        // early enough.
        t.ollamaReadiness = c.ollama;
        t.settings->setActiveProvider(c.provider);
        // An empty optional is passed on as well, so that the row has to work out the recovery
        // from the error text and the provider.
        t.model->setLastErrorRecovery(c.recovery);
        t.model->setLastError(c.error);
        EXPECT_TRUE(t.context().showErrorRow()) << c.name;
        EXPECT_EQ(t.context().lastErrorText(), c.error) << c.name;
        EXPECT_EQ(t.context().recovery(), c.expected) << c.name;
    }
}

TEST(PanelContextTest, RecoveryButtonsDoTheirSteps)
{
    ContextUnderTest t;
    // The streamed output is the result that the copy recovery puts on the clipboard.
    t.model->setStreamingOutput(QStringLiteral("Answer"));
    t.model->setLastErrorRecovery(PanelErrorRecovery::copyResult);
    t.model->setLastError(QStringLiteral("Could not insert."));
    EXPECT_EQ(t.context().recoveryTitle(), quorvane::tr("action.copy"));
    t.context().runRecovery();
    EXPECT_EQ(t.view->toastMessage(), QStringLiteral("Copied"));

    ContextUnderTest refused;
    // The fake world now refuses the copy. No toast may claim success, and the copy failure takes
    // the place of the first error.
    refused.world.copyAccepted = false;
    refused.model->setStreamingOutput(QStringLiteral("Answer"));
    refused.model->setLastErrorRecovery(PanelErrorRecovery::copyResult);
    refused.model->setLastError(QStringLiteral("Could not insert."));
    refused.context().runRecovery();
    EXPECT_FALSE(refused.view->toastShown());
    EXPECT_EQ(refused.context().lastErrorText(), quorvane::tr("panel.error.copy_failed"));

    ContextUnderTest voice;
    voice.model->setLastErrorRecovery(PanelErrorRecovery::teachVoice);
    voice.model->setLastError(QStringLiteral("No voice yet."));
    voice.context().runRecovery();
    // Teaching the voice means reading the sent mail again, so the button ends in the delegate's
    // reindex call.
    EXPECT_EQ(voice.delegate->calls, QStringList{QStringLiteral("reindex")});
}

TEST(PanelContextTest, ProviderSettingsFocusTheProviderActiveAtTheCall)
{
    ContextUnderTest t;
    QList<AIProviderKind> focused;
    const NotificationObserver observer = t.center.addObserver(
        notifications::aiPaneFocusProvider, nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& note) {
            // The notification carries an object standing for the provider, so the kind is found
            // by comparing it with the object of each known kind.
            for (AIProviderKind kind : allAIProviderKinds)
                if (note.object == notificationObject(kind))
                    focused.append(kind);
        });
    t.settings->setActiveProvider(AIProviderKind::gemini);
    t.context().openActiveProviderSettings();
    // The settings open at once; the notification that focuses the provider follows after a delay.
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("settings:providers")});
    // Switched while the focus notification is still pending. It must go on naming Gemini, the
    // provider that was active when the button was pressed.
    t.settings->setActiveProvider(AIProviderKind::groq);
    // The delay is 150 ms on the test's scheduler: nothing has arrived at 149, and the next
    // millisecond delivers it.
    t.scheduler.advance(std::chrono::milliseconds(149));
    EXPECT_TRUE(focused.isEmpty());
    t.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(focused, QList<AIProviderKind>{AIProviderKind::gemini});
}

TEST(PanelContextTest, TheGraduationOfferComesOnceInTheSimpleLayout)
{
    ContextUnderTest t;
    t.settings->setPanelSimpleMode(true);
    // The threshold is 5: a count of 4 is too early.
    t.context().offerGraduationIfDue(4);
    EXPECT_FALSE(t.view->showGraduationOffer());
    t.context().offerGraduationIfDue(5);
    EXPECT_TRUE(t.view->showGraduationOffer());
    // The flag is stored when the offer appears, not when it is answered, so an ignored offer
    // counts as made.
    EXPECT_TRUE(t.settings->panelGraduationOffered());
    EXPECT_TRUE(t.view->presentSections().contains(QStringLiteral("graduationOfferRow")));
    t.context().closeGraduationOffer();
    EXPECT_FALSE(t.view->showGraduationOffer());
    // Closing the offer declines it and leaves the simple layout as it was.
    EXPECT_EQ(t.settings->panelSimpleMode(), true);
    // The count is still above the threshold, so it is the stored flag that prevents a second
    // offer.
    t.context().offerGraduationIfDue(6);
    EXPECT_FALSE(t.view->showGraduationOffer());

    // Revealed in this session: no offer, and the flag stays unset for a later panel.
    ContextUnderTest revealed;
    revealed.settings->setPanelSimpleMode(true);
    // Someone who has already opened the full panel in this session knows about it and needs no
    // offer.
    revealed.view->setRevealedFullPanelThisSession(true);
    revealed.context().offerGraduationIfDue(5);
    EXPECT_FALSE(revealed.view->showGraduationOffer());
    EXPECT_FALSE(revealed.settings->panelGraduationOffered());

    // Stored false: never. Absent: the launch value decides (false by default).
    ContextUnderTest full;
    full.settings->setPanelSimpleMode(false);
    full.context().offerGraduationIfDue(5);
    EXPECT_FALSE(full.view->showGraduationOffer());
    ContextUnderTest absent;
    absent.context().offerGraduationIfDue(5);
    // Compared with the launch value and not with a fixed false, so the check holds whichever
    // default the settings start with.
    EXPECT_EQ(absent.view->showGraduationOffer(), absent.settings->panelSimpleModeAtLaunch());

    ContextUnderTest opening;
    opening.settings->setPanelSimpleMode(true);
    opening.context().offerGraduationIfDue(5);
    // Accepting stores the full layout, takes the offer away and switches this open panel at once.
    opening.context().openFullLayout();
    EXPECT_EQ(opening.settings->panelSimpleMode(), false);
    EXPECT_FALSE(opening.view->showGraduationOffer());
    EXPECT_FALSE(opening.view->usesSimpleLayout());
}

} // namespace
} // namespace quorvane::test
