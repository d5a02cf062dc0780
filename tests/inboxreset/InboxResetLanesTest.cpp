/*
 * Checks the rule that sorts mail into the act, review and clear lanes, first as single functions
 * and then through the objects that cache its answers. The table tests build messages with `M`,
 * whose `make()` fills in a fixed identity and turns an age in days into a date before the shared
 * `now`. `classify` takes a message, the reference time, the protected addresses, the sender's
 * message count and a time zone, and gives back a lane with a reason key. The sender tests pin
 * down how addresses and names are normalized, since the count is taken per normalized sender key.
 * The last test generates random inboxes and compares `InboxResetSenderIndex` and `InboxResetPlan`
 * with a plain recount.
 */
#include "inboxreset/InboxResetLanes.h"
#include "inboxreset/InboxResetPlan.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace quorvane;
using namespace quorvane::InboxResetLanes;

namespace {

const QTimeZone utc = QTimeZone::utc();
// Noon leaves twelve hours to midnight on both sides. An age of 3 becomes 27 June 12:00, and an
// age of -1 becomes 1 July 12:00, a message dated after the reference.
const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), utc);

// A message recipe whose defaults describe a plain unread mail, three days old. A test changes
// just the fields its case is about.
struct M {
    QString sender = QStringLiteral("Pat Person <pat@example.org>");
    QString address = QStringLiteral("pat@example.org");
    QString subject = QStringLiteral("Lunch plans");
    std::optional<int> days = 3; // age; none: no date
    bool read = false, flagged = false, junk = false;

    // Account, mailbox, library ID and message ID are the same for each message built here. Tests
    // that need distinct messages must overwrite one of them afterwards, as the generated
    // snapshots do with `libraryID`.
    InboxResetMessage make() const
    {
        InboxResetMessage m;
        m.accountID = QStringLiteral("ACC");
        m.accountName = QStringLiteral("Work");
        m.mailboxName = QStringLiteral("INBOX");
        m.libraryID = 7;
        m.rfcMessageID = QStringLiteral("x@y");
        m.sender = sender;
        m.senderAddress = address;
        m.subject = subject;
        // Without an age `dateSent` stays a null `QDateTime`, which `ageInDays` answers with no
        // value. That is how the "no age" cases reach their own branch.
        if (days)
            m.dateSent = now.addDays(-*days);
        m.isRead = read;
        m.isFlagged = flagged;
        m.isJunk = junk;
        return m;
    }
};

M unread(QString subject = QStringLiteral("Lunch plans"), std::optional<int> days = 3)
{
    M m;
    m.subject = std::move(subject);
    m.days = days;
    return m;
}
// The parameters come in the opposite order to `unread`: age first, because most read cases differ
// by age.
M read(std::optional<int> days, QString subject = QStringLiteral("Lunch plans"))
{
    M m = unread(std::move(subject), days);
    m.read = true;
    return m;
}
// Takes the recipe by value, so the change touches a copy. The plain function pointer accepts only
// lambdas that capture nothing.
M with(M m, void (*change)(M&))
{
    change(m);
    return m;
}

} // namespace

