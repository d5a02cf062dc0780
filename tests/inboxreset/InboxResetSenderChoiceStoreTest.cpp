/*
 * Checks how the store reduces sender keys to one canonical form and how it loads, ages, prunes,
 * orders and writes the actions remembered under them. Apart from the key table, the tests share a
 * fixture that puts a store on top of a DefaultsStore: a test plants JSON under the store's key or
 * calls remember, then asks the store again or reads back the JSON it wrote. The moment of a
 * choice and the moment of asking are both passed in, so results follow from fixed dates and not
 * from the wall clock.
 */
#include "foundation/Json.h"
#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

using namespace quorvane;

namespace {

const QString storeKey = QString::fromLatin1(InboxResetSenderChoiceStore::defaultKey);
const QDateTime t0 = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The arguments run address, identity, account, while the struct is filled account first. Leaving
// the identity out gives an empty one, which canonicalKey replaces with the address, so an
// expected canonical key has to spell the identity out.
InboxResetSenderKey key(const QString& address, const QString& identity = QString(),
                        const QString& account = QStringLiteral("ACC"))
{
    return {account, address, identity};
}

// GoogleTest builds a new fixture for each test. Inside it, defaults must stay declared before
// store, because members are constructed in that order and the store's constructor is given
// defaults.
struct Fixture : ::testing::Test {
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};

    // Goes around remember, so a test can plant what remember would refuse, such as a keep action
    // or another version.
    void storeJson(const nlohmann::json& j) { defaults.setData(storeKey, encodeJson(j)); }
    nlohmann::json storedJson() const
    {
        // A missing value becomes a null JSON value, while text that is not JSON makes parse throw
        // and so fails the test.
        const auto data = defaults.data(storeKey);
        return data ? nlohmann::json::parse(data->toStdString()) : nlohmann::json();
    }
    static nlohmann::json entry(const std::string& address, const std::string& action, double at)
    {
        // nlohmann turns a braced list into an object only when each element is a two-element list
        // starting with a string. Entries are objects themselves, so a braced list of them becomes
        // an array.
        return {{"accountID", "ACC"}, {"address", address}, {"senderIdentity", address}, {"action", action},
                {"updatedAt", at}};
    }
};

double seconds(const QDateTime& date) { return dateToJson(date); }

} // namespace

