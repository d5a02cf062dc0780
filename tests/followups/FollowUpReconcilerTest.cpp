/*
 * Tests the matching of raw mail metadata to follow-ups in its two steps and then as a whole. The
 * first step finds the user's sent reply from the anchor, the second finds an answer to that
 * reply, and reconcile joins both with the due time to set state, identity, receipt and check
 * time. Each table starts from messages that match in full and changes one property a row, so a
 * failing row names the rule that broke. Times are seconds on the fixtures' scale, with scheduling
 * at 1000, the reply at 1100 and the answer at 2000.
 */
#include "FollowUpFixtures.h"
#include "followups/FollowUpReconciler.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using S = FollowUpState;
using M = FollowUpTrackingMode;
using Edit = std::function<void(FollowUpMailMetadata&)>;

// The user's reply to the anchored message, sent 100 s after the follow-up was scheduled.
FollowUpMailMetadata sentReply(Edit edit = {})
{
    // The ID and the recipient are deliberately written with brackets, capitals and a display
    // name, so a match depends on normalizing both sides.
    FollowUpMailMetadata m = metadata(QStringLiteral("<Reply.1@me.example>"), 42, at(1100),
                                      QStringLiteral("Me <me@me.example>"), {QStringLiteral("Bob <BOB@example.org>")},
                                      QStringLiteral("Re: Budget"),
                                      QStringLiteral("Subject: Re: Budget\nIn-Reply-To: <orig.1@example.org>\n"));
    // The default argument is an empty function, and calling one would throw
    // std::bad_function_call.
    if (edit)
        edit(m);
    return m;
}

// The other side's answer to that reply.
FollowUpMailMetadata answer(Edit edit = {})
{
    // Refers to the reply's ID in both header fields, the second one folded over two lines. A row
    // that tests a missing reference therefore has to replace the whole header text.
    FollowUpMailMetadata m = metadata(
        QStringLiteral("<answer.1@example.org>"), 77, at(2000), QStringLiteral("Bob <bob@example.org>"),
        {QStringLiteral("me@me.example")}, QStringLiteral("Re: Re: Budget"),
        QStringLiteral("In-Reply-To: <reply.1@me.example>\nReferences: <orig.1@example.org>\n <reply.1@me.example>\n"));
    m.mailboxName = QStringLiteral("INBOX");
    if (edit)
        edit(m);
    return m;
}

// Builds a reply-aware follow-up scheduled at 1000. State and sent identity are set independently,
// so a row can start from any stage without running the earlier ones.
FollowUp tracked(S state = S::pending, std::optional<FollowUpSentMessageIdentity> sent = std::nullopt,
                 double dueAt = 5000)
{
    return FollowUp(fixedID(1), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(dueAt), at(1000),
                    state, M::replyAware, trackableAnchor(1000), std::move(sent));
}

} // namespace

