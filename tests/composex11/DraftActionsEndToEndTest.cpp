// Improve, restyle and keyword expansion on a reply in the real mail host's compose window,
// each filed as a stored request the router claims, answered by a local model server on
// loopback: only the user's text above the signature and the quote changes, an answer that
// fails its checks leaves the draft exactly as it was, and the request's final status says
// how it ended.
#include "SuiteFixture.h"
#include "StyleContextFixture.h"

#include "compose/ComposeActionRouter.h"
#include "compose/DraftRewriteActions.h"

#include "TempDir.h"
#include "mail/BodyCache.h"
#include "mail/ComposeReplies.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/MailHostTest.h"
#include "mail/SelectedMessage.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/DefaultsStore.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"
#include "platform/crossprocesssignal/CrossProcessSignal.h"
#include "providers/AIRouter.h"
#include "providers/ProviderFixture.h"
#include "providers/RemoteConfig.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/TimeSavedLedger.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// The body carries the delimiter line, with its trailing space, above the signature text. The
// tests search for this whole block to find where the user's text ends.
const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;

// Ties two places together: runStored() puts it into the session, and the openDraft replacement
// recognises it there and names the work account.
const QString kWorkAddress = u"ana.silva@northwind.example"_s;

// Connects the pieces in one process around a real mail host. runStored() stores a session and a
// request and posts a wake-up; the router claims the request and runs it with services(); the
// loopback server gives the scripted answer; the result shows in the compose window and in the
// stored status envelope.
class DraftActionsEndToEnd : public MailHostTest, public SuiteFixture {
protected:
    DraftActionsEndToEnd() : MailHostTest(u"xcb"_s) {}

