// Replies and drafts end to end: Quorvane's bridge writes into the real mail host's
// compose windows over a private bus, through the desktop clipboard of a private X server.
#include <QDBusError>

#include "mail/MailHostTest.h"
#include "foundation/Localization.h"
#include "mail/BodyCache.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/ComposeReplies.h"
#include "mail/SelectedMessage.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using nlohmann::json;

namespace {

// The signature as the editor shows it: the text set in SetUp, after the usual "-- " delimiter
// line. Change the two together.
const QString kSignature = QStringLiteral("-- \nAna Silva\nNorthwind");

// Runs the mail host over a sample mailbox and points the bridge's shared backends at the host's
// bus, so that MailBridge calls act on real compose windows. Tests choose messages through the
// control interface, read the editor through the accessibility tree, and check that the clipboard
// still holds what SetUp put there.
class ComposeEndToEnd : public MailHostTest {
protected:
    ComposeEndToEnd() : MailHostTest(QStringLiteral("xcb")) {}

    void SetUp() override
    {
        MailHostTest::SetUp();
        mailhost::HostConfig config;
        const QString mail = temp.file(QStringLiteral("mail"));
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        config.accounts[0].signature = QStringLiteral("Ana Silva\nNorthwind");
        // The signature must be saved before the host starts, since the host is given this file on
        // its command line.
        ASSERT_TRUE(config.save(mail + QStringLiteral("/mailhost.json"), nullptr));
        host->start(host->arguments({QStringLiteral("--config"), mail + QStringLiteral("/mailhost.json"),
                                     QStringLiteral("--trust-accessibility"), MailHostProcess::testProgram()}));
        // select() goes through the host's listings once and does not retry, so the messages have
        // to be indexed by then.
        host->waitUntilIndexed();

        // The backends take the host's bus, so they can be made only after the start. setShared
        // hands back the set it replaces, which TearDown puts back.
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // Editor records and cached bodies are shared by the whole process and would otherwise
        // carry over from the test before.
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();

        // The user's clipboard: rich text the writes must leave in place.
        auto* data = new QMimeData;
        // Both forms are set so that a restore keeping only the plain text would be noticed. The
        // clipboard takes ownership of the object.
        data->setHtml(QStringLiteral("<b>user's</b> clip"));
        data->setText(QStringLiteral("user's clip"));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    void TearDown() override
    {
        // The shared backends hold the host's bus, so they are replaced before the base class
        // takes the host down.
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        MailHostTest::TearDown();
    }

    QString control(const char* method, const QVariantList& arguments = {})
    {
        return host->control(QString::fromLatin1(method), arguments);
    }
    json ax(const char* method, const QVariantList& arguments)
    {
        // The accessibility interface answers with JSON text in its first argument. An answer
        // without arguments becomes a null value, which compares unequal to any role name.
        const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::accessibilityPath,
                                                     mailhostbus::accessibilityInterface, QString::fromLatin1(method),
                                                     arguments, std::chrono::seconds(10));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? json() : json::parse(reply.arguments().first().toString().toStdString());
    }
    // Turns a Message-ID into the host's numeric id, which SetSelection needs, by going through
    // the INBOX of each account. The first match is selected; without a match the test is marked
    // failed and the selection stays as it was.
    void select(const QString& messageId)
    {
        for (const json& account : json::parse(control("Accounts").toStdString()))
            for (const json& m : json::parse(
                     control("Messages", {QString::fromStdString(account["id"].get<std::string>()), QStringLiteral("INBOX")})
                         .toStdString()))
                if (m["messageId"] == messageId.toStdString()) {
                    control("SetSelection", {QVariant::fromValue(QList<qlonglong>{m["id"].get<qlonglong>()})});
                    return;
                }
        ADD_FAILURE() << "no message " << messageId.toStdString();
    }
    // The body of the focused compose window, as its editor holds it.
    QString frontBody()
    {
        const auto window = axElementFrom(ax("AttributeValue", {qulonglong(1), QStringLiteral("AXFocusedWindow")}));
        if (!window)
            return QStringLiteral("<no window>");
        // A breadth-first walk from the focused window to the first text area. The element found
        // is also kept in body, so that a test can write to the same editor afterwards. When the
        // window or the editor is missing, a marker text is returned and the caller's comparison
        // shows which one it was.
        QList<quint64> queue{*window};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (ax("AttributeValue", {qulonglong(e), QStringLiteral("AXRole")}) == "AXTextArea") {
                body = e;
                return QString::fromStdString(ax("AttributeValue", {qulonglong(e), QStringLiteral("AXValue")}).get<std::string>());
            }
            for (const json& c : ax("AttributeValue", {qulonglong(e), QStringLiteral("AXChildren")}))
                queue << c["element"].get<quint64>();
        }
        return QStringLiteral("<no editor>");
    }
    int openWindowsWithSubject(const QString& subject)
    {
        int count = 0;
        for (const json& w : json::parse(control("ComposeWindows").toStdString()))
            count += w["subject"] == subject.toStdString() ? 1 : 0;
        return count;
    }
    // Runs blocking mail work off the main thread, which keeps serving the clipboard.
    template <typename Fn>
    std::optional<MailBridgeError> offMain(Fn fn)
    {
        // An X11 clipboard's owner must answer each request for its content, so the main thread
        // keeps its event loop running while the work blocks elsewhere. Past the minute the
        // expectation fails, but result() still waits for the work to end, so whatever fn captured
        // by reference outlives its use.
        auto future = QtConcurrent::run([fn] { return errorOf(fn); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        return future.result();
    }
    void expectUsersClipboard()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->text(), QStringLiteral("user's clip"));
        EXPECT_TRUE(data->html().contains(QStringLiteral("<b>user's</b>")));
    }