TEST(InboxResetLaneRule, EveryStepInOrder)
{
    const QSet<QString> protectedSet = {QStringLiteral("boss@example.org")};
    struct Case {
        const char* name;
        M message;
        // The number of messages from the same sender, passed in directly so that a case can reach
        // the high-volume step without building an inbox. Two does not count as high volume; three
        // does.
        qsizetype count;
        InboxResetLane lane;
        const char* reason;
    };
    using L = InboxResetLane;
    // Many cases satisfy several steps at once to fix which one wins: flagged comes before junk,
    // junk before protection, and protection before the automated and volume steps. Others sit on
    // either side of a limit. An automated sender's read mail is reviewed at 29 days and cleared
    // at 30; unread mail is recent at 14 days and older at 15. The reply with a leading space is
    // 20 days old so that a wrongly recognized prefix would show up as act instead of review.
    const Case cases[] = {
        {"flagged beats junk", with(unread(), [](M& m) { m.flagged = m.junk = true; }), 1, L::act, "flagged"},
        {"flagged beats protection",
         with(read(40), [](M& m) { m.flagged = true; m.address = QStringLiteral("boss@example.org"); }), 1, L::act,
         "flagged"},
        {"junk from a protected sender",
         with(read(40), [](M& m) { m.junk = true; m.address = QStringLiteral("Boss@Example.org"); }), 1, L::clear,
         "already_junk"},
        {"read protected automated sender with five",
         with(read(60), [](M& m) { m.address = QStringLiteral(" BOSS@example.org"); m.sender = QStringLiteral("Digest"); }),
         5, L::review, "frequent_correspondent"},
        {"unread protected", with(unread(), [](M& m) { m.address = QStringLiteral("boss@example.org"); }), 1, L::act,
         "frequent_correspondent"},
        {"unread RE: with invoice", unread(QStringLiteral("RE: Invoice 12")), 1, L::act, "unread_reply"},
        {"the same message read", read(3, QStringLiteral("RE: Invoice 12")), 1, L::review, "recent_read"},
        {"fullwidth colon", unread(QStringLiteral("Re\uFF1A hi")), 1, L::act, "unread_reply"},
        {"sv:", unread(QStringLiteral("SV: hej")), 1, L::act, "unread_reply"},
        {"aw:", unread(QStringLiteral("Aw: hallo")), 1, L::act, "unread_reply"},
        {"first Chinese prefix", unread(QStringLiteral("\u7B54\u590D: x")), 1, L::act, "unread_reply"},
        {"second Chinese prefix", unread(QStringLiteral("\u56DE\u590D: x")), 1, L::act, "unread_reply"},
        {"leading space is no reply", unread(QStringLiteral(" Re: hi"), 20), 1, L::review, "older_unread"},
        {"forward is no reply", unread(QStringLiteral("Fwd: hi")), 1, L::act, "recent_unread"},
        {"Digest in the display name",
         with(unread(), [](M& m) { m.sender = QStringLiteral("Weekly Digest <team@example.org>"); }), 1, L::review,
         "unread_automated"},
        {"unread automated with three",
         with(unread(), [](M& m) { m.address = QStringLiteral("alerts@shop.example"); }), 3, L::clear,
         "high_volume_sender"},
        {"unread automated with three and receipt",
         with(unread(QStringLiteral("Your receipt")), [](M& m) { m.address = QStringLiteral("alerts@shop.example"); }),
         3, L::review, "unread_automated"},
        {"two messages is not high volume", read(45), 2, L::clear, "older_read"},
        {"noreply read at 29", with(read(29), [](M& m) { m.address = QStringLiteral("noreply@x.org"); }), 1,
         L::review, "recent_read"},
        {"noreply read at 30", with(read(30), [](M& m) { m.address = QStringLiteral("noreply@x.org"); }), 1,
         L::clear, "automated_sender"},
        {"45 days with shipping update", read(45, QStringLiteral("Your Shipping Update")), 1, L::clear,
         "transactional"},
        {"45 days without", read(45), 1, L::clear, "older_read"},
        {"unread at 14", unread(QStringLiteral("Hi"), 14), 1, L::act, "recent_unread"},
        {"unread at 15", unread(QStringLiteral("Hi"), 15), 1, L::review, "older_unread"},
        {"unread dated after now", unread(QStringLiteral("Hi"), -1), 1, L::act, "recent_unread"},
        {"no age: read with three", read(std::nullopt), 3, L::clear, "high_volume_sender"},
        {"no age: read", read(std::nullopt), 1, L::review, "recent_read"},
        {"no age: unread transactional", unread(QStringLiteral("statement"), std::nullopt), 3, L::review,
         "unread_automated"},
        {"no age: unread with three", unread(QStringLiteral("Hi"), std::nullopt), 3, L::clear, "high_volume_sender"},
        {"no age: unread automated",
         with(unread(QStringLiteral("Hi"), std::nullopt), [](M& m) { m.address = QStringLiteral("news@updates.org"); }),
         1, L::review, "unread_automated"},
        {"no age: otherwise", unread(QStringLiteral("Hi"), std::nullopt), 1, L::act, "recent_unread"},
    };
    for (const auto& c : cases) {
        const auto got = classify(c.message.make(), now, protectedSet, c.count, utc);
        // Lane and reason are compared together, because different steps can lead to the same
        // lane. For example, "older_read" and "transactional" both clear a 45-day-old message.
        EXPECT_EQ(got, (InboxResetClassification{c.lane, QStringLiteral("inbox_reset.reason.") +
                                                             QLatin1String(c.reason)}))
            << c.name;
    }
}

