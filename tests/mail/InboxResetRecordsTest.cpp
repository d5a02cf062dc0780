/*
 * Pins down the JSON form and the small rules of the Inbox Reset records: which keys are written,
 * which inputs are refused, and how locators, counts and verification needs are worked out. Most
 * tests start from the one filled-in message, turn a record into JSON, damage or drop a key, and
 * decode it again, expecting either an equal record or a JsonDecodeError. The tests share no
 * state, so they can run in any order.
 */
#include "foundation/Json.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QHash>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

InboxResetMessage sampleMessage()
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("A1");
    m.accountName = QStringLiteral("Work");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = 42;
    m.rfcMessageID = QStringLiteral("<m-1@example.com>");
    m.sender = QStringLiteral("Ann <ann@example.com>");
    m.senderAddress = QStringLiteral("ann@example.com");
    m.subject = QStringLiteral("Héllo \"there\"");
    // Given in UTC so that the expected number does not depend on the machine's time zone: 9190
    // days of 86400 s plus 34215 s for 09:30:15 make 794050215.
    m.dateSent = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15), QTimeZone::utc());
    m.isRead = true;
    m.flagIndex = -1;
    m.isDeleted = true;
    return m;
}

nlohmann::json toJson(const auto& value)
{
    // Parentheses matter here: with braces, nlohmann::json can take the value as a one-element
    // array.
    return nlohmann::json(value);
}

TEST(InboxResetRecords, MessageJsonIsExactAndRoundTrips)
{
    const auto m = sampleMessage();
    const auto j = toJson(m);
    // The sample assigns 12 members, so two of the 14 keys carry something it leaves alone. A key
    // added to or dropped from the format shows up here first.
    EXPECT_EQ(j.size(), 14u);
    EXPECT_EQ(j["libraryID"], 42);
    EXPECT_EQ(j["isDeleted"], true);
    // 2026-03-01 09:30:15 UTC in seconds since 2001.
    EXPECT_DOUBLE_EQ(j["dateSent"].get<double>(), 794050215.0);
    EXPECT_EQ(decodeValue<InboxResetMessage>(j), m);
    // The encoder must write compact JSON on one line; pretty-printing would fail here.
    EXPECT_FALSE(encodeJson(j).contains('\n'));
}

TEST(InboxResetRecords, MissingIsDeletedReadsFalseAndIsWrittenAgain)
{
    auto j = toJson(sampleMessage());
    j.erase("isDeleted");
    auto m = decodeValue<InboxResetMessage>(j);
    EXPECT_FALSE(m.isDeleted);
    EXPECT_EQ(toJson(m)["isDeleted"], false);
    // An explicit null counts as absent for this key, whereas a null subject is refused in the
    // strict reading test.
    j["isDeleted"] = nullptr;
    EXPECT_FALSE(decodeValue<InboxResetMessage>(j).isDeleted);
}

TEST(InboxResetRecords, StrictReadingRefusesWrongTypesAndMissingKeys)
{
    const auto good = toJson(sampleMessage());
    // No value is coerced: 4.5 is not cut to 4, "42" is not parsed as a number, and 1 does not
    // stand for true.
    const std::vector<std::pair<std::string, nlohmann::json>> bad = {
        {"libraryID", 4.5}, {"libraryID", "42"}, {"dateSent", "2026"}, {"isRead", 1}, {"subject", nullptr}};
    for (const auto& [key, value] : bad) {
        // A fresh copy for each pass keeps exactly one key wrong, so a throw can be blamed on that
        // key.
        auto j = good;
        j[key] = value;
        EXPECT_THROW(decodeValue<InboxResetMessage>(j), JsonDecodeError) << key;
    }
    auto missing = good;
    missing.erase("flagIndex");
    EXPECT_THROW(decodeValue<InboxResetMessage>(missing), JsonDecodeError);
    auto locator = toJson(sampleMessage().id());
    locator.erase("accountName");
    EXPECT_THROW(decodeValue<InboxResetMessageLocator>(locator), JsonDecodeError);
    // Unknown keys are ignored, so a record with additional keys stays readable.
    auto extra = good;
    extra["unknown"] = 1;
    EXPECT_NO_THROW(decodeValue<InboxResetMessage>(extra));
}

