/*
 * Runs the plan through its whole cycle: a snapshot is accepted, remembered sender choices become
 * automatic proposals, staging by hand changes them, and decisions and counts are read back. Each
 * test builds messages with a few helpers, feeds them to the plan through accept() and then
 * compares its staged actions, keeps and pending choices. The plan starts over with each accepted
 * snapshot, apart from the fingerprint of the last announced proposals, which outlives it.
 * Remembered choices live in a separate store, so a choice that is merely pending in the plan does
 * not count as learned.
 */
#include "inboxreset/InboxResetPlan.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A fixed clock keeps the ages exact: 40 days earlier is 21 May 2026. Lanes and the expiry of
// choices both depend on age, so the real time would let results drift.
const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);
using A = InboxResetAction;

// A message of `who` in the test inbox: read and 40 days old unless told otherwise, which
// puts it in the clear lane.
InboxResetMessage mail(qint64 id, const QString& who, bool read = true, int days = 40)
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("ACC");
    m.accountName = QStringLiteral("Work");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = id;
    m.rfcMessageID = QStringLiteral("m%1@x").arg(id);
    // The display name in front of the angle brackets is the identity that keyOf() puts in the
    // key. Change one and the other has to follow.
    m.sender = who + QStringLiteral(" <") + who + QStringLiteral("@shop.example>");
    m.senderAddress = who + QStringLiteral("@shop.example");
    m.subject = QStringLiteral("Hello");
    m.dateSent = now.addDays(-days);
    m.isRead = read;
    return m;
}

// Must match the key the plan derives from a message made by mail(), or lookups find nothing and
// the tests that expect an absent entry pass for the wrong reason.
InboxResetSenderKey keyOf(const QString& who)
{
    const QString address = who + QStringLiteral("@shop.example");
    return {QStringLiteral("ACC"), address, who};
}

// Every snapshot gets a new id, even for the same messages. The announcement test relies on this:
// a repeated scan has to be recognised by its content.
InboxResetSnapshot snapshotOf(QList<InboxResetMessage> messages, const QString& title = QStringLiteral("Inbox"))
{
    return {QUuid::createUuid(), now, title, std::move(messages), false, 0};
}

// The store is built from the defaults, so the defaults have to be declared first. A table inside
// one test shares a single plan and store across its rows.
struct PlanTest : ::testing::Test {
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};
    InboxResetPlan plan{QTimeZone::utc()};

    // Returns true when the snapshot brought a set of automatic proposals that has not just been
    // announced.
    bool accept(const QList<InboxResetMessage>& messages, const QString& title = QStringLiteral("Inbox"))
    {
        return plan.acceptSnapshot(snapshotOf(messages, title), store, now);
    }
};

} // namespace

