// The what's-new bookkeeping over an in-memory defaults store: launches, decisions and the
// check right before an automatic showing, for the release build "100".
#include "onboarding/WhatsNewDeliveryStore.h"

#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

using Kind = WhatsNewDeliveryStore::Decision::Kind;
using Opt = std::optional<QString>;
// Stands for a key that is absent or a previous build that is unknown. It differs from s(""),
// which is a stored empty string, and the tables use both.
const Opt none = std::nullopt;

Opt s(const char* text)
{
    return QString::fromLatin1(text);
}

// One row is one start of the application: the stored keys and the arguments going in, then what
// the two calls must leave behind. The pending build is expected twice because the decision may
// remove it after registerLaunch has kept it.
struct Launch {
    const char* name;
    Opt lastSeen;
    QString current;
    Opt presentedBefore;
    Opt pendingBefore;
    // While this is false the decision stays at its default, but the pending build is kept. That
    // is how the row with last seen "100" and pending "95" can still be ready on a later launch.
    bool onboarded;
    // Zero means nothing is in the way. A non-zero value turns ready into blocked and leaves the
    // pending build stored, so the showing is put off and not lost.
    int blockers;
    // After registerLaunch.
    Opt presented;
    Opt pending;
    WhatsNewDeliveryStore::Decision decision;
    // The pending build after the decision.
    Opt pendingAfterDecision;
};

// Removes the key for none instead of writing an empty string, so that a seeded absence reads back
// as an absence.
void put(DefaultsStore& defaults, const QString& key, const Opt& value)
{
    if (value)
        defaults.setString(key, *value);
    else
        defaults.remove(key);
}

TEST(WhatsNewDeliveryStore, LaunchesAndDecisions)
{
    const int modal = whatsNewBlockedByModalWindow;
    // A first launch has nothing to announce: it marks the running build as presented and drops a
    // stale pending "90". An upgrade from "95" to "100" stores "95" as pending, unless "100" was
    // already presented. A pending build that is already there wins over the last seen one, so
    // pending "90" with last seen "95" stays "90".
    const Launch cases[] = {
        {"first launch of the release", none, "100", none, s("90"), true, 0, s("100"), none, {}, none},
        {"first launch of an older build", none, "95", none, none, true, 0, s("95"), none, {}, none},
        {"upgrade 95 to 100", s("95"), "100", none, none, true, 0, none, s("95"), {Kind::ready, "95"}, s("95")},
        {"upgrade with P at 95", s("95"), "100", s("95"), none, true, 0, s("95"), s("95"), {Kind::ready, "95"}, s("95")},
        {"upgrade behind a modal window", s("95"), "100", none, none, true, modal, none, s("95"), {Kind::blocked, "95"}, s("95")},
        {"upgrade behind a recovery", s("95"), "100", none, none, true, whatsNewBlockedByRecovery, none, s("95"),
         {Kind::blocked, "95"}, s("95")},
        {"upgrade before onboarding ends", s("95"), "100", none, none, false, 0, none, s("95"), {}, s("95")},
        {"launch after onboarding ended", s("100"), "100", none, s("95"), true, 0, none, s("95"), {Kind::ready, "95"}, s("95")},
        {"relaunch after it was shown", s("100"), "100", s("100"), none, true, 0, s("100"), none, {}, none},
        {"upgrade past the release", s("100"), "101", s("100"), s("95"), true, 0, s("100"), s("95"), {}, s("95")},
        {"unreadable previous build", s("1.2"), "100", none, none, true, 0, none, none, {}, none},
        {"downgrade", s("101"), "100", none, none, true, 0, none, none, {}, none},
        {"older owed build kept", s("95"), "100", none, s("90"), true, 0, none, s("90"), {Kind::ready, "90"}, s("90")},
        {"owed but already presented", s("100"), "100", s("100"), s("95"), true, 0, s("100"), s("95"), {}, none},
        // Edge cases.
        {"empty previous build", s(""), "100", none, none, true, 0, none, none, {}, none},
        {"plus sign", s("+95"), "100", none, none, true, 0, none, s("+95"), {Kind::ready, "+95"}, s("+95")},
        {"leading zeros", s("0095"), "100", none, none, true, 0, none, s("0095"), {Kind::ready, "0095"}, s("0095")},
        {"negative", s("-5"), "100", none, none, true, 0, none, s("-5"), {Kind::ready, "-5"}, s("-5")},
        {"running 0100", s("95"), "0100", none, none, true, 0, none, s("95"), {Kind::ready, "95"}, s("95")},
        {"onboarding incomplete keeps an old owed build", s("100"), "100", none, s("90"), false, 0, none, s("90"), {}, s("90")},
        {"menu showed it on an earlier build", s("95"), "100", s("100"), none, true, 0, s("100"), none, {}, none},
    };
    for (const Launch& c : cases) {
        SCOPED_TRACE(c.name);
        // A store per row, so that keys written by one launch cannot leak into the next row.
        DefaultsStore defaults;
        put(defaults, WhatsNewDeliveryStore::lastPresentedBuildKey, c.presentedBefore);
        put(defaults, WhatsNewDeliveryStore::pendingPreviousBuildKey, c.pendingBefore);
        // The release build is fixed apart from the running build, which lets the rows run "95",
        // "101" or "0100" against the same release.
        WhatsNewDeliveryStore store(defaults, QStringLiteral("100"));

        // Has to come before the decision, which reads the pending build stored here.
        store.registerLaunch(c.lastSeen, c.current);
        EXPECT_EQ(defaults.string(WhatsNewDeliveryStore::lastPresentedBuildKey), c.presented);
        EXPECT_EQ(defaults.string(WhatsNewDeliveryStore::pendingPreviousBuildKey), c.pending);

        EXPECT_EQ(store.automaticDecision(c.current, c.onboarded, c.blockers), c.decision);
        // The decision clears a pending build once the release itself was presented: presented
        // "100" and pending "95" end with none. Running "101" leaves "95" in place.
        EXPECT_EQ(defaults.string(WhatsNewDeliveryStore::pendingPreviousBuildKey), c.pendingAfterDecision);
    }
}

