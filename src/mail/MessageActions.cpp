/*
 * Archives and unarchives messages, marks the selected one as junk, builds a spam rule and opens a
 * remembered message, all by script. A builder puts the values into the script text and again into
 * JSON parameters; a runner checks the identity, sends the script and hands the answer to a
 * parser, which returns or throws a MailBridgeError. The scripts that act on an existing message
 * compare its identity first and touch it last, so a refusal leaves it as it was.
 */
#include "mail/MessageActions.h"

#include "mail/SelectedMessage.h"

#include <initializer_list>

namespace quorvane::MailBridge {

using detail::quotedLiteral;

namespace {

// The key is a translation id. qtTrId() resolves it here, so the exception carries text in the
// language of this moment, or the id itself when no translation is found.
[[noreturn]] void fail(const char* key)
{
    throw MailBridgeError::scriptError(qtTrId(key));
}

// A status word the host may answer instead of "ok", and the error it stands for.
struct StatusFailure {
    // Held by reference, so the listed word must live until failForStatus() has thrown.
    const QString& word;
    const char* key;
};

// Fails with the error of the answer's status word, or with `otherwise` for any other answer.
[[noreturn]] void failForStatus(const QString& answer, std::initializer_list<StatusFailure> failures,
                                const char* otherwise)
{
    // Whole answers are compared, so a status word with extra text after it ends in the
    // `otherwise` error. fail() throws, so the first match decides.
    for (const StatusFailure& f : failures)
        if (answer == f.word)
            fail(f.key);
    fail(otherwise);
}

// nlohmann::json expects its strings in UTF-8, which is what toStdString() produces.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

nlohmann::json namesJson()
{
    // Starts as an explicit array, so that the value is a JSON list even before the first name is
    // added.
    nlohmann::json names = nlohmann::json::array();
    for (const QString& n : archiveMailboxNames())
        names.push_back(utf8(n));
    return names;
}

// Finds the archive mailbox of `theAccount`; leaves it in archiveMailbox or answers.
QString findArchiveBlock()
{
    // Needs archiveNames, originalAccountID and theAccount set by the script text before it. A
    // name without a mailbox raises an error that the inner try swallows, and the loop goes on to
    // the next name. An account with both "Archive" and "All Mail" gives two candidates, and the
    // script answers "archive_ambiguous" instead of picking one.
    return QStringLiteral(
        "\tset archiveCandidates to {}\n"
        "\trepeat with archiveName in archiveNames\n"
        "\t\ttry\n"
        "\t\t\tset candidateMailbox to mailbox (archiveName as string) of theAccount\n"
        "\t\t\tif ((id of account of candidateMailbox) as string) is originalAccountID and "
        "((name of candidateMailbox) as string) is (archiveName as string) then\n"
        "\t\t\t\tset end of archiveCandidates to candidateMailbox\n"
        "\t\t\tend if\n"
        "\t\tend try\n"
        "\tend repeat\n"
        "\tif (count of archiveCandidates) is 0 then return \"archive_unavailable\"\n"
        "\tif (count of archiveCandidates) > 1 then return \"archive_ambiguous\"\n"
        "\tset archiveMailbox to item 1 of archiveCandidates\n");
}

QString findAccountBlock()
{
    // Needs originalAccountID and sets theAccount for the blocks that follow. The loop variable is
    // a reference into the list, and "contents of" turns it into the account itself. No match and
    // several matches both answer "missing".
    return QStringLiteral(
        "\tset matchCount to 0\n"
        "\trepeat with acct in accounts\n"
        "\t\ttry\n"
        "\t\t\tif ((id of acct) as string) is originalAccountID then\n"
        "\t\t\t\tset matchCount to matchCount + 1\n"
        "\t\t\t\tset theAccount to contents of acct\n"
        "\t\t\tend if\n"
        "\t\tend try\n"
        "\tend repeat\n"
        "\tif matchCount is not 1 then return \"missing\"\n");
}

} // namespace

const QStringList& archiveMailboxNames()
{
    // Each name is tried in the message's account, so a new entry can find more archives but can
    // also make an account ambiguous that had a single match before. The script list and the JSON
    // list are both made from this one.
    static const QStringList names = {
        QStringLiteral("Archive"), QStringLiteral("Archives"), QStringLiteral("All Mail"), QStringLiteral("Arkiv"),
        QStringLiteral("Archiv"), QStringLiteral("Archivo"), QStringLiteral("アーカイブ"), QStringLiteral("归档"),
        QStringLiteral("封存"), QStringLiteral("Архив"), QStringLiteral("Arquivo"), QStringLiteral("الأرشيف"),
        QStringLiteral("Archivio"), QStringLiteral("Archief"), QStringLiteral("보관함"), QStringLiteral("Archiwum"),
        QStringLiteral("संग्रह")};
    return names;
}

bool hasStableIdentity(const MailMessageRef& m)
{
    // The account name does not replace a missing account id here, as it does in
    // stableCacheIdentity(). Subject and sender may be empty, because the scripts only compare
    // them.
    return m.libraryID && m.accountID && !m.accountID->isEmpty() && m.mailboxName && !m.mailboxName->isEmpty()
        && !m.id.isEmpty();
}

// ---- archive -------------------------------------------------------------------------

MailScript archiveScript(const MailMessageRef& m)
{
    // The builder does not refuse an incomplete message: a missing library id becomes -1 and a
    // missing account id an empty literal. archiveOriginal() rejects such a message before it gets
    // here.
    const qint64 library = m.libraryID.value_or(-1);
    // The script narrows down from account to source mailbox to message and wants exactly one
    // match at each step, then compares Message-ID, subject and sender before it looks for the
    // archive. Each literal fills its own markers before the pieces are joined, so %1 starts
    // afresh in each. All values go into one arg() call, which replaces in a single pass; with
    // chained calls a subject containing "%1" would itself be filled in. The source mailbox name
    // is read before the move and joined straight to "ok".
    const QString source = QStringLiteral("tell application \"Mail\"\n"
                                          "\tset archiveNames to %1\n"
                                          "\tset originalAccountID to %2\n")
                               .arg(applescriptStringList(archiveMailboxNames()),
                                    quotedLiteral(m.accountID.value_or(QString())))
        + findAccountBlock()
        + QStringLiteral("\tset sourceBoxes to {}\n"
                         "\trepeat with mb in mailboxes of theAccount\n"
                         "\t\ttry\n"
                         "\t\t\tif ((name of mb) as string) is %1 then set end of sourceBoxes to contents of mb\n"
                         "\t\tend try\n"
                         "\tend repeat\n"
                         "\tif (count of sourceBoxes) is not 1 then return \"missing\"\n"
                         "\tset sourceMailbox to item 1 of sourceBoxes\n"
                         "\tset found to (messages of sourceMailbox whose id is %2)\n"
                         "\tif (count of found) is not 1 then return \"missing\"\n"
                         "\tset targetMessage to item 1 of found\n"
                         "\tif ((message id of targetMessage) as string) is not %3 then return \"changed\"\n"
                         "\tif ((subject of targetMessage) as string) is not %4 then return \"changed\"\n"
                         "\tif ((sender of targetMessage) as string) is not %5 then return \"changed\"\n"
                         "\tset sourceName to (name of sourceMailbox) as string\n")
              .arg(quotedLiteral(m.mailboxName.value_or(QString())), QString::number(library), quotedLiteral(m.id),
                   applescriptStringExpression(m.subject), applescriptStringExpression(m.sender))
        + findArchiveBlock()
        + QStringLiteral("\tmove targetMessage to archiveMailbox\n"
                         "\treturn \"ok\" & sourceName\n"
                         "end tell");
    // The same values as in the script, but without AppleScript quoting; a change to the script's
    // checks has to be matched here.
    nlohmann::json params = {{"accountId", utf8(m.accountID.value_or(QString()))},
                             {"mailbox", utf8(m.mailboxName.value_or(QString()))},
                             {"libraryId", library},
                             {"id", utf8(m.id)},
                             {"subject", utf8(m.subject)},
                             {"sender", utf8(m.sender)},
                             {"archiveNames", namesJson()}};
    return MailScript{source, QStringLiteral("archiveOriginal"), std::move(params)};
}

QString parseArchiveAnswer(const QString& answer)
{
    const QString a = answer.trimmed();
    // Only the prefix is tested, because the mailbox name follows it: "okINBOX" returns "INBOX",
    // which unarchiveOriginal() can take as its destination. A bare "ok" returns an empty name,
    // which that method refuses.
    if (a.startsWith(StatusWord::ok))
        return a.mid(2);
    failForStatus(a,
                  {{StatusWord::missing, "inbox_reset.error.message_missing"},
                   {StatusWord::changed, "inbox_reset.error.message_changed"},
                   {StatusWord::archiveUnavailable, "inbox_reset.error.archive_unavailable"},
                   {StatusWord::archiveAmbiguous, "inbox_reset.error.archive_ambiguous"}},
                  "inbox_reset.error.action_failed");
}

// Blocks the calling thread until the script is done and returns the name of the mailbox the
// message was moved out of.
QString archiveOriginal(const MailMessageRef& message)
{
    if (!hasStableIdentity(message))
        fail("action.missing_stable_identity");
    return parseArchiveAnswer(runScript(archiveScript(message), kArchiveBudget));
}

// The message is taken by value because a reference could dangle once the coroutine suspends. The
// lambda copies it again, so the work off this thread does not depend on the caller's object.
QCoro::Task<QString> archiveOriginalAsync(MailMessageRef message)
{
    // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
    QCoro::Task<QString> archiving = detail::offThread<QString>([message] { return archiveOriginal(message); });
    QString source = co_await std::move(archiving);
    co_return source;
}

// ---- unarchive -----------------------------------------------------------------------

MailScript unarchiveScript(const MailMessageRef& m, const QString& mailbox)
{
    // The message is looked up in the archive by Message-ID, and libraryID plays no part. Two
    // archived copies with the same Message-ID answer "missing". The destination is searched only
    // after the message has passed its checks; if no mailbox or more than one has that name, the
    // answer is "home_unavailable" and the message stays in the archive.
    const QString source = QStringLiteral("tell application \"Mail\"\n"
                                          "\tset archiveNames to %1\n"
                                          "\tset originalAccountID to %2\n")
                               .arg(applescriptStringList(archiveMailboxNames()),
                                    quotedLiteral(m.accountID.value_or(QString())))
        + findAccountBlock() + findArchiveBlock()
        + QStringLiteral("\tset found to (messages of archiveMailbox whose message id is %1)\n"
                         "\tif (count of found) is not 1 then return \"missing\"\n"
                         "\tset targetMessage to item 1 of found\n"
                         "\tif ((subject of targetMessage) as string) is not %2 then return \"changed\"\n"
                         "\tif ((sender of targetMessage) as string) is not %3 then return \"changed\"\n"
                         "\tset homeBoxes to {}\n"
                         "\trepeat with mb in mailboxes of theAccount\n"
                         "\t\ttry\n"
                         "\t\t\tif ((name of mb) as string) is %4 then set end of homeBoxes to contents of mb\n"
                         "\t\tend try\n"
                         "\tend repeat\n"
                         "\tif (count of homeBoxes) is not 1 then return \"home_unavailable\"\n"
                         "\tmove targetMessage to item 1 of homeBoxes\n"
                         "\treturn \"ok\"\n"
                         "end tell")
              .arg(quotedLiteral(m.id), applescriptStringExpression(m.subject), applescriptStringExpression(m.sender),
                   quotedLiteral(mailbox));
    // "target" is the destination passed in; m.mailboxName is not used here.
    nlohmann::json params = {{"accountId", utf8(m.accountID.value_or(QString()))},
                             {"id", utf8(m.id)},
                             {"subject", utf8(m.subject)},
                             {"sender", utf8(m.sender)},
                             {"target", utf8(mailbox)},
                             {"archiveNames", namesJson()}};
    return MailScript{source, QStringLiteral("unarchiveOriginal"), std::move(params)};
}

void parseUnarchiveAnswer(const QString& answer)
{
    const QString a = answer.trimmed();
    // The whole answer has to match, since this script adds nothing after "ok", unlike the archive
    // script.
    if (a == StatusWord::ok)
        return;
    failForStatus(a,
                  {{StatusWord::missing, "inbox_reset.error.message_missing"},
                   {StatusWord::changed, "inbox_reset.error.message_changed"},
                   {StatusWord::archiveUnavailable, "inbox_reset.error.archive_unavailable"},
                   {StatusWord::archiveAmbiguous, "inbox_reset.error.archive_ambiguous"},
                   {StatusWord::homeUnavailable, "inbox_reset.error.original_mailbox_unavailable"}},
                  "inbox_reset.error.undo_failed");
}

void unarchiveOriginal(const MailMessageRef& message, const QString& mailbox)
{
    // Asks for less than hasStableIdentity(), because the script uses neither the library id nor
    // the message's own mailbox name. The destination has to be named instead.
    if (!message.accountID || message.accountID->isEmpty() || mailbox.isEmpty() || message.id.isEmpty())
        fail("action.missing_stable_identity");
    parseUnarchiveAnswer(runScript(unarchiveScript(message, mailbox), kArchiveBudget));
}

QCoro::Task<void> unarchiveOriginalAsync(MailMessageRef message, QString mailbox)
{
    // unarchiveOriginal() returns nothing, so the lambda returns true to give offThread<bool> a
    // value, which is then dropped. Both arguments are captured by copy.
    QCoro::Task<bool> moving = detail::offThread<bool>([message, mailbox] {
        unarchiveOriginal(message, mailbox);
        return true;
    });
    co_await std::move(moving);
}

// ---- junk ----------------------------------------------------------------------------

MailScript markJunkScript(const MailMessageRef& m)
{
    const qint64 library = m.libraryID.value_or(-1);
    // Works on the live selection instead of searching: exactly one message must be selected and
    // must match in library id, Message-ID, account id, mailbox name, subject and sender, else the
    // answer is "changed". The library id goes in unquoted because it is compared as an integer.
    // The move to the junk mailbox has its own try, so its failure alone does not decide the
    // answer; "ok" depends on the junk status read back afterwards. An error elsewhere in the
    // outer try ends in "failed".
    const QString source =
        QStringLiteral("tell application \"Mail\"\n"
                       "\tset selectedMessages to selection\n"
                       "\tif (count of selectedMessages) is not 1 then return \"changed\"\n"
                       "\ttry\n"
                       "\t\tset targetMessage to item 1 of selectedMessages\n"
                       "\t\tset targetMailbox to mailbox of targetMessage\n"
                       "\t\tset targetAccount to account of targetMailbox\n"
                       "\t\tif ((id of targetMessage) as integer) is not %1 then return \"changed\"\n"
                       "\t\tif ((message id of targetMessage) as string) is not %2 then return \"changed\"\n"
                       "\t\tif ((id of targetAccount) as string) is not %3 then return \"changed\"\n"
                       "\t\tif ((name of targetMailbox) as string) is not %4 then return \"changed\"\n"
                       "\t\tif ((subject of targetMessage) as string) is not %5 then return \"changed\"\n"
                       "\t\tif ((sender of targetMessage) as string) is not %6 then return \"changed\"\n"
                       "\t\tset junk mail status of targetMessage to true\n"
                       "\t\ttry\n"
                       "\t\t\tset mailbox of targetMessage to junk mailbox\n"
                       "\t\tend try\n"
                       "\t\tif junk mail status of targetMessage is true then return \"ok\"\n"
                       "\tend try\n"
                       "\treturn \"failed\"\n"
                       "end tell")
            .arg(QString::number(library), quotedLiteral(m.id), quotedLiteral(m.accountID.value_or(QString())),
                 quotedLiteral(m.mailboxName.value_or(QString())), applescriptStringExpression(m.subject),
                 applescriptStringExpression(m.sender));
    nlohmann::json params = {{"libraryId", library},
                             {"id", utf8(m.id)},
                             {"accountId", utf8(m.accountID.value_or(QString()))},
                             {"mailbox", utf8(m.mailboxName.value_or(QString()))},
                             {"subject", utf8(m.subject)},
                             {"sender", utf8(m.sender)}};
    return MailScript{source, QStringLiteral("markSelectedAsJunk"), std::move(params)};
}

void parseMarkJunkAnswer(const QString& answer)
{
    const QString a = answer.trimmed();
    if (a == StatusWord::ok)
        return;
    // "failed" is not listed, so like any unknown answer it becomes the "not confirmed" error.
    failForStatus(a, {{StatusWord::changed, "action.selection_changed"}}, "action.mark_spam_not_confirmed");
}

QCoro::Task<void> markSelectedAsJunkAsync(MailMessageRef expected)
{
    // Thrown inside a coroutine, so the caller gets this error when it awaits the task and not
    // from the call itself.
    if (!hasStableIdentity(expected))
        fail("action.missing_stable_identity");
    QString answer = co_await runScriptAsync(markJunkScript(expected), kJunkBudget, true);
    parseMarkJunkAnswer(answer);
}

// ---- spam rule -----------------------------------------------------------------------

bool isRuleableAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.lastIndexOf(u'@');
    // Wants text other than spaces on both sides of the last "@": "a@b" passes, while "a@" and
    // "@b" fail. lastIndexOf() gives -1 when there is no "@", and the test for at > 0 rejects that
    // together with an "@" in first place.
    return at > 0 && !trimmed.left(at).trimmed().isEmpty() && !trimmed.mid(at + 1).trimmed().isEmpty();
}