TEST_F(PlanTest, ProposalsFollowTheRememberedActionAndTheLane)
{
    struct Case {
        const char* name;
        std::optional<A> remembered; // stored raw, so markRead and keep can be tried too
        InboxResetMessage message;
        std::optional<A> proposal;
    };
    // All rows use library id 1, so each scan meets the same message again. A proposal left over
    // from the row before would show up as a failure in the rows that expect none.
    auto flagged = mail(1, QStringLiteral("shop"));
    flagged.isFlagged = true;
    auto junk = mail(1, QStringLiteral("shop"));
    junk.isJunk = true;
    const Case cases[] = {
        {"archive", A::archive, mail(1, QStringLiteral("shop")), A::archive},
        {"archive and mark read proposes archive", A::archiveAndMarkRead, mail(1, QStringLiteral("shop")), A::archive},
        {"junk", A::junk, mail(1, QStringLiteral("shop")), A::junk},
        {"trash", A::trash, mail(1, QStringLiteral("shop")), A::trash},
        {"keep proposes nothing", A::keep, mail(1, QStringLiteral("shop")), std::nullopt},
        {"markRead proposes nothing", A::markRead, mail(1, QStringLiteral("shop")), std::nullopt},
        {"unread never", A::archive, mail(1, QStringLiteral("shop"), false), std::nullopt},
        {"flagged never", A::archive, flagged, std::nullopt},
        {"junk never", A::junk, junk, std::nullopt},
        {"review lane never", A::archive, mail(1, QStringLiteral("shop"), true, 5), std::nullopt},
        {"no choice", std::nullopt, mail(1, QStringLiteral("shop")), std::nullopt},
    };
    for (const auto& c : cases) {
        // Starts each row without a remembered choice. The row with no choice depends on this, as
        // it writes nothing itself.
        defaults.remove(QString::fromLatin1(InboxResetSenderChoiceStore::defaultKey));
        if (c.remembered) {
            const auto text = inboxResetActionText(*c.remembered);
            // Written straight into the defaults, in the form the store reads, after the store was
            // created. The time is in seconds since the start of 2001 in UTC, so the fixed clock
            // gives 804513600 and the choice has age zero, well within its lifetime.
            defaults.setData(QString::fromLatin1(InboxResetSenderChoiceStore::defaultKey),
                             QStringLiteral(R"({"version":1,"entries":[{"accountID":"ACC","address":"shop@shop.example",)"
                                            R"("senderIdentity":"shop","action":"%1","updatedAt":%2}]})")
                                 .arg(text)
                                 .arg(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(now))
                                 .toUtf8());
        }
        // Checked only for rows without a proposal. The second row proposes archive for the same
        // message as the first, so it is no new set and a general check for true would fail.
        const bool announced = accept({c.message});
        const auto locator = c.message.id();
        // A missing entry is turned into nullopt first, because value() alone would return a
        // default action that looks like a real one.
        EXPECT_EQ(plan.actions().contains(locator) ? std::optional(plan.actions().value(locator)) : std::nullopt,
                  c.proposal)
            << c.name;
        EXPECT_EQ(plan.automaticSelectionIDs().contains(locator), c.proposal.has_value()) << c.name;
        // Keep stands in for a missing entry on both sides, so a row without a proposal passes
        // only if no other action is pending for the sender.
        EXPECT_EQ(plan.pendingSenderChoices().value(keyOf(QStringLiteral("shop")), A::keep), c.proposal.value_or(A::keep))
            << c.name;
        // A scan without proposals also drops the stored fingerprint, so the next set counts as
        // new.
        if (!c.proposal) {
            EXPECT_FALSE(announced || plan.lastAutomaticProposalFingerprint()) << c.name;
        }
    }
}

TEST_F(PlanTest, EachNewSetOfProposalsIsAnnouncedOnce)
{
    store.remember(A::archive, keyOf(QStringLiteral("shop")), now);
    store.remember(A::trash, keyOf(QStringLiteral("promo")), now);
    const QList<InboxResetMessage> two = {mail(1, QStringLiteral("shop")), mail(2, QStringLiteral("promo"))};
    EXPECT_TRUE(accept(two));
    EXPECT_FALSE(accept({two[1], two[0]})) << "scan order does not matter";
    plan.clear(); // a reset keeps the fingerprint
    EXPECT_FALSE(accept(two));
    // Taking back the proposals does not forget that they were announced, so the same scan stays
    // quiet.
    plan.clearAutomaticSelections();
    EXPECT_FALSE(accept(two));
    EXPECT_TRUE(accept(two + QList{mail(3, QStringLiteral("shop"))})) << "one more message";
    EXPECT_TRUE(accept(two + QList{mail(3, QStringLiteral("shop"))}, QStringLiteral("Other"))) << "another mailbox";
    // Replaces the remembered trash for this sender. Messages and mailbox stay the same, so the
    // action alone makes the set new.
    store.remember(A::junk, keyOf(QStringLiteral("promo")), now);
    EXPECT_TRUE(accept(two + QList{mail(3, QStringLiteral("shop"))}, QStringLiteral("Other"))) << "another action";
    // This sender has no remembered choice. The empty result clears the fingerprint, which is why
    // the two messages from the start are announced again below.
    EXPECT_FALSE(accept({mail(9, QStringLiteral("nobody"))}));
    EXPECT_FALSE(plan.lastAutomaticProposalFingerprint());
    EXPECT_TRUE(accept(two)) << "announced again after a scan without proposals";
}

