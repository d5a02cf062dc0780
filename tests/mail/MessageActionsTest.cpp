// Archive, unarchive, junk, spam rules and opening a remembered message: each status
// word and the error it becomes, and the identity checks that stop a run before it starts.
#include "mail/MessageActions.h"
#include "mail/ScriptRunner.h"

#include "MailTestSupport.h"
#include "ScriptedMailTest.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

using namespace quorvane;
using namespace quorvane::test;
using Behaviour = FakeScriptHost::Behaviour;

namespace {

// A reference whose identity fields are all filled in. Tests that need an incomplete one take a
// copy and clear a single field, so a refusal can be traced to that field.
MailMessageRef target()
{
    MailMessageRef m;
    m.id = QStringLiteral("inv-4471@supplier.example");
    // Holds both double quotes and a line break, because each needs its own treatment when the
    // subject is written into script source.
    m.subject = QStringLiteral("Invoice \"4471\"\nsecond line");
    m.sender = QStringLiteral("Northwind Accounts <accounts@supplier.example>");
    m.accountID = QStringLiteral("ACC-1");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = 42;
    return m;
}

// Makes the expected error from the translated text of the key, since that text is what the error
// carries. qtTrId gives back the id itself when it finds no translation, so translations have to
// be installed before this is called.
MailBridgeError keyed(const char* key)
{
    return MailBridgeError::scriptError(qtTrId(key));
}

using MessageActions = ScriptedMailTest;

} // namespace

TEST_F(MessageActions, ArchiveAndUnarchiveAnswers)
{
    // A successful archive answer is "ok" with the source mailbox's name directly behind it.
    // Surrounding whitespace is dropped first, so " okINBOX\n" yields "INBOX", and a bare "ok"
    // yields an empty name instead of an error.
    EXPECT_EQ(MailBridge::parseArchiveAnswer(QStringLiteral(" okINBOX\n")), QStringLiteral("INBOX"));
    EXPECT_EQ(MailBridge::parseArchiveAnswer(QStringLiteral("ok")), QString());
    // A status without a message of its own ends in the general action_failed. For archiving that
    // includes home_unavailable, which has its own error when unarchiving, and the empty answer.
    const std::pair<const char*, const char*> archive[] = {
        {"missing", "inbox_reset.error.message_missing"},
        {"changed", "inbox_reset.error.message_changed"},
        {"archive_unavailable", "inbox_reset.error.archive_unavailable"},
        {"archive_ambiguous", "inbox_reset.error.archive_ambiguous"},
        {"home_unavailable", "inbox_reset.error.action_failed"},
        {"", "inbox_reset.error.action_failed"},
    };
    // The init-capture copies the pointer under a new name, because a structured binding cannot be
    // captured directly before C++20.
    for (const auto& [answer, key] : archive)
        EXPECT_EQ(errorOf([a = answer] { MailBridge::parseArchiveAnswer(QString::fromUtf8(a)); }), keyed(key)) << answer;

    EXPECT_FALSE(errorOf([] { MailBridge::parseUnarchiveAnswer(QStringLiteral("ok\n")); }));
    // Nothing may follow "ok" here: "okINBOX", a success for archiving, counts as undo_failed. The
    // two parsers are therefore not interchangeable.
    const std::pair<const char*, const char*> unarchive[] = {
        {"okINBOX", "inbox_reset.error.undo_failed"},
        {"missing", "inbox_reset.error.message_missing"},
        {"changed", "inbox_reset.error.message_changed"},
        {"archive_unavailable", "inbox_reset.error.archive_unavailable"},
        {"archive_ambiguous", "inbox_reset.error.archive_ambiguous"},
        {"home_unavailable", "inbox_reset.error.original_mailbox_unavailable"},
        {"failed", "inbox_reset.error.undo_failed"},
    };
    for (const auto& [answer, key] : unarchive)
        EXPECT_EQ(errorOf([a = answer] { MailBridge::parseUnarchiveAnswer(QString::fromUtf8(a)); }), keyed(key)) << answer;
}