MailScript spamRuleScript(const QString& senderAddress, const QString& ruleName)
{
    // Unlike the other builders, this one checks its input itself and throws, so no script is ever
    // built for an address that isRuleableAddress() rejects.
    if (!isRuleableAddress(senderAddress))
        fail("action.spam_rule_invalid_address");
    // The condition tests whether the From header contains the address, so it also matches when a
    // display name stands around it. The script does not look for an existing rule, so each run
    // makes a new one. It returns no status word, which is why it has no parser beside it.
    const QString source =
        QStringLiteral("tell application \"Mail\"\n"
                       "\tset newRule to make new rule with properties {name:%1, enabled:true}\n"
                       "\ttell newRule\n"
                       "\t\tmake new rule condition at end of rule conditions with properties "
                       "{expression:%2, header:\"From\", qualifier:does contain value}\n"
                       "\tend tell\n"
                       "\tset should move message of newRule to true\n"
                       "\tset move message of newRule to junk mailbox\n"
                       "\tset should mark as read of newRule to true\n"
                       "end tell")
            .arg(quotedLiteral(ruleName), quotedLiteral(senderAddress));
    nlohmann::json params = {{"ruleName", utf8(ruleName)}, {"senderAddress", utf8(senderAddress)}};
    return MailScript{source, QStringLiteral("spamRule"), std::move(params)};
}

