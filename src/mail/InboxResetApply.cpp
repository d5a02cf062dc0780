/*
 * Turns Inbox decisions into one AppleScript batch, runs it, and reads the answer back as
 * mutations that hold a message's original locator plus its new locator, a failure, or both.
 * applyInboxResetBatchAsync drives the path: build the script, run it, parse the rows, then let
 * the classifier look at the source mailbox where a move's outcome is unclear. The script
 * fragments talk to each other through script variables such as targetMessage, destinationBox and
 * statusCode, so they must be joined in the order used here. Rows are matched to decisions by
 * locator, not by position, so a lost row cannot shift the others.
 */
#include "mail/InboxResetApply.h"

#include "foundation/Graphemes.h"
#include "mail/InboxResetScan.h"
#include "mail/InboxResetScriptText.h"

#include <QHash>

namespace quorvane::MailBridge {

using namespace inboxresetscript;
using Failure = InboxResetBackendFailure;
using Action = InboxResetAction;

namespace {

// Longest failure detail kept from a row; a longer text is cut, and the row still counts.
constexpr qsizetype kFailureDetailLength = 300;

// Plain decimal digits: no sign, no blanks.
std::optional<qint64> nonNegativeInteger(const QString& text)
{
    // Eighteen digits reach at most 999999999999999999, which fits in qint64, so the conversion at
    // the end cannot overflow. Leading zeros count towards the length: "007" gives 7, but nineteen
    // zeros are refused.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toLongLong();
}

// Never returns empty despite the optional: a word that is not in the table, such as the "failed"
// written by actionBodyScript, becomes mutationUncertain. For a move, that failure is what makes
// the classifier look at the source mailbox.
std::optional<Failure> failureOfStatus(const QString& status)
{
    static const QHash<QString, Failure> failures = {
        {StatusWord::changed, Failure::changedIdentity},
        {StatusWord::missing, Failure::messageMissing},
        {StatusWord::archiveUnavailable, Failure::archiveUnavailable},
        {StatusWord::archiveAmbiguous, Failure::archiveAmbiguous},
        {StatusWord::junkUnavailable, Failure::junkUnavailable},
        {QStringLiteral("junk_ambiguous"), Failure::junkAmbiguous},
        {StatusWord::trashUnavailable, Failure::trashUnavailable},
        {StatusWord::stateChanged, Failure::stateChanged},
        {StatusWord::originalMailboxUnavailable, Failure::originalMailboxUnavailable},
    };
    return failures.value(status, Failure::mutationUncertain);
}

// Fields 0 to 4 are the original locator, 5 is the status word, 6 to 10 are the current locator,
// and an optional 11 is the failure detail. The row is dropped when the original locator is
// unusable, since it could then not be matched to a decision. Trouble in the later fields keeps
// the row and shows up as a failure.
std::optional<InboxResetBackendMutation> parseInboxResetMutationRow(const QStringList& f)
{
    if (f.size() != 11 && f.size() != 12)
        return std::nullopt;
    const auto library = nonNegativeInteger(f[3]);
    if (!library || isMissingValue(f[0]) || isMissingValue(f[2]) || isMissingValue(f[4]))
        return std::nullopt;
    InboxResetBackendMutation mutation;
    mutation.originalLocator = {f[0], f[1], f[2], *library, f[4]};
    const auto currentLibrary = nonNegativeInteger(f[9]);
    // The new locator is believed only if its first and last fields equal the original ones. Its
    // library id has to be a number but may differ from the original, as may the mailbox fields.
    const bool accepted =
        currentLibrary && f[6] == f[0] && !isMissingValue(f[8]) && !f[10].isEmpty() && f[10] == f[4];
    const QString& status = f[5];
    const bool moved = status == StatusWord::movedPartial || status == StatusWord::movedUnconfirmed;
    // A moved status with a good locator sets both currentLocator and a failure, so a present
    // locator alone does not mean full success. For example, ok with f[10] equal to f[4] gives a
    // locator and no failure, movedPartial with the same fields adds moveAcceptedLocatorUnknown,
    // and ok with a different f[10] gives no locator and mutationUncertain.
    if ((status == StatusWord::ok || moved) && accepted) {
        mutation.currentLocator = InboxResetMessageLocator{f[6], f[7], f[8], *currentLibrary, f[10]};
        if (moved)
            mutation.failure = Failure::moveAcceptedLocatorUnknown;
    } else if (status == StatusWord::ok || moved) {
        mutation.failure = Failure::mutationUncertain;
    } else {
        mutation.failure = failureOfStatus(status);
    }
    // The detail is attached whatever the status was, so it can accompany a mutation that has no
    // failure.
    if (f.size() == 12 && !f[11].isEmpty())
        mutation.failureDetail = graphemePrefix(f[11], kFailureDetailLength);
    return mutation;
}

// The action's state line that joins the identity check before and after a change.
QString stateLine(const QString& result, const QString& property, const QString& target, const QString& value)
{
    return andConditionScript(result, isCondition(property, target, value));
}

// Expects targetMessage and destinationBox to be set already. After the move has been made and the
// message found again, statusCode becomes "moved_unconfirmed", then "ok" once all checks pass, or
// "moved_partial" if one of them raises an error. The move and the search stand before the try, so
// an error there leaves the fragment with none of these three words set.
QString moveAndProveScript(const InboxResetDecision& d)
{
    const InboxResetMessage& m = d.message;
    const bool junk = d.action == Action::junk;
    const bool markRead = d.action == Action::archiveAndMarkRead;
    QString secondary;
    QString postChecks;
    // The flag is set on the moved message and read back at once; a value that did not stick
    // raises an error and ends as "moved_partial". postChecks tests it again after the identity
    // check, because it adds a condition to postMutationMatches, which that check has to fill
    // first.
    if (junk) {
        secondary = QStringLiteral("set junk mail status of movedMessage to true\n"
                                   "if (junk mail status of movedMessage) is not true then error \"junk state did not persist\"\n");
        postChecks = stateLine(QStringLiteral("postMutationMatches"), QStringLiteral("junk mail status"),
                               QStringLiteral("movedMessage"), QStringLiteral("true"));
    } else if (markRead) {
        secondary = QStringLiteral("set read status of movedMessage to true\n"
                                   "if (read status of movedMessage) is not true then error \"read state did not persist\"\n");
        postChecks = stateLine(QStringLiteral("postMutationMatches"), QStringLiteral("read status"),
                               QStringLiteral("movedMessage"), QStringLiteral("true"));
    }
    // Both archive actions add the error number and message to a "moved_partial" row; junk and
    // trash report the status alone here.
    const bool archive = d.action == Action::archive || markRead;
    // Both variables start as missing value so that nothing older can be read as this move's
    // result. The false argument rules out the search by message id alone: the moved message must
    // be found through its handle or its library id.
    return QStringLiteral("set moveCommandResult to missing value\n"
                          "set movedMessage to missing value\n"
                          "set moveCommandResult to move targetMessage to destinationBox\n")
        + moveCommandResultScript(QStringLiteral("moveCommandResult"), QStringLiteral("movedMessage"))
        + inboxResetReacquireMoveResultScript(m, QStringLiteral("movedMessage"), QStringLiteral("destinationBox"), false)
        + QStringLiteral("set statusCode to \"moved_unconfirmed\"\n"
                         "try\n")
        + indented(readPositionScript(QStringLiteral("movedMessage"), QStringLiteral("moved"))
                       + QStringLiteral("if currentAccountID is not originalAccountID then error \"moved account changed\"\n"
                                        "if currentMailboxName is not ((name of destinationBox) as string) then error \"moved mailbox changed\"\n"
                                        "if currentRFCID is not originalRFCID then error \"moved identity changed\"\n")
                       + secondary
                       + inboxResetIdentityCheckScript(m, QStringLiteral("movedMessage"),
                                                       QStringLiteral("postMutationMatches"))
                       + postChecks
                       + QStringLiteral("if not postMutationMatches then error \"moved state changed\"\n"
                                        "set statusCode to \"ok\"\n"),
                   1)
        + QStringLiteral("on error movedErrorMessage number movedErrorNumber\n"
                         "\tset statusCode to \"moved_partial\"\n")
        + (archive ? indented(failureDetailScript(QStringLiteral("movedErrorNumber"), QStringLiteral("movedErrorMessage")), 1)
                   : QString())
        + QStringLiteral("end try\n");
}

// Runs after the identity and state checks have held. Reading is marked in place and proved on
// targetMessage itself, while the other changes need a single destination before anything moves. A
// keep decision changes nothing and reports "failed".
QString actionBodyScript(const InboxResetDecision& d)
{
    switch (d.action) {
    case Action::keep:
        return QStringLiteral("set statusCode to \"failed\"\n");
    case Action::markRead:
        return QStringLiteral("set read status of targetMessage to true\n")
            + inboxResetIdentityCheckScript(d.message, QStringLiteral("targetMessage"),
                                            QStringLiteral("postMutationMatches"))
            + stateLine(QStringLiteral("postMutationMatches"), QStringLiteral("read status"),
                        QStringLiteral("targetMessage"), QStringLiteral("true"))
            + QStringLiteral("if postMutationMatches then\n"
                             "\tset statusCode to \"ok\"\n"
                             "else\n"
                             "\tset statusCode to \"failed\"\n"
                             "end if\n");
    // None and several candidates get different status words, and in both cases the message stays
    // where it is.
    case Action::archive:
    case Action::archiveAndMarkRead:
        return destinationCandidatesScript(d.action)
            + QStringLiteral("if (count of destinationCandidates) is 0 then\n"
                             "\tset statusCode to \"archive_unavailable\"\n"
                             "else if (count of destinationCandidates) is greater than 1 then\n"
                             "\tset statusCode to \"archive_ambiguous\"\n"
                             "else\n"
                             "\tset destinationBox to item 1 of destinationCandidates\n")
            + indented(moveAndProveScript(d), 1) + QStringLiteral("end if\n");
    case Action::junk:
    case Action::trash:
        break;
    }
    const QString unavailable = d.action == Action::junk ? StatusWord::junkUnavailable : StatusWord::trashUnavailable;
    // Two or more candidates, or one in another account, end as unavailable just like none. The
    // inner try leaves destinationBox at missing value when the candidate's account cannot be
    // read. The arg call binds to the literal right before it, so the joined fragments are not
    // scanned for placeholders.
    return QStringLiteral("set destinationBox to missing value\n")
        + destinationCandidatesScript(d.action)
        + QStringLiteral("if (count of destinationCandidates) is 1 then\n"
                         "\ttry\n"
                         "\t\tif ((id of account of (item 1 of destinationCandidates)) as string) is originalAccountID "
                         "then set destinationBox to item 1 of destinationCandidates\n"
                         "\tend try\n"
                         "end if\n"
                         "if destinationBox is missing value then\n"
                         "\tset statusCode to \"%1\"\n"
                         "else\n")
              .arg(unavailable)
        + indented(moveAndProveScript(d), 1) + QStringLiteral("end if\n");
}

// The script is assembled from the inside out: checked holds the state test and the action, bound
// the identity of the found message, rebound the search for account, mailbox and message. Each
// layer has to pass before the next runs, so the change happens only when one account, one mailbox
// and one message match. A search that finds none or several sets no status here;
// guardedBlockScript receives the missing word for the block.
QString inboxResetApplyBlock(const InboxResetDecision& d)
{
    const InboxResetMessage& m = d.message;
    QString stateChecks;
    // Compares the flag the action is about to change with the value stored in the decision. If
    // isRead was false and the user has since read the message, markRead ends as "state_changed"
    // without touching it. Archive, trash and keep rest on the identity check alone.
    if (d.action == Action::junk)
        stateChecks = stateLine(QStringLiteral("stateMatches"), QStringLiteral("junk mail status"),
                                QStringLiteral("targetMessage"), boolLiteral(m.isJunk));
    else if (d.action == Action::markRead || d.action == Action::archiveAndMarkRead)
        stateChecks = stateLine(QStringLiteral("stateMatches"), QStringLiteral("read status"),
                                QStringLiteral("targetMessage"), boolLiteral(m.isRead));
    // stateChecks must follow the identity check, which fills stateMatches before a further
    // condition is joined to it.
    const QString checked = inboxResetIdentityCheckScript(m, QStringLiteral("targetMessage"), QStringLiteral("stateMatches"))
        + stateChecks
        + QStringLiteral("if not stateMatches then\n"
                         "\tset statusCode to \"state_changed\"\n"
                         "else\n")
        + indented(actionBodyScript(d), 1) + QStringLiteral("end if\n");
    // A library id that leads to a message with another message id yields "changed", so a reused
    // id cannot send the action to the wrong message.
    const QString bound = QStringLiteral("set targetMessage to item 1 of foundMessages\n"
                                         "if ((id of targetMessage) as string) is originalLibraryID then\n"
                                         "\tif ((message id of targetMessage) as string) is not originalRFCID then\n"
                                         "\t\tset statusCode to \"changed\"\n"
                                         "\telse\n")
        + indented(checked, 2) + QStringLiteral("\tend if\nend if\n");
    const QString rebound = findAccountScript()
        + QStringLiteral("if accountMatches is 1 then\n")
        + indented(findInboxBoxesScript(QStringLiteral("sourceBoxes"), QStringLiteral("originalAccountID"),
                                            QStringLiteral("originalMailboxName"))
                       + QStringLiteral("if (count of sourceBoxes) is 1 then\n"
                                        "\tset foundMessages to (messages of (item 1 of sourceBoxes) whose id is %1)\n"
                                        "\tif (count of foundMessages) is 1 then\n")
                             .arg(m.libraryID)
                       + indented(bound, 2) + QStringLiteral("\tend if\nend if\n"),
                   1)
        + QStringLiteral("end if\n");
    return guardedBlockScript(m.id(), StatusWord::missing, rebound);
}

} // namespace

// Leaves a verified handle in the script variable named by result, or raises an error. It tries
// the handle from the move first, then the library id in the destination, then, if allowed, the
// message id. Findings are collected in verifiedMoveMessage, and result is overwritten only at the
// end, because the earlier steps still read from it. The script variables originalAccountID and
// originalRFCID must already be set.
QString inboxResetReacquireMoveResultScript(const InboxResetMessage& message, const QString& result,
                                            const QString& destination, bool allowReplylessRFCFallback)
{
    // The handle has to report the original account, the destination's name, a non-negative
    // library id and the original message id, and pass the identity check as well.
    const QString direct =
        QStringLiteral("set directMoveBox to mailbox of %1\n"
                       "set directMoveAccountID to (id of account of directMoveBox) as string\n"
                       "set directMoveBoxName to (name of directMoveBox) as string\n"
                       "set directMoveLibraryID to (id of %1) as integer\n"
                       "set directMoveRFCID to (message id of %1) as string\n")
            .arg(result)
        + inboxResetIdentityCheckScript(message, result, QStringLiteral("directMoveIdentityMatches"))
        + QStringLiteral("if directMoveAccountID is originalAccountID and directMoveBoxName is ((name of %2) as string) "
                         "and directMoveLibraryID is greater than or equal to 0 and directMoveRFCID is originalRFCID "
                         "and directMoveIdentityMatches then set verifiedMoveMessage to %1\n")
              .arg(result, destination);
    // Requires exactly one hit and reads both ids again from it before the identity check, so an
    // ambiguous or stale hit is passed over.
    const QString hint =
        QStringLiteral("set hintMatches to (messages of %1 whose id is moveLibraryHint)\n"
                       "if (count of hintMatches) is 1 then\n"
                       "\tset hintMessage to item 1 of hintMatches\n"
                       "\tif ((id of hintMessage) as integer) is moveLibraryHint and ((message id of hintMessage) as string) is originalRFCID then\n")
            .arg(destination)
        + indented(inboxResetIdentityCheckScript(message, QStringLiteral("hintMessage"),
                                                 QStringLiteral("destinationMoveIdentityMatches"))
                       + QStringLiteral("if destinationMoveIdentityMatches then set verifiedMoveMessage to hintMessage\n"),
                   2)
        + QStringLiteral("\tend if\nend if\n");
    // Five direct attempts wait at most four times 0.5 s, or 2 s, and four hint attempts at most
    // 1.5 s, so one move can spend 3.5 s in delays alone before giving up. Each attempt has its
    // own try, which turns an error into a failed attempt instead of ending the search. The hint
    // is read once, and its loop is skipped when the id is missing or negative.
    QString script = QStringLiteral("set verifiedMoveMessage to missing value\n"
                                    "repeat with directAttempt from 1 to 5\n"
                                    "\ttry\n")
        + indented(direct, 2)
        + QStringLiteral("\tend try\n"
                         "\tif verifiedMoveMessage is not missing value then exit repeat\n"
                         "\tif directAttempt is less than 5 then delay 0.5\n"
                         "end repeat\n"
                         "if verifiedMoveMessage is missing value then\n"
                         "\tset moveLibraryHint to missing value\n"
                         "\ttry\n"
                         "\t\tset moveLibraryHint to (id of %1) as integer\n"
                         "\tend try\n"
                         "\tif moveLibraryHint is not missing value then\n"
                         "\t\tif moveLibraryHint is greater than or equal to 0 then\n"
                         "\t\t\trepeat with hintAttempt from 1 to 4\n"
                         "\t\t\t\ttry\n")
              .arg(result)
        + indented(hint, 5)
        + QStringLiteral("\t\t\t\tend try\n"
                         "\t\t\t\tif verifiedMoveMessage is not missing value then exit repeat\n"
                         "\t\t\t\tif hintAttempt is less than 4 then delay 0.5\n"
                         "\t\t\tend repeat\n"
                         "\t\tend if\n"
                         "\tend if\n"
                         "end if\n");
    // Needs no library id, but two messages with the same message id in the destination make it
    // find nothing. Its four attempts add up to 1.5 s of waiting.
    if (allowReplylessRFCFallback) {
        const QString replyless =
            QStringLiteral("set replylessMatches to (messages of %1 whose message id is originalRFCID)\n"
                           "if (count of replylessMatches) is 1 then\n"
                           "\tset replylessMessage to item 1 of replylessMatches\n")
                .arg(destination)
            + indented(inboxResetIdentityCheckScript(message, QStringLiteral("replylessMessage"),
                                                     QStringLiteral("replylessIdentityMatches"))
                           + QStringLiteral("if replylessIdentityMatches then set verifiedMoveMessage to replylessMessage\n"),
                       1)
            + QStringLiteral("end if\n");
        script += QStringLiteral("if verifiedMoveMessage is missing value then\n"
                                 "\trepeat with replylessAttempt from 1 to 4\n"
                                 "\t\ttry\n")
            + indented(replyless, 3)
            + QStringLiteral("\t\tend try\n"
                             "\t\tif verifiedMoveMessage is not missing value then exit repeat\n"
                             "\t\tif replylessAttempt is less than 4 then delay 0.5\n"
                             "\tend repeat\n"
                             "end if\n");
    }
    return script
        + QStringLiteral("if verifiedMoveMessage is missing value then error \"Mail did not expose the moved message at its exact destination\"\n"
                         "set %1 to verifiedMoveMessage\n")
              .arg(result);
}

// Script blocks and parameter items are added in the same loop, so both follow the order of the
// decisions.
MailScript inboxResetApplyScript(const QList<InboxResetDecision>& decisions)
{
    MailScript script;
    script.family = QStringLiteral("inboxResetApply");
    QStringList blocks;
    nlohmann::json items = nlohmann::json::array();
    for (const InboxResetDecision& d : decisions) {
        blocks << inboxResetApplyBlock(d);
        items.push_back({{"message", messageParams(d.message)}, {"action", inboxResetActionText(d.action).toStdString()}});
    }
    script.source = batchScript(blocks);
    script.params = {{"archiveNames", archiveNamesParam()}, {"decisions", items}};
    return script;
}

// Malformed rows are left out silently; the classifier later treats their decisions as unanswered.
// Empty records are skipped, but empty fields within a row are kept, since the row parser depends
// on field positions and on a count of 11 or 12.
QList<InboxResetBackendMutation> parseInboxResetMutations(const QString& answer)
{
    QList<InboxResetBackendMutation> mutations;
    for (const QString& row : answer.split(recordSep, Qt::SkipEmptyParts))
        if (auto mutation = parseInboxResetMutationRow(row.split(separator)))
            mutations << std::move(*mutation);
    return mutations;
}

// Changes nothing in the mailbox. It answers "absent" only when the source mailbox was found and
// holds no message with this library id. The prologue opens the tell block that the last line
// closes, so the two must stay together.
MailScript inboxResetSourceAbsenceScript(const InboxResetDecision& decision)
{
    const InboxResetMessage& m = decision.message;
    MailScript script;
    script.family = QStringLiteral("inboxResetSourceAbsence");
    script.params = {{"message", messageParams(m)}};
    script.source = soleInboxPrologueScript(m, QStringLiteral("sourceBoxes"), StatusWord::unknown)
        + QStringLiteral("\tif (count of (messages of (item 1 of sourceBoxes) whose id is %1)) is 0 then return \"absent\"\n"
                         "\treturn \"present\"\n"
                         "end tell\n")
              .arg(m.libraryID);
    return script;
}

// Returns one mutation per decision, in decision order, and ignores rows whose locator belongs to
// no decision. The lists are taken by value because the coroutine still uses them after it has
// been suspended.
QCoro::Task<QList<InboxResetBackendMutation>>
classifyUnconfirmedInboxResetMoves(QList<InboxResetDecision> decisions, QList<InboxResetBackendMutation> initialMutations)
{
    QHash<InboxResetMessageLocator, InboxResetBackendMutation> initial;
    // The first row for a locator wins; a plain insert would let a later one replace it.
    for (const InboxResetBackendMutation& m : initialMutations)
        if (!initial.contains(m.originalLocator))
            initial.insert(m.originalLocator, m);

    QList<InboxResetBackendMutation> results;
    for (const InboxResetDecision& d : decisions) {
        const InboxResetMessageLocator locator = d.message.id();
        const auto found = initial.constFind(locator);
        const std::optional<InboxResetBackendMutation> m =
            found == initial.constEnd() ? std::nullopt : std::optional(*found);
        // A missing row and mutationUncertain are treated alike. A move already reported as
        // moveAcceptedLocatorUnknown needs no look, as absence from the source would tell nothing
        // new.
        const bool uncertain = !m || m->failure == Failure::mutationUncertain;
        // The running check comes last so that it is awaited only for unclear moves, and it is
        // repeated for each of them because the program can quit between two looks.
        if (inboxResetActionMoves(d.action) && uncertain && co_await isMailRunningAsync()) {
            QString answer;
            try {
                QString text = co_await runScriptAsync(inboxResetSourceAbsenceScript(d), kInboxResetSourceAbsenceBudget,
                                                       true, inboxResetSourceAbsencePurpose, true);
                answer = std::move(text);
            } catch (const std::exception&) {
                // An unanswered look proves nothing: the decision stays as it is.
            }
            // An archive decision without a row becomes moveAcceptedLocatorUnknown if the source
            // answers "absent"; with "present", or no answer, it ends as mutationUncertain.
            if (answer.trimmed() == StatusWord::absent) {
                InboxResetBackendMutation accepted;
                accepted.originalLocator = locator;
                accepted.currentLocator = m ? m->currentLocator : std::nullopt;
                accepted.failure = Failure::moveAcceptedLocatorUnknown;
                results << accepted;
                continue;
            }
        }
        if (m) {
            results << *m;
        } else {
            // A decision without a row still gets an entry, so callers see it as uncertain instead
            // of losing it.
            InboxResetBackendMutation unknown;
            unknown.originalLocator = locator;
            unknown.failure = Failure::mutationUncertain;
            results << unknown;
        }
    }
    co_return results;
}

// The running check precedes the test for an empty list, so even an empty batch throws
// mailNotRunning when the program is closed. After a failed run, a batch made up of moves alone
// goes on to the classifier, while a batch with other actions throws.
QCoro::Task<QList<InboxResetBackendMutation>> applyInboxResetBatchAsync(QList<InboxResetDecision> decisions)
{
    if (!co_await isMailRunningAsync())
        throw InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning);
    if (decisions.isEmpty())
        co_return QList<InboxResetBackendMutation>();
    // Absence from the source can settle a move but says nothing about a change made in place, so
    // one such decision is enough to make an error final for the whole batch.
    bool onlyMoves = true;
    for (const InboxResetDecision& d : decisions)
        onlyMoves = onlyMoves && inboxResetActionMoves(d.action);
    QList<InboxResetBackendMutation> parsed;
    bool wentAway = false;
    try {
        QString answer = co_await runInboxResetScript(inboxResetApplyScript(decisions), kInboxResetApplyBudget,
                                                      inboxResetApplyPurpose, true);
        // If the run throws, parsed stays empty and the classifier treats each decision as
        // unanswered.
        parsed = parseInboxResetMutations(answer);
    } catch (const MailBridgeError&) {
        // Moves may have happened before the error: the look at each source decides.
        if (!onlyMoves)
            throw;
    } catch (const InboxResetBackendError& e) {
        // The program went away after the check above: the command may have reached it, so
        // this must not read as "nothing sent" (callers clear their record on that).
        if (e.kind() != InboxResetBackendError::Kind::mailNotRunning)
            throw;
        wentAway = true;
    }
    // For moves alone the flow continues instead: if the program is still closed, the classifier's
    // own running check fails and the decisions come out as mutationUncertain.
    if (wentAway && !onlyMoves)
        throw MailBridgeError::scriptError(QStringLiteral("the mail program quit during the Inbox Reset change"));
    // co_await is not allowed inside a catch handler, so the handlers above only rethrow or fall
    // through, and the looks at the sources happen here.
    QList<InboxResetBackendMutation> classified =
        co_await classifyUnconfirmedInboxResetMoves(std::move(decisions), std::move(parsed));
    co_return classified;
}

} // namespace quorvane::MailBridge
