// The Inbox Reset apply, move proof, verification, undo and reveal: the row parser, the
// batch error policy, the classification of unconfirmed moves, the budgets and what every
// program splices in.
#include "mail/InboxResetApply.h"
#include "mail/InboxResetUndo.h"

#include "MailTestSupport.h"
#include "ScriptedMailTest.h"
#include "TempDir.h"
#include "mail/MessageActions.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::MailBridge;
using namespace quorvane::test;
using Failure = InboxResetBackendFailure;
using Kind = InboxResetBackendError::Kind;
using Action = InboxResetAction;
using Behaviour = FakeScriptHost::Behaviour;

namespace {

// Tests the Inbox Reset mutation code with a fake script host that gives chosen answers and
// records the scripts it was asked to run. Helpers build messages, locators and answer rows, so a
// test spells out only what differs, and awaited calls have their exceptions turned into values.
// The tests then compare the parsed results, the recorded purposes, budgets and parameters, and
// parts of the generated source. A behaviour set later for the same script family replaces the
// earlier one, while the record of executed scripts keeps growing within a test, so the order of
// steps matters and some tests note the count before a step.
const QString F = MailBridge::separator;
const QString R = MailBridge::recordSep;

// The Message-ID is derived from the library ID, so message(7) has m7@x. Two messages in the same
// mailbox differ in these two values only.
InboxResetMessage message(qint64 library, const QString& mailbox = u"INBOX"_qs)
{
    InboxResetMessage m;
    m.accountID = u"ACC-1"_qs;
    m.accountName = u"Work"_qs;
    m.mailboxName = mailbox;
    m.libraryID = library;
    m.rfcMessageID = QStringLiteral("m%1@x").arg(library);
    m.subject = u"Subject"_qs;
    m.sender = u"Ann <ann@x.org>"_qs;
    m.dateSent = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5), Qt::LocalTime);
    m.isRead = false;
    return m;
}

// Only the mailbox changes. The account ID and Message-ID must stay the same, or the parser would
// not accept the result as the message's current position.
InboxResetMessageLocator moved(const InboxResetMessage& m, const QString& mailbox)
{
    InboxResetMessageLocator l = m.id();
    l.mailboxName = mailbox;
    return l;
}

// Builds a row in the parser's order: 0 to 4 are the original account ID, account name, mailbox,
// library ID and Message-ID, 5 is the status, 6 to 10 are the same five values for the current
// position, and 11 is the detail. Without a detail the row still has twelve fields, the last one
// empty. Tests that change a single field rely on these indexes.
QStringList fields(const InboxResetMessageLocator& original, const QString& status,
                   const InboxResetMessageLocator& current, const QString& detail = {})
{
    return {original.accountID, original.accountName, original.mailboxName, QString::number(original.libraryID),
            original.rfcMessageID, status, current.accountID, current.accountName, current.mailboxName,
            QString::number(current.libraryID), current.rfcMessageID, detail};
}

// Each row is followed by the record separator, the last one included.
QString answer(const QList<QStringList>& rows)
{
    QString out;
    for (const QStringList& r : rows)
        out += r.join(F) + R;
    return out;
}

// An empty result means that the parser dropped the row, which is not the same as a row read as
// uncertain.
std::optional<InboxResetBackendMutation> parseOne(const QStringList& row)
{
    const auto all = parseInboxResetMutations(answer({row}));
    EXPECT_LE(all.size(), 1);
    return all.isEmpty() ? std::nullopt : std::optional(all.first());
}

// The end of an awaited operation as the caller sees it.
template <typename T>
struct Outcome {
    // One of the three is set after an await that returns: the value on success, or the kind of
    // whichever error was thrown.
    std::optional<T> value;
    std::optional<Kind> backendError;
    std::optional<MailBridgeError::Kind> bridgeError;
};

// Catches the two error types of the bridge only; any other exception leaves this coroutine.
template <typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        T value = co_await task;
        outcome.value = std::move(value);
    } catch (const InboxResetBackendError& e) {
        outcome.backendError = e.kind();
    } catch (const MailBridgeError& e) {
        outcome.bridgeError = e.kind();
    }
    co_return outcome;
}

// A void task has no value to keep, so true stands for having ended without an error. Being no
// template, this overload is preferred for void tasks.
QCoro::Task<Outcome<bool>> outcomeOf(QCoro::Task<void> task)
{
    Outcome<bool> outcome;
    try {
        co_await task;
        outcome.value = true;
    } catch (const InboxResetBackendError& e) {
        outcome.backendError = e.kind();
    } catch (const MailBridgeError& e) {
        outcome.bridgeError = e.kind();
    }
    co_return outcome;
}

