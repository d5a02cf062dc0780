// A reply in the real mail host, its Quorvane sidebar (the real plug-in, loaded from a plug-in
// folder of the test's own, in the installed layout) pressed through the host's
// accessibility tree, and the real assistant started by the plug-in, rewriting the text
// above the quote with an answer of a local model server.
#include "LoopbackServer.h"

#include "composebridge/ComposeActions.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/MailHostBus.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "settings/AppSettings.h"
#include "support/Artifacts.h"
#include "support/MailHostProcess.h"
#include "support/TempDir.h"
#include "support/WholeScreen.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QQueue>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;
using P = ComposeActionPhase;

namespace {

// Includes the separator line, with its trailing space, while the host's configuration below holds
// only the two name lines. The tests search for it to split the user's text from the part that
// must stay untouched.
const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;
const QString kSessionPrefix = u"Quorvane.compose.session."_s;

// The body of a whole chat-completions answer.
std::string wholeAnswer(const QString& content)
{
    // The extra pair of braces makes `choices` an array holding one object; with one pair fewer,
    // the JSON library would build a plain object.
    return json({{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content.toStdString()}}}}}}}).dump();
}

class ComposeSidebarEndToEnd : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        qputenv("QUORVANE_SECRET_STORE", "memory");
        server.get("/v1/models", [](auto&, auto& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [this](auto&, auto& response, int) {
            // The server may run this handler on another thread than the one calling script(), so
            // `answer` is only touched under the lock.
            std::lock_guard lock(answerLock);
            response.set_content(wholeAnswer(answer), "application/json");
        });
        server.start();
        {
            // The assistant runs as its own process and cannot be handed objects of the test, so
            // the provider and its URL reach it through the shared defaults file. The block
            // destroys the store before any test starts the host.
            DefaultsStore defaults(DefaultsStore::sharedFilePath());
            AppSettings settings(defaults);
            settings.setActiveProvider(AIProviderKind::localopenai);
            settings.setLocalOpenAIBaseURL(server.url(QString()).toString());
        }

        // The installed layout: the plug-in three folders below the prefix, the assistant
        // in its bin folder with its identity mark.
        prefix = temp.file(u"prefix"_s);
        pluginDir = prefix + u"/lib/quorvane-mailhost/plugins"_s;
        ASSERT_TRUE(QDir().mkpath(pluginDir));
        ASSERT_TRUE(QDir().mkpath(prefix + u"/bin"_s));
        // A copy and not a link, so that the module's path stays under the prefix even when links
        // are resolved.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_EXTENSION_MODULE), pluginDir + u"/libQuorvaneExtension.so"_s));

        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        config.accounts[0].signature = u"Ana Silva\nNorthwind"_s;
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        // Kept for startHost(). The assistant may automate the host and use its accessibility
        // tree; the test program needs the second right as well, because ax() drives the same
        // tree. The assistant is named by its canonical path, which is also what the link in the
        // bin folder resolves to.
        hostArguments = {u"--config"_s,   mail + u"/mailhost.json"_s, u"--plugin-dir"_s,
                         pluginDir,       u"--grant-automation"_s,   assistant(),
                         u"--trust-accessibility"_s, assistant(),   u"--trust-accessibility"_s,
                         MailHostProcess::testProgram()};
    }
    void TearDown() override
    {
        // The assistant must end first, since its process ID is looked up on the host's bus, which
        // is out of reach once `host` is reset. When no host was started, assistantPid() gives
        // nothing and this step is skipped.
        if (const auto pid = assistantPid()) {
            ::kill(pid_t(*pid), SIGTERM);
            // The plug-in started the assistant, so it is no child of the test and cannot be
            // waited for with waitpid(). Its folder under /proc vanishing is the sign that it has
            // ended.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(u"/proc/%1"_s.arg(*pid)); }, 5000));
        }
        host.reset();
        server.stop();
        TempDirTest::TearDown();
    }

    static QString assistant() { return QFileInfo(QStringLiteral(QUORVANE_APP_EXECUTABLE)).canonicalFilePath(); }
    // Left out by the test that wants the launch to fail. The link and the identity mark belong
    // together in the bin folder; the mark is written out when the QFile is destroyed at the end.
    void installAssistant()
    {
        ASSERT_TRUE(QFile::link(assistant(), prefix + u"/bin/quorvane"_s));
        QFile mark(prefix + u"/bin/quorvane.identity"_s);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("ai.quorvane.app\n");
    }
    void startHost()
    {
        host = std::make_unique<MailHostProcess>(temp.file(u"host"_s), u"xcb"_s);
        host->start(host->arguments(hostArguments));
        // openReply() looks its message up in the inbox, so the host must have indexed the mail
        // first.
        host->waitUntilIndexed();
    }
    // Call it before the press: the handler reads `answer` when the request arrives.
    void script(const QString& text)
    {
        std::lock_guard lock(answerLock);
        answer = text;
    }

    // ---- the host's accessibility tree over the bus ----
    QDBusMessage ax(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(mailhostbus::service, u"/ai/quorvane/MailHost/Accessibility"_s,
                                                           u"ai.quorvane.MailHost.Accessibility"_s, method);
        call.setArguments(arguments);
        // Blocks for at most 10 seconds. A failure comes back as an error message, so callers look
        // at the type of the reply.
        return host->bus().call(call, QDBus::Block, 10000);
    }
    // Gives JSON null when the call fails and a discarded value when the reply is not JSON;
    // parsing does not throw. Callers test for a string or an array, so both count as a missing
    // attribute.
    json attribute(quint64 element, const QString& name)
    {
        const QDBusMessage reply = ax(u"AttributeValue"_s, {QVariant::fromValue(qulonglong(element)), name});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return nullptr;
        return json::parse(reply.arguments().value(0).toString().toStdString(), nullptr, false);
    }
    QString text(quint64 element, const QString& name)
    {
        const json value = attribute(element, name);
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    }
    // Searches breadth first, starting with the root itself, so a match nearer the root wins. It
    // stops after 512 elements, which bounds the number of bus calls, and answers 0 when nothing
    // matches.
    quint64 find(quint64 root, const std::function<bool(quint64)>& wanted)
    {
        QQueue<quint64> queue{{root}};
        for (int visited = 0; !queue.isEmpty() && visited < 512; ++visited) {
            const quint64 e = queue.dequeue();
            if (wanted(e))
                return e;
            const json children = attribute(e, u"AXChildren"_s);
            if (children.is_array())
                for (const json& c : children)
                    queue.enqueue(c["element"].get<quint64>());
        }
        return 0;
    }
    quint64 button(quint64 root, const QString& title)
    {
        // The role is asked first, so an element that is no button costs one bus call and not two.
        return find(root, [&](quint64 e) { return text(e, u"AXRole"_s) == u"AXButton"_s && text(e, u"AXTitle"_s) == title; });
    }
    // True says that the host accepted the call, not that the action has finished; use
    // waitForEnd() for its outcome.
    bool press(quint64 element)
    {
        return ax(u"PerformAction"_s, {QVariant::fromValue(qulonglong(element)), u"AXPress"_s}).type()
               == QDBusMessage::ReplyMessage;
    }

    // A reply to the offsite thread with the user's keywords typed above the signature and
    // the quote; answers the window, its sidebar and its body.
    void openReply()
    {
        // Stays 0 when no account's INBOX holds the message, which the check after the loops turns
        // into a failure.
        qlonglong id = 0;
        for (const json& account : json::parse(host->control(u"Accounts"_s).toStdString()))
            for (const json& m : json::parse(
                     host->control(u"Messages"_s, {QString::fromStdString(account["id"].get<std::string>()), u"INBOX"_s})
                         .toStdString()))
                if (m["messageId"] == "offsite-3@northwind.example")
                    id = m["id"].get<qlonglong>();
        ASSERT_NE(id, 0);
        window = host->control(u"OpenReply"_s, {QVariant::fromValue(id), false}).toULongLong();
        ASSERT_NE(window, 0u);
        // The sidebar may appear some time after the window does, so it is searched for repeatedly
        // for up to 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            sidebar = find(window, [&](quint64 e) { return text(e, u"AXIdentifier"_s).startsWith(kSessionPrefix); });
            return sidebar != 0;
        }, 10000));
        // What follows the prefix is the session's ID, which status() needs to find the envelope.
        session = text(sidebar, u"AXIdentifier"_s).mid(kSessionPrefix.size());
        body = find(window, [&](quint64 e) { return text(e, u"AXRole"_s) == u"AXTextArea"_s; });
        ASSERT_NE(body, 0u);
        // An empty selection at position 0 makes the next call insert at the very start instead of
        // replacing text. Values are passed as JSON, hence the quotes inside the string there.
        ax(u"SetAttributeValue"_s, {QVariant::fromValue(qulonglong(body)), u"AXSelectedTextRange"_s,
                                    u"{\"location\":0,\"length\":0}"_s});
        ax(u"SetAttributeValue"_s, {QVariant::fromValue(qulonglong(body)), u"AXSelectedText"_s,
                                    u"\"friday ok, chloe books dinner\""_s});
        // The inserted text has no line break, so the one expected here is the body's own: the
        // keywords stand on a line by themselves.
        ASSERT_TRUE(text(body, u"AXValue"_s).startsWith(u"friday ok, chloe books dinner\n"_s));
    }
    // Reads the session's envelope straight from the shared store, not from the sidebar, and gives
    // nothing as long as none is stored.
    std::optional<ComposeActionStatusEnvelope> status()
    {
        SqliteSharedSuite suite(temp.file(u"XDG_DATA_HOME/group.ai.quorvane.app"_s),
                                QString::fromLatin1(ComposeBridge::suiteName));
        const auto data = suite.data(ComposeBridgeKeys::statusEnvelope(session));
        if (!data)
            return std::nullopt;
        return decodeJson<ComposeActionStatusEnvelope>(*data);
    }
    // A request has ended when it succeeded, failed or carries a failure code, so hostUnavailable
    // counts only with a code. Envelopes without a request ID are passed over by default, as an
    // empty ID equals the default argument. After 60 seconds the last read is returned even if it
    // is unfinished, so callers must still check the phase.
    std::optional<ComposeActionStatusEnvelope> waitForEnd(const QString& notRequest = {})
    {
        std::optional<ComposeActionStatusEnvelope> last;
        (void)QTest::qWaitFor([&] {
            last = status();
            return last && last->requestID != notRequest
                   && (last->phase == P::succeeded || last->phase == P::failed || last->failureCode);
        }, 60000);
        return last;
    }
    std::optional<qint64> assistantPid()
    {
        if (!host)
            return std::nullopt;
        // Asks the bus who owns the assistant's name; with no owner the reply is invalid and the
        // result is empty.
        const auto reply = host->bus().interface()->servicePid(u"ai.quorvane.app"_s);
        return reply.isValid() ? std::optional<qint64>(reply.value()) : std::nullopt;
    }
    bool hostFrontmost() { return host->control(u"IsFrontmost"_s) == u"true"_s; }

    quorvane::testing::LoopbackServer server;
    std::mutex answerLock;
    QString answer;
    QString prefix;
    QString pluginDir;
    QStringList hostArguments;
    std::unique_ptr<MailHostProcess> host;
    // Elements of the host's tree, filled in by openReply(); 0 means none.
    quint64 window = 0;
    quint64 sidebar = 0;
    quint64 body = 0;
    QString session;
};

