// The user's identity: cache, stored record and the mail program's accounts, over a
// scripted mail program.
#include "drafting/IdentityResolver.h"
#include "drafting/ThreadContext.h"

#include "mail/AccountIdentities.h"
#include "DraftingTestSupport.h"
#include "mail/ScriptedMailTest.h"
#include "platform/DefaultsStore.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;

namespace {

// The script family under which the fake host is given its answers and counts its runs.
const QString kFamily = u"accountIdentities"_s;

class IdentityResolverTest : public ScriptedMailTest {
protected:
    void SetUp() override
    {
        ScriptedMailTest::SetUp();
        previousStore = IdentityResolver::setDefaultsStore(&defaults);
        // An identity cached by an earlier test would answer in place of this test's record or
        // script, so each test begins with an empty cache.
        IdentityResolver::clearCache();
    }
    void TearDown() override
    {
        IdentityResolver::clearCache();
        // The store installed by SetUp is a member of this fixture; leaving it installed would
        // give the next user of the resolver a dangling pointer.
        IdentityResolver::setDefaultsStore(previousStore);
        ScriptedMailTest::TearDown();
    }

    // Sets what the next accounts script gives. Nothing makes the script fail, while an empty
    // string is a script that succeeds but names no account; the table below has a case for each.
    void mailAnswers(const std::optional<QString>& answer)
    {
        host->setBehaviour(kFamily, answer ? FakeScriptHost::Behaviour::answer(*answer)
                                           : FakeScriptHost::Behaviour::fail(u"Mail got an error"_s));
    }
    // The record under the resolver's key, parsed so that comparisons depend on neither the order
    // of keys nor the spacing. Text that is not JSON makes parse throw, which fails the test.
    std::optional<nlohmann::json> storedRecord() const
    {
        const auto data = defaults.data(IdentityResolver::defaultsKey);
        if (!data)
            return std::nullopt;
        return nlohmann::json::parse(data->toStdString());
    }
    // A running total for the whole fixture. A caller that loops over cases has to compare
    // differences and not the count itself.
    qsizetype scriptsRun() const { return host->executedFamilies().count(kFamily); }