template <typename T>
Outcome<T> await(QCoro::Task<T> task)
{
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

Outcome<bool> await(QCoro::Task<void> task)
{
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

// The result for a move that is neither proven nor refuted; a position is given only where one was
// on record.
InboxResetBackendMutation uncertain(const InboxResetMessage& m,
                                    std::optional<InboxResetMessageLocator> current = std::nullopt)
{
    return {m.id(), std::move(current), Failure::mutationUncertain, std::nullopt};
}

using InboxResetMutations = ScriptedMailTest;

TEST_F(InboxResetMutations, RowToMutation)
{
    const InboxResetMessage m = message(7);
    const InboxResetMessageLocator archived = moved(m, u"Archive"_qs);
    struct Case {
        QString status;
        bool acceptedPosition;
        std::optional<Failure> failure;
        bool hasCurrent;
    };
    // The position matters for ok and the two moved statuses only: with an unacceptable one they
    // all fall back to uncertain. The refusals never carry a position, although the row holds a
    // good one. An unknown status is uncertain as well, and so is OK, because the comparison is
    // case-sensitive.
    const QList<Case> cases = {
        {u"ok"_qs, true, std::nullopt, true},
        {u"ok"_qs, false, Failure::mutationUncertain, false},
        {u"moved_partial"_qs, true, Failure::moveAcceptedLocatorUnknown, true},
        {u"moved_unconfirmed"_qs, true, Failure::moveAcceptedLocatorUnknown, true},
        {u"moved_partial"_qs, false, Failure::mutationUncertain, false},
        {u"moved_unconfirmed"_qs, false, Failure::mutationUncertain, false},
        {u"changed"_qs, true, Failure::changedIdentity, false},
        {u"missing"_qs, true, Failure::messageMissing, false},
        {u"archive_unavailable"_qs, true, Failure::archiveUnavailable, false},
        {u"archive_ambiguous"_qs, true, Failure::archiveAmbiguous, false},
        {u"junk_unavailable"_qs, true, Failure::junkUnavailable, false},
        {u"junk_ambiguous"_qs, true, Failure::junkAmbiguous, false},
        {u"trash_unavailable"_qs, true, Failure::trashUnavailable, false},
        {u"state_changed"_qs, true, Failure::stateChanged, false},
        {u"original_mailbox_unavailable"_qs, true, Failure::originalMailboxUnavailable, false},
        {u"failed"_qs, true, Failure::mutationUncertain, false},
        {u"OK"_qs, true, Failure::mutationUncertain, false},
        {u"something"_qs, true, Failure::mutationUncertain, false},
    };
    for (const Case& c : cases) {
        InboxResetMessageLocator current = archived;
        // This is how AppleScript writes an absent value as text; the parser takes it as no
        // mailbox at all.
        if (!c.acceptedPosition)
            current.mailboxName = u"missing value"_qs;
        const auto mutation = parseOne(fields(m.id(), c.status, current));
        ASSERT_TRUE(mutation) << c.status.toStdString();
        EXPECT_EQ(mutation->originalLocator, m.id());
        EXPECT_EQ(mutation->failure, c.failure) << c.status.toStdString();
        // The moved statuses are failures and still keep the position, so a caller must not take a
        // position as a sign of success.
        EXPECT_EQ(mutation->currentLocator, c.hasCurrent ? std::optional(archived) : std::nullopt)
            << c.status.toStdString();
        EXPECT_EQ(mutation->failureDetail, std::nullopt);
    }
}

TEST_F(InboxResetMutations, CurrentPositionAcceptance)
{
    const InboxResetMessage m = message(7);
    const QStringList ok = fields(m.id(), u"ok"_qs, moved(m, u"Archive"_qs));
    // Copies the good row and replaces one field, so each case differs from an accepted row in one
    // place.
    auto with = [&](int index, const QString& value) {
        QStringList r = ok;
        r[index] = value;
        return r;
    };
    // Index 9 is the library ID, which takes plain digits only: 0 passes, while a sign, a space, a
    // letter or an empty field fails. Index 6, the account ID, and index 10, the Message-ID, must
    // equal the original's exactly, including letter case. Index 8, the mailbox, must be neither
    // empty nor the missing value text in any letter case.
    const QList<std::pair<QStringList, bool>> cases = {
        {ok, true},
        {with(9, u"0"_qs), true},
        {with(7, u"Other name"_qs), true}, // the account name is not compared
        {with(9, u"-1"_qs), false},
        {with(9, u"+4"_qs), false},
        {with(9, u" 7"_qs), false},
        {with(9, u"7a"_qs), false},
        {with(9, u""_qs), false},
        {with(6, u"ACC-2"_qs), false},
        {with(6, u"acc-1"_qs), false},
        {with(8, u""_qs), false},
        {with(8, u"Missing Value"_qs), false},
        {with(10, u""_qs), false},
        {with(10, u"M7@x"_qs), false},
    };
    for (const auto& [row, accepted] : cases) {
        const auto mutation = parseOne(row);
        // The row itself is kept in each case. A bad current position costs the success, not the
        // row, because the original message is still known.
        ASSERT_TRUE(mutation) << row.join(u'|').toStdString();
        EXPECT_EQ(mutation->succeeded(), accepted) << row.join(u'|').toStdString();
        EXPECT_EQ(mutation->currentLocator.has_value(), accepted);
    }
}

TEST_F(InboxResetMutations, RowsDroppedAndDetails)
{
    const InboxResetMessage m = message(7);
    const QStringList ok = fields(m.id(), u"ok"_qs, m.id());
    auto with = [&](int index, const QString& value) {
        QStringList r = ok;
        r[index] = value;
        return r;
    };
    // The parser reads 11 or 12 fields, so 10 and 13 are refused. The other rows have an unusable
    // original library ID, account ID, mailbox or Message-ID; without these a result could not be
    // assigned to a message.
    const QList<QStringList> dropped = {
        ok.mid(0, 10),
        ok + QStringList{u"extra"_qs},
        with(3, u"-1"_qs),
        with(3, u"x"_qs),
        with(0, u""_qs),
        with(2, u"MISSING VALUE"_qs),
        with(4, u"missing value"_qs),
    };
    for (const QStringList& row : dropped)
        EXPECT_FALSE(parseOne(row)) << row.join(u'|').toStdString();
    // An empty original account name is allowed; 11 fields have no detail.
    EXPECT_TRUE(parseOne(with(1, u""_qs)));
    EXPECT_EQ(parseOne(ok.mid(0, 11))->failureDetail, std::nullopt);

    // The prefix has 8 characters and the filling 992, so the detail is 1000 long and has to be
    // cut to 300.
    const QString longDetail = u"[-1728] "_qs + QString(992, u'x');
    const auto failed = parseOne(with(11, longDetail));
    ASSERT_TRUE(failed && failed->failureDetail);
    EXPECT_EQ(*failed->failureDetail, longDetail.left(300));
    // Cut by user-perceived characters, never inside a pair.
    const QString emoji = QString(299, u'a') + QStringLiteral("\U0001F600") + u"b"_qs;
    // The 299 letters and the emoji make 300 characters but 301 UTF-16 units, as the emoji takes
    // two. A cut after 300 units would leave half a pair.
    EXPECT_EQ(*parseOne(with(11, emoji))->failureDetail, emoji.left(301));

    // Rows keep their order; a dropped one leaves no gap.
    const InboxResetMessage second = message(8);
    // The second row has a library ID that is no number and is dropped. The extra separators at
    // the end make empty records, which must not become rows.
    const auto both = parseInboxResetMutations(answer({fields(second.id(), u"missing"_qs, second.id()),
                                                       with(3, u"bad"_qs), ok}) + R + R);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].originalLocator, second.id());
    EXPECT_EQ(both[1].originalLocator, m.id());
}

