/*
 * Builds the AppleScript fragments and JSON parameters for Inbox Reset scripts and runs the
 * finished script. The fragments work together through shared script variables: the original
 * fields name the message as scanned, the current fields say where it is now, and statusCode and
 * failureDetail tell the outcome. A guarded block binds these variables, runs its body and appends
 * one row to resultText, which the batch wrapper creates before the blocks and returns after them.
 * Fragments that search accounts or mailboxes rely on variables set earlier, so their order
 * matters.
 */
#include "mail/InboxResetScriptText.h"

#include "mail/InboxResetScan.h"
#include "mail/MessageActions.h"
#include "mail/SelectedMessage.h"

namespace quorvane::MailBridge::inboxresetscript {

using detail::quotedLiteral;

// Empty lines stay empty, so "a\n" becomes a tabbed "a" and its line break, with no stray tab for
// the next fragment to inherit.
QString indented(const QString& text, int tabs)
{
    const QString prefix(tabs, u'\t');
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (!line.isEmpty())
            line.prepend(prefix);
    return lines.join(u'\n');
}

QString boolLiteral(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString isCondition(const QString& property, const QString& target, const QString& value)
{
    return QStringLiteral("(%1 of %2) is %3").arg(property, target, value);
}

// `result` must already hold a Boolean. The parentheses keep an "or" inside the condition from
// escaping the "and".
QString andConditionScript(const QString& result, const QString& condition)
{
    return QStringLiteral("set %1 to %1 and (%2)\n").arg(result, condition);
}

// Reduces the answer of a move command to one reference or missing value. A list of one yields its
// item; an empty list or one of several yields missing value, since it does not single out a
// message.
QString moveCommandResultScript(const QString& commandResult, const QString& moved)
{
    return QStringLiteral("if %1 is missing value then\n"
                          "\tset %2 to missing value\n"
                          "else if class of %1 is list then\n"
                          "\tif (count of %1) is 1 then\n"
                          "\t\tset %2 to item 1 of %1\n"
                          "\telse\n"
                          "\t\tset %2 to missing value\n"
                          "\tend if\n"
                          "else\n"
                          "\tset %2 to %1\n"
                          "end if\n")
        .arg(commandResult, moved);
}

// dateSent is written as an array of six numbers, the same local Gregorian parts that the identity
// check compares.
nlohmann::json messageParams(const InboxResetMessage& m)
{
    const auto parts = inboxResetDateParts(m.dateSent);
    return {{"accountID", m.accountID.toStdString()},
            {"accountName", m.accountName.toStdString()},
            {"mailboxName", m.mailboxName.toStdString()},
            {"libraryID", m.libraryID},
            {"rfcMessageID", m.rfcMessageID.toStdString()},
            {"subject", m.subject.toStdString()},
            {"sender", m.sender.toStdString()},
            {"dateSent", parts},
            {"isRead", m.isRead},
            {"isFlagged", m.isFlagged},
            {"flagIndex", m.flagIndex},
            {"isJunk", m.isJunk},
            {"isDeleted", m.isDeleted}};
}

nlohmann::json locatorParams(const InboxResetMessageLocator& l)
{
    return {{"accountID", l.accountID.toStdString()},
            {"accountName", l.accountName.toStdString()},
            {"mailboxName", l.mailboxName.toStdString()},
            {"libraryID", l.libraryID},
            {"rfcMessageID", l.rfcMessageID.toStdString()}};
}

nlohmann::json archiveNamesParam()
{
    // Starting from an explicit array makes an empty name list come out as [] and not null.
    nlohmann::json names = nlohmann::json::array();
    for (const QString& name : archiveMailboxNames())
        names.push_back(name.toStdString());
    return names;
}

// The current fields start as copies of the original ones, so a body that fails before finding the
// message still reports a full position. Every variable is set afresh, because blocks of one batch
// share them and would otherwise inherit the previous message's failure. The library id is bound
// as text, to match ids read with "as string".
QString bindFieldsScript(const InboxResetMessageLocator& l, const QString& status)
{
    return QStringLiteral("set originalAccountID to %1\n"
                          "set originalAccountName to %2\n"
                          "set originalMailboxName to %3\n"
                          "set originalLibraryID to \"%4\"\n"
                          "set originalRFCID to %5\n"
                          "set currentAccountID to originalAccountID\n"
                          "set currentAccountName to originalAccountName\n"
                          "set currentMailboxName to originalMailboxName\n"
                          "set currentLibraryID to originalLibraryID\n"
                          "set currentRFCID to originalRFCID\n"
                          "set statusCode to \"%6\"\n"
                          "set failureDetail to \"\"\n")
        .arg(quotedLiteral(l.accountID), quotedLiteral(l.accountName), quotedLiteral(l.mailboxName), QString::number(l.libraryID),
             quotedLiteral(l.rfcMessageID), status);
}

// Needs originalAccountID. It counts matches instead of stopping at the first, so the code after
// it must test that accountMatches is 1 before using matchedAccount. An account that cannot be
// read is skipped.
QString findAccountScript()
{
    return QStringLiteral("set matchedAccount to missing value\n"
                          "set accountMatches to 0\n"
                          "repeat with candidateAccount in accounts\n"
                          "\ttry\n"
                          "\t\tif ((id of candidateAccount) as string) is originalAccountID then\n"
                          "\t\t\tset accountMatches to accountMatches + 1\n"
                          "\t\t\tset matchedAccount to contents of candidateAccount\n"
                          "\t\tend if\n"
                          "\tend try\n"
                          "end repeat\n");
}

// Both expressions go in as script code, so a fixed name must arrive already quoted. All matches
// are collected, which leaves the test for exactly one to the caller.
QString findInboxBoxesScript(const QString& into, const QString& accountExpression, const QString& nameExpression)
{
    return QStringLiteral("set %1 to {}\n"
                          "repeat with candidateBox in (mailboxes of inbox)\n"
                          "\ttry\n"
                          "\t\tif ((id of account of candidateBox) as string) is %2 and "
                          "((name of candidateBox) as string) is %3 then set end of %1 to contents of candidateBox\n"
                          "\tend try\n"
                          "end repeat\n")
        .arg(into, accountExpression, nameExpression);
}

// Leaves the tell block open: the caller adds the remaining lines and the "end tell". Past the two
// refusals, matchedAccount is set and `boxesVar` is a list of one mailbox. A refusal ends the
// whole script with that text as its answer.
QString soleInboxPrologueScript(const InboxResetMessage& m, const QString& boxesVar, const QString& refusal)
{
    return QStringLiteral("tell application \"Mail\"\n\tset originalAccountID to %1\n").arg(quotedLiteral(m.accountID))
        + indented(findAccountScript(), 1)
        + QStringLiteral("\tif accountMatches is not 1 then return \"%1\"\n").arg(refusal)
        + indented(findInboxBoxesScript(boxesVar, QStringLiteral("originalAccountID"), quotedLiteral(m.mailboxName)), 1)
        + QStringLiteral("\tif (count of %1) is not 1 then return \"%2\"\n").arg(boxesVar, refusal);
}

// Overwrites only the current fields, so the row can show both old and new position. A prefix
// "moved" creates movedBox and movedAccount.
QString readPositionScript(const QString& message, const QString& prefix)
{
    return QStringLiteral("set %2Box to mailbox of %1\n"
                          "set %2Account to account of %2Box\n"
                          "set currentAccountID to (id of %2Account) as string\n"
                          "set currentAccountName to (name of %2Account) as string\n"
                          "set currentMailboxName to (name of %2Box) as string\n"
                          "set currentLibraryID to (id of %1) as string\n"
                          "set currentRFCID to (message id of %1) as string\n")
        .arg(message, prefix);
}

// Needs matchedAccount, originalAccountID and, for archiving, archiveNames. Archive mailboxes are
// looked up by name, so candidates keep the order of that list, and a name the account lacks is
// skipped by the inner try. Junk and trash come from the unified mailboxes, filtered by account.
// Other actions still set an empty list, so later lines can count it.
QString destinationCandidatesScript(InboxResetAction action)
{
    if (action == InboxResetAction::archive || action == InboxResetAction::archiveAndMarkRead)
        return QStringLiteral("set destinationCandidates to {}\n"
                              "repeat with archiveName in archiveNames\n"
                              "\ttry\n"
                              "\t\tset candidateBox to mailbox (archiveName as string) of matchedAccount\n"
                              "\t\tif ((id of account of candidateBox) as string) is originalAccountID and "
                              "((name of candidateBox) as string) is (archiveName as string) then "
                              "set end of destinationCandidates to candidateBox\n"
                              "\tend try\n"
                              "end repeat\n");
    if (action != InboxResetAction::junk && action != InboxResetAction::trash)
        return QStringLiteral("set destinationCandidates to {}\n");
    return QStringLiteral("set destinationCandidates to {}\n"
                          "try\n"
                          "\trepeat with candidateBox in (mailboxes of %1)\n"
                          "\t\ttry\n"
                          "\t\t\tif ((id of account of candidateBox) as string) is originalAccountID then "
                          "set end of destinationCandidates to contents of candidateBox\n"
                          "\t\tend try\n"
                          "\tend repeat\n"
                          "end try\n")
        .arg(action == InboxResetAction::junk ? QLatin1String("junk mailbox") : QLatin1String("trash mailbox"));
}

// Takes the names of script variables, not values. Number -1728 with the message "no box" gives
// "[-1728] no box".
QString failureDetailScript(const QString& numberVar, const QString& messageVar)
{
    return QStringLiteral("set failureDetail to \"[\" & (%1 as string) & \"] \" & %2\n").arg(numberVar, messageVar);
}

// The order is five original fields, the status, five current fields and the failure detail; a
// parser reads them by position, so a change here must be made there too.
QString appendRowScript()
{
    QStringList fields = {QStringLiteral("originalAccountID"), QStringLiteral("originalAccountName"),
                          QStringLiteral("originalMailboxName"), QStringLiteral("originalLibraryID"),
                          QStringLiteral("originalRFCID"), QStringLiteral("statusCode"),
                          QStringLiteral("currentAccountID"), QStringLiteral("currentAccountName"),
                          QStringLiteral("currentMailboxName"), QStringLiteral("currentLibraryID"),
                          QStringLiteral("currentRFCID"), QStringLiteral("failureDetail")};
    return QStringLiteral("set resultText to resultText & ") + fields.join(QStringLiteral(" & \"%1\" & ").arg(separator))
        + QStringLiteral(" & \"%1\"\n").arg(recordSep);
}

// The row is appended after "end try", so a failing body still yields one and the next block runs.
// `status` stands unless the body changes it. The body must end with a line break, or "on error"
// would join its last line, and must not return, which would end the script before the row.
QString guardedBlockScript(const InboxResetMessageLocator& locator, const QString& status, const QString& body)
{
    return bindFieldsScript(locator, status) + QStringLiteral("try\n") + indented(body, 1)
        + QStringLiteral("on error errorMessage number errorNumber\n"
                         "\tset statusCode to \"failed\"\n")
        + indented(failureDetailScript(QStringLiteral("errorNumber"), QStringLiteral("errorMessage")), 1)
        + QStringLiteral("end try\n") + appendRowScript();
}

// The last block must end with a line break, because "return" follows directly. With no blocks the
// answer is empty text.
QString batchScript(const QStringList& blocks)
{
    return QStringLiteral("tell application \"Mail\"\n"
                          "\tset resultText to \"\"\n"
                          "\tset archiveNames to %1\n")
               .arg(applescriptStringList(archiveMailboxNames()))
        + indented(blocks.join(u'\n'), 1) + QStringLiteral("\treturn resultText\nend tell\n");
}

QCoro::Task<QString> runInboxResetScript(MailScript script, double budget, QString purpose, bool captureResult)
{
    QString answer;
    bool notRunning = false;
    try {
        QString text = co_await runScriptAsync(std::move(script), budget, true, std::move(purpose), captureResult);
        answer = std::move(text);
    } catch (const MailBridgeError& e) {
        // Only mailNotRunning is translated into the Inbox Reset error; other kinds pass on
        // unchanged, so callers must expect both exception types.
        if (e.kind() != MailBridgeError::Kind::mailNotRunning)
            throw;
        notRunning = true;
    }
    if (notRunning)
        throw InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning);
    co_return answer;
}

} // namespace quorvane::MailBridge::inboxresetscript
