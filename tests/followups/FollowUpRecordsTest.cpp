/*
 * Feeds hand-written JSON through the follow-up decoder and checks which state, tracking mode and
 * optional parts remain after its repairs, then checks the other direction, from records to JSON.
 * object() joins the string fragments below and read() decodes the result, so a row spells out
 * only the keys that matter to it. The test for absent keys installs a fake clock first, because
 * missing dates take the current time. The last test ties both directions to one stored data file,
 * so a changed key name or value format shows up there even when reading and writing change
 * together.
 */
#include "FakeClock.h"
#include "FollowUpFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <set>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Has to name the same UUID as fixedID(1), which the reading tests compare against.
const std::string kID = "\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC96401\"";
// Account, recipient, subject and thread id are all filled, so this anchor counts as trackable.
// The optional accountName and senderAddress are left out.
const std::string kAnchor = R"("pendingAnchor":{"accountID":"ACC-1","recipientAddresses":["bob@example.org"],)"
                            R"("subject":"Budget","createdAt":1000,"threadMessageIDs":["orig.1@example.org"]})";
// Differs from kAnchor only in its subject of three spaces. That alone makes the anchor
// untrackable and turns the record into a plain reminder.
const std::string kBlankAnchor = R"("pendingAnchor":{"accountID":"ACC-1","recipientAddresses":["bob@example.org"],)"
                                 R"("subject":"   ","createdAt":1000,"threadMessageIDs":["orig.1@example.org"]})";
const std::string kSent = R"("sentMessage":{"rfcMessageID":"reply.1@me.example","libraryID":42,"accountID":"ACC-1",)"
                          R"("accountName":"Work","mailboxName":"Sent","senderAddress":"me@me.example",)"
                          R"("recipientAddresses":["bob@example.org"],"subject":"Re: Budget","sentAt":1100,)"
                          R"("threadMessageIDs":["orig.1@example.org"]})";
// matchedReferenceMessageID repeats the rfcMessageID of kSent, so the receipt answers exactly that
// sent message.
const std::string kReceipt = R"("replyReceipt":{"rfcMessageID":"answer.1@example.org","libraryID":77,)"
                             R"("accountID":"ACC-1","accountName":"Work","mailboxName":"INBOX",)"
                             R"("senderAddress":"bob@example.org","receivedAt":2000,)"
                             R"("matchedReferenceMessageID":"reply.1@me.example"})";

// Joins ready-made fragments as text, without parsing them. One fragment may therefore carry
// several members, as the shared legacy one does.
std::string object(std::initializer_list<std::string> parts)
{
    std::string out = "{";
    for (const std::string& part : parts) {
        // A size of 1 means only the opening brace is there, so the first part gets no comma.
        if (out.size() > 1)
            out += ",";
        out += part;
    }
    return out + "}";
}

// Lets JsonDecodeError pass through to the caller, which MalformedValuesThrow relies on.
FollowUp read(const std::string& json)
{
    return decodeJson<FollowUp>(QByteArray::fromStdString(json));
}

std::set<std::string> keysOf(const nlohmann::json& j)
{
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// anchor, sent and receipt tell whether the part is still present after reading, not whether the
// JSON had it: a record read as reminderOnly loses all three.
struct ReadRow {
    const char* name;
    std::string json;
    FollowUpState state;
    FollowUpTrackingMode mode;
    bool anchor;
    bool sent;
    bool receipt;
};

using S = FollowUpState;
using M = FollowUpTrackingMode;

} // namespace