TEST_F(InboxResetMutations, ApplyBatchErrorPolicy)
{
    const InboxResetDecision trash{message(1), Action::trash};
    const InboxResetDecision markRead{message(2), Action::markRead};

    // An empty batch gives an empty list without running a script.
    EXPECT_EQ(await(applyInboxResetBatchAsync({})).value, QList<InboxResetBackendMutation>());
    EXPECT_TRUE(host->executed().isEmpty());

    // An answered batch: the script's purpose and budget, the rows through the classification.
    host->setBehaviour(u"inboxResetApply"_qs,
                       Behaviour::answer(answer({fields(trash.message.id(), u"ok"_qs, moved(trash.message, u"Trash"_qs))})));
    auto applied = await(applyInboxResetBatchAsync({trash}));
    ASSERT_TRUE(applied.value);
    EXPECT_EQ(applied.value->size(), 1);
    EXPECT_TRUE(applied.value->first().succeeded());
    ASSERT_EQ(host->executed().size(), 1);
    EXPECT_EQ(host->executed()[0].purpose, inboxResetApplyPurpose);
    EXPECT_EQ(host->executed()[0].budgetSeconds, 12);

    // A failed run of moves only is classified instead of thrown.
    host->setBehaviour(u"inboxResetApply"_qs, Behaviour::fail(u"timed out"_qs));
    // The failed apply leaves the trash uncertain, so a second script looks at the source mailbox.
    // If the message is absent there, the move did happen and only the new position is unknown,
    // which gives moveAcceptedLocatorUnknown.
    host->setBehaviour(u"inboxResetSourceAbsence"_qs, Behaviour::answer(u"absent"_qs));
    applied = await(applyInboxResetBatchAsync({trash}));
    ASSERT_TRUE(applied.value);
    EXPECT_EQ(*applied.value, QList<InboxResetBackendMutation>(
                                  {{trash.message.id(), std::nullopt, Failure::moveAcceptedLocatorUnknown, std::nullopt}}));
    EXPECT_EQ(host->executed().last().purpose, inboxResetSourceAbsencePurpose);
    EXPECT_EQ(host->executed().last().budgetSeconds, 5);

    // With a markRead (or keep) in the batch the error reaches the caller.
    const qsizetype before = host->executed().size();
    // One mark-read is enough to have the error thrown for the whole batch, the trash included: a
    // message's absence from its source can confirm a move, but it says nothing about a mark.
    EXPECT_EQ(await(applyInboxResetBatchAsync({trash, markRead})).bridgeError, MailBridgeError::Kind::scriptError);
    EXPECT_EQ(await(applyInboxResetBatchAsync({{message(3), Action::keep}})).bridgeError,
              MailBridgeError::Kind::scriptError);
    // Two applies and no look at a source: the classification is not tried for these batches.
    EXPECT_EQ(host->executedFamilies().mid(before), QStringList({u"inboxResetApply"_qs, u"inboxResetApply"_qs}));

    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    // The running check comes before the shortcut for an empty batch, so the same call that gave
    // an empty list above now throws.
    EXPECT_EQ(await(applyInboxResetBatchAsync({})).backendError, Kind::mailNotRunning);
    EXPECT_EQ(await(applyInboxResetBatchAsync({trash})).backendError, Kind::mailNotRunning);
}

