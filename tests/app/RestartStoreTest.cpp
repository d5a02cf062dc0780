// The record that remembers a mail program still holding an earlier build's compose plug-in.
#include "foundation/Json.h"
#include "platform/DefaultsStore.h"
#include "shell/MailExtensionRestartRecoveryStore.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The tests use this key to read and plant raw bytes beneath the store.
const QString key = MailExtensionRestartRecoveryStore::requirementKey;

// Goes through the conversion for JSON dates, so at(60) is the moment a record with the number 60
// stands for.
QDateTime at(double secondsSince2001)
{
    return dateFromJson(secondsSince2001);
}

// Parses what is really stored, past the store's own reader. With no record the parser gets empty
// text and throws, which fails the test.
nlohmann::json storedJson(const DefaultsStore& defaults)
{
    return nlohmann::json::parse(defaults.data(key).value_or(QByteArray()).toStdString());
}

// Parsed values are compared, so key order and spacing do not count, while a missing or additional
// key does. Before any mark the two optional dates are left out altogether and not written as
// null.
TEST(RestartStore, RecordJsonHasExactlyItsKeysAndReferenceDateSeconds)
{
    DefaultsStore defaults;
    MailExtensionRestartRecoveryStore store(defaults);
    // The quarter second shows that fractions survive; 0.25 has an exact binary form, so plain
    // equality is enough.
    ASSERT_TRUE(store.registerLaunch(QStringLiteral("75"), QStringLiteral("76"), 500, at(725000000.25)));
    EXPECT_EQ(storedJson(defaults), nlohmann::json::parse(R"({"version":1,"fromBuild":"75","targetBuild":"76",
                                                           "mailPID":500,"recordedAt":725000000.25})"));

    store.markDeferred(at(725000100.5));
    store.markRestartFailed(at(725000200));
    EXPECT_EQ(storedJson(defaults),
              nlohmann::json::parse(R"({"version":1,"fromBuild":"75","targetBuild":"76","mailPID":500,
                                        "recordedAt":725000000.25,"deferredAt":725000100.5,"lastFailureAt":725000200})"));

    // Key order is not significant on reading, extra keys are ignored.
    defaults.setData(key, R"({"lastFailureAt":1,"mailPID":7,"recordedAt":2,"targetBuild":"9","fromBuild":"8","version":1,"x":0})");
    const auto read = store.requirement();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mailPID, 7);
    EXPECT_EQ(read->lastFailureAt, at(1));
    // An absent key reads as no date, next to a failure date that is present.
    EXPECT_EQ(read->deferredAt, std::nullopt);
}

// Each record but the last spoils one thing in a good one: another version, a process id above the
// 32-bit limit of 2147483647, a number where the build is text, a missing build. The last is not
// JSON at all.
TEST(RestartStore, UnreadableOrForeignRecordsCountAsAbsentAndStayUntilOverwritten)
{
    const QByteArray unreadable[] = {
        R"({"version":2,"fromBuild":"75","targetBuild":"76","mailPID":500,"recordedAt":1})",
        R"({"version":1,"fromBuild":"75","targetBuild":"76","mailPID":5000000000,"recordedAt":1})",
        R"({"version":1,"fromBuild":75,"targetBuild":"76","mailPID":500,"recordedAt":1})",
        R"({"version":1,"targetBuild":"76","mailPID":500,"recordedAt":1})",
        "not json",
    };
    for (const QByteArray& bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        DefaultsStore defaults;
        MailExtensionRestartRecoveryStore store(defaults);
        defaults.setData(key, bytes);
        EXPECT_FALSE(store.isRequired());
        EXPECT_FALSE(store.reconcile(std::nullopt));
        // Marking does not touch an unreadable record either; the comparison below covers this
        // call and the reconciliation.
        store.markDeferred(at(5));
        EXPECT_EQ(defaults.data(key), bytes); // reconciliation removes only readable records

        // A launch that needs a record writes over the unreadable one, so stale bytes cannot block
        // recovery.
        EXPECT_TRUE(store.registerLaunch(QStringLiteral("75"), QStringLiteral("76"), 500, at(10)));
        EXPECT_EQ(store.requirement()->fromBuild, QStringLiteral("75"));
    }
}