    DefaultsStore defaults;
    DefaultsStore* previousStore = nullptr;
};

QByteArray record(const char* json)
{
    return QByteArray(json);
}

// One row of the table: what the cache, the store and the mail program hold before a call, and
// what the call has to return, run and leave stored.
struct IdentityCase {
    const char* name;
    std::optional<QByteArray> warmFrom; // a record the cache is filled from first, then removed
    std::optional<QByteArray> stored;   // the record stored when the call runs
    bool force;
    std::optional<QString> mailAnswer; // nothing: the script fails
    std::optional<UserIdentity> expected;
    // Scripts run by the call under test alone, not the fixture's total.
    qsizetype scripts;
    // Nothing means that no record may exist under the key afterwards.
    std::optional<nlohmann::json> storedAfter;
};

// Checks the order of the sources. Unforced, a usable record answers before any script is run.
// Forced, the script goes first, and only when it fails do the cache and then the record answer.
TEST_F(IdentityResolverTest, ResolvesFromCacheRecordOrMail)
{
    const QByteArray ann = record(R"({"primaryEmail":"ann@a.io","allEmails":["ann@a.io"],"displayName":"Ann"})");
    const QByteArray bea = record(R"({"primaryEmail":"bea@b.io","allEmails":["bea@b.io","bea@c.io"]})");
    const UserIdentity annIdentity{u"ann@a.io"_s, {u"ann@a.io"_s}, u"Ann"_s};
    const UserIdentity beaIdentity{u"bea@b.io"_s, {u"bea@b.io"_s, u"bea@c.io"_s}, std::nullopt};
    const nlohmann::json annJson = nlohmann::json::parse(ann.toStdString());
    const nlohmann::json beaJson = nlohmann::json::parse(bea.toStdString());
    const nlohmann::json coJson = {{"primaryEmail", "co@z.io"}, {"allEmails", {"co@z.io"}}, {"displayName", "Co"}};
    const UserIdentity coIdentity{u"co@z.io"_s, {u"co@z.io"_s}, u"Co"_s};

    const QList<IdentityCase> cases = {
        {"stored record and empty cache: no script", {}, ann, false, u"co@z.io<<F>>Co<<R>>"_s, annIdentity, 0, annJson},
        {"nothing stored: one script, then stored", {}, {}, false, u"co@z.io<<F>>Co<<R>>"_s, coIdentity, 1, coJson},
        {"forced refresh passes over the record", {}, ann, true, u"co@z.io<<F>>Co<<R>>"_s, coIdentity, 1, coJson},
        {"forced refresh, mail fails: the cache answers", ann, bea, true, {}, annIdentity, 1, beaJson},
        {"forced refresh, mail fails, empty cache: the record", {}, bea, true, {}, beaIdentity, 1, beaJson},
        {"mixed case and duplicates; first named account wins", {}, {}, false,
         u"Ana@X.io<<F>><<R>>b@Y.io<<F>>Bo<<R>>ANA@x.IO<<F>>Ann<<R>>"_s,
         UserIdentity{u"ana@x.io"_s, {u"ana@x.io"_s, u"b@y.io"_s}, u"Bo"_s}, 1,
         nlohmann::json{{"primaryEmail", "ana@x.io"}, {"allEmails", {"ana@x.io", "b@y.io"}}, {"displayName", "Bo"}}},
        {"no named account: no name key", {}, {}, false, u"a@x.io<<F>><<R>>a@y.io<<F>>  \n<<R>>"_s,
         UserIdentity{u"a@x.io"_s, {u"a@x.io"_s, u"a@y.io"_s}, std::nullopt}, 1,
         nlohmann::json{{"primaryEmail", "a@x.io"}, {"allEmails", {"a@x.io", "a@y.io"}}}},
        {"record without @ gives neither address nor name", {}, {}, false, u"nobody<<F>>Eve<<R>>a@x.io<<F>><<R>>"_s,
         UserIdentity{u"a@x.io"_s, {u"a@x.io"_s}, std::nullopt}, 1,
         nlohmann::json{{"primaryEmail", "a@x.io"}, {"allEmails", {"a@x.io"}}}},
        {"address trimmed of spaces and tabs, name of white space", {}, {}, false,
         u" \tA@x.io\t <<F>> Ann Lee \n<<R>>"_s, UserIdentity{u"a@x.io"_s, {u"a@x.io"_s}, u"Ann Lee"_s}, 1,
         nlohmann::json{{"primaryEmail", "a@x.io"}, {"allEmails", {"a@x.io"}}, {"displayName", "Ann Lee"}}},
        {"record without allEmails counts as absent", {}, record(R"({"primaryEmail":"old@a.io"})"), false,
         u"co@z.io<<F>>Co<<R>>"_s, coIdentity, 1, coJson},
        {"record of the wrong type counts as absent", {}, record(R"({"primaryEmail":1,"allEmails":[]})"), false,
         u"co@z.io<<F>>Co<<R>>"_s, coIdentity, 1, coJson},
        {"mail fails, nothing known", {}, {}, false, {}, std::nullopt, 1, std::nullopt},
        {"mail names no address", {}, {}, false, u""_s, std::nullopt, 1, std::nullopt},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cache and store are shared by the rows, so both are emptied first; otherwise one row's
        // result would answer the next.
        IdentityResolver::clearCache();
        defaults.remove(IdentityResolver::defaultsKey);
        if (c.warmFrom) {
            defaults.setData(IdentityResolver::defaultsKey, *c.warmFrom);
            // Reading the record through current() is what fills the cache. ASSERT stops here
            // because a row that needs a warm cache proves nothing without one.
            ASSERT_TRUE(IdentityResolver::current());
        }
        // Taking the record away leaves the warm identity in the cache alone. That is how a row
        // can hold Ann in the cache and Bea in the store and show which of them answers.
        defaults.remove(IdentityResolver::defaultsKey);
        if (c.stored)
            defaults.setData(IdentityResolver::defaultsKey, *c.stored);
        mailAnswers(c.mailAnswer);
        // Taken after the preparation, so that only scripts run by the calls below are counted.
        const qsizetype before = scriptsRun();

        EXPECT_EQ(QCoro::waitFor(IdentityResolver::currentAsync(c.force)), c.expected);
        EXPECT_EQ(scriptsRun() - before, c.scripts);
        EXPECT_EQ(storedRecord(), c.storedAfter);
        // The next call is answered without the mail program.
        EXPECT_EQ(QCoro::waitFor(IdentityResolver::currentAsync(false)).has_value(), c.expected.has_value());
        // Where no identity was found there is nothing to answer from, so the count is held steady
        // only for rows that found one.
        if (c.expected) {
            EXPECT_EQ(scriptsRun() - before, c.scripts);
        }
        // The waiting form has to see the same identity, or the same absence, as the asynchronous
        // one.
        EXPECT_EQ(IdentityResolver::current(), c.expected);
    }
}

TEST_F(IdentityResolverTest, ScriptIsTheAccountsProgramWithItsBudget)
{
    mailAnswers(u"a@x.io<<F>>A<<R>>"_s);
    ASSERT_TRUE(QCoro::waitFor(IdentityResolver::currentAsync()));
    const QList<Script> executed = host->executed();
    // The list is indexed below, so a wrong size has to end the test here.
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed[0].family, kFamily);
    EXPECT_EQ(executed[0].purpose, MailBridge::untagged);
    EXPECT_EQ(executed[0].budgetSeconds, 8);
    // The source is spelled out whole because its <<F>> and <<R>> marks are the format the
    // resolver reads. The inner try blocks keep one bad account from spoiling the rest: a name
    // that cannot be read becomes empty, and addresses that cannot be read are passed over. The
    // outer try still returns what was gathered until then.
    EXPECT_EQ(MailBridge::accountIdentitiesScript().source,
              u"tell application \"Mail\"\n    set out to \"\"\n    try\n        repeat with a in accounts\n"
              u"            try\n                set fn to full name of a\n            on error\n"
              u"                set fn to \"\"\n            end try\n            try\n"
              u"                set addrs to email addresses of a\n                repeat with addr in addrs\n"
              u"                    set out to out & (addr as text) & \"<<F>>\" & fn & \"<<R>>\"\n"
              u"                end repeat\n            end try\n        end repeat\n    end try\n    return out\n"
              u"end tell"_s);
    // Tested with contains, so the host may be handed more text around the accounts program.
    EXPECT_TRUE(executed[0].source.contains(MailBridge::accountIdentitiesScript().source));
}