TEST_F(InboxResetMutations, ClassificationOfUnconfirmedMoves)
{
    const InboxResetMessage a = message(1);
    const InboxResetMessage b = message(2);
    const InboxResetMessageLocator archived = moved(a, u"Archive"_qs);
    // The space and the line break have to be trimmed before the comparison; apart from that the
    // word must match exactly.
    host->setBehaviour(u"inboxResetSourceAbsence"_qs, Behaviour::answer(u" absent\n"_qs));
    auto classify = [](QList<InboxResetDecision> d, QList<InboxResetBackendMutation> m) {
        return QCoro::waitFor(classifyUnconfirmedInboxResetMoves(std::move(d), std::move(m)));
    };

    // The result follows the decisions, so a mutation without a decision disappears.
    EXPECT_TRUE(classify({}, {uncertain(a)}).isEmpty());
    // Not moves: uncertain without a look, even while the mail program runs.
    EXPECT_EQ(classify({{a, Action::markRead}, {b, Action::keep}}, {}), QList({uncertain(a), uncertain(b)}));
    EXPECT_TRUE(host->executed().isEmpty());

    // A success or any other failure is kept as it is.
    const InboxResetBackendMutation success{a.id(), archived, std::nullopt, std::nullopt};
    const InboxResetBackendMutation missing{b.id(), std::nullopt, Failure::messageMissing, std::nullopt};
    EXPECT_EQ(classify({{a, Action::archive}, {b, Action::junk}}, {success, missing}), QList({success, missing}));
    EXPECT_TRUE(host->executed().isEmpty());

    // An uncertain row proven gone keeps its position; the first of two rows counts.
    const InboxResetBackendMutation uncertainWithPosition = uncertain(a, archived);
    // The message a has two rows besides the one for success in between, and only its first, the
    // uncertain one with a position, is used. The message b has no row and starts as uncertain
    // without a position. Both are then found absent, so both become moveAcceptedLocatorUnknown,
    // and a keeps Archive as its position.
    EXPECT_EQ(classify({{a, Action::archive}, {b, Action::trash}}, {uncertainWithPosition, success, uncertain(a)}),
              QList<InboxResetBackendMutation>(
                  {{a.id(), archived, Failure::moveAcceptedLocatorUnknown, std::nullopt},
                   {b.id(), std::nullopt, Failure::moveAcceptedLocatorUnknown, std::nullopt}}));
    EXPECT_EQ(host->executedFamilies(), QStringList(2, u"inboxResetSourceAbsence"_qs));
    // The second look is for b, so the looks are made one message at a time and in the order of
    // the decisions.
    EXPECT_EQ(host->executed()[1].params["message"]["libraryID"], 2);

    // Anything but the exact word leaves the move uncertain.
    for (const Behaviour& answer : {Behaviour::answer(u"Absent"_qs), Behaviour::answer(u"present"_qs),
                                    Behaviour::answer(u"unknown"_qs), Behaviour::answer(QString()),
                                    Behaviour::fail(u"boom"_qs)}) {
        host->setBehaviour(u"inboxResetSourceAbsence"_qs, answer);
        // The row comes back unchanged, recorded position included; a look that proves nothing
        // must not erase what was known.
        EXPECT_EQ(classify({{a, Action::trash}}, {uncertainWithPosition}), QList({uncertainWithPosition}));
    }
    // No look at all while the mail program is not running.
    host->setBehaviour(u"inboxResetSourceAbsence"_qs, Behaviour::answer(u"absent"_qs));
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    const qsizetype before = host->executed().size();
    EXPECT_EQ(classify({{a, Action::trash}}, {}), QList({uncertain(a)}));
    EXPECT_EQ(host->executed().size(), before);
}

