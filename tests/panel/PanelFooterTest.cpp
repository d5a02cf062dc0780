// The footer: what the status line says, the provider menu, the follow-ups due soon, the
// commands menu and the debounced readiness check of a local server.

#include "StatusFixture.h"
#include "providers/AIError.h"
#include "providers/HTTP.h"
#include "settings/SettingsTab.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using State = ProviderReadinessState;
using Issue = ProviderReadinessIssue;

// The tests put the model, the settings and the provider verdicts into a known state and read the
// footer's status, menus and counts back as plain values. Commands go in through the footer and
// come out as strings in the recording delegate, so their order can be compared. Debounced and
// delayed work runs when the fake scheduler is advanced, while follow-up counts and selection
// refreshes are awaited on the event loop. Where a test needs other services, it drops the view
// and builds a new one over the same model.
TEST(PanelFooterTest, TheStatusIsTheFirstCaseThatHolds)
{
    struct Case {
        const char* name;
        AIProviderKind provider;
        std::optional<State> verdict; // none: never probed
        bool streaming;
        bool delivering;
        bool selected;
        bool automation;
        // Null means that the label comes from the verdict itself instead of a fixed text.
        const char* label;
        QString color;
        bool busy;
        bool opensSettings;
    };
    const State setup = State::setupNeeded(Issue::Kind::ollamaUnreachable);
    const State unavailable = State::unavailable(Issue::Kind::ollamaLoopbackOnly);
    // The rows run in order of precedence, and the upper ones also hold conditions of lower ones.
    // The first is streaming, delivering and unavailable at once and must still say streaming; the
    // second drops only streaming and must say delivering.
    const Case cases[] = {
        {"streaming beats everything", AIProviderKind::ollama, unavailable, true, true, false, false,
         "panel.subtitle_streaming", "accent", true, false},
        {"delivering", AIProviderKind::ollama, unavailable, false, true, false, false, "panel.status_updating_mail",
         "accent", true, false},
        {"setup needed", AIProviderKind::ollama, setup, false, false, true, true, nullptr, "orange", false, true},
        {"unavailable (a LAN address)", AIProviderKind::ollama, unavailable, false, false, true, true, nullptr, "red",
         false, true},
        {"checking again", AIProviderKind::ollama, State::checking(), false, false, true, true, nullptr, "secondary",
         true, false},
        {"never probed falls to the selection", AIProviderKind::ollama, std::nullopt, false, false, false, true,
         "panel.subtitle_waiting_selection", "gray", false, false},
        {"a cloud provider skips readiness", AIProviderKind::claude, unavailable, false, false, false, true,
         "panel.subtitle_waiting_selection", "gray", false, false},
        {"another reason", AIProviderKind::claude, std::nullopt, false, false, true, false, "panel.subtitle_blocked",
         "orange", false, false},
        {"ready", AIProviderKind::ollama, State::ready(), false, false, true, true, "panel.subtitle_ready", "green",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusUnderTest t(c.provider);
        if (c.verdict) {
            // The verdict is published for the local server whichever is active.
            t.settle(AIProviderKind::ollama, State::ready());
            // Published after a ready verdict, so the footer has to follow a change and not just
            // show the first value it gets.
            t.settle(AIProviderKind::ollama, *c.verdict);
        }
        // With a message selected and no verdict in the way, missing automation alone turns
        // "ready" into "blocked".
        t.world.mailAutomation = c.automation;
        if (c.selected)
            t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
        t.model->setIsDelivering(c.delivering);
        t.model->setIsStreaming(c.streaming);

        const FooterStatus status = t.footer().footerStatus();
        // The verdict is read only when the label is null, and the rows with a null label all
        // carry one.
        const QString label = c.label ? quorvane::tr(c.label) : c.verdict->localizedStatusLabel();
        EXPECT_EQ(status.label, label);
        EXPECT_EQ(status.color, c.color);
        EXPECT_EQ(status.isBusy, c.busy);
        EXPECT_EQ(status.opensProviderSettings, c.opensSettings);
        // Only a status that leads to the settings adds the setup prompt to its hover text;
        // otherwise the hover text is the bare detail.
        if (c.opensSettings) {
            EXPECT_EQ(status.detail, c.verdict->localizedDetail(AIProviderKind::ollama));
            EXPECT_EQ(t.footer().statusHelp(), status.detail + u' ' + quorvane::tr("onb.ai_setup_cta"));
        } else {
            EXPECT_EQ(t.footer().statusHelp(), status.detail);
        }
    }
}

TEST(PanelFooterTest, AFailedRequestKeepsTheFooterFromSayingReadyUntilOneSucceeds)
{
    StatusUnderTest t(AIProviderKind::groq);
    t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
    // The starting point must be ready, or the later labels could come from something other than
    // the failed request.
    ASSERT_EQ(t.footer().footerStatus().label, quorvane::tr("panel.subtitle_ready"));
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString label;
        // Red is for a host that could not be reached; the two HTTP errors, where a server did
        // answer, are orange.
        QString color;
    } cases[] = {
        {"refused", std::make_exception_ptr(TransportError(TransportError::Code::cannotConnectToHost, QStringLiteral("x"))),
         QStringLiteral("Could not reach Groq"), QStringLiteral("red")},
        {"401", std::make_exception_ptr(AIError::http(401, QString())), QStringLiteral("Key not accepted"),
         QStringLiteral("orange")},
        {"500", std::make_exception_ptr(AIError::http(500, QString())), QStringLiteral("Groq has a problem"),
         QStringLiteral("orange")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderFailure failure = ProviderFailure::classify(c.failure);
        // The trouble names its provider, which lets the footer ignore it while another provider
        // is active.
        t.model->setProviderTrouble(PanelProviderTrouble{AIProviderKind::groq, failure});
        const FooterStatus status = t.footer().footerStatus();
        EXPECT_EQ(status.label, c.label);
        EXPECT_EQ(status.detail, failure.message(AIProviderKind::groq));
        EXPECT_EQ(status.color, c.color);
        EXPECT_TRUE(status.opensProviderSettings);
    }
    // Another provider's trouble is not this one's.
    t.settings->setActiveProvider(AIProviderKind::claude);
    EXPECT_EQ(t.footer().footerStatus().label, quorvane::tr("panel.subtitle_ready"));
    t.settings->setActiveProvider(AIProviderKind::groq);
    // Switching away only hid the trouble. Coming back shows it again, so a change of provider
    // does not count as recovery.
    EXPECT_NE(t.footer().footerStatus().label, quorvane::tr("panel.subtitle_ready"));
    // The trouble is cleared directly here; no request is made.
    t.model->setProviderTrouble(std::nullopt);
    EXPECT_EQ(t.footer().footerStatus().label, quorvane::tr("panel.subtitle_ready"));
}

TEST(PanelFooterTest, WithNoModelEverChosenTheFooterAsksForOneInsteadOfBlamingOllama)
{
    const struct {
        const char* name;
        bool chosen;
        bool cloudKey;
        State verdict;
        // True only when all three hold: no stored choice, no cloud key and a local server that
        // does not answer. The other rows each break one of them.
        bool choose;
    } cases[] = {
        {"never chosen, nothing answers, no key", false, false, State::setupNeeded(Issue::Kind::ollamaUnreachable), true},
        {"never chosen but Ollama answers", false, false, State::ready(), false},
        {"never chosen but a cloud key exists", false, true, State::setupNeeded(Issue::Kind::ollamaUnreachable), false},
        {"Ollama chosen by the user", true, false, State::setupNeeded(Issue::Kind::ollamaUnreachable), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusUnderTest t(AIProviderKind::ollama);
        // The stored key is what tells a chosen Ollama from one used by default. The first and
        // last rows differ in nothing else, yet only the first asks for a model.
        if (!c.chosen)
            t.settings->defaults().remove(QStringLiteral("activeProvider"));
        // Released before its successor is made; a plain assignment would build the new view while
        // the old one is still attached to the model.
        t.view = nullptr;
        PanelViewEnvironment env = t.viewEnvironment();
        // PanelFixture::viewEnvironment() does not fill in these services, so a view built by hand
        // has to be given them again.
        env.permissions = t.perms.get();
        env.keyPresence = t.keyPresence.get();
        env.status.readiness = t.readiness.get();
        env.status.anyCloudKey = [&c] { return c.cloudKey; };
        t.view = std::make_unique<PanelView>(*t.model, env);
        t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
        t.settle(AIProviderKind::ollama, c.verdict);
        const FooterStatus status = t.footer().footerStatus();
        // Compared as a truth value, so the rows with false also prove that the label does not
        // appear.
        EXPECT_EQ(status.label == QStringLiteral("Choose a model"), c.choose) << status.label.toStdString();
        if (c.choose) {
            EXPECT_TRUE(status.opensProviderSettings);
            EXPECT_FALSE(status.detail.contains(QStringLiteral("Ollama"))) << "never blames a server nobody chose";
        }
    }
}

TEST(PanelFooterTest, ALanAddressForOllamaIsRefusedBeforeAnyRequestAndShowsTheSetupProblem)
{
    StatusUnderTest t(AIProviderKind::ollama);
    LocalProviderReadinessStore real(*t.settings); // the product's probes
    t.view = nullptr;
    PanelViewEnvironment env = t.viewEnvironment();
    env.status.readiness = &real;
    t.view = std::make_unique<PanelView>(*t.model, env);
    t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));

    // A private network address, so not loopback, although it is well formed and has a port.
    t.settings->setOllamaBaseURL(QStringLiteral("http://192.168.1.20:11434"));
    const auto verdict = testing::await(real.refresh(AIProviderKind::ollama, true));
    // The issue kind tells the two failures apart: loopback-only means refused because of the
    // address, while a failed connection would be reported as unreachable.
    EXPECT_EQ(verdict.value, State::unavailable(Issue::Kind::ollamaLoopbackOnly));
    EXPECT_EQ(t.footer().footerStatus().color, QStringLiteral("red"));
    EXPECT_TRUE(t.footer().footerStatus().opensProviderSettings);
}