TEST_F(PlanTest, ClearingAutomaticSelectionsKeepsHandStaging)
{
    store.remember(A::archive, keyOf(QStringLiteral("shop")), now);
    const auto auto1 = mail(1, QStringLiteral("shop"));
    const auto hand = mail(2, QStringLiteral("other"));
    accept({auto1, hand});
    // Nothing is remembered for this sender, so the message has no proposal and its staging comes
    // from the user alone.
    plan.setAction(A::trash, hand);
    plan.clearAutomaticSelections();
    EXPECT_EQ(plan.actions(), (InboxResetStagedActions{{hand.id(), A::trash}}));
    EXPECT_TRUE(plan.automaticSelectionIDs().isEmpty());
    EXPECT_TRUE(plan.pendingSenderChoices().isEmpty());
}

TEST_F(PlanTest, ForgettingKeepsHandStagingAndDeletesTheChoice)
{
    store.remember(A::archive, keyOf(QStringLiteral("shop")), now);
    const auto a = mail(1, QStringLiteral("shop"));
    const auto b = mail(2, QStringLiteral("shop"));
    accept({a, b});
    // The new action takes away the automatic mark of b. Forgetting the sender then unstages only
    // a, although both messages are passed in.
    plan.setAction(A::junk, b); // by hand now
    EXPECT_TRUE(plan.hasLearnedChoice({a}, store, now));
    plan.forgetLearnedChoice({a, b}, store);
    EXPECT_EQ(plan.actions(), (InboxResetStagedActions{{b.id(), A::junk}}));
    EXPECT_TRUE(plan.pendingSenderChoices().isEmpty());
    EXPECT_FALSE(plan.hasLearnedChoice({a}, store, now));
    // The choice is gone from the store too, so a later scan cannot propose it again.
    EXPECT_TRUE(store.allChoices(now).isEmpty());
}

TEST_F(PlanTest, LearnedChoiceIsTheStoresAlone)
{
    const auto a = mail(1, QStringLiteral("shop"));
    accept({a});
    // Archiving a list makes the choice pending for its sender but writes nothing to the store.
    plan.archive({a});
    EXPECT_FALSE(plan.hasLearnedChoice({a}, store, now)) << "pending only";
    // One day past the limit of 90 days, so the entry is treated as if it did not exist.
    store.remember(A::archive, keyOf(QStringLiteral("shop")), now.addDays(-91));
    EXPECT_FALSE(plan.hasLearnedChoice({a}, store, now)) << "older than 90 days";
}

// A sender's choice qualifies when all its messages in the snapshot that could still change are
// staged with the same action. Two of three are too few, and one message with another action
// spoils it.
TEST_F(PlanTest, QualifiedSenderChoices)
{
    const auto s1 = mail(1, QStringLiteral("shop")), s2 = mail(2, QStringLiteral("shop")),
               s3 = mail(3, QStringLiteral("shop"));
    auto j1 = mail(4, QStringLiteral("spam"));
    j1.isJunk = true;
    // The only message of this sender that can still become junk. The one already marked as junk
    // is not waited for, so staging this one is enough.
    const auto j2 = mail(5, QStringLiteral("spam"));
    const QList<InboxResetMessage> all = {s1, s2, s3, j1, j2};
    const auto shop = keyOf(QStringLiteral("shop"));
    const auto spam = keyOf(QStringLiteral("spam"));

    struct Case {
        const char* name;
        std::function<void()> stage;
        InboxResetSenderChoices expected;
    };
    const Case cases[] = {
        {"archive of 3 of 3", [&] { plan.archive({s1, s2, s3}); }, {{shop, A::archive}}},
        {"only 2 staged", [&] { plan.archive({s1, s2}); }, {}},
        {"one changed by hand",
         [&] {
             plan.archive({s1, s2, s3});
             plan.setAction(A::trash, s2);
         },
         {}},
        {"junk with one already junk", [&] { plan.setAction(A::junk, QList{j2}); }, {{spam, A::junk}}},
        {"markRead never", [&] { plan.setAction(A::markRead, QList{s1, s2, s3}); }, {}},
        {"keep never", [&] { plan.setAction(A::keep, QList{s1, s2, s3}); }, {}},
    };
    for (const auto& c : cases) {
        // Accepting the snapshot again drops the staging of the row before. Otherwise the row with
        // two staged messages would still have the third one from the first row and qualify.
        accept(all);
        c.stage();
        EXPECT_EQ(plan.qualifiedSenderChoices(), c.expected) << c.name;
    }
}

