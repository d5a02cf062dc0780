/*
 * Builds and runs the AppleScript programs that take Inbox Reset actions back, find where a move
 * with a lost answer left its message, and open a single message in Mail. For an undo, each item
 * becomes one guarded block that locates the message, compares its state with the recorded
 * original and then restores it; the blocks are joined into one batch whose answer rows are parsed
 * into mutations. The script fragments share variables such as targetMessage,
 * targetAlreadyOriginal and statusCode, so a fragment that sets one has to come before those that
 * read it. A mailbox or message is accepted only when exactly one candidate matches, and anything
 * else ends in a status word other than "ok". The asynchronous functions ask whether Mail is
 * running before they run a script.
 */
#include "mail/InboxResetUndo.h"

#include "mail/InboxResetApply.h"
#include "mail/InboxResetScan.h"
#include "mail/InboxResetScriptText.h"
#include "mail/SelectedMessage.h"

namespace quorvane::MailBridge {

using namespace inboxresetscript;
using detail::quotedLiteral;
using Action = InboxResetAction;

namespace {

// The property an undo restores and its original value, when the action changed one.
std::optional<std::pair<QString, bool>> restoredProperty(Action action, const InboxResetMessage& m)
{
    // The original value is returned even when the action changed nothing in effect. A message
    // that was already read before markRead gives {"read status", true}, so its undo writes true
    // and leaves it read. For archive and keep the empty result makes the callers leave out both
    // the write and the comparison.
    switch (action) {
    case Action::archiveAndMarkRead:
    case Action::markRead:
        return std::pair{QStringLiteral("read status"), m.isRead};
    case Action::junk:
        return std::pair{QStringLiteral("junk mail status"), m.isJunk};
    case Action::trash:
        return std::pair{QStringLiteral("deleted status"), m.isDeleted};
    case Action::archive:
    case Action::keep:
        break;
    }
    return std::nullopt;
}

// What the action left on the message: read or junk set to true. With an unproven apply
// the message may also still show its original value.
QString appliedStateCondition(Action action, const InboxResetMessage& m, const QString& target, bool applyUnproven)
{
    // The value looked for is "true" because these actions only ever switch their property on,
    // while `original` is needed just for the unproven case below.
    QString property;
    bool original = false;
    if (action == Action::archiveAndMarkRead || action == Action::markRead) {
        property = QStringLiteral("read status");
        original = m.isRead;
    } else if (action == Action::junk) {
        property = QStringLiteral("junk mail status");
        original = m.isJunk;
    } else {
        // An empty string tells inboxResetUndoBlock to add no condition. Trash ends up here as
        // well, so its deleted status is not part of the applied-state check, although
        // restoredProperty still has it restored.
        return {};
    }
    const QString applied = isCondition(property, target, QStringLiteral("true"));
    if (!applyUnproven)
        return applied;
    // For an unread message this yields "(read status of targetMessage) is true or (read status of
    // targetMessage) is false". The bare "or" depends on andConditionScript putting the whole
    // condition in parentheses; without them it would override the identity checks joined before
    // it.
    return applied + QStringLiteral(" or ") + isCondition(property, target, boolLiteral(original));
}

// Writes the property back, then reads it again together with the message's identity, because a
// write that raised no error does not show that the value took hold. A mismatch is raised as a
// script error, so this text has to sit inside a try, and the handler around it decides which
// status the failure gets.
QString restoreStateScript(Action action, const InboxResetMessage& m)
{
    // Empty for an action that changed no property; the script then consists of the identity check
    // alone and the error line.
    const auto property = restoredProperty(action, m);
    QString script;
    if (property)
        script += QStringLiteral("set %1 of targetMessage to %2\n").arg(property->first, boolLiteral(property->second));
    script += inboxResetIdentityCheckScript(m, QStringLiteral("targetMessage"), QStringLiteral("restoredStateMatches"));
    if (property)
        script += andConditionScript(QStringLiteral("restoredStateMatches"),
                          isCondition(property->first, QStringLiteral("targetMessage"), boolLiteral(property->second)));
    return script + QStringLiteral("if not restoredStateMatches then error \"message state did not restore\"\n");
}

// Restores the state of a message that stays where it is. "ok" is set as the last step inside the
// try, so any error in the write or the check skips it and gives "failed" with the error's number
// and text.
QString tryRestoreScript(Action action, const InboxResetMessage& m)
{
    return QStringLiteral("try\n") + indented(restoreStateScript(action, m), 1)
        + QStringLiteral("\tset statusCode to \"ok\"\n"
                         "on error restoreErrorMessage number restoreErrorNumber\n"
                         "\tset statusCode to \"failed\"\n")
        + indented(failureDetailScript(QStringLiteral("restoreErrorNumber"), QStringLiteral("restoreErrorMessage")), 1)
        + QStringLiteral("end try\n");
}

// Reads where restoredMessage (or targetMessage) is and checks it is home.
QString homePositionScript(const QString& message, const InboxResetMessage& home, const QString& suffix)
{
    // The arg call applies to the literal only, not to the position script before it, and the
    // four-argument form fills all the places in one pass. A mailbox name that itself contains
    // "%3" is therefore inserted as it is and not filled again. The suffix tells in the error text
    // whether the check before or after the state restore failed.
    return readPositionScript(message, QStringLiteral("restored"))
        + QStringLiteral("if currentAccountID is not %1 then error \"restored account changed%4\"\n"
                         "if currentMailboxName is not %2 then error \"restored mailbox changed%4\"\n"
                         "if currentRFCID is not %3 then error \"restored identity changed%4\"\n")
              .arg(quotedLiteral(home.accountID), quotedLiteral(home.mailboxName), quotedLiteral(home.rfcMessageID), suffix);
}

// Moves targetMessage home and then restores its state. It needs originalBoxes to hold exactly one
// mailbox, which the caller checks first. An error in the move or in finding the moved message
// again is left to the handler of the enclosing block, which answers "failed"; once the moved
// message is in hand, an error gives "moved_partial", since the message has already left its
// earlier place.
QString moveBackScript(const InboxResetUndoItem& item)
{
    // The position is checked before the state is touched and again afterwards, as the state write
    // could itself make the message change place. In between, targetMessage is pointed at
    // restoredMessage, because restoreStateScript works on targetMessage and would otherwise use
    // the reference from before the move.
    const InboxResetMessage& home = item.originalMessage;
    return QStringLiteral("set restoreCommandResult to missing value\n"
                          "set restoredMessage to missing value\n"
                          "set restoreCommandResult to move targetMessage to (item 1 of originalBoxes)\n")
        + moveCommandResultScript(QStringLiteral("restoreCommandResult"), QStringLiteral("restoredMessage"))
        + inboxResetReacquireMoveResultScript(home, QStringLiteral("restoredMessage"),
                                              QStringLiteral("(item 1 of originalBoxes)"), true)
        + QStringLiteral("set statusCode to \"moved_unconfirmed\"\ntry\n")
        + indented(homePositionScript(QStringLiteral("restoredMessage"), home, QString())
                       + QStringLiteral("set targetMessage to restoredMessage\n") + restoreStateScript(item.action, home)
                       + homePositionScript(QStringLiteral("targetMessage"), home, QStringLiteral(" after state restore"))
                       + QStringLiteral("set statusCode to \"ok\"\n"),
                   1)
        + QStringLiteral("on error restoreErrorMessage number restoreErrorNumber\n"
                         "\tset statusCode to \"moved_partial\"\n")
        + indented(failureDetailScript(QStringLiteral("restoreErrorNumber"), QStringLiteral("restoreErrorMessage")), 1)
        + QStringLiteral("end try\n");
}

// True when the recorded current place is still the original one. For a moving action that means
// no new place was ever recorded. An action that leaves the message where it is can have equal
// locators quite normally, which is why callers that care about a lost move also test
// inboxResetActionMoves.
bool positionUnproven(const InboxResetUndoItem& item)
{
    return item.currentLocator == item.originalMessage.id();
}

// Decides whether the undo also accepts a message that still shows its original state. Besides an
// explicitly uncertain outcome, an unrecorded new place counts, and so does a command that was
// merely accepted.
bool applyUnproven(const InboxResetUndoItem& item)
{
    return positionUnproven(item) || item.outcomeUncertain || item.commandAccepted == true;
}

// Where a message not found in its recorded mailbox of the account may be instead.
QString currentBoxFallbackScript(Action action)
{
    // In the undo program originalAccountID and originalMailboxName hold the item's current
    // locator, so these searches look for the place where the message was last recorded, not for
    // its home.
    if (action == Action::markRead)
        return findInboxBoxesScript(QStringLiteral("currentBoxes"), QStringLiteral("originalAccountID"),
                                    QStringLiteral("originalMailboxName"));
    // The archive actions get no fallback; for them only the direct lookup by name in the account
    // can fill currentBoxes.
    if (action != Action::junk && action != Action::trash)
        return {};
    // Goes through the members of the junk or trash mailbox and keeps those of the right account
    // and name. The inner try skips a single mailbox that cannot be read, and the outer one covers
    // the list itself. "contents of" stores the mailbox rather than the loop's reference to a list
    // position.
    return QStringLiteral("try\n"
                          "\trepeat with candidateBox in (mailboxes of %1)\n"
                          "\t\ttry\n"
                          "\t\t\tif ((id of account of candidateBox) as string) is originalAccountID and "
                          "((name of candidateBox) as string) is originalMailboxName then "
                          "set end of currentBoxes to contents of candidateBox\n"
                          "\t\tend try\n"
                          "\tend repeat\n"
                          "end try\n")
        .arg(action == Action::junk ? QLatin1String("junk mailbox") : QLatin1String("trash mailbox"));
}

// Builds the block for one item in three parts: `find` sets targetMessage and its flags, `checks`
// works out stateMatches and originalStateMatches, and `restore` acts on them. Later parts read
// what earlier ones set, so their order is fixed. Home values are spliced in as literals, since
// the bound "original" fields describe the item's current locator.
QString inboxResetUndoBlock(const InboxResetUndoItem& item)
{
    const InboxResetMessage& home = item.originalMessage;
    const bool moves = inboxResetActionMoves(item.action);
    // Only a moving action can have lost its destination, so the wider search below is left out
    // for the others even when their locators are equal.
    const bool unproven = moves && positionUnproven(item);
    const QString homeAccount = quotedLiteral(home.accountID);
    const QString homeMailbox = quotedLiteral(home.mailboxName);

    // All flags are reset at the start of each block, because the blocks run one after another in
    // one program and a value left by the previous item would steer this one. The mailbox found by
    // name is compared again by account id and name before it is taken.
    QString find = QStringLiteral("set targetMessage to missing value\n"
                                  "set targetAlreadyOriginal to false\n"
                                  "set reconciledOriginalFallback to false\n"
                                  "set originalRecoveryBlocksDestination to false\n"
                                  "set currentBoxes to {}\n"
                                  "try\n"
                                  "\tset candidateBox to mailbox originalMailboxName of matchedAccount\n"
                                  "\tif ((id of account of candidateBox) as string) is originalAccountID and "
                                  "((name of candidateBox) as string) is originalMailboxName then "
                                  "set end of currentBoxes to candidateBox\n"
                                  "end try\n");
    // The fallback runs only when the direct lookup found nothing, so the same mailbox cannot be
    // collected twice and push the count past one.
    if (const QString fallback = currentBoxFallbackScript(item.action); !fallback.isEmpty())
        find += QStringLiteral("if (count of currentBoxes) is 0 then\n") + indented(fallback, 1)
            + QStringLiteral("end if\n");
    // Looks the message up by library id in the single mailbox found. If the recorded mailbox has
    // the home mailbox's name, the message counts as already home: with both named "INBOX",
    // targetAlreadyOriginal becomes true and no move back is made.
    find += QStringLiteral("if (count of currentBoxes) is 1 then\n"
                           "\tset currentMatches to (messages of (item 1 of currentBoxes) whose id is %1)\n"
                           "\tif (count of currentMatches) is 1 then\n"
                           "\t\tif ((id of (item 1 of currentMatches)) as string) is originalLibraryID then\n"
                           "\t\t\tset targetMessage to item 1 of currentMatches\n"
                           "\t\t\tif currentMailboxName is %2 then set targetAlreadyOriginal to true\n"
                           "\t\tend if\n"
                           "\tend if\n"
                           "end if\n")
                .arg(QString::number(item.currentLocator.libraryID), homeMailbox);

    // Runs when the recorded place gave no message, and searches home by message id, since the
    // library id may differ there. More than one home mailbox, or any copy with this message id at
    // home, sets originalRecoveryBlocksDestination, even if the copy fails the identity check.
    // That keeps the destination search from moving a second copy in beside it.
    if (moves) {
        // An earlier undo whose answer was lost may already have put the message home.
        const QString homeFound =
            inboxResetIdentityCheckScript(home, QStringLiteral("homeCandidate"), QStringLiteral("homeIdentityMatches"))
            + QStringLiteral("if homeIdentityMatches then\n"
                             "\tset targetMessage to homeCandidate\n"
                             "\tset targetAlreadyOriginal to true\n"
                             "\tset reconciledOriginalFallback to true\n"
                             "\tset currentLibraryID to (id of homeCandidate) as string\n"
                             "\tset currentMailboxName to (name of (item 1 of homeBoxes)) as string\n"
                             "\tset currentRFCID to (message id of homeCandidate) as string\n"
                             "end if\n");
        find += QStringLiteral("if targetMessage is missing value then\n")
            + indented(findInboxBoxesScript(QStringLiteral("homeBoxes"), homeAccount, homeMailbox)
                           + QStringLiteral("if (count of homeBoxes) is greater than 1 then\n"
                                            "\tset originalRecoveryBlocksDestination to true\n"
                                            "else if (count of homeBoxes) is 1 then\n"
                                            "\tset homeMatches to (messages of (item 1 of homeBoxes) whose message id is originalRFCID)\n"
                                            "\tif (count of homeMatches) is greater than 0 then set originalRecoveryBlocksDestination to true\n"
                                            "\tif (count of homeMatches) is 1 then\n"
                                            "\t\tset homeCandidate to item 1 of homeMatches\n")
                           + indented(homeFound, 2) + QStringLiteral("\tend if\nend if\n"),
                       1)
            + QStringLiteral("end if\n");
    }
    // Added when a move's destination was never recorded, in which case the message may be at
    // home, at the destination or at both.
    if (unproven) {
        const QString destinationFound =
            inboxResetIdentityCheckScript(home, QStringLiteral("destinationCandidate"),
                                          QStringLiteral("destinationIdentityMatches"))
            + QStringLiteral("if destinationIdentityMatches then\n"
                             "\tset targetMessage to destinationCandidate\n"
                             "\tset targetAlreadyOriginal to false\n"
                             "\tset currentLibraryID to (id of destinationCandidate) as string\n"
                             "\tset currentMailboxName to (name of destinationBox) as string\n"
                             "\tset currentRFCID to (message id of destinationCandidate) as string\n"
                             "end if\n");
        // The first part runs when the home search found the message: only one destination mailbox
        // with no copy in it sets originalFallbackDestinationClear, and an error inside the try
        // leaves it false. The second part runs when nothing was found and home does not block it.
        // A single matching copy at the destination becomes targetMessage with
        // targetAlreadyOriginal false, so it takes the move-back path.
        find += QStringLiteral("set originalFallbackDestinationClear to false\n"
                               "if reconciledOriginalFallback then\n"
                               "\ttry\n")
            + indented(destinationCandidatesScript(item.action)
                           + QStringLiteral("if (count of destinationCandidates) is 1 then\n"
                                            "\tif (count of (messages of (item 1 of destinationCandidates) whose message id is originalRFCID)) is 0 then set originalFallbackDestinationClear to true\n"
                                            "end if\n"),
                       2)
            + QStringLiteral("\tend try\n"
                             "end if\n"
                             "if targetMessage is missing value and not originalRecoveryBlocksDestination then\n")
            + indented(destinationCandidatesScript(item.action)
                           + QStringLiteral("if (count of destinationCandidates) is 1 then\n"
                                            "\tset destinationBox to item 1 of destinationCandidates\n"
                                            "\tset destinationMatches to (messages of destinationBox whose message id is originalRFCID)\n"
                                            "\tif (count of destinationMatches) is 1 then\n"
                                            "\t\tset destinationCandidate to item 1 of destinationMatches\n")
                           + indented(destinationFound, 2) + QStringLiteral("\tend if\nend if\n"),
                       1)
            + QStringLiteral("end if\n");
    }

    // The state checks, then the restore.
    QString checks = inboxResetIdentityCheckScript(home, QStringLiteral("targetMessage"), QStringLiteral("stateMatches"))
        + QStringLiteral("set originalStateMatches to stateMatches\n");
    // From here the two results differ: stateMatches asks for what the action left,
    // originalStateMatches for what was there before it. The copy was taken above, so both start
    // from the same identity check.
    if (const QString applied = appliedStateCondition(item.action, home, QStringLiteral("targetMessage"),
                                                      applyUnproven(item));
        !applied.isEmpty())
        checks += andConditionScript(QStringLiteral("stateMatches"), applied);
    // For archive there is no property to compare, so originalStateMatches stays the plain
    // identity result.
    if (const auto property = restoredProperty(item.action, home))
        checks += andConditionScript(QStringLiteral("originalStateMatches"),
                          isCondition(property->first, QStringLiteral("targetMessage"), boolLiteral(property->second)));
    // Lets a message through that is home and already restored. Take junk on a message with isJunk
    // false that an earlier undo put back: "junk mail status is true" fails and stateMatches is
    // false, but originalStateMatches is true, so stateMatches becomes true and the block does not
    // stop at "state_changed".
    checks += QStringLiteral("if targetAlreadyOriginal and originalStateMatches then set stateMatches to true\n");

    // Only the script text is chosen here; the branches inside it are decided when the program
    // runs.
    QString restore;
    if (!moves) {
        restore = tryRestoreScript(item.action, home);
    } else {
        // The home mailbox must be found exactly once before anything is changed. After that there
        // are three cases: a message found by the home search is only judged and never written to,
        // one found at its recorded place that is already home gets its state restored there, and
        // any other is moved back. For an unproven move the first case also needs the destination
        // to be clear, or it answers "state_changed".
        restore = findInboxBoxesScript(QStringLiteral("originalBoxes"), homeAccount, homeMailbox)
            + QStringLiteral("if (count of originalBoxes) is not 1 then\n"
                             "\tset statusCode to \"original_mailbox_unavailable\"\n"
                             "else if targetAlreadyOriginal and reconciledOriginalFallback then\n"
                             "\tif originalStateMatches%1 then\n"
                             "\t\tset statusCode to \"ok\"\n"
                             "\telse\n"
                             "\t\tset statusCode to \"state_changed\"\n"
                             "\tend if\n"
                             "else if targetAlreadyOriginal then\n")
                  .arg(unproven ? QStringLiteral(" and originalFallbackDestinationClear") : QString())
            + indented(tryRestoreScript(item.action, home), 1) + QStringLiteral("else\n")
            + indented(moveBackScript(item), 1) + QStringLiteral("end if\n");
    }
    // With no targetMessage the block does nothing and the status keeps its starting value. The
    // message id is compared before the state, so a different message under the same library id is
    // reported as "changed" and is not altered.
    const QString act = QStringLiteral("if targetMessage is not missing value then\n"
                                       "\tif ((message id of targetMessage) as string) is not originalRFCID then\n"
                                       "\t\tset statusCode to \"changed\"\n"
                                       "\telse\n")
        + indented(checks
                       + QStringLiteral("if not stateMatches then\n"
                                        "\tset statusCode to \"state_changed\"\n"
                                        "else\n")
                       + indented(restore, 1) + QStringLiteral("end if\n"),
                   2)
        + QStringLiteral("\tend if\nend if\n");

    // The status starts as missing, which is also the answer when the account is not found exactly
    // once. Binding currentLocator means that the row's original fields name the place the undo
    // started from, not the home position.
    return guardedBlockScript(item.currentLocator, StatusWord::missing,
                              findAccountScript() + QStringLiteral("if accountMatches is 1 then\n")
                                  + indented(find + act, 1) + QStringLiteral("end if\n"));
}

// The state a moved message shows at its destination, and the extra condition when it is
// found back in its inbox mailbox.
struct ReconcileExpectation {
    // Read status expected at the destination: the original value, or true when the action marks
    // the message read.
    bool read = false;
    // Junk status expected at the destination: the original value, or true for the junk action.
    bool junk = false;
    // False for trash, where the deleted status at the destination is left out of the comparison.
    bool compareDeleted = true;
    // Condition on restoredCandidate for the property the action changes, asking for its original
    // value; empty when the action changes none.
    QString homeCondition;
};

// For an unread message under archiveAndMarkRead, `read` becomes true for the destination while
// homeCondition asks for read status false. The same message is thus expected in different states
// depending on where it turns up.
ReconcileExpectation reconcileExpectation(const InboxResetDecision& d)
{
    const InboxResetMessage& m = d.message;
    // Must be the variable name that the reconciliation script gives the message found at home, as
    // homeCondition is spliced into that part.
    const QString target = QStringLiteral("restoredCandidate");
    ReconcileExpectation e{m.isRead, m.isJunk, true, {}};
    switch (d.action) {
    case Action::archiveAndMarkRead:
    case Action::markRead:
        e.read = true;
        e.homeCondition = isCondition(QStringLiteral("read status"), target, boolLiteral(m.isRead));
        break;
    case Action::junk:
        e.junk = true;
        e.homeCondition = isCondition(QStringLiteral("junk mail status"), target, boolLiteral(m.isJunk));
        break;
    case Action::trash:
        e.compareDeleted = false;
        e.homeCondition = isCondition(QStringLiteral("deleted status"), target, boolLiteral(m.isDeleted));
        break;
    case Action::archive:
    case Action::keep:
        break;
    }
    return e;
}

} // namespace

// Looks for the message by message id, first in its source mailbox and, only if that holds no
// copy, at the action's destination. The status starts as failed and becomes "ok" solely after one
// candidate has passed every check, so zero or several matches, or a state that does not fit,
// leave it failed.
MailScript inboxResetMoveReconciliationScript(const InboxResetDecision& d)
{
    const InboxResetMessage& m = d.message;
    const ReconcileExpectation e = reconcileExpectation(d);
    const QString candidate = QStringLiteral("candidateMessage");
    const QString state = QStringLiteral("reconciliationStateMatches");
    // Every line joins one more condition to the same variable, so a single mismatch makes the
    // result false. The identity check has to come first because it sets the variable that the
    // others extend.
    QString stateChecks = inboxResetIdentityCheckScript(m, candidate, state)
        + andConditionScript(state, isCondition(QStringLiteral("read status"), candidate, boolLiteral(e.read)))
        + andConditionScript(state, isCondition(QStringLiteral("flagged status"), candidate, boolLiteral(m.isFlagged)));
    // The flag index is compared only for a flagged message; for an unflagged one the flagged
    // status alone decides.
    if (m.isFlagged)
        stateChecks += andConditionScript(state, isCondition(QStringLiteral("flag index"), candidate, QString::number(m.flagIndex)));
    stateChecks += andConditionScript(state, isCondition(QStringLiteral("junk mail status"), candidate, boolLiteral(e.junk)));
    if (e.compareDeleted)
        stateChecks += andConditionScript(state, isCondition(QStringLiteral("deleted status"), candidate, boolLiteral(m.isDeleted)));

    // Only at the move's destination (exactly one box, exactly one candidate).
    const QString atDestination = destinationCandidatesScript(d.action)
        + QStringLiteral("if (count of destinationCandidates) is 1 then\n"
                         "\tset destinationBox to item 1 of destinationCandidates\n"
                         "\tset destinationMatches to (messages of destinationBox whose message id is originalRFCID)\n"
                         "\tif (count of destinationMatches) is 1 then\n"
                         "\t\tset candidateMessage to item 1 of destinationMatches\n")
        + indented(QStringLiteral("set candidateBox to mailbox of candidateMessage\n"
                                  "set candidateAccount to account of candidateBox\n"
                                  "set candidateAccountID to (id of candidateAccount) as string\n"
                                  "set candidateAccountName to (name of candidateAccount) as string\n"
                                  "set candidateBoxName to (name of candidateBox) as string\n"
                                  "set candidateLibraryID to (id of candidateMessage) as integer\n"
                                  "set candidateRFCID to (message id of candidateMessage) as string\n")
                       + stateChecks
                       + QStringLiteral("if candidateAccountID is originalAccountID and candidateBoxName is ((name of destinationBox) as string) "
                                        "and candidateLibraryID is greater than or equal to 0 and candidateRFCID is originalRFCID "
                                        "and reconciliationStateMatches then\n"
                                        "\tset currentAccountID to candidateAccountID\n"
                                        "\tset currentAccountName to candidateAccountName\n"
                                        "\tset currentMailboxName to candidateBoxName\n"
                                        "\tset currentLibraryID to candidateLibraryID as string\n"
                                        "\tset currentRFCID to candidateRFCID\n"
                                        "\tset statusCode to \"ok\"\n"
                                        "end if\n"),
                   2)
        + QStringLiteral("\tend if\nend if\n");
    // Back in its inbox mailbox, for example after an undo whose answer was lost.
    QString atHome = QStringLiteral("set restoredCandidate to item 1 of sourceCandidates\n")
        + inboxResetIdentityCheckScript(m, QStringLiteral("restoredCandidate"),
                                        QStringLiteral("reconciliationSourceRestored"));
    if (!e.homeCondition.isEmpty())
        atHome += andConditionScript(QStringLiteral("reconciliationSourceRestored"), e.homeCondition);
    // The library id is read from the copy that was found instead of being taken from the request,
    // as the search went by message id and the copy may carry a new one.
    atHome += QStringLiteral("if reconciliationSourceRestored then\n"
                             "\tset currentAccountID to originalAccountID\n"
                             "\tset currentAccountName to (name of account of sourceBox) as string\n"
                             "\tset currentMailboxName to (name of sourceBox) as string\n"
                             "\tset currentLibraryID to (id of restoredCandidate) as string\n"
                             "\tset currentRFCID to (message id of restoredCandidate) as string\n"
                             "\tset statusCode to \"ok\"\n"
                             "end if\n");
    // The source is searched first because a copy still there settles the question: it is either
    // the untouched or restored message, or the result is not proven. Two or more copies in the
    // source match neither branch and leave the status as it was.
    const QString look = findAccountScript()
        + QStringLiteral("if accountMatches is 1 then\n")
        + indented(findInboxBoxesScript(QStringLiteral("sourceBoxes"), QStringLiteral("originalAccountID"),
                                        QStringLiteral("originalMailboxName"))
                       + QStringLiteral("if (count of sourceBoxes) is 1 then\n"
                                        "\tset sourceBox to item 1 of sourceBoxes\n"
                                        "\tset sourceCandidates to (messages of sourceBox whose message id is originalRFCID)\n"
                                        "\tif (count of sourceCandidates) is 0 then\n")
                       + indented(atDestination, 2) + QStringLiteral("\telse if (count of sourceCandidates) is 1 then\n")
                       + indented(atHome, 2) + QStringLiteral("\tend if\nend if\n"),
                   1)
        + QStringLiteral("end if\n");

    MailScript script;
    script.family = QStringLiteral("inboxResetReconcile");
    script.params = {{"archiveNames", archiveNamesParam()},
                     {"message", messageParams(m)},
                     {"action", inboxResetActionText(d.action).toStdString()}};
    // The batch program with one block: the same answer row, and it changes nothing.
    script.source = batchScript({guardedBlockScript(m.id(), StatusWord::failed, look)});
    return script;
}

// Returns a mutation only when the script proves where the message is; an empty result means
// unknown, not that the move failed. The decision is taken by value because the coroutine still
// uses it after it has been suspended.
QCoro::Task<std::optional<InboxResetBackendMutation>> reconcileInboxResetMoveAsync(InboxResetDecision decision)
{
    // The action is tested first, so for one that moves nothing Mail is not even queried.
    if (!inboxResetActionMoves(decision.action) || !co_await isMailRunningAsync())
        co_return std::nullopt;
    QString answer;
    bool answered = false;
    try {
        QString text = co_await runScriptAsync(inboxResetMoveReconciliationScript(decision), kInboxResetReconcileBudget,
                                               true, inboxResetReconcilePurpose, true);
        answer = std::move(text);
        answered = true;
    } catch (const std::exception&) {
        // A run that failed or timed out proves nothing.
    }
    if (!answered)
        co_return std::nullopt;
    const InboxResetMessageLocator locator = decision.message.id();
    // A row counts only if it belongs to this message, carries a current locator and reports
    // success. The parsing stands outside the try above, so an error it raises would reach the
    // caller.
    for (const InboxResetBackendMutation& m : parseInboxResetMutations(answer))
        if (m.originalLocator == locator && m.currentLocator && m.succeeded())
            co_return m;
    co_return std::nullopt;
}

// Gives exactly one result per item, in the order of the items, and checks them one after another,
// each with its own script run and its own time budget.
QCoro::Task<QList<InboxResetBackendMutation>> verifyInboxResetMovesAsync(QList<InboxResetUndoItem> items)
{
    QList<InboxResetBackendMutation> results;
    for (const InboxResetUndoItem& item : items) {
        InboxResetDecision decision{item.originalMessage, item.action};
        std::optional<InboxResetBackendMutation> reconciled = co_await reconcileInboxResetMoveAsync(std::move(decision));
        if (reconciled) {
            results << *reconciled;
            continue;
        }
        // An item that could not be proven is reported as uncertain rather than dropped. The
        // recorded place is passed on only if it differs from the original, so an empty
        // currentLocator tells the caller that the new place is not known.
        InboxResetBackendMutation uncertain;
        uncertain.originalLocator = item.originalMessage.id();
        if (!positionUnproven(item))
            uncertain.currentLocator = item.currentLocator;
        uncertain.failure = InboxResetBackendFailure::mutationUncertain;
        results << uncertain;
    }
    co_return results;
}

// The whole batch runs as one program, so one budget covers it: with three items of which one is a
// move without a recorded destination, all three run under kInboxResetUndoUnprovenBudget.
double inboxResetUndoBudget(const QList<InboxResetUndoItem>& items)
{
    for (const InboxResetUndoItem& item : items)
        if (inboxResetActionMoves(item.action) && positionUnproven(item))
            return kInboxResetUndoUnprovenBudget;
    return kInboxResetUndoBudget;
}

// The source and the structured parameters describe the same items in the same order, so a change
// to what a block splices in has to be made in both.
MailScript inboxResetUndoScript(const QList<InboxResetUndoItem>& items)
{
    MailScript script;
    script.family = QStringLiteral("inboxResetUndo");
    QStringList blocks;
    // Starting as an explicit array makes an empty list come out as [] instead of null.
    nlohmann::json params = nlohmann::json::array();
    for (const InboxResetUndoItem& item : items) {
        blocks << inboxResetUndoBlock(item);
        // positionUnproven is passed on here as computed, without the test for a moving action
        // that the block itself applies.
        params.push_back({{"originalMessage", messageParams(item.originalMessage)},
                          {"current", locatorParams(item.currentLocator)},
                          {"action", inboxResetActionText(item.action).toStdString()},
                          {"positionUnproven", positionUnproven(item)},
                          {"applyUnproven", applyUnproven(item)}});
    }
    script.source = batchScript(blocks);
    script.params = {{"archiveNames", archiveNamesParam()}, {"items", params}};
    return script;
}

QCoro::Task<QList<InboxResetBackendMutation>> undoInboxResetBatchAsync(QList<InboxResetUndoItem> items)
{
    // This check comes before the one for an empty list, so even an undo of nothing throws when
    // Mail is not running.
    if (!co_await isMailRunningAsync())
        throw InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning);
    if (items.isEmpty())
        co_return QList<InboxResetBackendMutation>();
    const double budget = inboxResetUndoBudget(items);
    QString answer = co_await runInboxResetScript(inboxResetUndoScript(items), budget, inboxResetUndoPurpose, true);
    co_return parseInboxResetMutations(answer);
}