TEST_F(MessageActions, JunkAndRememberedMessageAnswers)
{
    EXPECT_FALSE(errorOf([] { MailBridge::parseMarkJunkAnswer(QStringLiteral("ok")); }));
    EXPECT_EQ(errorOf([] { MailBridge::parseMarkJunkAnswer(QStringLiteral("changed")); }), keyed("action.selection_changed"));
    // "okay" shows that the whole word is compared and not just its start. Whatever is neither
    // "ok" nor "changed" in these cases is reported as not confirmed.
    for (const char* other : {"failed", "", "okay"})
        EXPECT_EQ(errorOf([other] { MailBridge::parseMarkJunkAnswer(QString::fromUtf8(other)); }),
                  keyed("action.mark_spam_not_confirmed"));

    EXPECT_FALSE(errorOf([] { MailBridge::parseOpenMatchAnswer(QStringLiteral(" ok ")); }));
    EXPECT_EQ(errorOf([] { MailBridge::parseOpenMatchAnswer(QStringLiteral("changed")); }), keyed("memory.source_changed"));
    for (const char* other : {"missing", ""})
        EXPECT_EQ(errorOf([other] { MailBridge::parseOpenMatchAnswer(QString::fromUtf8(other)); }),
                  keyed("memory.source_unavailable"));
}

// Each reference lacks one part of the identity, the library id or the account. Both must be
// refused by the blocking archive call, made on a thread of its own, and by the awaited junk call,
// with the same error.
TEST_F(MessageActions, ActionsWithoutStableIdentityRunNothing)
{
    const MailBridgeError missing = keyed("action.missing_stable_identity");
    MailMessageRef noLibrary = target();
    noLibrary.libraryID.reset();
    MailMessageRef emptyAccount = target();
    emptyAccount.accountID = QString();
    for (const MailMessageRef& m : {noLibrary, emptyAccount}) {
        EXPECT_EQ(std::async(std::launch::async, [m] { return errorOf([m] { MailBridge::archiveOriginal(m); }); }).get(),
                  missing);
        EXPECT_EQ(awaitError(MailBridge::markSelectedAsJunkAsync(m)), missing);
    }
    // The reference is complete here. It is the empty mailbox name that stops the run, since
    // unarchiving has to know where the message goes back to.
    EXPECT_EQ(std::async(std::launch::async, [] {
                  return errorOf([] { MailBridge::unarchiveOriginal(target(), QString()); });
              }).get(),
              missing);
    // All five refusals above came before anything was handed to the script host.
    EXPECT_TRUE(host->executed().isEmpty());

    // Unarchiving needs no library id.
    host->setBehaviour(QStringLiteral("unarchiveOriginal"), Behaviour::answer(QStringLiteral("ok")));
    EXPECT_FALSE(awaitError(MailBridge::unarchiveOriginalAsync(noLibrary, QStringLiteral("INBOX"))));
    EXPECT_EQ(host->executed().last().params.at("target"), "INBOX");
}

TEST_F(MessageActions, ArchiveRunsWithCapturedValuesAsParameters)
{
    host->setBehaviour(QStringLiteral("archiveOriginal"), Behaviour::answer(QStringLiteral("okINBOX")));
    // The error is caught inside the coroutine and returned as text, so a failed run shows its
    // message in the comparison below instead of ending the test with an exception.
    const QString source = QCoro::waitFor([]() -> QCoro::Task<QString> {
        try {
            QString s = co_await MailBridge::archiveOriginalAsync(target());
            co_return s;
        } catch (const MailBridgeError& e) {
            co_return QString::fromUtf8(e.what());
        }
    }());
    EXPECT_EQ(source, QStringLiteral("INBOX"));
    const auto script = host->executed().last();
    // The parameter carries the subject as it is, with its line break and plain quotes. Escaping
    // applies to the script source alone.
    EXPECT_EQ(script.params.at("subject"), target().subject.toStdString());
    // Fixes the number of mailbox names sent along, so a change to that list has to be made here
    // as well.
    EXPECT_EQ(script.params.at("archiveNames").size(), 17u);
    // A multi-line subject is compared through a linefeed expression, quotes escaped.
    EXPECT_TRUE(script.source.contains(QStringLiteral("is not \"Invoice \\\"4471\\\"\" & linefeed & \"second line\"")));
    EXPECT_TRUE(script.source.contains(QStringLiteral("whose id is 42")));
}