TEST(InboxResetLaneRule, AgeCountsCalendarDaysAcrossADaylightSavingChange)
{
    const QTimeZone berlin("Europe/Berlin");
    // An identifier missing from the system's time zone data gives an invalid zone, and the dates
    // below would then mean nothing.
    ASSERT_TRUE(berlin.isValid());
    // 15 calendar days, 14 days and 23 hours of elapsed time (clocks go forward on 29 March).
    InboxResetMessage m = unread(QStringLiteral("Hi")).make();
    m.dateSent = QDateTime(QDate(2026, 3, 15), QTime(12, 0), berlin);
    const QDateTime reference(QDate(2026, 3, 30), QTime(12, 0), berlin);
    EXPECT_EQ(ageInDays(m.dateSent, reference, berlin), 15);
    // Fifteen days is the first age past the recent limit. Dividing elapsed seconds by 24 hours
    // would give 14 here and turn the reason into recent_unread.
    EXPECT_EQ(classify(m, reference, {}, 1, berlin).reasonKey, QStringLiteral("inbox_reset.reason.older_unread"));
    // A second short of the same wall-clock time is still 14 days.
    EXPECT_EQ(ageInDays(m.dateSent, reference.addSecs(-1), berlin), 14);
    // The same instants seen from another zone fall on other days.
    EXPECT_EQ(ageInDays(QDateTime(QDate(2026, 3, 1), QTime(23, 30), utc), QDateTime(QDate(2026, 3, 2), QTime(0, 30), utc),
                        utc),
              0);
    // The message is dated 23 hours after the reference. The partial day is dropped toward zero
    // and does not become -1.
    EXPECT_EQ(ageInDays(QDateTime(QDate(2026, 3, 2), QTime(12, 0), utc), QDateTime(QDate(2026, 3, 1), QTime(13, 0), utc),
                        utc),
              0);
    EXPECT_EQ(ageInDays(QDateTime(), now, utc), std::nullopt);
}

TEST(InboxResetSenderNormalization, Addresses)
{
    // Outer white space goes, including the no-break and ideographic spaces, and letters are
    // lowercased. Fullwidth letters stay fullwidth, so they do not match their ASCII forms. Inner
    // white space, a second @, or nothing on one side of the @ makes the address unusable.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  Ann@Example.ORG\n"), QStringLiteral("ann@example.org")},
        {QStringLiteral("\u00A0ann@example.org\u3000"), QStringLiteral("ann@example.org")},
        {QStringLiteral("ＡＮＮ@例え.jp"), QStringLiteral("ａｎｎ@例え.jp")},
        {QStringLiteral("a b@c.org"), QString()},
        {QStringLiteral("a\u00A0b@c.org"), QString()},
        {QStringLiteral("a@b@c.org"), QString()},
        {QStringLiteral("@c.org"), QString()},
        {QStringLiteral("a@"), QString()},
        {QStringLiteral("ann.example.org"), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedAddress(in), out) << in.toStdString();
}

TEST(InboxResetSenderNormalization, Identities)
{
    const QString fallback = QStringLiteral("ann@example.org");
    const QString e = QStringLiteral("e\u0301"); // one user-perceived character, two code units
    // The name is the text before the "<", with quotes removed, runs of white space reduced to one
    // space and letters lowercased. When nothing is left of it, the fallback is returned. The
    // limit of 200 counts user-perceived characters: 250 accented letters are cut to 200, which is
    // 400 code units, and no accent is separated from its letter.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\"Ann   Lee\"  <ann@example.org>"), QStringLiteral("ann lee")},
        {QStringLiteral("ann@example.org"), fallback},
        {QStringLiteral("<ann@example.org> Ann"), fallback},
        {QStringLiteral("\"\""), fallback},
        {QString(), fallback},
        {QStringLiteral("ＡＮＮ\u00A0\u00A0Lee <x@y>"), QStringLiteral("ａｎｎ lee")},
        {QStringLiteral("王 小明 <wang@example.cn>"), QStringLiteral("王 小明")},
        {QString(250, QLatin1Char('N')), QString(200, QLatin1Char('n'))},
        {e.repeated(250), e.repeated(200)},
        {QStringLiteral("İSTANBUL"), QStringLiteral("i\u0307stanbul")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedSenderIdentity(in, fallback), out) << in.toStdString();
}

TEST(InboxResetSenderNormalization, SenderKeys)
{
    M base;
    base.sender = QStringLiteral("Ann  Lee <ann@example.org>");
    base.address = QStringLiteral("ann@example.org");
    M variant = base;
    // Spacing and letter case differ in both name and address, yet the key must be equal, or one
    // sender's mail would be counted in two groups.
    variant.sender = QStringLiteral(" ann LEE <ANN@example.org>");
    variant.address = QStringLiteral("ANN@Example.org");
    EXPECT_EQ(senderKey(base.make()), senderKey(variant.make()));

    M otherName = base;
    // One address can send under several names, and each name is counted apart.
    otherName.sender = QStringLiteral("Billing <ann@example.org>");
    EXPECT_NE(senderKey(base.make()), senderKey(otherName.make()));
    InboxResetMessage otherAccount = base.make();
    otherAccount.accountID = QStringLiteral("ACC-2");
    EXPECT_NE(senderKey(base.make()), senderKey(otherAccount));

    // Text without an @ gives no usable address. The key is then made from the message's own
    // account, mailbox, library ID and message ID, joined by U+001F, and the readable name "Ann
    // Lee" is ignored. Such messages therefore do not add up to a high-volume sender.
    M noAddress = base;
    noAddress.address = QStringLiteral("undisclosed recipients");
    const QString fallback = QStringLiteral("message:ACC\u001FINBOX\u001F7\u001Fx@y");
    EXPECT_EQ(senderKey(noAddress.make()), (InboxResetSenderKey{QStringLiteral("ACC"), fallback, fallback}));
}