TEST_F(InboxResetMutations, VerificationKeepsOnlyProvenPositions)
{
    const InboxResetMessage m = message(4);
    const InboxResetMessageLocator archived = moved(m, u"Archive"_qs);
    // The current locator is still the original one: the apply never learned where the message
    // went.
    const InboxResetUndoItem unproven{m, m.id(), Action::archive, true, true};
    const InboxResetUndoItem proven{m, archived, Action::archive, false, std::nullopt};

    // The reconciliation answers "failed": uncertain, with the recorded position only when
    // it differs from the original.
    host->setBehaviour(u"inboxResetReconcile"_qs, Behaviour::answer(answer({fields(m.id(), u"failed"_qs, m.id())})));
    auto verified = QCoro::waitFor(verifyInboxResetMovesAsync({unproven, proven}));
    // The first item's recorded position equals the original and is left out, since it says
    // nothing about a move. The second item's Archive position is kept, but only as a hint beside
    // the uncertain failure.
    EXPECT_EQ(verified, QList({uncertain(m), uncertain(m, archived)}));
    // One script for each item, each with its own budget of 60 seconds.
    ASSERT_EQ(host->executed().size(), 2);
    EXPECT_EQ(host->executed()[0].purpose, inboxResetReconcilePurpose);
    EXPECT_EQ(host->executed()[0].budgetSeconds, 60);

    // A proven position, at the destination or back home, is the item's result.
    for (const InboxResetMessageLocator& at : {archived, m.id()}) {
        host->setBehaviour(u"inboxResetReconcile"_qs, Behaviour::answer(answer({fields(m.id(), u"ok"_qs, at)})));
        verified = QCoro::waitFor(verifyInboxResetMovesAsync({unproven}));
        EXPECT_EQ(verified, QList<InboxResetBackendMutation>({{m.id(), at, std::nullopt, std::nullopt}}));
    }
    // "ok" without an acceptable position, a row for another message, a failed run: uncertain.
    InboxResetMessageLocator unacceptable = archived;
    unacceptable.libraryID = -1;
    // The first answer is put together by hand from the five original fields, ok and a position
    // whose library ID is -1. The second is a valid row, but for message 5 instead of 4, so it
    // must not be taken for this item. In each case the result falls back to the recorded Archive
    // position.
    for (const Behaviour& b : {Behaviour::answer(answer({fields(m.id(), u"ok"_qs, archived).mid(0, 5)
                                                         + QStringList{u"ok"_qs, u"ACC-1"_qs, u"Work"_qs,
                                                                       u"Archive"_qs, u"-1"_qs, m.rfcMessageID}})),
                               Behaviour::answer(answer({fields(message(5).id(), u"ok"_qs, moved(message(5), u"Archive"_qs))})),
                               Behaviour::fail(u"timeout"_qs)}) {
        host->setBehaviour(u"inboxResetReconcile"_qs, b);
        EXPECT_EQ(QCoro::waitFor(verifyInboxResetMovesAsync({proven})), QList({uncertain(m, archived)}));
    }
    // Nothing to reconcile for a non-move, nor without the mail program.
    const qsizetype before = host->executed().size();
    EXPECT_EQ(QCoro::waitFor(verifyInboxResetMovesAsync({{m, m.id(), Action::markRead, false, std::nullopt}})),
              QList({uncertain(m)}));
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    // Unlike the apply, verification does not throw when the mail program is not running; it
    // returns the item as uncertain.
    EXPECT_EQ(QCoro::waitFor(verifyInboxResetMovesAsync({proven})), QList({uncertain(m, archived)}));
    EXPECT_EQ(host->executed().size(), before);
}

