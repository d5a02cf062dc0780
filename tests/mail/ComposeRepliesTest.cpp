// Replies and drafts over a scripted mail program and an in-memory compose window: the
// reply route and its plain-paste fallback, prewarm and close, new messages, the open
// draft and how bridge refusals reach callers.
#include "FakeCompose.h"
#include "MailTestSupport.h"
#include "ScriptedMailTest.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/ComposeReplies.h"
#include "mail/ComposeServices.h"
#include "mail/ScriptRunner.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Behaviour = FakeScriptHost::Behaviour;

namespace {

// A file list and an image with no plain text at all. Saving and restoring the clipboard as text
// would lose everything here.
const PasteboardItem userItem{{{QStringLiteral("text/uri-list"), QByteArray("file:///home/u/report.pdf\r\n")},
                               {QStringLiteral("image/png"), QByteArray("PNG")}}};
const QString kQuote = QStringLiteral("-- \nBen\n\nOn Monday, Ana wrote:\n> Lunch?");

// The subject matters as much as the ID: the reply is only written into a window whose title fits
// it, such as "Re: Lunch".
MailMessageRef lunch()
{
    MailMessageRef m;
    m.id = QStringLiteral("lunch-1@n.example");
    m.subject = QStringLiteral("Lunch");
    return m;
}

// Joins two fakes: the script host of the base class, which answers the programs sent to the mail
// program, and the in-memory window, which receives the paste. A reply needs both, since the
// script only opens a window and the bridge then writes into it.
class ComposeReplies : public ScriptedMailTest {
protected:
    void SetUp() override
    {
        ScriptedMailTest::SetUp();
        previousBackends = ComposeBackends::setShared({fake, fake, fake});
        AxTrust::setShared(std::make_shared<ScriptedAxTrust>(true));
        ComposeEditorBridge::forgetAllRecords();
        fake->setClipboard({userItem});
        // By default the selection script succeeds. Tests for other routes override this answer,
        // and a test that creates a new host has to set it again.
        host->setBehaviour(QStringLiteral("replyToSelection"), Behaviour::answer(QStringLiteral("ok")));
    }
    void TearDown() override
    {
        // Own state is taken down before the base class, in the reverse order of SetUp.
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        ScriptedMailTest::TearDown();
    }
    // Runs one whole reply and returns its error, or nullopt when the reply was written and
    // proven.
    std::optional<MailBridgeError> reply(bool prewarmed = false)
    {
        return errorOf([&] { MailBridge::composeReply(lunch(), QStringLiteral("Noon works."), false, prewarmed); });
    }
    // Counts all Ctrl+V presses on the current fake, so the number adds up over several replies in
    // one test.
    qsizetype pastes() const { return fake->keys().count(std::make_pair(int(Qt::Key_V), int(Qt::ControlModifier))); }
    // Builds the expected error from the translated text of the key, so the comparison does not
    // depend on the wording of any one language.
    static MailBridgeError keyed(const char* key) { return MailBridgeError::scriptError(qtTrId(key)); }

    std::shared_ptr<FakeCompose> fake = std::make_shared<FakeCompose>();
    ComposeBackends previousBackends;
    FakeClock clock;
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
};

} // namespace