TEST_F(ComposeSidebarEndToEnd, ImproveStartsTheAssistantQuietlyAndRewritesOnlyTheUsersText)
{
    installAssistant();
    startHost();
    openReply();
    const QString before = text(body, u"AXValue"_s);
    // The signature and the quote, down to the end of the body. The next check makes sure that a
    // quoted line is among them, or comparing this part later would prove little.
    const QString kept = before.mid(before.indexOf(kSignature));
    ASSERT_TRUE(kept.contains(u"\n> "_s)) << before.toStdString();
    // Without this, finding the assistant after the press would not show that the press had
    // started it.
    ASSERT_FALSE(assistantPid());

    // Not running: the press starts it in the background, and it claims the request.
    script(u"Friday is fine, and Chloe books dinner."_s);
    const quint64 improve = button(sidebar, qtTrId("ext.compose.improve"));
    ASSERT_NE(improve, 0u);
    ASSERT_TRUE(press(improve));
    auto ended = waitForEnd();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, P::succeeded) << (ended->failureCode ? toString(*ended->failureCode).toStdString() : "");
    const auto pid = assistantPid();
    ASSERT_TRUE(pid);
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(*pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // The arguments in this file are separated by NUL bytes; splitting there compares whole
    // arguments.
    EXPECT_TRUE(cmdline.readAll().split('\0').contains("--background"));
    // The mail host is still in front, so starting the assistant has not taken the focus from the
    // user.
    EXPECT_TRUE(hostFrontmost());
    QString after = text(body, u"AXValue"_s);
    EXPECT_TRUE(after.startsWith(u"Friday is fine, and Chloe books dinner.\n"_s)) << after.toStdString();
    EXPECT_EQ(after.mid(after.indexOf(kSignature)), kept);
    // The sidebar reads it at its next poll.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return find(sidebar, [&](quint64 e) { return text(e, u"AXValue"_s) == qtTrId("ext.compose.success_improve"); }) != 0;
    }, 3000));
    EXPECT_TRUE(quorvane::testing::saveWholeScreen(quorvane::testing::artifactPath(u"compose-window-sidebar.png"_s)));

    // Running: the wake-up alone reaches it; nothing new is started.
    script(u"Friday works, and Chloe books the dinner."_s);
    ASSERT_TRUE(press(button(sidebar, qtTrId("ext.compose.improve"))));
    // The first envelope may still be in the store and says succeeded, so its request ID is
    // excluded; otherwise the wait could end at once with the old result.
    ended = waitForEnd(ended->requestID);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, P::succeeded);
    // The same process ID as before shows that no second assistant took over.
    EXPECT_EQ(assistantPid(), pid);
    after = text(body, u"AXValue"_s);
    EXPECT_TRUE(after.startsWith(u"Friday works, and Chloe books the dinner.\n"_s)) << after.toStdString();
    EXPECT_EQ(after.mid(after.indexOf(kSignature)), kept);
}

TEST_F(ComposeSidebarEndToEnd, WithoutTheAssistantTheSidebarOffersRetryAndOpen)
{
    // installAssistant() is not called, so the bin folder under the prefix is empty and the
    // plug-in has nothing to launch.
    startHost();
    openReply();
    ASSERT_TRUE(press(button(sidebar, qtTrId("ext.compose.improve"))));
    const auto ended = waitForEnd();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, P::hostUnavailable);
    // This code is what lets waitForEnd() return, as the phase hostUnavailable alone is not an
    // end.
    EXPECT_EQ(ended->failureCode, ComposeActionFailureCode::hostLaunchFailed);
    // The sidebar picks the stored status up at a later poll, so Retry is waited for. Open belongs
    // to the same status and is looked for without a wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(sidebar, qtTrId("ext.compose.retry")) != 0; }, 3000));
    EXPECT_NE(button(sidebar, qtTrId("ext.compose.open_quorvane")), 0u);
    EXPECT_FALSE(assistantPid());
}

} // namespace