TEST_F(InboxResetMutations, UndoBudgetAndRows)
{
    const InboxResetMessage m = message(9);
    const InboxResetMessageLocator trashed = moved(m, u"Trash"_qs);
    const InboxResetUndoItem trashUnproven{m, m.id(), Action::trash, false, std::nullopt};
    const InboxResetUndoItem trashProven{m, trashed, Action::trash, false, std::nullopt};
    const InboxResetUndoItem markRead{m, m.id(), Action::markRead, true, true};
    // The two trash items differ in the recorded position only: one still equal to the original
    // raises the budget from 45 to 75. The mark-read also has an unchanged position and stays at
    // 45. A mixed list takes the larger budget, not a sum, and an empty one gives 45.
    EXPECT_EQ(inboxResetUndoBudget({trashUnproven}), 75);
    EXPECT_EQ(inboxResetUndoBudget({trashProven}), 45);
    EXPECT_EQ(inboxResetUndoBudget({markRead}), 45);
    EXPECT_EQ(inboxResetUndoBudget({markRead, trashProven, trashUnproven}), 75);
    EXPECT_EQ(inboxResetUndoBudget({}), 45);

    // The row's first five fields are the item's current locator: the mutation names it.
    InboxResetMessageLocator home = m.id();
    // Another library ID than the original 9, so the test shows that the position comes from the
    // script's answer and is not assumed to be the old one.
    home.libraryID = 12;
    host->setBehaviour(u"inboxResetUndo"_qs, Behaviour::answer(answer({fields(trashed, u"ok"_qs, home)})));
    const auto undone = await(undoInboxResetBatchAsync({trashProven}));
    ASSERT_TRUE(undone.value);
    EXPECT_EQ(*undone.value, QList<InboxResetBackendMutation>({{trashed, home, std::nullopt, std::nullopt}}));
    ASSERT_EQ(host->executed().size(), 1);
    const Script script = host->executed()[0];
    EXPECT_EQ(script.purpose, inboxResetUndoPurpose);
    EXPECT_EQ(script.budgetSeconds, 45);
    EXPECT_EQ(script.params["items"][0]["current"]["mailboxName"], "Trash");
    EXPECT_EQ(script.params["items"][0]["positionUnproven"], false);
    // Inside the undo program the roles are swapped: the mailbox the message is taken from is the
    // current one, Trash, although the variable is called original.
    EXPECT_TRUE(script.source.contains(u"set originalMailboxName to \"Trash\"\n"_qs));

    host->setBehaviour(u"inboxResetUndo"_qs, Behaviour::answer(QString()));
    // An empty answer gives an empty list, neither an error nor an invented row, so a caller has
    // to expect fewer rows than items.
    EXPECT_TRUE(await(undoInboxResetBatchAsync({trashUnproven})).value->isEmpty());
    EXPECT_EQ(host->executed().last().budgetSeconds, 75);
    EXPECT_EQ(host->executed().last().params["items"][0]["applyUnproven"], true);

    // Errors of the whole run reach the caller; nothing runs for an empty list.
    host->setBehaviour(u"inboxResetUndo"_qs, Behaviour::fail(u"boom"_qs));
    // The undo does not classify a failed run as the apply does for moves; the error is thrown.
    EXPECT_EQ(await(undoInboxResetBatchAsync({markRead})).bridgeError, MailBridgeError::Kind::scriptError);
    const qsizetype before = host->executed().size();
    EXPECT_TRUE(await(undoInboxResetBatchAsync({})).value->isEmpty());
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    // The running check comes first here too, so an empty list throws when the mail program is not
    // running.
    EXPECT_EQ(await(undoInboxResetBatchAsync({})).backendError, Kind::mailNotRunning);
    EXPECT_EQ(host->executed().size(), before);
}