TEST_F(ComposeReplies, ProgramsCarryTheirValuesAsParameters)
{
    // The ID contains a quotation mark on purpose. In the script source it must appear escaped, or
    // it would end the string literal early; in params it stays as the raw a"b@x.
    const auto selection = MailBridge::selectionReplyScript(QStringLiteral("a\"b@x"), true, true);
    EXPECT_TRUE(selection.source.contains(QStringLiteral("reply targetMsg opening window yes reply to all yes\n\tactivate\n")));
    EXPECT_TRUE(selection.source.contains(QStringLiteral("is not \"a\\\"b@x\" then return \"mismatch\"")));
    EXPECT_EQ(selection.params, (nlohmann::json{{"id", "a\"b@x"}, {"replyAll", true}, {"activate", true}}));
    const auto search = MailBridge::messageIdReplyScript(QStringLiteral("m@x"), false, false);
    // With both flags off, the return follows directly after the reply command, with no "reply to
    // all" and no activation.
    EXPECT_TRUE(search.source.contains(QStringLiteral("reply targetMsg opening window yes\n\treturn \"ok\"")));
    EXPECT_FALSE(search.source.contains(QStringLiteral("activate")));
    EXPECT_TRUE(search.source.contains(QStringLiteral("{\"INBOX\", \"Inbox\"}")));
    const auto draft = MailBridge::newDraftScript({QStringLiteral("a\"q@x.example")}, QStringLiteral("S"), QStringLiteral("B"));
    EXPECT_TRUE(draft.source.contains(QStringLiteral("with properties {address:\"a\\\"q@x.example\"}")));
    // Without recipients the tell block stays in place but is empty, and the program still goes on
    // to activate.
    EXPECT_TRUE(MailBridge::newDraftScript({}, QStringLiteral("S"), QStringLiteral("B")).source.contains(
        QStringLiteral("\ttell newMessage\n\tend tell\n\tactivate")));
}

TEST_F(ComposeReplies, ReplyGoesAboveTheQuoteOfTheProvenWindow)
{
    fake->addWindow(QStringLiteral("Re: Lunch"), QStringLiteral("\n\n") + kQuote);
    EXPECT_EQ(reply(), std::nullopt);
    EXPECT_EQ(fake->body(), QStringLiteral("Noon works.\n\n\n\n") + kQuote);
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
    // The ID search is absent: it is not tried once the reply to the selection has succeeded.
    EXPECT_EQ(host->executedFamilies(), QStringList{QStringLiteral("replyToSelection")});
    // A newly opened window is given 800 ms before it is used. The fake sleeper only records the
    // request, so the test itself does not wait.
    EXPECT_TRUE(sleeper.requested().contains(std::chrono::milliseconds(800)));
}

TEST_F(ComposeReplies, PrewarmedWindowIsReusedOnlyWhenItIsTheOnlyOne)
{
    fake->addWindow(QStringLiteral("Re: Lunch"), QStringLiteral("\n\n") + kQuote);
    host->setBehaviour(QStringLiteral("verifyPrewarmedReply"), Behaviour::answer(QStringLiteral("ok")));
    EXPECT_EQ(reply(true), std::nullopt);
    // A verified prewarmed window replaces the opening script altogether, which also saves the 800
    // ms pause checked next.
    EXPECT_EQ(host->executedFamilies(), QStringList{QStringLiteral("verifyPrewarmedReply")});
    EXPECT_FALSE(sleeper.requested().contains(std::chrono::milliseconds(800)));

    // Any doubt about the prewarmed window makes the reply open its own, as if nothing had been
    // prewarmed.
    host->setBehaviour(QStringLiteral("verifyPrewarmedReply"), Behaviour::answer(QStringLiteral("unverified2")));
    EXPECT_EQ(reply(true), std::nullopt);
    // The host's list also holds the program of the first reply, so mid(1) skips that entry and
    // leaves the two of this call.
    EXPECT_EQ(host->executedFamilies().mid(1),
              (QStringList{QStringLiteral("verifyPrewarmedReply"), QStringLiteral("replyToSelection")}));
}

TEST_F(ComposeReplies, MessageFoundNowhereWritesNothing)
{
    // "mismatch" means the selected message is not the wanted one, which leads to the search by
    // message ID. Only when that search fails too does the caller get an error, and nothing has
    // been pasted by then.
    host->setBehaviour(QStringLiteral("replyToSelection"), Behaviour::answer(QStringLiteral("mismatch")));
    host->setBehaviour(QStringLiteral("replyByMessageId"), Behaviour::answer(QStringLiteral("not_found")));
    EXPECT_EQ(reply(), keyed("error.reply_not_found"));
    EXPECT_EQ(pastes(), 0);

    // The selection still answers "mismatch", so this success can only come through the search.
    host->setBehaviour(QStringLiteral("replyByMessageId"), Behaviour::answer(QStringLiteral("ok")));
    fake->addWindow(QStringLiteral("Re: Lunch"), kQuote);
    EXPECT_EQ(reply(), std::nullopt);
}