TEST(PanelFooterTest, StreamingExplainsWhereTheAnswerIsWritten)
{
    // Each pair gives a provider and the help it needs: Ollama writes the answer on this computer,
    // Groq in the cloud.
    for (const auto& [provider, help] : {std::pair{AIProviderKind::ollama, "panel.status_generating_local_help"},
                                         std::pair{AIProviderKind::groq, "panel.status_generating_cloud_help"}}) {
        StatusUnderTest t(provider);
        // No selection or verdict is set up, since streaming is decided before either of them is
        // looked at.
        t.model->setIsStreaming(true);
        EXPECT_EQ(t.footer().footerStatus().detail, quorvane::tr(help));
    }
}

TEST(PanelFooterTest, FollowUpsCountWhenPendingOrWaitingAndDueWithinTwoDays)
{
    StatusUnderTest t;
    const QDateTime now = t.world.now;
    t.model->refreshFollowUps();
    EXPECT_EQ(t.footer().followUpCount(), 0); // the button is absent

    // Two days are 48 x 3600 = 172,800 seconds, and the limit itself is included. The state
    // decides too: the entry marked due is inside the window but is not counted. The first and
    // third entries remain, which makes 2.
    t.world.followUps.stored = {
        {FollowUpState::pending, now.addSecs(172'800)},     // exactly 48 h: counts
        {FollowUpState::waiting, now.addSecs(172'801)},     // one second later: not yet
        {FollowUpState::waiting, now.addSecs(-3600)},       // overdue but still waiting: counts
        {FollowUpState::due, now.addSecs(60)},              // already due: never
        {FollowUpState::replied, now.addSecs(60)},
        {FollowUpState::dismissed, now.addSecs(60)},
    };
    // Counted again when the panel is shown.
    t.center.post(notifications::panelFocusInput);
    // The count is not there as soon as the post returns, so the test waits for it on the event
    // loop.
    ASSERT_TRUE(testing::spinUntil([&] { return t.footer().followUpCount() == 2; }));
    EXPECT_EQ(t.footer().followUpText(), trFormat("panel.footer_awaiting", 2));

    t.footer().openWorkspace();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("workspace")});
}

TEST(PanelFooterTest, TheProviderMenuNamesEveryProviderAndMarksTheFreeOnes)
{
    const QString free = quorvane::tr("panel.footer_free_suffix");
    const QVariantList items = PanelFooter::providerItems();
    // Fatal on failure, because the loop uses the same index for the items and for the list of
    // kinds. Matching by index also fixes the menu's order.
    ASSERT_EQ(items.size(), qsizetype(allAIProviderKinds.size()));
    // Spelled out here instead of asked from the product, so a provider that gains or loses the
    // free mark fails the test.
    const QStringList freeKinds{"apple", "ollama", "localopenai", "groq", "gemini"};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QVariantMap item = items[i].toMap();
        const AIProviderKind kind = allAIProviderKinds[size_t(i)];
        EXPECT_EQ(item.value("kind").toString(), rawValue(kind));
        EXPECT_EQ(item.value("name").toString(),
                  displayName(kind) + (freeKinds.contains(rawValue(kind)) ? free : QString()));
    }
}

TEST(PanelFooterTest, ChoosingTheActiveProviderAgainStoresItWithoutTelemetryOrAReadinessCheck)
{
    StatusUnderTest t(AIProviderKind::ollama);
    QList<TelemetryEvent> events;
    t.settings->setTelemetryRecorder([&](const TelemetryEvent& e) { events.append(e); });
    // With the key gone, the write can be seen: Ollama is still the active provider, but nothing
    // is stored until it is chosen.
    t.defaults.remove(QStringLiteral("activeProvider"));
    // Drops checks made while the panel was being built, so what is left comes from the choice.
    t.readinessChecks.clear();

    t.footer().chooseProvider(QStringLiteral("ollama"));
    // Gives queued reactions a chance to run before the lists are expected to be empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.defaults.string(QStringLiteral("activeProvider")), QStringLiteral("ollama"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(t.readinessChecks.isEmpty());

    // A different provider does change the active one, and the footer's name follows it.
    t.footer().chooseProvider(QStringLiteral("groq"));
    EXPECT_EQ(t.settings->activeProvider(), AIProviderKind::groq);
    EXPECT_EQ(t.footer().providerName(), displayName(AIProviderKind::groq));
    t.footer().openProvidersSettings();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("settings:providers")});
}