TEST(FollowUpReconciler, IdentifiesTheSentReply)
{
    struct Row {
        const char* name;
        QList<FollowUpMailMetadata> candidates;
        double now;
        bool identified;
    };
    const auto dated = [](double seconds) { return sentReply([=](FollowUpMailMetadata& m) { m.date = at(seconds); }); };
    // The date window is inclusive at both ends: from 120 s before scheduling (880) to 1800 s
    // after it (2800), and no more than 120 s past now. The rows for 2800 and 2801 use a now of
    // 3000, so only the upper window limit can decide them. Two qualifying messages give no result
    // instead of a guess, but a message that fails a test does not count towards that. An empty
    // recipient list is accepted, whereas an extra recipient is not, and account IDs are compared
    // with their case.
    const Row rows[] = {
        {"the reply", {sentReply()}, 1200, true},
        {"two qualifying messages", {sentReply(), sentReply([](auto& m) { m.libraryID = 43; })}, 1200, false},
        {"120 s before scheduling", {dated(880)}, 1200, true},
        {"121 s before", {dated(879)}, 1200, false},
        {"1800 s after", {dated(2800)}, 3000, true},
        {"1801 s after", {dated(2801)}, 3000, false},
        {"120 s after now", {dated(1100)}, 980, true},
        {"121 s after now", {dated(1100)}, 979, false},
        {"library id 0", {sentReply([](auto& m) { m.libraryID = 0; })}, 1200, false},
        {"no Message-ID", {sentReply([](auto& m) { m.rfcMessageID = QStringLiteral("<>"); })}, 1200, false},
        {"no recipients", {sentReply([](auto& m) { m.recipientAddresses.clear(); })}, 1200, true},
        {"an extra Cc", {sentReply([](auto& m) { m.recipientAddresses << QStringLiteral("cc@example.org"); })}, 1200,
         false},
        {"another account", {sentReply([](auto& m) { m.accountID = QStringLiteral("ACC-2"); })}, 1200, false},
        {"account id differs in case", {sentReply([](auto& m) { m.accountID = QStringLiteral("acc-1"); })}, 1200,
         false},
        {"other subject", {sentReply([](auto& m) { m.subject = QStringLiteral("Re: Budgets"); })}, 1200, false},
        {"subject up to prefixes, case and accents",
         {sentReply([](auto& m) { m.subject = QStringLiteral("AW: Fwd: BÚDGET"); })}, 1200, true},
        {"names no thread message",
         {sentReply([](auto& m) { m.headers = QStringLiteral("References: <other@example.org>\n"); })}, 1200, false},
        {"one of two qualifies",
         {sentReply([](auto& m) { m.accountID = QStringLiteral("ACC-2"); }), sentReply()}, 1200, true},
    };
    for (const Row& row : rows) {
        const auto identity = FollowUpReconciler::resolveSentMessage(trackableAnchor(1000), row.candidates, at(row.now));
        EXPECT_EQ(identity.has_value(), row.identified) << row.name;
    }

    const auto identity = FollowUpReconciler::resolveSentMessage(trackableAnchor(1000), {sentReply()}, at(1200));
    ASSERT_TRUE(identity);
    // Comparing the whole identity also checks that the stored IDs and addresses are the
    // normalized ones, not the raw text of the message.
    FollowUpSentMessageIdentity expected = sentIdentity(1100);
    expected.mailboxName = QStringLiteral("Sent");
    EXPECT_EQ(*identity, expected);

    // An expected sender must match; a blank one is no test.
    FollowUpPendingAnchor fromOther = trackableAnchor(1000);
    fromOther.senderAddress = QStringLiteral("Other <other@me.example>");
    EXPECT_FALSE(FollowUpReconciler::resolveSentMessage(fromOther, {sentReply()}, at(1200)));
    fromOther.senderAddress = QStringLiteral(" <> ");
    EXPECT_TRUE(FollowUpReconciler::resolveSentMessage(fromOther, {sentReply()}, at(1200)));
    FollowUpPendingAnchor untrackable = trackableAnchor(1000);
    // With no thread ID in the anchor there is nothing the reply's headers could refer to, so even
    // a message that fits otherwise is refused.
    untrackable.threadMessageIDs.clear();
    EXPECT_FALSE(FollowUpReconciler::resolveSentMessage(untrackable, {sentReply()}, at(1200)));
}

TEST(FollowUpReconciler, FindsTheAnswer)
{
    struct Row {
        const char* name;
        QList<FollowUpMailMetadata> candidates;
        std::optional<qint64> receiptLibraryID;
    };
    // An answer may carry the same time as the reply but not an earlier one. Among several, the
    // earliest date wins whatever the list order: 78 at 2000 beats 77 at 3000, which was passed
    // first. With equal dates the first one passed wins, so 79 stays ahead of 78 and library IDs
    // don't break the tie.
    const Row rows[] = {
        {"the answer", {answer()}, 77},
        {"dated at the reply", {answer([](auto& m) { m.date = at(1100); })}, 77},
        {"a second before the reply", {answer([](auto& m) { m.date = at(1099); })}, std::nullopt},
        {"sender outside the recipients",
         {answer([](auto& m) { m.sender = QStringLiteral("eve@example.org"); })}, std::nullopt},
        {"another account", {answer([](auto& m) { m.accountID = QStringLiteral("ACC-2"); })}, std::nullopt},
        {"the reply itself", {answer([](auto& m) { m.rfcMessageID = QStringLiteral("REPLY.1@me.example"); })},
         std::nullopt},
        {"does not refer to the reply",
         {answer([](auto& m) { m.headers = QStringLiteral("References: <orig.1@example.org>\n"); })}, std::nullopt},
        {"the earlier of two",
         {answer([](auto& m) { m.date = at(3000); }), answer([](auto& m) { m.libraryID = 78; })}, 78},
        {"equal dates: the first passed",
         {answer([](auto& m) { m.libraryID = 79; }), answer([](auto& m) { m.libraryID = 78; })}, 79},
    };
    for (const Row& row : rows) {
        const auto receipt = FollowUpReconciler::resolveReply(sentIdentity(1100), row.candidates);
        // Reduces the receipt to its library ID, so that an absent receipt and an expected nullopt
        // compare equal.
        EXPECT_EQ(receipt ? std::optional(receipt->libraryID) : std::nullopt, row.receiptLibraryID) << row.name;
    }
    const auto found = FollowUpReconciler::resolveReply(sentIdentity(1100), {answer()});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, receipt(2000));

    FollowUpSentMessageIdentity nobody = sentIdentity(1100);
    // An answer must come from one of the reply's recipients, so with none recorded no sender can
    // qualify.
    nobody.recipientAddresses.clear();
    EXPECT_FALSE(FollowUpReconciler::resolveReply(nobody, {answer()}));
}