TEST_F(ComposeReplies, TimedOutSelectionReplyIsLookedForBeforeSearching)
{
    fake->addWindow(QStringLiteral("Re: Lunch"), kQuote);
    for (const bool alreadyOpen : {true, false}) {
        SCOPED_TRACE(alreadyOpen ? "the window opened late" : "no window opened");
        // New objects for each pass, because the waits below count started programs and scheduled
        // deadlines from zero. The runner is rebuilt around them and installed, or MailBridge
        // would go on using the old ones.
        host = std::make_shared<FakeScriptHost>();
        deadlines = std::make_shared<FakeDeadlineTimer>();
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{host, workspace, recorder, deadlines});
        MailBridge::setRunner(runner);
        // A hanging program starts but does not finish until release() is called, which lets the
        // test decide when the deadline passes.
        host->setBehaviour(QStringLiteral("replyToSelection"), Behaviour::answer(QStringLiteral("ok")).hanging());
        host->setBehaviour(QStringLiteral("countReplyWindows"), Behaviour::answer(alreadyOpen ? QStringLiteral("1") : QStringLiteral("0")));
        host->setBehaviour(QStringLiteral("replyByMessageId"), Behaviour::answer(QStringLiteral("ok")));
        // The reply blocks while its program hangs, so it runs on another thread and leaves this
        // one free to fire the deadline.
        auto outcome = QtConcurrent::run([this] { return reply(); });
        // The program must have started and its deadline must be scheduled before deadline 0 can
        // be fired. Without both waits the outcome would depend on thread timing.
        ASSERT_TRUE(host->waitUntilStarted(1));
        ASSERT_TRUE(deadlines->waitUntilScheduled(1));
        deadlines->fire(0);
        // The caller has given up once it queues the next program.
        ASSERT_TRUE(deadlines->waitUntilScheduled(2));
        // Released only after the caller has moved on; an earlier release could let the "ok"
        // arrive as a normal answer and the timeout would never be tested.
        host->release();
        outcome.waitForFinished();
        EXPECT_EQ(outcome.result(), std::nullopt);
        // A count of 1 means the timed-out program did open its window, so searching would open a
        // second reply. With a count of 0 the search is needed.
        EXPECT_EQ(host->executedFamilies().contains(QStringLiteral("replyByMessageId")), !alreadyOpen);
        // The count comes directly after the timed-out program in both passes, before any decision
        // to search.
        EXPECT_EQ(host->executedFamilies().value(1), QStringLiteral("countReplyWindows"));
    }
}

TEST_F(ComposeReplies, PlainPasteOnlyWhenTheBridgeCannotStartAndOnlyWhenProven)
{
    // The mail program was not in front: it is brought forward, the reply pasted and read
    // back, and the user's whole clipboard (files, images) comes back.
    fake->addWindow(QStringLiteral("Re: Lunch"), QStringLiteral("\n\n") + kQuote);
    // The bridge refuses to start when the mail program is not in front. That refusal comes before
    // any change to the draft, so trying the plain paste cannot write the reply twice.
    fake->frontmost = false;
    EXPECT_EQ(reply(), std::nullopt);
    EXPECT_EQ(fake->body(), QStringLiteral("Noon works.\n\n\n\n") + kQuote);
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
    EXPECT_EQ(pastes(), 1);

    // A plain paste that cannot be proven is not reported as written.
    fake->setBody(kQuote);
    fake->setSelection(0, 0);
    fake->frontmost = false;
    fake->pasteLands = false;
    EXPECT_EQ(reply(), MailBridgeError::draftWriteUnverified());
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
    EXPECT_EQ(fake->body(), kQuote);
}