TEST(PanelFooterTest, EditsWithin350MillisecondsProbeOnce350MillisecondsAfterTheLast)
{
    StatusUnderTest t(AIProviderKind::ollama);
    t.readinessChecks.clear();
    QList<qint64> probedAt;
    t.view = nullptr; // rebuilt with a readiness check that notes the time
    PanelViewEnvironment env = t.viewEnvironment();
    env.refreshReadiness = [&](AIProviderKind kind, CancellationToken) {
        t.readinessChecks.append(kind);
        // The scheduler sets its clock to each step's own due time, so this notes when the probe
        // was due and not where the whole advance ends.
        probedAt.append(t.scheduler.nowMs());
    };
    t.view = std::make_unique<PanelView>(*t.model, env);

    for (const char* address : {"http://127.0.0.1:1", "http://127.0.0.1:12", "http://127.0.0.1:123"}) {
        t.settings->setOllamaBaseURL(QString::fromLatin1(address));
        // The edits fall at 0, 100 and 200 ms, and the clock stands at 300 after the last pass.
        // Each edit has to restart the 350 ms wait, or the first would probe at 350.
        t.scheduler.advance(std::chrono::milliseconds(100));
    }
    // Moves the clock to 549 ms, one short of the 550 at which the last edit's wait ends.
    t.scheduler.advance(std::chrono::milliseconds(249));
    EXPECT_TRUE(t.readinessChecks.isEmpty());
    // Goes far beyond the due time, so a second probe would be caught as well.
    t.scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(t.readinessChecks, QList<AIProviderKind>{AIProviderKind::ollama});
    EXPECT_EQ(probedAt, QList<qint64>{200 + 350});
}