    // The text area last found by frontBody(), or zero before the first find.
    quint64 body = 0;
    ComposeBackends previousBackends;
};

} // namespace

TEST_F(ComposeEndToEnd, RepliesGoAboveTheQuoteWithTheSignatureIntact)
{
    // Prewarmed: opened behind, then reused for the reply.
    select(QStringLiteral("offsite-3@northwind.example"));
    const MailMessageRef offsite = MailBridge::selectedMessageMetadata();
    ASSERT_EQ(offMain([&] { MailBridge::prewarmReply(offsite, false); }), std::nullopt);
    EXPECT_EQ(openWindowsWithSubject(QStringLiteral("Re: Q3 planning offsite")), 1);
    // A second prewarm reports the skip as a script error and must not open another window.
    EXPECT_EQ(offMain([&] { MailBridge::prewarmReply(offsite, false); }),
              MailBridgeError::scriptError(MailBridge::prewarmSkippedText));
    // The dash and the check mark are outside Latin-1, so a wrong encoding on the way through the
    // clipboard would show in the body.
    const QString line = QStringLiteral("Booked the dinner \u2014 see you there \u2713");
    ASSERT_EQ(offMain([&] { MailBridge::composeReply(offsite, line, false, true); }), std::nullopt);
    // Still one window: the reply went into the prewarmed one instead of opening a second.
    EXPECT_EQ(openWindowsWithSubject(QStringLiteral("Re: Q3 planning offsite")), 1);
    const QString written = frontBody();
    // The order in the editor is the reply, four line breaks, the signature, a blank line, and
    // then the line that introduces the quote.
    EXPECT_TRUE(written.startsWith(line + QStringLiteral("\n\n\n\n") + kSignature + QStringLiteral("\n\nOn ")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("\n> Yes, please invite them. Chloe can book the dinner.\n")));
    expectUsersClipboard();

    // Not prewarmed: the selection's reply window is opened now.
    select(QStringLiteral("offsite-1@northwind.example"));
    const MailMessageRef earlier = MailBridge::selectedMessageMetadata();
    ASSERT_EQ(offMain([&] { MailBridge::composeReply(earlier, QStringLiteral("Count me in."), false, false); }), std::nullopt);
    EXPECT_TRUE(frontBody().startsWith(QStringLiteral("Count me in.\n\n\n\n") + kSignature)) << frontBody().toStdString();
    expectUsersClipboard();
}

TEST_F(ComposeEndToEnd, DraftsAreRewrittenWholeAndRefusedWhenEditedBehindOurBack)
{
    ASSERT_EQ(offMain([] { MailBridge::newDraft({QStringLiteral("ben.okafor@northwind.example")}, QStringLiteral("Plans"),
                                                QStringLiteral("Hello team,\nnotes follow.")); }),
              std::nullopt);
    // openDraft(std::nullopt) names no window, so the draft's window has to be open before it is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openWindowsWithSubject(QStringLiteral("Plans")) == 1; }, 5000));
    MailDraftRef draft;
    ASSERT_EQ(offMain([&] { draft = MailBridge::openDraft(std::nullopt); }), std::nullopt);
    // What is read back includes the signature, set off by a blank line. This whole content is
    // what the later replacement is given to compare with.
    EXPECT_EQ(draft.content, QStringLiteral("Hello team,\nnotes follow.\n\n") + kSignature);
    EXPECT_EQ(draft.subject, QStringLiteral("Plans"));

    ASSERT_EQ(offMain([&] { MailBridge::replaceOpenDraftBody(QStringLiteral("Hi all,\nthe notes are attached."), std::nullopt, draft); }),
              std::nullopt);
    // The old text is gone and the signature appears once. It now follows after a single line
    // break, where the new draft had two.
    EXPECT_EQ(frontBody(), QStringLiteral("Hi all,\nthe notes are attached.\n") + kSignature);
    expectUsersClipboard();

    // Edited by hand after it was read: refused and left as the user made it.
    ASSERT_EQ(offMain([&] { draft = MailBridge::openDraft(std::nullopt); }), std::nullopt);
    // Called only to store the editor's element in body for the next line.
    frontBody();
    // The value travels as JSON text, hence the inner quotes; the editor receives the words
    // without them.
    ax("SetAttributeValue", {qulonglong(body), QStringLiteral("AXValue"), QStringLiteral("\"Typed by hand\"")});
    EXPECT_EQ(offMain([&] { MailBridge::replaceOpenDraftBody(QStringLiteral("Overwritten"), std::nullopt, draft); }),
              MailBridgeError::draftChanged());
    EXPECT_EQ(frontBody(), QStringLiteral("Typed by hand"));
    expectUsersClipboard();
}
