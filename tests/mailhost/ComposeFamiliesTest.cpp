// The reply and draft families carried out by a real host: reply windows opened from the
// selection or by Message-ID, in front or behind, counted, reused and closed; new
// messages; and the account's signature in new windows.
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/Host.h"
#include "mailhost/ui/MainWindow.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "SampleStoreFixture.h"

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// Drives a complete Host over a sample mailbox in a temporary directory, sending it script
// requests as JSON and checking both the text it answers and the windows that result. run()
// submits a family and waits for its callback; replies() then looks the windows up by their
// subject field, so a test can compare what the script was told with what the user would see. The
// mailbox has to be written, the host started and the index finished before a message can be
// looked up. Each test builds its own fixture, so windows left open by one do not count in the
// next.
class ComposeFamiliesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        // Set after the sample writer has filled config and before the host is built from it, so
        // the windows opened later carry a two-line signature.
        config.accounts[0].signature = QStringLiteral("Ana Silva\nNorthwind");
        host = std::make_unique<Host>(config, dir.path() + QStringLiteral("/data"));
        host->start();
        host->store()->waitForIndexing();
        QCoreApplication::processEvents();
    }
    void TearDown() override { host.reset(); }

    MessageRecord message(const QString& messageId) { return test::sampleMessage(*host->store(), config, messageId); }
    // Answers the script's text, or a string beginning "<failed: " when no result came in time or
    // its kind is not Answer, so a failure shows up in the caller's comparison.
    QString run(const char* family, const json& params)
    {
        const json request = {{"family", family}, {"params", params}};
        std::optional<ScriptResult> result;
        host->scripts()->run(QString::fromStdString(request.dump()), 5, [&](const ScriptResult& r) { result = r; });
        // qWaitFor keeps the event loop running while it polls, so a callback delivered through
        // events can arrive; it gives up after 10 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        if (!result || result->kind != ScriptResult::Kind::Answer)
            return QStringLiteral("<failed: %1>").arg(result ? result->text : QString());
        QCoreApplication::processEvents();
        return result->text;
    }
    // Compares the subject exactly, case included, and takes compose windows of either sort: the
    // second test finds a new draft with it.
    QList<ComposeWindow*> replies(const QString& subject)
    {
        QList<ComposeWindow*> out;
        for (ComposeWindow* w : host->composeWindows())
            if (w->subjectField()->text() == subject)
                out << w;
        return out;
    }

    QTemporaryDir dir;
    HostConfig config;
    std::unique_ptr<Host> host;
};

} // namespace

TEST_F(ComposeFamiliesTest, RepliesFromTheSelectionOrByMessageIdInFrontOrBehind)
{
    const MessageRecord offsite = message(QStringLiteral("offsite-3@northwind.example"));
    const json byId = {{"id", offsite.messageId.toStdString()}, {"replyAll", false}, {"activate", false}};
    // The case differs from the window's "Re: Q3 planning offsite", so the counts below hold only
    // if the families ignore case in subjects.
    const json subject = {{"subject", "re: q3 PLANNING offsite"}};

    // With nothing selected there is no message to compare the id with; with climb-1 selected the
    // id names another message. Neither call may open a window, which the count of 0 confirms.
    EXPECT_EQ(run("replyToSelection", byId), QStringLiteral("no_selection"));
    host->selection()->request({message(QStringLiteral("climb-1@example.net")).id});
    EXPECT_EQ(run("replyToSelection", byId), QStringLiteral("mismatch"));
    EXPECT_EQ(run("countReplyWindows", subject), QStringLiteral("0"));

    // Prewarmed: opened behind the viewer, which stays the window the user works in.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host->mainWindow()));
    EXPECT_EQ(run("replyByMessageId", byId), QStringLiteral("ok"));
    // Leaves 50 ms for an unwanted activation to happen before the main window is checked.
    QTest::qWait(50);
    ASSERT_EQ(replies(QStringLiteral("Re: Q3 planning offsite")).size(), 1);
    ComposeWindow* prewarmed = replies(QStringLiteral("Re: Q3 planning offsite")).first();
    // The registry's main window follows the window in front: still the viewer here, the reply
    // once verifyPrewarmedReply has raised it.
    EXPECT_EQ(host->windows()->mainWindow(), host->mainWindow());
    EXPECT_EQ(run("countReplyWindows", subject), QStringLiteral("1"));

    // Reused: brought to the front.
    EXPECT_EQ(run("verifyPrewarmedReply", subject), QStringLiteral("ok"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(prewarmed));
    EXPECT_EQ(host->windows()->mainWindow(), prewarmed);

    // A second one with the same subject makes both unverifiable and unclosable.
    host->selection()->request({offsite.id});
    json inFront = byId;
    inFront["activate"] = true;
    EXPECT_EQ(run("replyToSelection", inFront), QStringLiteral("ok"));
    EXPECT_EQ(run("verifyPrewarmedReply", subject), QStringLiteral("unverified2"));
    EXPECT_EQ(run("closePrewarmedReply", subject), QStringLiteral("left_open"));
    // Leaves one window with this subject, which closePrewarmedReply needs before it will close
    // anything.
    replies(QStringLiteral("Re: Q3 planning offsite")).last()->discard();
    QTest::qWait(20);
    EXPECT_EQ(run("closePrewarmedReply", subject), QStringLiteral("closed"));
    QTest::qWait(20);
    EXPECT_TRUE(replies(QStringLiteral("Re: Q3 planning offsite")).isEmpty());

    EXPECT_EQ(run("replyByMessageId", json{{"id", "nowhere@x"}, {"replyAll", false}, {"activate", false}}),
              QStringLiteral("not_found"));
}

TEST_F(ComposeFamiliesTest, NewMessagesAndSignatures)
{
    // Success answers an empty text, which cannot be confused with the "<failed: " text that run()
    // makes.
    EXPECT_EQ(run("newDraft", json{{"to", {"bo@x.example", "cy@x.example"}}, {"subject", "Plans"}, {"body", "Hello"}}),
              QString());
    const auto windows = replies(QStringLiteral("Plans"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->toField()->text(), QStringLiteral("bo@x.example, cy@x.example"));
    EXPECT_EQ(windows.first()->bodyEditor()->toPlainText(), QStringLiteral("Hello\n\n-- \nAna Silva\nNorthwind"));
    // Text and signature filled in while opening do not count as an edit.
    EXPECT_FALSE(windows.first()->isModified());

    // A reply puts the signature between the caret's blank lines and the quote.
    ComposeWindow* reply = host->openReply(message(QStringLiteral("offsite-3@northwind.example")).id, false);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->bodyEditor()->toPlainText().startsWith(QStringLiteral("\n\n-- \nAna Silva\nNorthwind\n\nOn ")));
    // A number among the recipients is refused. "<failed: " is 9 characters long, so only that
    // prefix is compared and the error's wording stays free.
    EXPECT_EQ(run("newDraft", json{{"to", {1}}, {"subject", "x"}, {"body", "y"}}).left(9), QStringLiteral("<failed: "));

    const QString path = dir.path() + QStringLiteral("/config.json");
    // The accounts must survive saving and loading unchanged, the line break inside the signature
    // included.
    ASSERT_TRUE(config.save(path, nullptr));
    const auto loaded = HostConfig::load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accounts, config.accounts);
}