// An empty result means the key is refused. An address needs exactly one at-sign with text on both
// sides and no inner white space, control or format characters. An identity is repaired where
// possible: "  Ann \n\t  LEE " becomes "ann lee", and a blank one becomes the address. The account
// is taken as it stands, even a single space, but must not be empty.
TEST(InboxResetSenderChoiceStoreKey, Canonicalization)
{
    const QString longName = QString(250, QLatin1Char('n'));
    struct Case {
        const char* name;
        InboxResetSenderKey in;
        std::optional<InboxResetSenderKey> out;
    };
    const Case cases[] = {
        {"trimmed and lower-cased", key(QStringLiteral("  Ann@Example.ORG \n"), QStringLiteral("Ann")),
         key(QStringLiteral("ann@example.org"), QStringLiteral("ann"))},
        {"two at-signs", key(QStringLiteral("a@b@c")), std::nullopt},
        {"at-sign first", key(QStringLiteral("@b.org")), std::nullopt},
        {"at-sign last", key(QStringLiteral("a@")), std::nullopt},
        {"inner space", key(QStringLiteral("a b@c.org")), std::nullopt},
        {"no-break space inside", key(QStringLiteral("a\u00A0b@c.org")), std::nullopt},
        {"per-message fallback", key(QStringLiteral("message:ACC\u001FINBOX\u001F1\u001Fid")), std::nullopt},
        {"control character in address", key(QStringLiteral("a\u0007@c.org")), std::nullopt},
        {"format character in address", key(QStringLiteral("a\u200B@c.org")), std::nullopt},
        {"control character in identity", key(QStringLiteral("a@c.org"), QStringLiteral("An\u0001n")), std::nullopt},
        {"empty address", key(QString()), std::nullopt},
        {"identity collapsed", key(QStringLiteral("a@c.org"), QStringLiteral("  Ann \n\t  LEE ")),
         key(QStringLiteral("a@c.org"), QStringLiteral("ann lee"))},
        {"empty identity is the address", key(QStringLiteral("A@c.org"), QStringLiteral("   ")),
         key(QStringLiteral("a@c.org"), QStringLiteral("a@c.org"))},
        {"identity cut to 200", key(QStringLiteral("a@c.org"), longName),
         key(QStringLiteral("a@c.org"), QString(200, QLatin1Char('n')))},
        {"account of one space kept", key(QStringLiteral("a@c.org"), QStringLiteral("x"), QStringLiteral(" ")),
         key(QStringLiteral("a@c.org"), QStringLiteral("x"), QStringLiteral(" "))},
        {"empty account refused", key(QStringLiteral("a@c.org"), QStringLiteral("x"), QString()), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InboxResetSenderChoiceStore::canonicalKey(c.in), c.out) << c.name;
}

TEST_F(Fixture, RememberRefusesKeepMarkReadInvalidDatesAndBadKeys)
{
    // Each of these four calls has a single thing wrong with it: the action twice, then the date,
    // then the address.
    store.remember(InboxResetAction::keep, key(QStringLiteral("a@c.org")), t0);
    store.remember(InboxResetAction::markRead, key(QStringLiteral("a@c.org")), t0);
    store.remember(InboxResetAction::archive, key(QStringLiteral("a@c.org")), QDateTime());
    store.remember(InboxResetAction::archive, key(QStringLiteral("a b@c.org")), t0);
    // One check covers all four calls, since a single accepted choice would have created the
    // value.
    EXPECT_FALSE(defaults.contains(storeKey));

    store.remember(InboxResetAction::junk, key(QStringLiteral(" A@C.org ")), t0);
    // The stored address was padded and in mixed case and had no identity; it must be found under
    // the canonical address with that address as identity.
    const auto found = store.actions({key(QStringLiteral("a@c.org"), QStringLiteral("a@c.org"))}, t0);
    EXPECT_EQ(found.value(key(QStringLiteral("a@c.org"), QStringLiteral("a@c.org"))), InboxResetAction::junk);
}

// The result map uses the canonical key, not the spelling the caller passed in. A caller looking
// up its own unfolded key in the map would miss the entry.
TEST_F(Fixture, ResultsAreKeyedByCanonicalKey)
{
    store.remember(InboxResetAction::trash, key(QStringLiteral("a@c.org"), QStringLiteral("Ann")), t0);
    const auto found = store.actions({key(QStringLiteral("  A@C.ORG "), QStringLiteral(" ANN "))}, t0);
    // Must stop the test on failure, because the next line dereferences begin().
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.begin().key(), key(QStringLiteral("a@c.org"), QStringLiteral("ann")));
}

TEST_F(Fixture, NoCanonicalKeyReadsNothing)
{
    defaults.setString(storeKey, QStringLiteral("not data")); // would read as empty anyway
    // Neither key has an at-sign, so nothing is left to look up; the empty list below has to end
    // the same way.
    EXPECT_TRUE(store.actions({key(QStringLiteral("message:x")), key(QString())}, t0).isEmpty());
    EXPECT_TRUE(store.actions({}, t0).isEmpty());
}