TEST_F(MessageActions, JunkNeedsTheRunningProgram)
{
    workspace->setRunning(QStringLiteral("com.apple.mail"), false);
    // Mail is checked before any script or launch. These two actions report the error and leave
    // Mail closed, as the empty lists of executed scripts and opened programs show.
    EXPECT_EQ(awaitError(MailBridge::markSelectedAsJunkAsync(target())), MailBridgeError::mailNotRunning());

    ConversationMemoryMatch match;
    match.messageID = QStringLiteral("m@x");
    match.accountID = QStringLiteral("ACC");
    match.mailboxName = QStringLiteral("INBOX");
    match.libraryID = 7;
    EXPECT_EQ(awaitError(MailBridge::openConversationMemoryMatchAsync(match)), MailBridgeError::mailNotRunning());
    EXPECT_TRUE(host->executed().isEmpty());
    EXPECT_TRUE(workspace->opened().isEmpty());

    // Mail runs again from here on, so the next refusal can come only from the missing library id
    // and not from the check above.
    workspace->setRunning(QStringLiteral("com.apple.mail"), true);
    ConversationMemoryMatch incomplete = match;
    incomplete.libraryID.reset();
    EXPECT_EQ(awaitError(MailBridge::openConversationMemoryMatchAsync(incomplete)), keyed("memory.source_unavailable"));

    // Without a subject only the Message-ID is checked.
    host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("ok")));
    EXPECT_FALSE(awaitError(MailBridge::openConversationMemoryMatchAsync(match)));
    EXPECT_FALSE(host->executed().last().source.contains(QStringLiteral("subject of foundMessage")));
    // at() requires the key to exist, so a missing subject is sent as an explicit null and not
    // left out.
    EXPECT_TRUE(host->executed().last().params.at("subject").is_null());
    match.subject = QStringLiteral("Hello");
    // Builds the script without running it, to show that the subject comparison returns as soon as
    // the match has a subject.
    EXPECT_TRUE(MailBridge::openMatchScript(match).source.contains(QStringLiteral("subject of foundMessage")));
}

TEST_F(MessageActions, SpamRulesNeedARealAddress)
{
    const MailBridgeError invalid = keyed("action.spam_rule_invalid_address");
    // Something other than blanks must stand on both sides of the at sign: "@example.com" has
    // nothing before it, and "ann @ " only a space after it.
    for (const char* address : {"", "   ", "no-at-sign", "Ann Lee", "@", " @ ", "@example.com", "ann@", "ann @ "})
        EXPECT_EQ(errorOf([address] { MailBridge::spamRuleScript(QString::fromUtf8(address), QStringLiteral("Junk")); }),
                  invalid)
            << address;

    // A quote in the address is accepted, so the check above is no full address syntax check. The
    // parameter keeps the quote as it is, while the source needs it escaped; the backslash in the
    // rule name is doubled for the same reason.
    const MailScript rule = MailBridge::spamRuleScript(QStringLiteral("a\"b@x"), QStringLiteral("Junk \\ rule"));
    EXPECT_EQ(rule.family, QStringLiteral("spamRule"));
    EXPECT_EQ(rule.params.at("senderAddress"), "a\"b@x");
    EXPECT_TRUE(rule.source.contains(QStringLiteral("{name:\"Junk \\\\ rule\", enabled:true}")));
    EXPECT_TRUE(rule.source.contains(
        QStringLiteral("{expression:\"a\\\"b@x\", header:\"From\", qualifier:does contain value}")));
}