// Every step that does not fit returns at once with a status word, so "open" is reached only after
// mailbox, library id, message id and identity all agree. For library id 42 the script asks for
// messages whose id is 42, needs exactly one, and then reads that message's id again and compares
// it with 42.
MailScript inboxResetRevealScript(const InboxResetMessage& m)
{
    MailScript script;
    script.family = QStringLiteral("inboxResetReveal");
    script.params = {{"message", messageParams(m)}};
    // The prologue opens the "tell" block that the last line of this script closes, and the lines
    // between are indented to fit it. The words returned must be the ones
    // parseInboxResetRevealAnswer compares with.
    script.source = soleInboxPrologueScript(m, QStringLiteral("revealBoxes"), StatusWord::missing)
        + QStringLiteral("\tset revealMatches to (messages of (item 1 of revealBoxes) whose id is %1)\n"
                         "\tif (count of revealMatches) is not 1 then return \"missing\"\n"
                         "\tset revealMessage to item 1 of revealMatches\n"
                         "\tif ((id of revealMessage) as integer) is not %1 then return \"changed\"\n"
                         "\tif ((message id of revealMessage) as string) is not %2 then return \"changed\"\n")
              .arg(QString::number(m.libraryID), quotedLiteral(m.rfcMessageID))
        + indented(inboxResetIdentityCheckScript(m, QStringLiteral("revealMessage"),
                                                 QStringLiteral("displayMetadataMatches")),
                   1)
        // Opened in its own window: selecting a row in a viewer lands asynchronously and
        // can show a neighbour.
        + QStringLiteral("\tif not displayMetadataMatches then return \"changed\"\n"
                         "\topen revealMessage\n"
                         "\tactivate\n"
                         "\treturn \"ok\"\n"
                         "end tell\n");
    return script;
}

// Returns normally for the ok word alone; every other answer becomes an exception.
void parseInboxResetRevealAnswer(const QString& answer)
{
    using Kind = InboxResetBackendError::Kind;
    // White space around the answer is dropped before the words are compared exactly.
    const QString word = answer.trimmed();
    if (word == StatusWord::ok)
        return;
    if (word == StatusWord::missing)
        throw InboxResetBackendError(Kind::messageMissing);
    if (word == StatusWord::changed)
        throw InboxResetBackendError(Kind::messageChanged);
    // An empty answer ends here too, so a script that returned nothing is not taken for success.
    throw InboxResetBackendError(Kind::malformedResponse);
}

// Completes without a value once the script has answered ok; otherwise it throws, either from the
// run itself or from reading the answer.
QCoro::Task<void> openInboxResetMessageAsync(InboxResetMessage message)
{
    if (!co_await isMailRunningAsync())
        throw InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning);
    QString answer =
        co_await runInboxResetScript(inboxResetRevealScript(message), kInboxResetRevealBudget, inboxResetRevealPurpose, true);
    parseInboxResetRevealAnswer(answer);
}

} // namespace quorvane::MailBridge