TEST(InboxResetRecords, LocatorIdentityAndStableID)
{
    auto a = sampleMessage().id();
    auto b = a;
    // The account name takes part in equality but not in the stable ID, so renaming an account
    // changes the locator while its stable ID stays the same.
    b.accountName = QStringLiteral("Other");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.stableID(), b.stableID());
    QHash<InboxResetMessageLocator, int> map{{a, 1}, {b, 2}};
    EXPECT_EQ(map.size(), 2);
    const QChar us(0x1F);
    a.libraryID = 0;
    // The stable ID joins account ID, mailbox name, library ID and Message-ID with U+001F, in that
    // order. A library ID of 0 is still written out, not left empty.
    EXPECT_EQ(a.stableID(), QStringLiteral("A1") + us + "INBOX" + us + "0" + us + "<m-1@example.com>");
    a.libraryID = -5;
    EXPECT_TRUE(a.stableID().contains(us + QStringLiteral("-5") + us));
    EXPECT_FALSE(a.isValid());
    // Making the library ID positive first proves the rest of the locator acceptable, so the
    // refusal below can come only from the Message-ID text.
    a.libraryID = 1;
    EXPECT_TRUE(a.isValid());
    a.rfcMessageID = QStringLiteral("Missing Value");
    EXPECT_FALSE(a.isValid());
}

TEST(InboxResetRecords, SnapshotUsesUpperCaseUuidAndRoundTrips)
{
    InboxResetSnapshot s;
    s.id = QUuid::createUuid();
    s.capturedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc());
    s.scopeTitle = QStringLiteral("Work — INBOX");
    s.messages = {sampleMessage()};
    s.truncated = true;
    s.omittedCount = 3;
    const auto j = toJson(s);
    const auto id = QString::fromStdString(j["id"].get<std::string>());
    EXPECT_EQ(id, id.toUpper());
    // 36 characters means the UUID has no braces; QUuid's default text has them, and is lower
    // case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_DOUBLE_EQ(j["capturedAt"].get<double>(), 1.5);
    EXPECT_EQ(decodeValue<InboxResetSnapshot>(j), s);
}

TEST(InboxResetRecords, EnumTextsAreExact)
{
    EXPECT_EQ(inboxResetActionFromText(QStringLiteral("archiveAndMarkRead")), InboxResetAction::archiveAndMarkRead);
    // Matching is exact: case counts, and the trailing space in "keep " is not trimmed.
    for (const char* text : {"Archive", "mark_read", "", "keep "})
        EXPECT_FALSE(inboxResetActionFromText(QString::fromLatin1(text))) << text;
    InboxResetDecision d{sampleMessage(), InboxResetAction::markRead};
    auto j = toJson(d);
    EXPECT_EQ(j["action"], "markRead");
    EXPECT_EQ(decodeValue<InboxResetDecision>(j), d);
    j["action"] = "Archive";
    EXPECT_THROW(decodeValue<InboxResetDecision>(j), JsonDecodeError);
    EXPECT_EQ(allInboxResetActions().size(), 6);
    EXPECT_EQ(allInboxResetActions().front(), InboxResetAction::keep);
    EXPECT_EQ(allInboxResetActions().back(), InboxResetAction::trash);

    // A value past the last name (only a cast makes one) has no text, not a neighbour's.
    EXPECT_EQ(inboxResetActionText(InboxResetAction::trash), QStringLiteral("trash"));
    // If an enum gains a name, the number cast here may become a real value, and the check then
    // needs a higher one.
    EXPECT_EQ(inboxResetActionText(static_cast<InboxResetAction>(6)), QString());
    EXPECT_EQ(inboxResetApplyStatusText(static_cast<InboxResetApplyStatus>(5)), QString());
    EXPECT_EQ(inboxResetUndoStatusText(static_cast<InboxResetUndoStatus>(2)), QString());
    EXPECT_EQ(inboxResetBackendFailureText(static_cast<InboxResetBackendFailure>(12)), QString());
    EXPECT_STREQ(InboxResetBackendError(static_cast<InboxResetBackendError::Kind>(8)).what(), "InboxResetBackendError");
}