TEST_F(InboxResetMutations, RevealAnswers)
{
    // The answer is trimmed and then compared with its letter case, so a trailing line break is
    // accepted and OK is not. Anything but the three known words, an empty answer included, is a
    // malformed response.
    const QList<std::pair<QString, std::optional<Kind>>> cases = {
        {u"ok"_qs, std::nullopt},          {u"ok\n"_qs, std::nullopt},
        {u"missing"_qs, Kind::messageMissing}, {u"changed"_qs, Kind::messageChanged},
        {u""_qs, Kind::malformedResponse},   {u"OK"_qs, Kind::malformedResponse},
    };
    for (const auto& [text, kind] : cases) {
        host->setBehaviour(u"inboxResetReveal"_qs, Behaviour::answer(text));
        const auto outcome = await(openInboxResetMessageAsync(message(3)));
        // A successful reveal has no backend error, which is what the empty kind in the table
        // stands for.
        EXPECT_EQ(outcome.backendError, kind) << text.toStdString();
    }
    EXPECT_EQ(host->executed().last().purpose, inboxResetRevealPurpose);
    EXPECT_EQ(host->executed().last().budgetSeconds, 5);
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    EXPECT_EQ(await(openInboxResetMessageAsync(message(3))).backendError, Kind::mailNotRunning);
}

TEST_F(InboxResetMutations, ProgramsSpliceEscapedValuesAndActionChecks)
{
    InboxResetMessage m = message(42);
    // A quote and a backslash, which would end or alter an AppleScript string if they were spliced
    // in unescaped.
    m.accountID = u"a\"b\\c"_qs;
    m.isJunk = true;
    const QString names = applescriptStringList(archiveMailboxNames());
    EXPECT_EQ(archiveMailboxNames().size(), 17);
    // A name outside the Latin script, so the list must pass through the source encoding intact.
    EXPECT_EQ(archiveMailboxNames().last(), QStringLiteral("संग्रह"));

    // Builds the program for a single decision, so that a piece of text found or not found in it
    // belongs to that action.
    const auto block = [&](Action action) { return inboxResetApplyScript({{m, action}}).source; };
    const QString junk = block(Action::junk);
    EXPECT_TRUE(junk.contains(u"set archiveNames to "_qs + names + u'\n'));
    EXPECT_TRUE(junk.contains(u"set originalAccountID to \"a\\\"b\\\\c\"\n"_qs));
    EXPECT_TRUE(junk.contains(u"set originalLibraryID to \"42\"\n"_qs));
    // The library ID appears twice: as a quoted string for the answer row and here as a bare
    // number for the lookup.
    EXPECT_TRUE(junk.contains(u"whose id is 42)"_qs));
    // The expected value is the message's recorded junk state, set to true above, and not the
    // state that the action is to bring about.
    EXPECT_TRUE(junk.contains(u"set stateMatches to stateMatches and ((junk mail status of targetMessage) is true)"_qs));
    EXPECT_TRUE(junk.contains(u"(mailboxes of junk mailbox)"_qs));
    EXPECT_TRUE(junk.contains(u"Mail did not expose the moved message at its exact destination"_qs));
    EXPECT_FALSE(junk.contains(u"replylessMatches"_qs));
    // The recorded state again: the message was unread when scanned, so the program checks for
    // that before it marks it.
    EXPECT_TRUE(block(Action::markRead).contains(u"((read status of targetMessage) is false)"_qs));
    EXPECT_TRUE(block(Action::archiveAndMarkRead).contains(u"error \"read state did not persist\""_qs));
    EXPECT_TRUE(block(Action::archive).contains(u"\"archive_ambiguous\""_qs));
    // A plain archive neither checks nor changes the read state, so a message read in the meantime
    // can still be archived.
    EXPECT_FALSE(block(Action::archive).contains(u"read status"_qs));
    // The space after the word keeps names that merely begin with it from matching.
    EXPECT_FALSE(block(Action::keep).contains(u"move "_qs));
    // The date is passed as separate local parts from year to second, so no date text has to be
    // parsed.
    EXPECT_EQ(inboxResetApplyScript({{m, Action::trash}}).params["decisions"][0]["message"]["dateSent"],
              nlohmann::json({2026, 3, 1, 9, 30, 5}));

    // The move back may search its destination by Message-ID; the apply never does.
    const QString undo = inboxResetUndoScript({{m, moved(m, u"Junk"_qs), Action::junk, false, std::nullopt}}).source;
    EXPECT_TRUE(undo.contains(u"replylessMatches"_qs));
    // The undo restores the recorded junk state, which is true for this message; moving it out of
    // Junk must not simply clear the mark.
    EXPECT_TRUE(undo.contains(u"set junk mail status of targetMessage to true"_qs));
    EXPECT_TRUE(undo.contains(u"restored identity changed after state restore"_qs));
    EXPECT_TRUE(undo.contains(u"\"original_mailbox_unavailable\""_qs));
    // Only an unproven position searches the destination.
    EXPECT_FALSE(undo.contains(u"originalFallbackDestinationClear"_qs));
    // The same item, but with the original locator as its current one, which is what makes the
    // position unproven.
    EXPECT_TRUE(inboxResetUndoScript({{m, m.id(), Action::junk, false, std::nullopt}})
                    .source.contains(u"originalFallbackDestinationClear"_qs));

    const MailScript reveal = inboxResetRevealScript(m);
    EXPECT_TRUE(reveal.source.contains(u"\topen revealMessage\n\tactivate\n"_qs));
    EXPECT_EQ(inboxResetSourceAbsenceScript({m, Action::trash}).family, u"inboxResetSourceAbsence"_qs);
}