// Plays launches against one store per case, 60 seconds apart. The date in the record then tells
// whether it was kept or begun again: 0 is the first launch, 60 the second.
TEST(RestartStore, LaunchAndReconcileTable)
{
    struct Step {
        std::optional<QString> lastSeen;
        QString current;
        std::optional<std::int32_t> mailPID;
        // What registerLaunch() must return. In this table it agrees with whether a record exists
        // afterwards.
        bool pending;
        // The record afterwards: fromBuild, targetBuild, pid, recordedAt; nothing when absent.
        std::optional<std::tuple<QString, QString, int, double>> record;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Shortens the table and gives its records the optional tuple type that Step expects.
    const auto rec = [](const char* from, const char* to, int pid, double recorded) {
        return std::make_optional(std::make_tuple(QString::fromLatin1(from), QString::fromLatin1(to), pid, recorded));
    };
    // Updating 75 to 76 to 77 under mail process 500 keeps fromBuild 75 and date 0, as that
    // process dates from before both updates; only the target moves. With process 600 at the
    // second update the record starts over from 76 at 60. Builds compare as whole numbers, so -3
    // to +4 is an update, while a blank, a lone sign, "1.2" or a number above 9223372036854775807
    // gives no record.
    const Case cases[] = {
        {"update while mail runs", {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)}}},
        {"second update keeps history",
         {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)},
          {QStringLiteral("76"), QStringLiteral("77"), 500, true, rec("75", "77", 500, 0)}}},
        {"relaunch of same build with same mail stays pending",
         {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)},
          {QStringLiteral("76"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)}}},
        {"mail quit since", 
         {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)},
          {QStringLiteral("76"), QStringLiteral("76"), std::nullopt, false, std::nullopt}}},
        {"another mail process since",
         {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)},
          {QStringLiteral("76"), QStringLiteral("76"), 600, false, std::nullopt}}},
        {"update with a new mail process starts over",
         {{QStringLiteral("75"), QStringLiteral("76"), 500, true, rec("75", "76", 500, 0)},
          {QStringLiteral("76"), QStringLiteral("77"), 600, true, rec("76", "77", 600, 60)}}},
        {"mail not running", {{QStringLiteral("75"), QStringLiteral("76"), std::nullopt, false, std::nullopt}}},
        {"first launch", {{std::nullopt, QStringLiteral("76"), 500, false, std::nullopt}}},
        {"empty last build", {{QString(), QStringLiteral("76"), 500, false, std::nullopt}}},
        {"downgrade", {{QStringLiteral("77"), QStringLiteral("76"), 500, false, std::nullopt}}},
        {"same build", {{QStringLiteral("76"), QStringLiteral("76"), 500, false, std::nullopt}}},
        {"not an integer", {{QStringLiteral("1.2"), QStringLiteral("76"), 500, false, std::nullopt}}},
        {"signed integers", {{QStringLiteral("-3"), QStringLiteral("+4"), 500, true, rec("-3", "+4", 500, 0)}}},
        {"sign alone", {{QStringLiteral("+"), QStringLiteral("4"), 500, false, std::nullopt}}},
        {"white space", {{QStringLiteral(" 3"), QStringLiteral("4"), 500, false, std::nullopt}}},
        {"beyond 64 bits", {{QStringLiteral("3"), QStringLiteral("99999999999999999999"), 500, false, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case, but one store for its steps, since later steps depend on
        // the record left by earlier ones.
        DefaultsStore defaults;
        MailExtensionRestartRecoveryStore store(defaults);
        double now = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(store.registerLaunch(step.lastSeen, step.current, step.mailPID, at(now)), step.pending);
            const auto record = store.requirement();
            // Stops here if one side has a record and the other has none, so both can be read
            // below.
            ASSERT_EQ(record.has_value(), step.record.has_value());
            if (record) {
                const auto& [from, to, pid, recorded] = *step.record;
                EXPECT_EQ(record->version, 1);
                EXPECT_EQ(record->fromBuild, from);
                EXPECT_EQ(record->targetBuild, to);
                EXPECT_EQ(record->mailPID, pid);
                EXPECT_EQ(record->recordedAt, at(recorded));
            }
            now += 60;
        }
    }
}

// The two marks belong to the mail process that is still running, so an update under the same
// process has to keep them.
TEST(RestartStore, CarriesDeferralAndFailureOverLaterUpdates)
{
    DefaultsStore defaults;
    MailExtensionRestartRecoveryStore store(defaults);
    // With no record there is nothing to change, and marking must not create one.
    store.markDeferred(at(1)); // nothing to mark
    EXPECT_FALSE(defaults.contains(key));

    store.registerLaunch(QStringLiteral("75"), QStringLiteral("76"), 500, at(0));
    store.markDeferred(at(10));
    store.markRestartFailed(at(20));
    // The launch at 30 rewrites the record for build 77; the marks from 10 and 20 are still there
    // afterwards.
    store.registerLaunch(QStringLiteral("76"), QStringLiteral("77"), 500, at(30));
    EXPECT_EQ(store.requirement()->deferredAt, at(10));
    EXPECT_EQ(store.requirement()->lastFailureAt, at(20));

    // The process named in the record keeps it. A different one, 501, means the old process has
    // gone, so the answer turns false and the key itself is removed.
    EXPECT_TRUE(store.reconcile(500));
    EXPECT_FALSE(store.reconcile(501));
    EXPECT_FALSE(defaults.contains(key));
}

} // namespace
} // namespace quorvane