TEST(InboxResetLaneValue, RawValues)
{
    EXPECT_EQ(inboxResetLaneFromRawValue(QStringLiteral("act")), InboxResetLane::act);
    EXPECT_EQ(inboxResetLaneFromRawValue(QStringLiteral("clear")), InboxResetLane::clear);
    // Raw values must match exactly. Another letter case or an unknown word gives no value instead
    // of a default lane.
    for (const char* text : {"Act", "ACT", "", "lane"})
        EXPECT_EQ(inboxResetLaneFromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_STREQ(inboxResetLaneSubtitleKey(InboxResetLane::review), "inbox_reset.lane.review_subtitle");
}

TEST(InboxResetSenderIndex, AnswersEqualTheUncachedRuleOverGeneratedSnapshots)
{
    // The fixed seed makes each run generate the same inboxes, so a failure can be repeated.
    QRandomGenerator random(4242);
    // The second and third addresses differ only in case and a trailing space, so they normalize
    // to one. The last two contain no @ and take the per-message fallback key.
    const QStringList senders = {QStringLiteral("a@x.org"), QStringLiteral("B@x.org"), QStringLiteral("b@x.org "),
                                 QStringLiteral("noreply@shop.example"), QStringLiteral("broken"), QString()};
    for (int round = 0; round < 20; ++round) {
        QList<InboxResetMessage> messages;
        const int size = random.bounded(1, 40);
        for (int i = 0; i < size; ++i) {
            M m;
            m.address = senders.at(random.bounded(qsizetype(senders.size())));
            m.sender = random.bounded(2) ? QStringLiteral("Shop") : m.address;
            m.read = random.bounded(2);
            // About one message in five has no date. The others are aged -2 to 59 days, as the
            // upper bound is excluded, which covers future dates and both sides of the 14 and 30
            // day limits.
            m.days = random.bounded(5) == 0 ? std::nullopt : std::optional(random.bounded(-2, 60));
            InboxResetMessage message = m.make();
            // Without its own ID each message with an unusable address would get the same fallback
            // key, and they would be counted as one sender.
            message.libraryID = i;
            messages.append(message);
        }
        const InboxResetSenderIndex index(messages);
        DefaultsStore defaults;
        InboxResetSenderChoiceStore store(defaults);
        InboxResetPlan plan(utc);
        plan.setProtectedCorrespondents({QStringLiteral("a@x.org")});
        plan.acceptSnapshot({QUuid::createUuid(), now, QStringLiteral("Inbox"), messages, false, 0}, store, now);
        qsizetype lanes = 0;
        for (const auto lane : allInboxResetLanes) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const auto key = senderKey(messages[i]);
                // The reference answer: a full pass over the inbox for each message. With at most
                // 39 messages the cost does not matter.
                const auto uncached = std::count_if(messages.begin(), messages.end(),
                                                    [&](const InboxResetMessage& o) { return senderKey(o) == key; });
                ASSERT_EQ(index.keyOf(messages[i]), key);
                ASSERT_EQ(index.count(key), uncached);
                // These comparisons do not depend on the lane, so they run in one of the passes
                // only.
                if (lane == InboxResetLane::act) {
                    ASSERT_EQ(classify(messages[i], now, {}, index.count(index.keyAt(i)), utc),
                              classify(messages[i], now, {}, uncached, utc));
                    // The plan was given a protected address, so the expected value needs the same
                    // set. The comparison above uses an empty one.
                    ASSERT_EQ(plan.classification(messages[i], now),
                              classify(messages[i], now, {QStringLiteral("a@x.org")}, uncached, utc));
                }
            }
            lanes += std::count_if(messages.begin(), messages.end(), [&](const InboxResetMessage& m) {
                return classify(m, now, {}, index.count(index.keyOf(m)), utc).lane == lane;
            });
        }
        // Each message is counted once for the lane it falls in. The sum would miss the inbox size
        // if `allInboxResetLanes` left out a lane that has messages, or listed it twice.
        EXPECT_EQ(lanes, messages.size());
        EXPECT_EQ(plan.count(InboxResetLane::act) + plan.count(InboxResetLane::review) +
                      plan.count(InboxResetLane::clear),
                  messages.size());
    }
}