// One store serves all rows while the JSON beneath it is replaced, so actions has to take its data
// from the defaults at each call.
TEST_F(Fixture, LoadingRules)
{
    struct Case {
        const char* name;
        nlohmann::json payload;
        std::optional<InboxResetAction> expected; // for a@c.org
    };
    const double at = seconds(t0);
    // Duplicates are settled after folding, first by date and then by position in the array.
    // Action names are case-sensitive, so "Archive" is unknown. markRead is returned when found in
    // storage although remember refuses it. A missing date discards the whole payload, including
    // the complete entry beside it, whereas a missing identity is filled in from the address.
    const Case cases[] = {
        {"later date wins",
         {{"version", 1}, {"entries", {entry("a@c.org", "trash", at), entry("a@c.org", "junk", at - 5)}}},
         InboxResetAction::trash},
        {"equal dates: later entry wins",
         {{"version", 1}, {"entries", {entry("a@c.org", "trash", at), entry("A@c.org", "junk", at)}}},
         InboxResetAction::junk},
        {"stored keep dropped", {{"version", 1}, {"entries", {entry("a@c.org", "keep", at)}}}, std::nullopt},
        {"stored markRead returned", {{"version", 1}, {"entries", {entry("a@c.org", "markRead", at)}}},
         InboxResetAction::markRead},
        {"unknown action skipped", {{"version", 1}, {"entries", {entry("a@c.org", "Archive", at)}}}, std::nullopt},
        {"version 2 reads empty", {{"version", 2}, {"entries", {entry("a@c.org", "junk", at)}}}, std::nullopt},
        {"missing date reads empty",
         {{"version", 1},
          {"entries",
           {entry("a@c.org", "junk", at),
            {{"accountID", "ACC"}, {"address", "b@c.org"}, {"action", "junk"}}}}},
         std::nullopt},
        {"missing identity uses the address",
         {{"version", 1}, {"entries", {{{"accountID", "ACC"}, {"address", "a@c.org"}, {"action", "junk"},
                                        {"updatedAt", at}}}}},
         InboxResetAction::junk},
    };
    for (const auto& c : cases) {
        storeJson(c.payload);
        const auto found = store.actions({key(QStringLiteral("a@c.org"))}, t0);
        const auto it = found.constFind(key(QStringLiteral("a@c.org"), QStringLiteral("a@c.org")));
        // Absence is mapped to nullopt, so one comparison checks both whether there is a choice
        // and which one it is.
        EXPECT_EQ(it == found.cend() ? std::nullopt : std::optional(*it), c.expected) << c.name;
    }
}

TEST_F(Fixture, KeepDisappearsAndForeignVersionIsReplacedAtNextWrite)
{
    const double at = seconds(t0);
    storeJson({{"version", 1}, {"entries", {entry("a@c.org", "keep", at), entry("b@c.org", "junk", at)}}});
    // A write saves the whole loaded list, and loading had already dropped the keep entry, so b
    // and z are the two that remain.
    store.remember(InboxResetAction::trash, key(QStringLiteral("z@c.org")), t0);
    EXPECT_EQ(storedJson()["entries"].size(), 2u);

    storeJson({{"version", 2}, {"entries", {entry("b@c.org", "junk", at)}}});
    store.forget(key(QStringLiteral("b@c.org"))); // nothing loaded, nothing written
    EXPECT_EQ(storedJson()["version"], 2);
    // The foreign payload loads as empty, so the first real write replaces it: b is gone and only
    // z is stored, under version 1.
    store.remember(InboxResetAction::trash, key(QStringLiteral("z@c.org")), t0);
    const auto written = storedJson();
    EXPECT_EQ(written["version"], 1);
    ASSERT_EQ(written["entries"].size(), 1u);
    EXPECT_EQ(written["entries"][0]["address"], "z@c.org");
    EXPECT_EQ(written["entries"][0]["senderIdentity"], "z@c.org");
}

// Both limits are inclusive: 90 days back (90 × 86,400 = 7,776,000 seconds) and one day ahead
// (86,400). A negative offset is a choice dated after now. Asking outside the window must not
// delete the choice, because later rows expect the same one to apply again.
TEST_F(Fixture, AgeWindowBounds)
{
    const auto k = key(QStringLiteral("a@c.org"));
    store.remember(InboxResetAction::archive, k, t0);
    struct Case {
        qint64 offset; // now - choice, in seconds
        bool applies;
    };
    for (const Case c : {Case{7'776'000, true}, Case{7'776'001, false}, Case{-86'400, true}, Case{-86'401, false},
                         Case{0, true}}) {
        const QDateTime now = t0.addSecs(c.offset);
        EXPECT_EQ(store.actions({k}, now).size() == 1, c.applies) << c.offset;
        EXPECT_EQ(store.allChoices(now).size() == 1, c.applies) << c.offset;
    }
}