TEST(WhatsNewDeliveryStore, CheckRightBeforeShowing)
{
    // An earlier presentation stands in the way just when it is for the release: presented "95"
    // still begins, presented "100" does not.
    const struct {
        const char* name;
        QString build;
        Opt presented;
        bool begins;
        // In these rows a refusal also drops the pending build, while a go-ahead keeps it.
        bool pendingKept;
    } cases[] = {
        {"release, never presented", "100", none, true, true},
        {"release, older presented", "100", s("95"), true, true},
        {"release already presented", "100", s("100"), false, false},
        // Equal as numbers, not as strings.
        {"running 0100", "0100", none, false, false},
        {"another build", "101", none, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore defaults;
        put(defaults, WhatsNewDeliveryStore::lastPresentedBuildKey, c.presented);
        // Written directly, without registerLaunch, so that its later absence can only come from
        // the check.
        defaults.setString(WhatsNewDeliveryStore::pendingPreviousBuildKey, QStringLiteral("95"));
        WhatsNewDeliveryStore store(defaults, QStringLiteral("100"));
        EXPECT_EQ(store.shouldBeginAutomaticPresentation(c.build), c.begins);
        EXPECT_EQ(defaults.contains(WhatsNewDeliveryStore::pendingPreviousBuildKey), c.pendingKept);
        // The check records no presentation itself; the last presented build is unchanged even
        // when it says yes.
        EXPECT_EQ(defaults.string(WhatsNewDeliveryStore::lastPresentedBuildKey), c.presented);
    }
}

TEST(WhatsNewPresentationPolicy, BuildsCompareAsPlainIntegers)
{
    // A sign or leading zeros are accepted, while spaces, dots and a lone "+" make a build
    // unreadable, and an unreadable build presents nothing. The smallest 64-bit value is still
    // read. 18446744073709551716 is 2^64 + 100, so arithmetic that wrapped round would take it for
    // 100 and present. With readable builds the running one must equal the release and be above
    // the previous one.
    const struct {
        Opt last;
        const char* current;
        const char* release;
        bool onboarded;
        bool presents;
    } cases[] = {
        {s("95"), "100", "100", true, true},
        {s("95"), "100", "100", false, false},
        {none, "100", "100", true, false},
        {s(""), "100", "100", true, false},
        {s("1.2"), "100", "100", true, false},
        {s("+"), "100", "100", true, false},
        {s("100 "), "101", "101", true, false},
        {s(" 95"), "100", "100", true, false},
        {s("99999999999999999999"), "100", "100", true, false},
        {s("-9223372036854775808"), "100", "100", true, true},
        {s("95"), "100 ", "100", true, false},
        {s("95"), "100", "1.0", true, false},
        {s("95"), "18446744073709551716", "100", true, false},
        {s("95"), "0100", "100", true, true},
        {s("100"), "100", "100", true, false},
        {s("95"), "101", "100", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhatsNewPresentationPolicy::shouldPresent(c.last, QString::fromLatin1(c.current),
                                                           QString::fromLatin1(c.release), c.onboarded),
                  c.presents)
            << c.last.value_or(QStringLiteral("<none>")).toStdString() << " -> " << c.current;
    }
}

} // namespace