// Flattens the menu to one list of ids with "-" for each separator, so that order and grouping are
// compared in one step.
QStringList menuIds(const PanelFooter& footer)
{
    QStringList ids;
    for (const QVariant& entry : footer.commandItems()) {
        const QVariantMap item = entry.toMap();
        ids.append(item.value("separator").toBool() ? QStringLiteral("-") : item.value("id").toString());
    }
    return ids;
}

TEST(PanelFooterTest, TheCommandsMenuKeepsItsOrderAndSeparators)
{
    // The part shared by all rows. The restart entry goes in front of it, the tour and quit go
    // behind.
    const QStringList commands{"togglePanel", "openWorkspace",   "-",           "markSpam", "createSpamRule",
                               "-",           "openSettings",    "requestMailAccess", "diagnoseMail",
                               "checkForUpdates", "openWhatsNew", "openHelp",  "-",        "showAbout",
                               "-",           "refresh",         "cheatSheet"};
    struct Case {
        const char* name;
        bool simple;
        bool onboarded;
        bool restartRequired;
        QStringList expected;
    };
    // Two separators in a row are expected before quit, with or without the tour above them.
    const QStringList tail{"-", "-", "quit"};
    // The tour needs both the full layout and finished onboarding; the second and third rows each
    // take one away.
    const Case cases[] = {
        {"full, onboarded", false, true, false, commands + QStringList{"tour"} + tail},
        {"simple layout: no tour", true, true, false, commands + tail},
        {"before onboarding: no tour", false, false, false, commands + tail},
        {"restart needed", false, false, true, QStringList{"restart", "-"} + commands + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusUnderTest t;
        t.settings->setPanelSimpleMode(c.simple);
        t.settings->setHasCompletedOnboarding(c.onboarded);
        // Set before menuOpening(), because that call is where the footer asks the delegate about
        // a restart.
        t.delegate->restartRequired = c.restartRequired;
        t.footer().menuOpening();
        EXPECT_EQ(menuIds(t.footer()), c.expected);
    }
}

TEST(PanelFooterTest, TheRestartEntryIsAskedForOnlyWhenTheMenuOpens)
{
    StatusUnderTest t;
    t.delegate->restartRequired = true;
    // Redraws: the status, the menu's items and the selection change many times.
    for (int i = 0; i < 5; ++i) {
        t.model->setLiveMessage(sampleMessage(QStringLiteral("m%1").arg(i)));
        (void)t.footer().commandItems();
    }
    // Building the items again and again must not ask the delegate; the entry depends on the
    // answer kept from the last opening.
    EXPECT_EQ(t.delegate->restartQuestions, 0);
    EXPECT_FALSE(menuIds(t.footer()).contains("restart"));

    t.footer().menuOpening();
    // One opening asks once, and reading the items afterwards uses that answer.
    EXPECT_EQ(t.delegate->restartQuestions, 1);
    ASSERT_EQ(menuIds(t.footer()).first(), QStringLiteral("restart"));
    t.footer().trigger(QStringLiteral("restart"));
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("offerRestart")});

    // Gone once the mail program was restarted.
    t.delegate->restartRequired = false;
    // The change shows only after another opening, since the kept answer is not renewed in
    // between.
    t.footer().menuOpening();
    EXPECT_FALSE(menuIds(t.footer()).contains("restart"));
}