// The state a reconciliation expects at the destination, and back home, per action.
TEST_F(InboxResetMutations, ReconciliationExpectedState)
{
    // Everything is off except the flag, so an expected value of true below comes from the action
    // or from the flag.
    InboxResetMessage m = message(5);
    m.isRead = false;
    m.isJunk = false;
    m.isDeleted = false;
    m.isFlagged = true;
    m.flagIndex = 3;
    const QString c = u"candidateMessage"_qs;
    struct Case {
        Action action;
        QString read;
        QString junk;
        bool deletedCompared;
        QString homeCondition;
        QString destination;
    };
    // The destination must show the recorded state with the action's own change applied: read for
    // archiveAndMarkRead, junk for junk. Trash does not compare the deleted state at the
    // destination but requires it to be false back home. The home condition names the one property
    // that the action would have changed; a plain archive changes none, so it has none.
    const QList<Case> cases = {
        {Action::archive, u"false"_qs, u"false"_qs, true, QString(), u"mailbox (archiveName as string) of matchedAccount"_qs},
        {Action::archiveAndMarkRead, u"true"_qs, u"false"_qs, true, u"(read status of restoredCandidate) is false"_qs,
         u"mailbox (archiveName as string) of matchedAccount"_qs},
        {Action::junk, u"false"_qs, u"true"_qs, true, u"(junk mail status of restoredCandidate) is false"_qs,
         u"(mailboxes of junk mailbox)"_qs},
        {Action::trash, u"false"_qs, u"false"_qs, false, u"(deleted status of restoredCandidate) is false"_qs,
         u"(mailboxes of trash mailbox)"_qs},
    };
    for (const Case& k : cases) {
        const QString s = inboxResetMoveReconciliationScript({m, k.action}).source;
        // Builds the exact comparison as the script spells it, so the property, the variable and
        // the value have to appear together.
        const auto has = [&](const QString& property, const QString& target, const QString& value) {
            return s.contains(QStringLiteral("((%1 of %2) is %3)").arg(property, target, value));
        };
        const std::string name = inboxResetActionText(k.action).toStdString();
        EXPECT_TRUE(has(u"read status"_qs, c, k.read)) << name;
        EXPECT_TRUE(has(u"junk mail status"_qs, c, k.junk)) << name;
        EXPECT_TRUE(has(u"flagged status"_qs, c, u"true"_qs)) << name;
        EXPECT_TRUE(has(u"flag index"_qs, c, u"3"_qs)) << name;
        EXPECT_EQ(has(u"deleted status"_qs, c, u"false"_qs), k.deletedCompared) << name;
        EXPECT_TRUE(s.contains(k.destination)) << name;
        for (const QString& property : {u"read status"_qs, u"junk mail status"_qs, u"deleted status"_qs}) {
            const QString home = QStringLiteral("(%1 of restoredCandidate) is false").arg(property);
            // Checked in both directions: the action's own home condition must be there and the
            // other two must not. For archive the expected text is empty, so none of the three may
            // appear.
            EXPECT_EQ(s.contains(home), home == k.homeCondition) << name << " " << property.toStdString();
        }
        // A reconciliation only looks. It may run after a move that did succeed, so it must not
        // move the message again or set its read state.
        EXPECT_FALSE(s.contains(u"move "_qs)) << name;
        EXPECT_FALSE(s.contains(u"set read status"_qs)) << name;
    }
    // An unflagged message's flag index is not compared.
    m.isFlagged = false;
    // The index is still 3 here, but it has no meaning without the flag, and comparing it could
    // reject the right message.
    EXPECT_FALSE(inboxResetMoveReconciliationScript({m, Action::archive}).source.contains(u"flag index"_qs));
}

} // namespace