TEST(FollowUpRecords, ReadingRulesAndRepairs)
{
    // Has neither state, trackingMode nor createdAt. Every row starts with it, which is why the
    // id, dates and subject can be checked alike for all of them.
    const std::string legacy = kID + R"(,"subject":"Invoice","recipient":"ann@example.org","dueAt":5000)";
    // Without a state, fired alone decides: true gives due, anything else pending, and the mode
    // becomes reminderOnly even if the JSON says replyAware. An unknown state string reads as
    // dismissed, an unknown mode as reminderOnly. Waiting needs a sent message, or the record goes
    // back to pending. On a tracked record a receipt turns pending into replied, but it leaves
    // dismissed alone.
    const ReadRow rows[] = {
        {"legacy fired", object({legacy, R"("fired":true)"}), S::due, M::reminderOnly, false, false, false},
        {"legacy not fired", object({legacy, R"("fired":false)"}), S::pending, M::reminderOnly, false, false, false},
        {"legacy without fired", object({legacy}), S::pending, M::reminderOnly, false, false, false},
        {"null state follows the legacy rule", object({legacy, R"("state":null,"fired":true)"}), S::due,
         M::reminderOnly, false, false, false},
        {"replyAware without state", object({legacy, R"("trackingMode":"replyAware")", kAnchor}), S::pending,
         M::reminderOnly, false, false, false},
        {"unknown state", object({legacy, R"("state":"snoozed","trackingMode":"reminderOnly")"}), S::dismissed,
         M::reminderOnly, false, false, false},
        {"mode in other case", object({legacy, R"("state":"pending","trackingMode":"ReplyAware")", kAnchor}),
         S::pending, M::reminderOnly, false, false, false},
        {"waiting without sent message", object({legacy, R"("state":"waiting","trackingMode":"replyAware")", kAnchor}),
         S::pending, M::replyAware, true, false, false},
        {"waiting with sent message",
         object({legacy, R"("state":"waiting","trackingMode":"replyAware")", kAnchor, kSent}), S::waiting,
         M::replyAware, true, true, false},
        {"receipt means replied",
         object({legacy, R"("state":"pending","trackingMode":"replyAware")", kAnchor, kSent, kReceipt}), S::replied,
         M::replyAware, true, true, true},
        {"receipt of a reminder",
         object({legacy, R"("state":"pending","trackingMode":"reminderOnly")", kAnchor, kSent, kReceipt}), S::due,
         M::reminderOnly, false, false, false},
        {"blank subject anchor",
         object({legacy, R"("state":"waiting","trackingMode":"replyAware")", kBlankAnchor}), S::pending,
         M::reminderOnly, false, false, false},
        {"dismissal outranks a receipt",
         object({legacy, R"("state":"dismissed","trackingMode":"replyAware")", kAnchor, kSent, kReceipt}),
         S::dismissed, M::replyAware, true, true, true},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        const FollowUp f = read(row.json);
        EXPECT_EQ(f.state, row.state);
        EXPECT_EQ(f.trackingMode, row.mode);
        EXPECT_EQ(f.pendingAnchor.has_value(), row.anchor);
        EXPECT_EQ(f.sentMessage.has_value(), row.sent);
        EXPECT_EQ(f.replyReceipt.has_value(), row.receipt);
        EXPECT_EQ(f.id, fixedID(1));
        EXPECT_EQ(f.dueAt, at(5000));
        EXPECT_EQ(f.createdAt, at(5000)); // absent: the due time
        EXPECT_EQ(f.subject, QStringLiteral("Invoice"));
    }
}

TEST(FollowUpRecords, DefaultsOfAbsentKeys)
{
    FakeClock clock(at(123456));
    FakeSleeper sleeper(clock);
    // Has to be in place before the first read, or the absent dates would take the real time and
    // could not equal 123456.
    ScopedDefaultTime time(clock, sleeper);

    const FollowUp first = read("{}");
    const FollowUp second = read("{}");
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id); // a new id on every reading until written
    EXPECT_EQ(first.dueAt, at(123456));
    EXPECT_EQ(first.createdAt, at(123456));
    EXPECT_EQ(first.subject, QString());
    EXPECT_EQ(first.state, S::pending);

    // Any case of a UUID and any JSON number read.
    const FollowUp lower = read(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc96401","dueAt":5000,"createdAt":10})");
    EXPECT_EQ(lower.id, fixedID(1));
    // A createdAt that is present stands on its own: 10 is kept and not replaced by the due time
    // of 5000.
    EXPECT_EQ(lower.createdAt, at(10));
}