TEST_F(Fixture, PrunesToFiveHundredWithTieOrder)
{
    // 499 newer choices, then two equally dated oldest ones: the greater account goes.
    nlohmann::json entries = nlohmann::json::array();
    const double at = seconds(t0);
    // One second apart, so these have no ties among themselves; the last is dated at - 498, still
    // newer than the two at - 1000.
    for (int i = 0; i < 499; ++i)
        entries.push_back(entry("s" + std::to_string(i) + "@c.org", "junk", at - i));
    auto a = entry("old@c.org", "trash", at - 1000);
    auto b = a;
    b["accountID"] = "ACD";
    // The greater account is placed first in the array, so the outcome depends on comparing
    // accounts and not on position.
    entries.push_back(b);
    entries.push_back(a);
    storeJson({{"version", 1}, {"entries", entries}});
    // The limit already holds on reading, before the store has written anything.
    EXPECT_EQ(store.allChoices(t0).size(), 500);
    EXPECT_EQ(store.actions({key(QStringLiteral("old@c.org"))}, t0).size(), 1);
    EXPECT_TRUE(store.actions({key(QStringLiteral("old@c.org"), {}, QStringLiteral("ACD"))}, t0).isEmpty());

    store.remember(InboxResetAction::archive, key(QStringLiteral("new@c.org")), t0.addSecs(1));
    const auto written = storedJson()["entries"];
    ASSERT_EQ(written.size(), 500u);
    EXPECT_EQ(written[0]["address"], "new@c.org");
    for (const auto& e : written)
        EXPECT_NE(e["address"], "old@c.org"); // the 501st newest left
}

// The order is newest first, and by key among equal dates: a comes before b although b was
// remembered first, and c, ten seconds older, is last.
TEST_F(Fixture, PersistsInStableOrderAndSummariesCarryTheirId)
{
    store.remember(InboxResetAction::junk, key(QStringLiteral("b@c.org")), t0);
    store.remember(InboxResetAction::trash, key(QStringLiteral("a@c.org")), t0);
    store.remember(InboxResetAction::archive, key(QStringLiteral("c@c.org")), t0.addSecs(-10));
    const auto written = storedJson()["entries"];
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0]["address"], "a@c.org");
    EXPECT_EQ(written[1]["address"], "b@c.org");
    EXPECT_EQ(written[2]["address"], "c@c.org");

    const auto all = store.allChoices(t0);
    ASSERT_EQ(all.size(), 3);
    // The id joins account, address and identity with U+001F, a control character that canonical
    // addresses and identities cannot contain.
    EXPECT_EQ(all[0].id(), QStringLiteral("ACC\u001Fa@c.org\u001Fa@c.org"));
    EXPECT_EQ(all[0].updatedAt, t0);
    EXPECT_EQ(all[2].action, InboxResetAction::archive);
}

TEST_F(Fixture, ForgetAndForgetAll)
{
    store.remember(InboxResetAction::junk, key(QStringLiteral("a@c.org")), t0);
    store.remember(InboxResetAction::junk, key(QStringLiteral("b@c.org")), t0);
    // forget canonicalizes its key as remember does, so another spelling removes the same choice.
    store.forget(key(QStringLiteral(" A@C.ORG")));
    EXPECT_EQ(store.allChoices(t0).size(), 1);
    store.forgetAll();
    // forgetAll removes the stored value itself instead of leaving an empty list behind.
    EXPECT_FALSE(defaults.contains(storeKey));
    EXPECT_TRUE(store.allChoices(t0).isEmpty());
}

// Both calls load the one shared value, change it and write it back, so two threads interleaving
// without mutual exclusion would overwrite each other's changes. The 120 choices made in total
// stay below the limit of 500, so pruning cannot account for a missing one.
TEST_F(Fixture, ConcurrentRememberAndForgetLoseNothing)
{
    constexpr int perThread = 60;
    auto worker = [&](int thread) {
        for (int i = 0; i < perThread; ++i) {
            // The thread number keeps the two sets of addresses apart, so neither thread touches
            // the other's choices.
            const auto k = key(QStringLiteral("t%1-%2@c.org").arg(thread).arg(i));
            store.remember(InboxResetAction::archive, k, t0);
            if (i % 2 == 1)
                store.forget(k);
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    // Each thread forgets its odd numbers and leaves 30, and 2 × 30 equals perThread.
    EXPECT_EQ(store.allChoices(t0).size(), perThread); // half of each thread's choices stay
}