TEST_F(PlanTest, FullyAppliedSenderChoices)
{
    const auto s1 = mail(1, QStringLiteral("shop")), s2 = mail(2, QStringLiteral("shop"));
    accept({s1, s2});
    const InboxResetSenderChoices choices = {{keyOf(QStringLiteral("shop")), A::archive}};
    const QList<InboxResetDecision> decisions = {{s1, A::archive}, {s2, A::archive}};
    // The first message is always applied, so the second decides. Even accepted is not enough: one
    // outcome other than applied holds back the choice for the whole sender.
    for (const auto second : {InboxResetApplyStatus::applied, InboxResetApplyStatus::accepted,
                              InboxResetApplyStatus::skipped, InboxResetApplyStatus::unverified}) {
        InboxResetApplyResult result;
        result.outcomes = {{s1.id(), A::archive, InboxResetApplyStatus::applied, {}},
                           {s2.id(), A::archive, second, {}}};
        EXPECT_EQ(plan.fullyAppliedSenderChoices(choices, decisions, result).size(),
                  second == InboxResetApplyStatus::applied ? 1 : 0)
            << inboxResetApplyStatusText(second).toStdString();
    }
    // A sender without decisions must not pass just because none of its messages failed.
    EXPECT_TRUE(plan.fullyAppliedSenderChoices(choices, {}, {}).isEmpty()) << "no decision of the sender";
}

TEST_F(PlanTest, Staging)
{
    const auto unreadMail = mail(1, QStringLiteral("a"), false, 3);
    const auto readMail = mail(2, QStringLiteral("a"));
    const auto other = mail(3, QStringLiteral("b"));
    accept({unreadMail, readMail, other});

    plan.setAction(A::markRead, unreadMail);
    // Marking a read message as read would change nothing, so it is recorded as a reviewed keep
    // and stays out of the counts.
    plan.setAction(A::markRead, readMail);
    EXPECT_EQ(plan.actions(), (InboxResetStagedActions{{unreadMail.id(), A::markRead}}));
    EXPECT_EQ(plan.reviewedKeepIDs(), InboxResetLocatorSet{readMail.id()});
    EXPECT_EQ(plan.planCounts().markRead, 1);

    plan.setAction(A::keep, unreadMail);
    EXPECT_EQ(plan.planCounts().total(), 0);
    EXPECT_TRUE(plan.reviewedKeepIDs().contains(unreadMail.id()));

    // With a list the action is also noted as the sender's pending choice, even when, as here, no
    // message ends up staged.
    plan.setAction(A::markRead, QList{readMail});
    EXPECT_EQ(plan.pendingSenderChoices().value(keyOf(QStringLiteral("a"))), A::markRead);
    EXPECT_TRUE(plan.actions().isEmpty());

    // Keep for a list removes the sender's pending choice instead of storing keep as one.
    plan.setAction(A::keep, QList{unreadMail, readMail});
    EXPECT_FALSE(plan.pendingSenderChoices().contains(keyOf(QStringLiteral("a"))));
    EXPECT_EQ(plan.reviewedKeepIDs(), (InboxResetLocatorSet{unreadMail.id(), readMail.id()}));

    // Staging a real action takes the messages out of the reviewed keeps, so a message is never in
    // both.
    plan.archive({unreadMail, readMail});
    EXPECT_TRUE(plan.reviewedKeepIDs().isEmpty());
    EXPECT_EQ(plan.planCounts().archive, 2);

    // Decisions follow the snapshot, not the staging order, and never hold keep.
    plan.setAction(A::trash, other);
    plan.setAction(A::junk, unreadMail);
    // The trash was staged before the junk but comes last, because its message is last in the
    // snapshot.
    QList<InboxResetDecision> expected = {{unreadMail, A::junk}, {readMail, A::archive}, {other, A::trash}};
    EXPECT_EQ(plan.stagedDecisions(), expected);

    plan.clearReviewState({unreadMail, readMail});
    EXPECT_FALSE(plan.pendingSenderChoices().contains(keyOf(QStringLiteral("a"))));
    // Keep is also the answer for a message with no staging at all. Only the set of reviewed keeps
    // tells an untouched message from one the user decided to keep, hence the next check.
    EXPECT_EQ(plan.action(readMail), A::keep);
    EXPECT_FALSE(plan.reviewedKeepIDs().contains(readMail.id()));
}