TEST(FollowUpReconciler, MovesStatesAndStamps)
{
    // Has neither an anchor nor a sent message, so only the due time can move it.
    const FollowUp reminder(fixedID(2), QStringLiteral("Lunch"), QStringLiteral("ann@example.org"), at(5000), at(1000),
                            S::pending, M::reminderOnly);
    struct Row {
        const char* name;
        FollowUp input;
        QList<FollowUpMailMetadata> sent;
        QList<FollowUpMailMetadata> received;
        double now;
        bool succeeded;
        S state;
        bool identified;
        // The expected lastCheckedAt. It is now for a reply-aware follow-up after a successful
        // check, even if the reply was ambiguous; it stays unset for a reminder and after a failed
        // check.
        std::optional<double> stamp;
    };
    FollowUp replied = tracked(S::waiting, sentIdentity());
    replied.replyReceipt = receipt();
    replied.state = S::replied;
    FollowUp dismissed = tracked(S::dismissed, sentIdentity());
    // States are worked out afresh from now and the due time, so they can also go back. With a due
    // time of 1500 and a clock set back to 1400, a due follow-up returns to waiting if its reply
    // is known and to pending if not. One pass can do both steps: in "reply and answer" the reply
    // found first is what the answer is matched against. A failed check still uses the messages it
    // was given and only leaves out the stamp. An answer that arrives after the due time still
    // leads to replied.
    const Row rows[] = {
        {"reminder before due", reminder, {sentReply()}, {answer()}, 4999, true, S::pending, false, std::nullopt},
        {"reminder at due", reminder, {}, {}, 5000, true, S::due, false, std::nullopt},
        {"reply sent, no answer", tracked(), {sentReply()}, {}, 1200, true, S::waiting, true, 1200},
        {"reply and answer", tracked(), {sentReply()}, {answer()}, 2100, true, S::replied, true, 2100},
        {"ambiguous reply", tracked(), {sentReply(), sentReply([](auto& m) { m.libraryID = 9; })}, {}, 1200, true,
         S::pending, false, 1200},
        {"ambiguous reply after due", tracked(S::pending, {}, 1150), {sentReply(), sentReply([](auto& m) {
             m.libraryID = 9;
         })},
         {}, 1200, true, S::due, false, 1200},
        {"failed check: no stamp", tracked(), {sentReply()}, {}, 1200, false, S::waiting, true, std::nullopt},
        {"waiting turns due", tracked(S::waiting, sentIdentity(), 1500), {}, {}, 1600, true, S::due, true, 1600},
        {"clock set back", tracked(S::due, sentIdentity(), 1500), {}, {}, 1400, true, S::waiting, true, 1400},
        {"clock set back without reply", tracked(S::due, {}, 1500), {}, {}, 1400, false, S::pending, false,
         std::nullopt},
        {"due answered later", tracked(S::due, sentIdentity(), 1500), {}, {answer()}, 2100, true, S::replied, true,
         2100},
        {"sent message never replaced", tracked(S::waiting, sentIdentity()),
         {sentReply([](auto& m) { m.libraryID = 99; })}, {}, 1200, true, S::waiting, true, 1200},
    };
    for (const Row& row : rows) {
        // Adds the row's name to every failure in the loop body, including the fatal size check.
        SCOPED_TRACE(row.name);
        const QList<FollowUp> out =
            FollowUpReconciler::reconcile({row.input}, row.sent, row.received, at(row.now), row.succeeded);
        ASSERT_EQ(out.size(), 1);
        const FollowUp& f = out.first();
        EXPECT_EQ(f.state, row.state);
        EXPECT_EQ(f.sentMessage.has_value(), row.identified);
        EXPECT_EQ(f.lastCheckedAt, row.stamp ? std::optional(at(*row.stamp)) : std::nullopt);
        EXPECT_EQ(f.trackingMode, row.input.trackingMode);
        EXPECT_EQ(f.dueAt, row.input.dueAt);
        EXPECT_EQ(f.pendingAnchor, row.input.pendingAnchor);
        // An identity that was already known must come back unchanged: in the last row a candidate
        // with library ID 99 is offered, yet the stored 42 stays.
        if (row.input.sentMessage) {
            EXPECT_EQ(f.sentMessage, row.input.sentMessage);
        }
        // Ties the two together in both directions: a receipt exists exactly when the state is
        // replied.
        EXPECT_EQ(f.replyReceipt.has_value(), row.state == S::replied);
    }

    // Replied and dismissed come back identical, also after a successful check; order kept.
    const QList<FollowUp> finals{replied, dismissed, reminder};
    // The time 9000 is past every due time and the messages fit the thread, so each input that
    // could move a follow-up is present and the first two must still stay as they were.
    const QList<FollowUp> out =
        FollowUpReconciler::reconcile(finals, {sentReply()}, {answer()}, at(9000), true);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out.at(0), replied);
    EXPECT_EQ(out.at(1), dismissed);
    EXPECT_EQ(out.at(2).id, reminder.id);
}
