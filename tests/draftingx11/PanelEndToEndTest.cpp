// The panel's whole road against the real mail host on a private X server and bus, with the
// local OpenAI-compatible provider pointed at a fake server on loopback: a reply streamed
// chunk by chunk and cleaned, inserted above the quote (the account's signature where the
// host put it) and the original archived; an improved draft replacing only the typed text;
// a summary on the clipboard; and an untrusted client left with the clipboard.

#include "LoopbackServer.h"
#include "PanelTestWorld.h"

#include "mail/BodyCache.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/ComposeReplies.h"
#include "mail/MailHostTest.h"
#include "mail/MessageActions.h"
#include "mail/SelectedMessage.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"
#include "providers/AIRouter.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"

#include <QClipboard>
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

// Drives PanelViewModel against a running mail host and a loopback model server, from selecting a
// message to the text arriving in a compose window or on the clipboard. Each test calls startHost
// first, then selects a message, scripts the model's answer, runs an action to its end and
// delivers the result. The server's handler reads the scripted answer on its own thread, so that
// answer is guarded by a lock. This signature is the form expected in a message body, with the
// delimiter line that the configured one lacks.
const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;
const QString kOffsite = u"offsite-3@northwind.example"_s;

// Builds one server-sent event, which the blank line ends. dump() escapes line breaks inside the
// text, so a part such as "Hi Ben,\n\n" cannot end the event early. It throws on invalid UTF-8, so
// a scripted part must not stop in the middle of a character.
std::string deltaEvent(const std::string& text)
{
    // The extra pair of braces around the choice makes "choices" an array with one object instead
    // of an object.
    const json payload = {{"object", "chat.completion.chunk"},
                          {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    return "data: " + payload.dump() + "\n\n";
}

class PanelEndToEnd : public MailHostTest {
protected:
    PanelEndToEnd() : MailHostTest(u"xcb"_s) {}

    // Brings everything up in dependency order: mail host, shared backends bound to its bus, model
    // server, settings pointing at that server, and finally the view model. It returns void
    // because the ASSERT macros can only be used in such functions.
    void startHost(bool trusted)
    {
        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        config.accounts[0].signature = u"Ana Silva\nNorthwind"_s;
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        host->start(host->arguments({u"--config"_s, mail + u"/mailhost.json"_s,
                                     trusted ? u"--trust-accessibility"_s : u"--distrust-accessibility"_s,
                                     MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        // The backends are shared by the whole process, so the previous set is kept for TearDown
        // to put back.
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // Compose records and cached bodies also outlive a test. They are cleared so that nothing
        // learned from an earlier host is applied to this one.
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();

        server.get("/v1/models", [](const httplib::Request&, httplib::Response& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        // The model streams whatever the test scripted, a part per read.
        server.post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response, int) {
            std::vector<std::string> parts;
            {
                // The lock covers only the copying. The parts are streamed after it is released,
                // so script() does not have to wait through the 40 ms pauses between them.
                std::lock_guard lock(answerLock);
                for (const std::string& part : answer)
                    parts.push_back(deltaEvent(part));
            }
            parts.push_back("data: [DONE]\n\n");
            quorvane::testing::streamParts(response, parts, std::chrono::milliseconds(40));
        });
        server.start();
        settings.setActiveProvider(AIProviderKind::localopenai);
        settings.setLocalOpenAIBaseURL(server.url(QString()).toString());

        world.emplace();
        world->provider = AIProviderKind::localopenai;
        world->prewarmEnabled = false;
        // Starts from the test world's environment and replaces only the parts under test with the
        // system ones. The rest stays with the world, which is why the tests can read the activity
        // log from it afterwards.
        PanelEnvironment env = world->environment();
        useRealMailReads(env);
        const PanelEnvironment real = PanelEnvironment::system();
        // Looks up the shared AxTrust at each call, so it uses the instance bound to this host's
        // bus above.
        env.accessibilityTrust = [](bool prompt) { return AxTrust::shared()->trustedAsync(prompt); };
        env.composeReply = real.composeReply;
        env.archiveOriginal = real.archiveOriginal;
        env.draftWrites = real.draftWrites;
        env.copyText = real.copyText;
        env.promptServices = real.promptServices;
        // The provider is created from this fixture's settings on each call, so the settings must
        // outlive the model.
        env.provider = [this] { return AIRouter::provider(AIProviderKind::localopenai, &settings); };
        model = std::make_unique<PanelViewModel>(std::move(env));
    }
    // The model goes first because its environment refers to the world and the settings. The
    // server is stopped here because its handler uses answerLock and answer, which are declared
    // after it and therefore destroyed before it. The base class comes last, once the shared
    // backends tied to the host's bus have been replaced.
    void TearDown() override
    {
        model.reset();
        world.reset();
        server.stop();
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        MailHostTest::TearDown();
    }

    // Each string becomes one streamed event. Call it before the action runs, since the handler
    // copies the answer when the request arrives.
    void script(std::vector<std::string> parts)
    {
        std::lock_guard lock(answerLock);
        answer = std::move(parts);
    }
    void select(const QString& messageId) { host->selectInboxMessage(messageId); }
    QString mailboxOf(const QString& messageId) { return host->mailboxOf(messageId); }
    // The focused compose window's body, read through the host's accessibility tree.
    QString frontBody()
    {
        // The read runs on a worker thread while qWaitFor keeps this thread's event loop going.
        // After a timeout, result() would still block until the read has finished.
        auto reading = QtConcurrent::run([] { return MailBridge::openDraft(std::nullopt).content; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 60000));
        return reading.result();
    }
    // True means only that streaming has stopped, which a failed run does too, so callers check
    // isDone() as well. The wait relies on run() having set the streaming state before it returns;
    // otherwise it would end at once.
    bool runToEnd(PanelAction action)
    {
        model->run(action);
        return QTest::qWaitFor([&] { return !model->isStreaming(); }, 60000);
    }

    // The members depend on their order: temp belongs to the base class and exists before this
    // file path is made, and settings takes a reference to defaults.
    DefaultsStore defaults{temp.file(u"defaults.json"_s)};
    AppSettings settings{defaults};
    quorvane::testing::LoopbackServer server;
    std::mutex answerLock;
    std::vector<std::string> answer;
    ComposeBackends previousBackends;
    std::optional<PanelWorld> world;
    std::unique_ptr<PanelViewModel> model;
};

TEST_F(PanelEndToEnd, AReplyStreamsIsInsertedAboveTheQuoteAndTheOriginalIsArchived)
{
    startHost(true);
    select(kOffsite);
    // The bold mark sits inside one part and the sentence around it runs across two, so the
    // cleaning has to work on the joined text. It must also remove the closing "Best
    // regards,\nAna", as the account's signature follows in the mail.
    script({"Hi Ben,\n\n", "**Friday** works", " for me.\n\nBest regards,\nAna"});
    QStringList seen;
    // Connected before the run so that the first partial text is recorded too.
    QObject::connect(model.get(), &PanelViewModel::streamingOutputChanged, [&] { seen << model->streamingOutput(); });
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(model->isDone()) << describeOptional(model->lastError());
    const QString answerText = u"Hi Ben,\n\nFriday works for me."_s;
    EXPECT_EQ(model->generatedOutput(), answerText);
    // The answer grew in steps before it was cleaned.
    EXPECT_GE(seen.size(), 3);
    EXPECT_TRUE(seen.first().startsWith(u"Hi Ben,"_s));

    // True asks for the original to be archived after the insert; the other tests pass false.
    const std::optional<PanelDeliveryOutcome> outcome = test::awaited(model->performInsertIntoMail(true));
    EXPECT_EQ(outcome, PanelDeliveryOutcome::insertedAndArchived(u"INBOX"_s)) << describeOptional(model->lastError());
    const QString body = frontBody();
    EXPECT_TRUE(body.startsWith(answerText)) << body.toStdString();
    const qsizetype signature = body.indexOf(kSignature);
    const qsizetype quote = body.indexOf(u"wrote:"_s);
    // The signature may start right at the end of the answer or later. A missing signature gives
    // -1 and fails as well, and so does a missing quote in the next check.
    EXPECT_GT(signature, answerText.size() - 1) << body.toStdString();
    EXPECT_GT(quote, signature) << body.toStdString();
    EXPECT_EQ(mailboxOf(kOffsite), u"Archive"_s);

    QStringList titles = world->activityTitles();
    EXPECT_TRUE(titles.contains(tr("activity.reply_inserted")));
    EXPECT_TRUE(titles.contains(tr("activity.archive_after_insert")));
    EXPECT_EQ(world->activity->records().first().detail, trFormat("activity.archive_from", u"INBOX"_s));
}

TEST_F(PanelEndToEnd, ImproveReplacesOnlyTheTypedTextAboveTheQuote)
{
    startHost(true);
    select(kOffsite);
    // Read while the message is still selected, then handed by value to the worker that opens the
    // reply.
    const MailMessageRef offsite = MailBridge::selectedMessageMetadata();
    const QString typed = u"i think we can ship on friday, lets talk tomorow"_s;
    auto opening = QtConcurrent::run([offsite, typed] { MailBridge::composeReply(offsite, typed, false, false); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.isFinished(); }, 60000));
    const QString before = frontBody();
    ASSERT_TRUE(before.startsWith(typed)) << before.toStdString();
    // Everything after the typed text, quote included, is saved here so that it can be compared
    // character by character after the rewrite.
    const QString kept = before.mid(typed.size());

    script({"I think we can ship on Friday. ", "Let's talk tomorrow."});
    ASSERT_TRUE(runToEnd(PanelAction::improveDraft));
    ASSERT_TRUE(model->isDone()) << describeOptional(model->lastError());
    const QString rewrite = u"I think we can ship on Friday. Let's talk tomorrow."_s;
    EXPECT_EQ(model->generatedOutput(), rewrite);
    EXPECT_EQ(test::awaited(model->performInsertIntoMail(false)), PanelDeliveryOutcome::draftReplaced())
        << describeOptional(model->lastError());
    const QString after = frontBody();
    // Exact equality shows both that the typed text is gone and that nothing below it was changed
    // or added.
    EXPECT_EQ(after, rewrite + kept) << after.toStdString();
}

TEST_F(PanelEndToEnd, ASummaryEndsOnTheClipboard)
{
    startHost(true);
    select(kOffsite);
    script({"- Offsite on **Friday**\n", "- Chloe books dinner"});
    ASSERT_TRUE(runToEnd(PanelAction::summarize));
    ASSERT_TRUE(model->isDone()) << describeOptional(model->lastError());
    EXPECT_EQ(test::awaited(model->performInsertIntoMail(false)), PanelDeliveryOutcome::copied());
    // The bold marks are removed but the list dashes stay, so the cleaning keeps the structure of
    // a summary.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"- Offsite on Friday\n- Chloe books dinner"_s);
}

TEST_F(PanelEndToEnd, AnUntrustedClientGetsTheClipboard)
{
    startHost(false);
    select(kOffsite);
    script({"Friday works."});
    ASSERT_TRUE(runToEnd(PanelAction::reply));
    ASSERT_TRUE(model->isDone()) << describeOptional(model->lastError());
    // No outcome is reported although the text was copied: without accessibility trust the insert
    // counts as failed, and the error message tells the user about the clipboard. The original
    // must stay in the inbox.
    EXPECT_EQ(test::awaited(model->performInsertIntoMail(false)), std::nullopt);
    EXPECT_EQ(model->lastError(), tr("panel.error.access_clipboard"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Friday works."_s);
    EXPECT_EQ(mailboxOf(kOffsite), u"INBOX"_s);
}

} // namespace