TEST_F(PlanTest, ChangingAProposalRemovesItsAutomaticMark)
{
    store.remember(A::archive, keyOf(QStringLiteral("shop")), now);
    const auto a = mail(1, QStringLiteral("shop")), b = mail(2, QStringLiteral("shop"));
    accept({a, b});
    plan.setAction(A::archive, a); // same action, still a user choice
    // Both ways of touching a proposal are covered: confirming the same action above and turning
    // it down here. Either one makes the message the user's own choice.
    plan.setAction(A::keep, b);
    EXPECT_TRUE(plan.automaticSelectionIDs().isEmpty());
}

// Counts and decisions agree: a staged message that is not in the snapshot is never applied,
// so it must not count either (nor enable apply).
TEST_F(PlanTest, CountsOnlyWhatWouldBeApplied)
{
    const auto inSnapshot = mail(1, QStringLiteral("a"));
    const auto stranger = mail(99, QStringLiteral("z"));
    accept({inSnapshot});
    // The call is accepted without complaint. The message is left out later, when decisions and
    // counts are matched against the snapshot.
    plan.setAction(A::trash, stranger);
    EXPECT_TRUE(plan.stagedDecisions().isEmpty());
    EXPECT_EQ(plan.planCounts(), InboxResetPlanCounts{});
    plan.setAction(A::trash, inSnapshot);
    EXPECT_EQ(plan.planCounts().trash, 1);
}

TEST_F(PlanTest, LaneCountsUseTheSnapshot)
{
    // Before the first snapshot there is nothing to count, and asking is allowed.
    EXPECT_EQ(plan.count(InboxResetLane::act), 0);
    // The unread message of two days needs action. The other sender has three read messages, one
    // of them only two days old: alone it would be too recent to clear, but the number from one
    // sender puts it there.
    const auto a = mail(1, QStringLiteral("a"), false, 2), b = mail(2, QStringLiteral("b")),
               c = mail(3, QStringLiteral("b")), d = mail(4, QStringLiteral("b"), true, 2);
    accept({a, b, c, d});
    EXPECT_EQ(plan.count(InboxResetLane::act), 1);
    EXPECT_EQ(plan.count(InboxResetLane::clear), 3) << "three of one sender";
    EXPECT_EQ(plan.count(InboxResetLane::review), 0);
    // Takes effect on the current snapshot without a new scan and moves all three messages to
    // review. The leading space and the capital letter show that addresses are normalised before
    // they are compared.
    plan.setProtectedCorrespondents({QStringLiteral(" B@shop.example")});
    EXPECT_EQ(plan.count(InboxResetLane::review), 3);
    // A message outside the snapshot is counted against the snapshot's senders only.
    EXPECT_EQ(plan.classification(mail(9, QStringLiteral("a"), true, 40), now).reasonKey,
              QStringLiteral("inbox_reset.reason.older_read"));
}