TEST_F(IdentityResolverTest, WaitingFormsNeverAskTheMailProgramOnTheMainThread)
{
    // The script would succeed if it were run, so the empty results below can only mean that it
    // was not asked.
    mailAnswers(u"a@x.io<<F>>A<<R>>"_s);
    EXPECT_EQ(IdentityResolver::current(), std::nullopt);
    EXPECT_EQ(IdentityResolver::resolveFromMail(), std::nullopt);
    // Without a known identity there is no context either; the builder gives nothing instead of
    // running the script itself.
    EXPECT_EQ(ThreadContextBuilder::build(MailMessageRef{}), std::nullopt);
    EXPECT_EQ(scriptsRun(), 0);
}

TEST_F(IdentityResolverTest, OverlappingLookupsShareOneScript)
{
    // The answer is held back until release(), which keeps the first lookup unfinished while the
    // second one begins.
    host->setBehaviour(kFamily, FakeScriptHost::Behaviour::answer(u"a@x.io<<F>>A<<R>>"_s).hanging());
    // A QCoro task starts running when it is called, so both lookups are under way before either
    // is waited for.
    QCoro::Task<std::optional<UserIdentity>> first = IdentityResolver::currentAsync();
    QCoro::Task<std::optional<UserIdentity>> second = IdentityResolver::currentAsync();
    // Releasing only after the script has started makes sure that the overlap really took place.
    ASSERT_TRUE(host->waitUntilStarted(1));
    host->release();
    const UserIdentity expected{u"a@x.io"_s, {u"a@x.io"_s}, u"A"_s};
    EXPECT_EQ(QCoro::waitFor(std::move(first)), expected);
    EXPECT_EQ(QCoro::waitFor(std::move(second)), expected);
    // Two scripts here would mean that the second lookup did not join the first.
    EXPECT_EQ(scriptsRun(), 1);
}

TEST_F(IdentityResolverTest, ContextUsesTheKnownIdentity)
{
    // The record is only stored, not cached, so the builder has to reach it through the resolver.
    // A displayName of null is read as no name and does not spoil the record.
    defaults.setData(IdentityResolver::defaultsKey,
                     record(R"({"primaryEmail":"me@w.io","allEmails":["me@w.io"],"displayName":null})"));
    MailMessageRef message;
    message.senderAddress = u"col@w.io"_s;
    const auto context = ThreadContextBuilder::build(message);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->identity, (UserIdentity{u"me@w.io"_s, {u"me@w.io"_s}, std::nullopt}));
    ASSERT_TRUE(context->senderOfCurrentMessage);
    EXPECT_EQ(context->senderOfCurrentMessage->role, ParticipantRole::colleague);
    EXPECT_EQ(scriptsRun(), 0);
}

TEST(UserIdentity, DomainsAreLowerCaseAndUnique)
{
    const UserIdentity identity{u"Ann@A.io"_s, {u"Ann@A.io"_s, u"b@a.IO"_s, u"x@b@c.org"_s, u"local"_s}, std::nullopt};
    EXPECT_EQ(identity.allDomains(), (QSet<QString>{u"a.io"_s, u"c.org"_s, u"local"_s}));
    EXPECT_EQ(identity.primaryDomain(), u"a.io"_s);
    EXPECT_EQ(UserIdentity{u"local"_s}.primaryDomain(), u"local"_s);
}

} // namespace
