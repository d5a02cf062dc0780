/*
 * Checks that an activity record survives the trip to JSON and back, and that its enumerations map
 * to and from text. The record tests start from one filled-in record, encode it or edit its JSON
 * tree, then decode the result and compare it with the expected record. Input the record cannot
 * hold has to raise JsonDecodeError, while an unknown enumeration text read on its own gives an
 * empty optional.
 */
#include "records/ActivityRecord.h"

#include "foundation/Json.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

QuorvaneActivityRecord sample()
{
    QuorvaneActivityRecord r;
    r.id = QUuid::fromString(QStringLiteral("6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B"));
    // The 123 ms here and the 457 ms added below make a writer or reader that drops fractions of a
    // second produce an unequal record.
    r.createdAt = referenceDate().addMSecs(737'000'000'123);
    r.updatedAt = r.createdAt.addMSecs(457);
    r.kind = QuorvaneActivityKind::draftRewrite;
    r.status = QuorvaneActivityStatus::partiallySucceeded;
    r.origin = QuorvaneActivityOrigin::learnedChoice;
    r.title = QStringLiteral("Rewrote the draft");
    r.target = QStringLiteral("Quarterly numbers");
    r.account = QStringLiteral("Work");
    r.detail = QStringLiteral("Kept the signature");
    r.affectedCount = 3;
    r.destination = QuorvaneActivityDestination::myActions;
    return r;
}

TEST(QuorvaneActivityRecord, RoundTripsEveryFieldWithFractionsOfASecond)
{
    const QuorvaneActivityRecord r = sample();
    const QByteArray bytes = encodeJson(r);
    // The bytes are checked as well as the round trip, because a wrong spelling shared by writer
    // and reader would still decode to an equal record.
    EXPECT_TRUE(bytes.contains(R"("id":"6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B")"));
    EXPECT_TRUE(bytes.contains(R"("status":"partiallySucceeded")"));
    EXPECT_EQ(decodeJson<QuorvaneActivityRecord>(bytes), r);
}

TEST(QuorvaneActivityRecord, AbsentOptionalsAreLeftOutAndNullReadsAsAbsent)
{
    QuorvaneActivityRecord r = sample();
    r.target.reset();
    r.account.reset();
    r.detail.reset();
    r.affectedCount.reset();
    const nlohmann::json j = r;
    for (const char* key : {"target", "account", "detail", "affectedCount"})
        EXPECT_FALSE(j.contains(key)) << key;

    nlohmann::json withNulls = j;
    for (const char* key : {"target", "account", "detail", "affectedCount"})
        withNulls[key] = nullptr;
    withNulls["somethingNew"] = 42; // unknown keys are ignored
    // Equality with r, whose four optionals were reset, shows that null and a missing key both
    // read as absent.
    EXPECT_EQ(decodeValue<QuorvaneActivityRecord>(withNulls), r);

    // An empty text stays an empty text.
    r.detail = QString();
    // An absent detail compares unequal to QString(), so this fails if an empty text is dropped on
    // writing or read back as absent.
    EXPECT_EQ(decodeJson<QuorvaneActivityRecord>(encodeJson(r)).detail, QString());
}

TEST(QuorvaneActivityRecord, ReadingFailsOnWhatTheRecordCannotHold)
{
    const nlohmann::json good = sample();
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    } cases[] = {
        {"unknown status", [](nlohmann::json& j) { j["status"] = "finished"; }},
        {"unknown kind", [](nlohmann::json& j) { j["kind"] = "Compose"; }},
        {"no destination", [](nlohmann::json& j) { j.erase("destination"); }},
        {"no title", [](nlohmann::json& j) { j.erase("title"); }},
        {"null title", [](nlohmann::json& j) { j["title"] = nullptr; }},
        {"bad id", [](nlohmann::json& j) { j["id"] = "not-a-uuid"; }},
        {"date as text", [](nlohmann::json& j) { j["createdAt"] = "2024-05-01"; }},
        {"count as fraction", [](nlohmann::json& j) { j["affectedCount"] = 1.5; }},
        {"detail as number", [](nlohmann::json& j) { j["detail"] = 7; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change from causing the next case's failure.
        nlohmann::json j = good;
        c.change(j);
        EXPECT_THROW(decodeValue<QuorvaneActivityRecord>(j), JsonDecodeError) << c.name;
    }
}

TEST(QuorvaneActivityRecord, LowerCaseIdReadsAsTheSameUuidAndIsWrittenUpperCase)
{
    nlohmann::json j = sample();
    j["id"] = "6f1c2a9e-3b4d-4e5f-8a7b-1c2d3e4f5a6b";
    const auto r = decodeValue<QuorvaneActivityRecord>(j);
    EXPECT_EQ(r.id, sample().id);
    // The upper case comes from writing the UUID again; the lower-case text that was read is not
    // kept.
    EXPECT_EQ(nlohmann::json(r)["id"], "6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B");
}

// The loops prove only that the two mappings are inverse to each other, so the literal comparisons
// after them pin actual spellings. Unknown and empty texts give nullopt instead of a fallback
// value.
TEST(QuorvaneActivityEnumerations, RawValuesAreTheCaseNames)
{
    for (auto kind : allActivityKinds)
        EXPECT_EQ(activityKindFromRawValue(rawValue(kind)), kind);
    for (auto status : allActivityStatuses)
        EXPECT_EQ(activityStatusFromRawValue(rawValue(status)), status);
    for (auto origin : allActivityOrigins)
        EXPECT_EQ(activityOriginFromRawValue(rawValue(origin)), origin);
    for (auto destination : allActivityDestinations)
        EXPECT_EQ(activityDestinationFromRawValue(rawValue(destination)), destination);
    EXPECT_EQ(rawValue(QuorvaneActivityKind::relationshipMemory), QStringLiteral("relationshipMemory"));
    EXPECT_EQ(rawValue(QuorvaneActivityOrigin::quorvaneSuggestion), QStringLiteral("quorvaneSuggestion"));
    EXPECT_EQ(activityStatusFromRawValue(QStringLiteral("Working")), std::nullopt);
    EXPECT_EQ(activityDestinationFromRawValue(QString()), std::nullopt);
}

} // namespace
} // namespace quorvane