TEST(FollowUpRecords, MalformedValuesThrow)
{
    // State and mode are valid here, so in the rows that use it only the nested part can cause the
    // failure.
    const std::string base = R"("state":"pending","trackingMode":"replyAware")";
    // These rows mark the border to the repairs above. An unknown state string is tolerated, but a
    // state that is a number throws, and so do unparsable ids and required keys missing from a
    // nested part.
    const std::pair<const char*, std::string> rows[] = {
        {"id of wrong type", R"({"id":5})"},
        {"unparsable id", R"({"id":"not-a-uuid"})"},
        {"subject of wrong type", R"({"subject":3})"},
        {"date as text", R"({"dueAt":"tomorrow"})"},
        {"fired as text", R"({"fired":"yes"})"},
        {"state of wrong type", R"({"state":1})"},
        {"anchor without subject",
         object({base, R"("pendingAnchor":{"accountID":"A","recipientAddresses":[],"createdAt":1,"threadMessageIDs":[]})"})},
        {"anchor name of wrong type",
         object({base, R"("pendingAnchor":{"accountID":"A","accountName":7,"recipientAddresses":[],"subject":"s","createdAt":1,"threadMessageIDs":[]})"})},
        {"sent message without library id",
         object({base, R"("sentMessage":{"rfcMessageID":"a","accountID":"A","accountName":"n","mailboxName":"m","senderAddress":"s","recipientAddresses":[],"subject":"s","sentAt":1,"threadMessageIDs":[]})"})},
        {"receipt with library id as text",
         object({base, R"("replyReceipt":{"rfcMessageID":"a","libraryID":"7","accountID":"A","accountName":"n","mailboxName":"m","senderAddress":"s","receivedAt":1,"matchedReferenceMessageID":"x"})"})},
        {"not an object", "[]"},
    };
    for (const auto& [name, json] : rows) {
        SCOPED_TRACE(name);
        EXPECT_THROW(read(json), JsonDecodeError);
        // The validator takes a whole file, so the brackets make the record the only element of a
        // list. The last row becomes [[]], a list whose one element is not an object.
        EXPECT_FALSE(isValidFollowUpData(QByteArray::fromStdString("[" + json + "]")));
    }
    // The top level has to be a list. An empty object is refused here although read() accepts it
    // as a single follow-up.
    EXPECT_THROW(decodeFollowUps("{}"), JsonDecodeError);
    // Two follow-ups sharing an id are not a valid file.
    const std::string one = object({kID});
    EXPECT_FALSE(isValidFollowUpData(QByteArray::fromStdString("[" + one + "," + one + "]")));
    // The same record once is valid, so it is the repetition and not the bare content that is
    // refused above.
    EXPECT_TRUE(isValidFollowUpData(QByteArray::fromStdString("[" + one + "]")));
}

TEST(FollowUpRecords, WritingRules)
{
    const QDateTime due = at(5000);
    struct Row {
        FollowUpState state;
        bool fired;
    };
    // fired is derived from the state when writing: false while pending or waiting, true for the
    // other three.
    for (const Row& row : {Row{S::pending, false}, Row{S::waiting, false}, Row{S::replied, true}, Row{S::due, true},
                           Row{S::dismissed, true}}) {
        SCOPED_TRACE(followUpStateName(row.state).toStdString());
        // The receipt goes only into the replied row, since on a tracked record it belongs to that
        // state.
        const FollowUp f(fixedID(1), QStringLiteral("s"), QStringLiteral("r"), due, due, row.state, M::replyAware,
                         trackableAnchor(), sentIdentity(),
                         row.state == S::replied ? std::optional(receipt()) : std::nullopt);
        // If construction adjusted the state, the checks below would silently test a different
        // row, so stop here.
        ASSERT_EQ(f.state, row.state);
        const nlohmann::json j = f;
        EXPECT_EQ(j.at("fired").get<bool>(), row.fired);
        EXPECT_EQ(j.at("state").get<std::string>(), followUpStateName(row.state).toStdString());
    }

    // Absent optional values write no key at all, nested ones included.
    const FollowUp reminder(fixedID(2), {}, {}, due, due, S::pending, M::reminderOnly);
    const nlohmann::json plain = reminder;
    EXPECT_EQ(keysOf(plain), (std::set<std::string>{"id", "subject", "recipient", "dueAt", "createdAt", "state",
                                                    "trackingMode", "fired"}));
    // Ids are written in upper case without braces, whereas QUuid::toString() by default gives
    // lower case with braces.
    EXPECT_EQ(plain.at("id").get<std::string>(), "6F9619FF-8B86-D011-B42D-00C04FC96402");
    FollowUpPendingAnchor anchor = trackableAnchor();
    // The expected keys below lack senderAddress as well, so the fixture anchor has to leave that
    // one unset by itself.
    anchor.accountName.reset();
    const nlohmann::json anchorJson = anchor;
    EXPECT_EQ(keysOf(anchorJson), (std::set<std::string>{"accountID", "recipientAddresses", "subject", "createdAt",
                                                         "threadMessageIDs"}));
    // Compact output.
    EXPECT_FALSE(encodeFollowUps({reminder}).contains(' '));
}