TEST(InboxResetRecords, ApplyOutcomesCountAndOptionalKeys)
{
    const auto loc = sampleMessage().id();
    InboxResetApplyResult result;
    EXPECT_EQ(toJson(result).contains("receipt"), false);
    // All four outcomes share one locator, and each count goes by status alone: accepted is not
    // added to applied, and the two kept ones are not counted as skipped.
    result.outcomes = {{loc, InboxResetAction::keep, InboxResetApplyStatus::kept, {}},
                       {loc, InboxResetAction::keep, InboxResetApplyStatus::kept, {}},
                       {loc, InboxResetAction::archive, InboxResetApplyStatus::applied, {}},
                       {loc, InboxResetAction::trash, InboxResetApplyStatus::accepted, {}}};
    EXPECT_EQ(result.appliedCount(), 1);
    EXPECT_EQ(result.acceptedCount(), 1);
    EXPECT_EQ(result.unverifiedCount(), 0);
    EXPECT_EQ(result.skippedCount(), 0);
    const auto j = toJson(result.outcomes[0]);
    EXPECT_FALSE(j.contains("detail"));
    EXPECT_FALSE(decodeValue<InboxResetApplyOutcome>(j).detail);
    auto bad = j;
    bad["status"] = "Kept";
    EXPECT_THROW(decodeValue<InboxResetApplyOutcome>(bad), JsonDecodeError);
    EXPECT_EQ(decodeValue<InboxResetApplyResult>(toJson(result)), result);
}

TEST(InboxResetRecords, UndoItemsKeepAbsentCommandAcceptedAndNeedVerificationOnlyForMoves)
{
    InboxResetUndoItem item{sampleMessage(), sampleMessage().id(), InboxResetAction::markRead, true, std::nullopt};
    auto j = toJson(item);
    // An unset flag is left out of the JSON and read back as unset, which stays distinct from a
    // stored false.
    EXPECT_FALSE(j.contains("commandAccepted"));
    EXPECT_EQ(decodeValue<InboxResetUndoItem>(j).commandAccepted, std::nullopt);
    item.commandAccepted = false;
    EXPECT_EQ(decodeValue<InboxResetUndoItem>(toJson(item)).commandAccepted, std::optional<bool>(false));
    // Still uncertain at this point, yet a mark-read needs no verification because it is not a
    // move. For the trash below, either flag is enough: uncertain alone gives true, neither gives
    // false, accepted alone gives true.
    EXPECT_FALSE(item.needsVerification());
    item.action = InboxResetAction::trash;
    EXPECT_TRUE(item.needsVerification());
    item.outcomeUncertain = false;
    EXPECT_FALSE(item.needsVerification());
    item.commandAccepted = true;
    EXPECT_TRUE(item.needsVerification());

    InboxResetUndoResult empty;
    EXPECT_EQ(empty.restoredCount(), 0);
    EXPECT_EQ(empty.skippedCount(), 0);
    InboxResetUndoReceipt receipt{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), {item}};
    // Passing the current time through JSON once takes any rounding up front, so the equality
    // check below compares the receipt and not the clock's precision.
    receipt.createdAt = dateFromJson(dateToJson(receipt.createdAt));
    InboxResetUndoResult result{{{item, InboxResetUndoStatus::restored, {}},
                                 {item, InboxResetUndoStatus::skipped, QStringLiteral("why")}}};
    EXPECT_EQ(result.restoredCount(), 1);
    EXPECT_EQ(decodeValue<InboxResetUndoResult>(toJson(result)), result);
    EXPECT_EQ(decodeValue<InboxResetUndoReceipt>(toJson(receipt)), receipt);
    auto badStatus = toJson(result.outcomes[0]);
    badStatus["status"] = "Restored";
    EXPECT_THROW(decodeValue<InboxResetUndoOutcome>(badStatus), JsonDecodeError);
}

} // namespace
} // namespace quorvane