// ---- remembered message --------------------------------------------------------------

MailScript openMatchScript(const ConversationMemoryMatch& match)
{
    const qint64 library = match.libraryID.value_or(-1);
    QString subjectCheck;
    // A match stored without a subject leaves this check out of the script, and the Message-ID is
    // then the only text compared. An empty stored subject is still checked.
    if (match.subject)
        subjectCheck = QStringLiteral("\tif ((subject of foundMessage) as string) is not %1 then return \"changed\"\n")
                           .arg(applescriptStringExpression(*match.subject));
    // The loops over accounts and mailboxes do not count their matches: the last one with the
    // right id or name is used, and the library id and Message-ID then decide whether it holds the
    // message. Opening and activating come after all checks, so a refused match does not bring the
    // mail program forward.
    const QString source =
        QStringLiteral("tell application \"Mail\"\n"
                       "\tset theAccount to missing value\n"
                       "\trepeat with acct in accounts\n"
                       "\t\ttry\n"
                       "\t\t\tif ((id of acct) as string) is %1 then set theAccount to contents of acct\n"
                       "\t\tend try\n"
                       "\tend repeat\n"
                       "\tif theAccount is missing value then return \"missing\"\n"
                       "\tset theMailbox to missing value\n"
                       "\trepeat with mb in mailboxes of theAccount\n"
                       "\t\ttry\n"
                       "\t\t\tif ((name of mb) as string) is %2 then set theMailbox to contents of mb\n"
                       "\t\tend try\n"
                       "\tend repeat\n"
                       "\tif theMailbox is missing value then return \"missing\"\n"
                       "\tset found to (messages of theMailbox whose id is %3)\n"
                       "\tif (count of found) is not 1 then return \"missing\"\n"
                       "\tset foundMessage to item 1 of found\n"
                       "\tif ((message id of foundMessage) as string) is not %4 then return \"changed\"\n")
            .arg(quotedLiteral(match.accountID.value_or(QString())), quotedLiteral(match.mailboxName.value_or(QString())),
                 QString::number(library), quotedLiteral(match.messageID.value_or(QString())))
        + subjectCheck
        + QStringLiteral("\topen foundMessage\n"
                         "\tactivate\n"
                         "\treturn \"ok\"\n"
                         "end tell");
    // A missing subject is sent as JSON null, which keeps it apart from an empty one.
    nlohmann::json params = {{"accountId", utf8(match.accountID.value_or(QString()))},
                             {"mailbox", utf8(match.mailboxName.value_or(QString()))},
                             {"libraryId", library},
                             {"messageId", utf8(match.messageID.value_or(QString()))},
                             {"subject", match.subject ? nlohmann::json(utf8(*match.subject)) : nlohmann::json()}};
    return MailScript{source, QStringLiteral("openMemoryMatch"), std::move(params)};
}

void parseOpenMatchAnswer(const QString& answer)
{
    const QString a = answer.trimmed();
    if (a == StatusWord::ok)
        return;
    // "missing" is not listed because it shares the fallback error with unknown answers.
    failForStatus(a, {{StatusWord::changed, "memory.source_changed"}}, "memory.source_unavailable");
}

QCoro::Task<void> openConversationMemoryMatchAsync(ConversationMemoryMatch match)
{
    // Asked first, so with the mail program closed the caller gets mailNotRunning even if the
    // match is incomplete as well.
    if (!co_await isMailRunningAsync())
        throw MailBridgeError::mailNotRunning();
    // Tests presence only, which is less than canOpenInMail() asks. It keeps the builder from
    // filling absent fields with -1 or empty text.
    if (!match.messageID || !match.accountID || !match.mailboxName || !match.libraryID)
        fail("memory.source_unavailable");
    QString answer = co_await runScriptAsync(openMatchScript(match), kOpenMatchBudget, true);
    parseOpenMatchAnswer(answer);
}

} // namespace quorvane::MailBridge