TEST(FollowUpRecords, ActiveAndTrackable)
{
    // A due follow-up is still active: passing the due time does not close it, only an answer or a
    // dismissal does.
    for (const auto& [state, active] : {std::pair{S::pending, true}, std::pair{S::waiting, true},
                                        std::pair{S::due, true}, std::pair{S::replied, false},
                                        std::pair{S::dismissed, false}}) {
        FollowUp f;
        // Set on the member directly, because decoding would turn a waiting record without a sent
        // message into a pending one.
        f.state = state;
        EXPECT_EQ(f.isActive(), active) << followUpStateName(state).toStdString();
    }

    // Each row spoils one of the four things an anchor needs. Blank includes Unicode white space:
    // the line separator U+2028 followed by a space counts as no subject.
    const std::pair<const char*, std::function<void(FollowUpPendingAnchor&)>> rows[] = {
        {"blank account id", [](FollowUpPendingAnchor& a) { a.accountID = QStringLiteral(" \n\t"); }},
        {"no recipients", [](FollowUpPendingAnchor& a) { a.recipientAddresses.clear(); }},
        {"blank subject", [](FollowUpPendingAnchor& a) { a.subject = QStringLiteral("\u2028 "); }},
        {"no thread ids", [](FollowUpPendingAnchor& a) { a.threadMessageIDs.clear(); }},
    };
    // Without this check the rows below would also pass if isTrackable() refused every anchor.
    EXPECT_TRUE(trackableAnchor().isTrackable());
    for (const auto& [name, spoil] : rows) {
        FollowUpPendingAnchor anchor = trackableAnchor();
        anchor.senderAddress.reset();
        spoil(anchor);
        EXPECT_FALSE(anchor.isTrackable()) << name;
    }
}

// One follow-up of every shape: decoding the golden file gives these records, and encoding
// them gives the golden file's keys and values (key order free).
TEST(FollowUpRecords, GoldenFile)
{
    FollowUpPendingAnchor withSender = trackableAnchor();
    withSender.senderAddress = QStringLiteral("me@me.example");
    // The order has to be that of the file, since lists compare element by element. The fractions
    // 5000.5 and 4000.25 are whole milliseconds and exact in binary, so they survive the round
    // trip without rounding.
    const QList<FollowUp> shapes{
        FollowUp(fixedID(1), QStringLiteral("Lunch?"), QStringLiteral("ann@example.org"), at(5000.5), at(4000.25),
                 S::pending, M::reminderOnly),
        FollowUp(fixedID(2), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(5000), at(1000),
                 S::pending, M::replyAware, withSender),
        FollowUp(fixedID(3), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(5000), at(1000),
                 S::waiting, M::replyAware, trackableAnchor(), sentIdentity(), std::nullopt, at(1500)),
        FollowUp(fixedID(4), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(5000), at(1000),
                 S::replied, M::replyAware, trackableAnchor(), sentIdentity(), receipt(), at(2100)),
        FollowUp(fixedID(5), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(1500), at(1000),
                 S::due, M::replyAware, trackableAnchor(), sentIdentity(), std::nullopt, at(1600)),
        FollowUp(fixedID(6), QStringLiteral("Résumé ✓"), QStringLiteral("bob@example.org"), at(5000), at(1000),
                 S::dismissed, M::replyAware, trackableAnchor(), sentIdentity(), receipt()),
    };
    QFile golden(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/followups-golden.json"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray bytes = golden.readAll();
    EXPECT_EQ(decodeFollowUps(bytes), shapes);
    // Parsing both sides keeps white space out of the comparison too, so the file need not be
    // compact like the encoder's output.
    EXPECT_EQ(parseJson(encodeFollowUps(shapes)), parseJson(bytes));
}