TEST(PanelFooterTest, TheCommandsDoWhatTheirTitlesSay)
{
    StatusUnderTest t;
    t.footer().menuOpening();
    for (const char* id : {"togglePanel", "openWorkspace", "markSpam", "createSpamRule", "openSettings",
                           "requestMailAccess", "diagnoseMail", "checkForUpdates", "openWhatsNew", "openHelp",
                           "showAbout", "quit"})
        t.footer().trigger(QString::fromLatin1(id));
    using C = PanelDelegate::Command;
    QStringList expected;
    // Listed in the order of the triggers above, though some names differ: openWhatsNew runs
    // whatsNew, openHelp runs help and showAbout runs about. The delegate notes each as "run:" and
    // the command's number.
    for (const C command : {C::togglePanel, C::openWorkspace, C::markSpam, C::createSpamRule, C::openSettings,
                            C::requestMailAccess, C::diagnoseMail, C::checkForUpdates, C::whatsNew, C::help,
                            C::about})
        expected.append(QStringLiteral("run:%1").arg(int(command)));
    // Quit has a delegate method of its own and is not a Command, so it is recorded without the
    // prefix.
    expected.append(QStringLiteral("quit"));
    // Comparing the whole list also shows that no command ran twice and that none took another
    // route, such as the settings call with a tab.
    EXPECT_EQ(t.delegate->calls, expected);

    // Stored after the panel was built, so the count can become 1 only if the refresh command
    // reads the follow-ups again.
    t.world.followUps.stored = {{FollowUpState::pending, t.world.now}};
    t.refreshes.clear();
    t.footer().trigger(QStringLiteral("refresh"));
    ASSERT_TRUE(t.refreshesReach(1));
    // The single entry is true: the user's own refresh is forced, and it is asked for once.
    EXPECT_EQ(t.refreshes, QList<bool>{true});
    EXPECT_EQ(t.footer().followUpCount(), 1);

    t.footer().trigger(QStringLiteral("cheatSheet"));
    EXPECT_TRUE(t.view->showCheatSheet());
    t.view->dismissTour();
    t.footer().trigger(QStringLiteral("tour"));
    EXPECT_TRUE(t.view->showTour());
}

TEST(PanelFooterTest, TheSetupButtonOpensTheProviderReadBeforeTheDelay)
{
    StatusUnderTest t(AIProviderKind::ollama);
    // Holds the object pointers of the notifications, which are compared as identities and not
    // read.
    QList<const void*> focused;
    NotificationObserver observer = t.center.addObserver(notifications::aiPaneFocusProvider, nullptr,
                                                         NotificationDelivery::PostingThread,
                                                         [&](const Notification& n) { focused.append(n.object); });
    // The settings open at once, but the request to focus a provider follows 150 ms later.
    t.footer().openActiveProviderSettings();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("settings:providers")});
    // Changed during the wait. The focus must still go to Ollama, the provider that was active
    // when the button was pressed.
    t.settings->setActiveProvider(AIProviderKind::claude);
    // 149 ms and then 1 ms put the checks on both sides of the 150 ms delay.
    t.scheduler.advance(std::chrono::milliseconds(149));
    EXPECT_TRUE(focused.isEmpty());
    t.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(focused, QList<const void*>{notificationObject(AIProviderKind::ollama)});
}

} // namespace
} // namespace quorvane::test