TEST_F(ComposeReplies, RefusalsOfTheProvenRouteAreFinal)
{
    // The paste count is part of each case: 0 where the refusal comes before the write, 1 where
    // the paste was sent but could not be proven.
    struct Case {
        const char* name;
        QString subject;
        std::function<void(FakeCompose&)> arrange;
        MailBridgeError error;
        qsizetype pastes;
    };
    const Case cases[] = {
        {"another reply in front", QStringLiteral("Re: Dinner"), {}, keyed("error.reply_not_found"), 0},
        {"the draft changed", QStringLiteral("Re: Lunch"),
         [](FakeCompose& f) {
             // The counter is shared with the hook because the hook runs after arrange has
             // returned. A captured reference to a local variable would dangle by then.
             auto reads = std::make_shared<int>(0);
             f.beforeBodyRead = [&f, reads] {
                 if (++*reads == 2)
                     f.setBody(QStringLiteral("typed meanwhile"));
             };
         },
         MailBridgeError::draftChanged(), 0},
        {"a paste that did not land", QStringLiteral("Re: Lunch"), [](FakeCompose& f) { f.pasteLands = false; },
         MailBridgeError::draftWriteUnverified(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<FakeCompose>();
        ComposeBackends::setShared({fake, fake, fake});
        fake->setClipboard({userItem});
        fake->addWindow(c.subject, kQuote);
        if (c.arrange)
            c.arrange(*fake);
        EXPECT_EQ(reply(), c.error);
        // For the paste that did not land, exactly 1 matters: a second attempt by plain paste
        // could put the reply into the draft twice.
        EXPECT_EQ(pastes(), c.pastes);
        EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
    }
}

TEST_F(ComposeReplies, NoAccessibilityLeavesTheReplyOnTheClipboard)
{
    AxTrust::setShared(std::make_shared<ScriptedAxTrust>(false));
    fake->addWindow(QStringLiteral("Re: Lunch"), kQuote);
    EXPECT_EQ(reply(), keyed("error.synthetic_paste_failed"));
    // Here the user's clipboard is deliberately not put back. No key can be sent, so the reply
    // text stays there, with its two line breaks, for pasting by hand.
    EXPECT_EQ(fake->string(), QStringLiteral("Noon works.\n\n"));
    EXPECT_EQ(pastes(), 0);
    // Accessibility is still off, but with the mail program not running the caller gets a
    // different message.
    fake->running = false;
    EXPECT_EQ(reply(), keyed("error.mail_frontmost_paste"));
}

TEST_F(ComposeReplies, PrewarmAndClose)
{
    // One open reply window is enough to skip prewarming. The count is the only program run, so no
    // further window is opened.
    host->setBehaviour(QStringLiteral("countReplyWindows"), Behaviour::answer(QStringLiteral("1")));
    EXPECT_EQ(errorOf([] { MailBridge::prewarmReply(lunch(), false); }),
              MailBridgeError::scriptError(MailBridge::prewarmSkippedText));
    EXPECT_EQ(host->executedFamilies(), QStringList{QStringLiteral("countReplyWindows")});

    host->setBehaviour(QStringLiteral("countReplyWindows"), Behaviour::answer(QStringLiteral("0")));
    EXPECT_EQ(errorOf([] { MailBridge::prewarmReply(lunch(), true); }), std::nullopt);
    const Script opened = host->executed().last();
    EXPECT_EQ(opened.family, QStringLiteral("replyToSelection"));
    // The prewarmed window opens without activating the mail program, so it does not take the
    // front. The replyAll value comes from the call above.
    EXPECT_EQ(opened.params["activate"], false);
    EXPECT_EQ(opened.params["replyAll"], true);

    // The answer carries a line break at its end and is still recognised as "closed".
    host->setBehaviour(QStringLiteral("closePrewarmedReply"), Behaviour::answer(QStringLiteral("closed\n")));
    EXPECT_EQ(MailBridge::closePrewarmedReply(lunch()), PrewarmCloseOutcome::closed);
    host->setBehaviour(QStringLiteral("closePrewarmedReply"), Behaviour::answer(QStringLiteral("left_open")));
    EXPECT_EQ(MailBridge::closePrewarmedReply(lunch()), PrewarmCloseOutcome::leftOpen);

    // The two calls differ when the mail program is not running: prewarming reports an error,
    // while closing just says that the window was left open.
    workspace->setRunning(QStringLiteral("com.apple.mail"), false);
    EXPECT_EQ(errorOf([] { MailBridge::prewarmReply(lunch(), false); }), MailBridgeError::mailNotRunning());
    EXPECT_EQ(MailBridge::closePrewarmedReply(lunch()), PrewarmCloseOutcome::leftOpen);
}

TEST_F(ComposeReplies, OpenDraftAndItsWrites)
{
    SentSampleAccounts::installAccountLookup([](const std::optional<QString>& address) -> std::optional<SentSampleAccounts::AccountIdentity> {
        if (address == QStringLiteral("ben@n.example"))
            return SentSampleAccounts::AccountIdentity{QStringLiteral("acc-1"), QStringLiteral("Work")};
        return std::nullopt;
    });
    fake->addWindow(QStringLiteral("Plans"), QStringLiteral("Draft text"), QStringLiteral("Ben <ben@n.example>"),
                    QStringLiteral("a@x, b@x, c@x"), QStringLiteral("S1"));
    const MailDraftRef front = MailBridge::openDraft(std::nullopt);
    // The window's header lists three recipients, yet the front draft reports none. They are
    // filled in only when session metadata is given, as in the second call below.
    EXPECT_TRUE(front.recipients.isEmpty());
    EXPECT_EQ(front.content, QStringLiteral("Draft text"));
    EXPECT_EQ(front.fromAccountID, QStringLiteral("acc-1"));
    EXPECT_EQ(front.fromAccount, QStringLiteral("Work"));

    ComposeSessionMetadata meta;
    meta.sessionID = QStringLiteral("S1");
    meta.toAddresses = {QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")};
    const MailDraftRef session = MailBridge::openDraft(meta);
    EXPECT_EQ(session.recipients.size(), 3);
    // The lookup is installed statically and would otherwise stay in force for later tests.
    SentSampleAccounts::installAccountLookup(nullptr);

    MailBridge::replaceOpenDraftBody(QStringLiteral("Better text"), std::nullopt, session);
    EXPECT_EQ(fake->body(), QStringLiteral("Better text"));
    // The write above used up the token behind this draft reference. Writing again needs a new
    // openDraft, even though the window is still there.
    EXPECT_EQ(errorOf([&] { MailBridge::replaceOpenDraftBody(QStringLiteral("x"), std::nullopt, session); }),
              MailBridgeError::noOpenDraft());
    EXPECT_EQ(errorOf([&] { MailBridge::replaceOpenDraftBody(QStringLiteral("x"), std::nullopt, std::nullopt); }),
              MailBridgeError::noOpenDraft());

    // Opens the draft anew for each call, because a successful write spends the reference it was
    // given.
    auto leading = [&](qsizetype length) {
        const MailDraftRef draft = MailBridge::openDraft(std::nullopt);
        return awaitError(MailBridge::replaceOpenDraftLeadingSpanAsync(length, QStringLiteral("Best"), std::nullopt, draft));
    };
    // "Better text" has 11 units, so 12 is one too many. A length of 6 covers "Better" alone, and
    // replacing it with "Best" gives "Best text".
    EXPECT_EQ(leading(12), MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::spanOutOfBounds));
    EXPECT_EQ(leading(6), std::nullopt);
    EXPECT_EQ(fake->body(), QStringLiteral("Best text"));

    meta.sessionID = QStringLiteral("gone");
    EXPECT_EQ(errorOf([&] { MailBridge::openDraft(meta); }), MailBridgeError::noOpenDraft());
    // Forces the copy route, so that the recipient field can change between the first look at the
    // headers and the end of the copy. The bridge's draftChanged reaches the caller under the same
    // name.
    fake->markerBodyReadable = false;
    fake->afterKey = [&](int key, int) {
        if (key == Qt::Key_C)
            fake->setValue(fake->window().toField, QStringLiteral("z@x"));
    };
    EXPECT_EQ(errorOf([] { MailBridge::openDraft(std::nullopt); }), MailBridgeError::draftChanged());
}