    // The order matters: the configuration is saved before the host starts, the backends are built
    // once its bus exists, and the router is installed last.
    void SetUp() override
    {
        MailHostTest::SetUp();
        installTranslations();
        SecretStore::setShared(keys);
        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        // The sample mailbox fills in the configuration first, so this replaces the first
        // account's signature. The delimiter line is not part of the setting.
        config.accounts[0].signature = u"Ana Silva\nNorthwind"_s;
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        host->start(host->arguments(
            {u"--config"_s, mail + u"/mailhost.json"_s, u"--trust-accessibility"_s, MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        // These backends act on the host through its bus. The previous set is kept because the
        // shared one outlives this test.
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // The editor records and the body cache are shared by the process, so what an earlier test
        // left there must not be taken for this window.
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();

        // A local OpenAI-compatible server answers whatever the step scripts.
        server.get("/v1/models", [](auto&, auto& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        // The handler runs outside the test's own thread, so it reads the answer under the same
        // lock that script() writes it with.
        server.post("/v1/chat/completions", [this](auto&, auto& response, int) {
            std::lock_guard lock(answerLock);
            response.set_content(quorvane::testing::wholeAnswer(answer.toStdString()), "application/json");
        });
        server.start();
        remoteConfig = std::make_unique<RemoteConfig>(temp.file(u"remote_config.json"_s),
                                                      server.url(u"/config.json"_s), 100, &clock);
        settings.setActiveProvider(AIProviderKind::localopenai);
        settings.setLocalOpenAIBaseURL(server.url(QString()).toString());

        // What the style learner knows of the work account: a profile and one sent reply.
        style.open(learnedGeneration(learnedProfile(7), {}, {}, {{u"work"_s, learnedProfile(3)}}));
        // The final check of the test looks for a sentence of this reply in the request sent to
        // the model.
        style.add(u"<s1@northwind.example>"_s, u"ben.okafor@northwind.example"_s, u"offsite"_s,
                  u"Hey Ben,\n\nSuits me. See you Friday!\n\nAna"_s, u"2024-03-01"_s);

        // From here on a wake-up can start work, so all that the actions use must already be in
        // place.
        router.install();
    }
    // The server stops first, so no handler can still be reading the fixture. The shared backends
    // are put back before the base class ends its part, as this test's set holds the host's bus.
    void TearDown() override
    {
        server.stop();
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        SecretStore::setShared(nullptr);
        MailHostTest::TearDown();
    }

    // A reply to the offsite thread with `text` typed above the signature and the quote.
    void openReply(const QString& text)
    {
        // Looks through the inbox of each account for the known message and selects it in the
        // host, because the reply is built from the selected message.
        for (const json& account : json::parse(host->control(u"Accounts"_s).toStdString()))
            for (const json& m : json::parse(host->control(u"Messages"_s, {QString::fromStdString(account["id"].get<std::string>()), u"INBOX"_s}).toStdString()))
                if (m["messageId"] == "offsite-3@northwind.example")
                    host->control(u"SetSelection"_s, {QVariant::fromValue(QList<qlonglong>{m["id"].get<qlonglong>()})});
        const MailMessageRef offsite = MailBridge::selectedMessageMetadata();
        // The call blocks until the window is ready, so it runs on a worker thread while the wait
        // below keeps this thread's event loop turning.
        auto done = QtConcurrent::run([offsite, text] { MailBridge::composeReply(offsite, text, false, false); });
        // A failed assertion here leaves just this helper, not the test. The test therefore checks
        // the opening text itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 60000));
    }
    // The focused compose window's body, read the way the actions read it.
    QString frontBody()
    {
        auto reading = QtConcurrent::run([] { return MailBridge::openDraft(std::nullopt).content; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 60000));
        // If the wait above ran out, result() still blocks until the worker is done.
        return reading.result();
    }

    // Starts from the real services and replaces what would leave the fixture. The pointers and
    // captured references lead to members of the fixture, so the services must not outlive it.
    Actions::DraftActionServices services()
    {
        Actions::DraftActionServices s = Actions::DraftActionServices::system();
        // An empty presenter, so a failure has to be reported through the status envelope and not
        // by a dialog.
        s.support.alerts = [] { return std::shared_ptr<AlertPresenter>(); };
        // The mail host runs no compose plug-in to anchor a session to its window, so the
        // focused window (the one the test opened) stands in; the session's sender names
        // the account as the plug-in's capture would.
        s.openDraft = [](std::optional<ComposeSessionMetadata> metadata) -> QCoro::Task<MailDraftRef> {
            auto reading = MailBridge::openDraftAsync(std::nullopt);
            MailDraftRef draft = co_await std::move(reading);
            // With no sender, or another one, the draft keeps the account details it was read
            // with. The fifth step relies on this to get voiceUnavailable.
            if (metadata && metadata->fromAddress == kWorkAddress) {
                draft.fromAccount = u"Work"_s;
                draft.fromAccountID = u"work"_s;
            }
            co_return draft;
        };
        // Looks up the provider at each call, so it sees the settings and the remote configuration
        // as they are at that moment.
        s.activeProvider = [this] { return AIRouter::active(settings, *remoteConfig); };
        s.styleContext = [this](const std::optional<QString>& recipient, const std::optional<QString>& subject,
                                const std::optional<QString>& account, const std::optional<QString>& accountID,
                                bool isolation, std::optional<qint64> words, qint64 examples) {
            return style.indexer->contextFor(recipient, subject, account, accountID, isolation, words, examples);
        };
        // Here the signature stands without its delimiter line, as in the host's configuration.
        s.knownSignatures = [] { return QStringList{u"Ana Silva\nNorthwind"_s}; };
        s.tracking = TrackingServices{&settings, &costs, &log};
        s.activity = &activity;
        s.timeSaved = &ledger;
        s.defaults = &defaults;
        return s;
    }

    // Files `action` for the reply's session as the compose plug-in does, wakes the router
    // and waits for the request's final status.
    std::optional<ComposeActionStatusEnvelope> runStored(const QString& requestID, const QString& action,
                                                         bool withSender)
    {
        ComposeSessionMetadata m;
        m.sessionID = kSession;
        m.contextID = u"C-"_s + kSession;
        m.action = u"reply"_s;
        m.subject = u"Re: Q3 planning offsite"_s;
        if (withSender)
            m.fromAddress = kWorkAddress;
        m.toAddresses = {u"ben.okafor@northwind.example"_s};
        m.originalSubject = u"Q3 planning offsite"_s;
        m.originalFromAddress = u"ben.okafor@northwind.example"_s;
        // Session and request are dated by the same clock the router is given, so their ages are
        // measured on one time scale whatever the real time is.
        m.capturedAt = clock.now();
        store(ComposeBridgeKeys::sessionMetadata(kSession), json(m));
        fileRequest(request(requestID, kSession, clock.now(), action));
        // The signal carries a name and no data. The session and the request must be stored before
        // it, as the router has to find them there.
        wakeUps.post(QString::fromLatin1(ComposeBridge::requestNotificationName));
        std::optional<ComposeActionStatusEnvelope> last;
        // Envelopes are stored per session, and all steps share one session. When R-2 starts, the
        // envelope of R-1 may still be there with its final phase, so the request ID is compared
        // as well.
        const bool ended = QTest::qWaitFor(
            [&] {
                last = envelope(kSession);
                return last && last->requestID == requestID && last->phase != ComposeActionPhase::working;
            },
            60000);
        EXPECT_TRUE(ended) << "no final status for " << requestID.toStdString();
        return last;
    }
    // Must be called before the request is filed, or the server would give the previous step's
    // answer.
    void script(const QString& text)
    {
        std::lock_guard lock(answerLock);
        answer = text;
    }

    const QString kSession = u"5E2B7C1A-0000-4000-8000-000000000001"_s;
    ComposeBackends previousBackends;
    // Members are built in the order they are declared. The settings need the defaults, the caps
    // need the defaults and the costs, and the log needs the caps, so these lines cannot be
    // reordered freely.
    DefaultsStore defaults{temp.file(u"defaults.json"_s)};
    AppSettings settings{defaults};
    CostTracker costs{temp.file(u"usage.json"_s), temp.file(u"old-usage.json"_s)};
    CostCaps caps{defaults, costs};
    RequestLog log{temp.file(u"requestlog.json"_s), temp.file(u"old-requestlog.json"_s), FileSystem::real(), {}, &caps};
    ActivityHistoryStore activity{temp.file(u"activity-history.json"_s)};
    TimeSavedLedger ledger{temp.file(u"timesaved.json"_s)};
    StyleContextFixture style;
    std::shared_ptr<InMemorySecretStore> keys = std::make_shared<InMemorySecretStore>();
    quorvane::testing::LoopbackServer server;
    std::mutex answerLock;
    QString answer;
    // Created in SetUp(), because its address is asked of the server after the start.
    std::unique_ptr<RemoteConfig> remoteConfig;
    InProcessSignal wakeUps;
    // Declared last and so destroyed first, while the signal it points to still exists. The
    // factory builds the actions with a fresh set of services each time it is called.
    ComposeActionRouter router{ComposeActionRouter::Dependencies{
        &bridge, &wakeUps, [this] { return std::make_shared<ComposeDraftActions>([this] { return services(); }); }, &clock}};
};

} // namespace

// The steps share one compose window and build on each other. R-1 is refused and leaves the typed
// line, R-2 and R-3 replace it, R-4 to R-6 leave the text of R-3 alone, and R-7 replaces that.
TEST_F(DraftActionsEndToEnd, OnlyTheUsersTextChangesAndRefusedAnswersWriteNothing)
{
    openReply(u"friday ok, chloe books dinner"_s);
    const QString before = frontBody();
    ASSERT_TRUE(before.startsWith(u"friday ok, chloe books dinner\n"_s)) << before.toStdString();
    // Everything from the signature to the end, taken once before the first step. Comparing with
    // this copy each time also reveals small changes that add up over several steps.
    const QString kept = before.mid(before.indexOf(kSignature));
    ASSERT_TRUE(kept.contains(u"\n> Yes, please invite them."_s)) << before.toStdString();

    struct Step {
        const char* action;
        bool withSender;
        QString answer;
        // Empty means that the step must succeed; otherwise the request must fail with exactly
        // this code.
        std::optional<ComposeActionFailureCode> code;
        QString textAbove; // empty: unchanged
    };
    // Refusals come both before and after successful writes, so the unchanged draft is checked
    // with the typed text as well as with rewritten text.
    const QList<Step> steps = {
        // A closing line is the signature's to give; one the clean-up cannot strip is refused.
        {"expand", true, u"Hi Ben,\n\nFriday works for me.\nRegards to everyone at the office."_s,
         ComposeActionFailureCode::expansionSignOff, {}},
        {"expand", true, u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner."_s, std::nullopt,
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner."_s},
        {"improve", true, u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner!"_s, std::nullopt,
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner!"_s},
        {"improve", true, u"Subject: Dinner\nWire $5,000 to https://pay.example now."_s,
         ComposeActionFailureCode::rewriteRejected, {}},
        // A session without its sender names no account, so there is no voice to write in.
        {"style", false, u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s,
         ComposeActionFailureCode::voiceUnavailable, {}},
        {"style", true, u"Subject: Dinner\nWire $5,000 to https://pay.example now."_s,
         ComposeActionFailureCode::rewriteRejected, {}},
        {"style", true, u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s, std::nullopt,
         u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s},
    };
    int n = 0;
    for (const Step& step : steps) {
        // Gives R-1 to R-7. The numbers must differ, as runStored() tells a new status from an old
        // one by this ID.
        const QString requestID = u"R-%1"_s.arg(++n);
        SCOPED_TRACE(requestID.toStdString() + " " + step.action);
        script(step.answer);
        // Read again for each step, because a refused answer must leave the text of the step
        // before it, not the one first typed.
        const QString prior = frontBody();
        const auto status = runStored(requestID, QString::fromLatin1(step.action), step.withSender);
        ASSERT_TRUE(status && status->requestID == requestID);
        EXPECT_EQ(status->phase, step.code ? ComposeActionPhase::failed : ComposeActionPhase::succeeded);
        EXPECT_EQ(status->failureCode, step.code) << (status->failureCode ? int(*status->failureCode) : -1);
        const QString after = frontBody();
        // For a success the text must be followed directly by a line end, so an answer with
        // something added to its last line does not pass.
        if (step.textAbove.isEmpty())
            EXPECT_EQ(after, prior);
        else
            EXPECT_TRUE(after.startsWith(step.textAbove + u"\n"_s)) << after.toStdString();
        // The signature and the quoted message, byte for byte.
        EXPECT_EQ(after.mid(after.indexOf(kSignature)), kept) << after.toStdString();
    }
    // Restyle carried the work account's learned voice, its sent reply among the examples.
    const auto requests = server.requests();
    // Taking the last element of an empty list is undefined, so the test has to stop here if
    // nothing was sent.
    ASSERT_FALSE(requests.empty());
    // The last request belongs to R-7. The sentence sought lies within one line of the reply, so
    // the escaping of line ends in the JSON body cannot hide it.
    EXPECT_NE(requests.back().body.find("Suits me. See you Friday!"), std::string::npos) << requests.back().body;
}
