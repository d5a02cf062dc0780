/*
 * Checks how settings move between a DefaultsStore and an AppSettings object in both directions.
 * Tests seed a store, construct AppSettings on it and look at the values it loaded, or assign
 * through the object and look at what reached the store. Where persistence matters, the store is
 * flushed and a second store is opened on the same file, which stands for the next launch. Seeding
 * normally comes before construction, because that is when the settings read the store. Change
 * signals and the queued telemetry event are checked along the way.
 */
#include "settings/AppSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>
#include <vector>

using namespace quorvane;
using quorvane::test::TempDirTest;

namespace {

using K = AIProviderKind;

// Both helpers name the same file under temp, so storeBytes() shows what a store opened on
// storePath() has written out.
class AppSettingsTest : public TempDirTest {
protected:
    QString storePath() const { return temp.file(QStringLiteral("defaults.json")); }
    QByteArray storeBytes() const { return temp.read(QStringLiteral("defaults.json")); }
};

// What a store holds, key by key (an invalid QVariant: the key is absent).
using StoreContents = std::vector<std::pair<QString, QVariant>>;

// A failed ASSERT_TRUE leaves only this function, which therefore has to return void. The calling
// test carries on, with the failure recorded.
void seed(DefaultsStore& store, const StoreContents& contents)
{
    for (const auto& [key, value] : contents)
        ASSERT_TRUE(store.set(key, value)) << key.toStdString();
}

// Builds the nested maps used for overrides and counts. Keys are read as Latin-1, and a key given
// twice keeps its last value.
QVariantMap textMap(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap m;
    for (const auto& [k, v] : entries)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// One load: stored is written before AppSettings is constructed, expect examines the constructed
// object, and storedAfter lists the complete set of keys the file may hold afterwards.
struct LoadCase {
    const char* name;
    StoreContents stored;
    std::function<void(const AppSettings&)> expect;
    // The store afterwards; nullopt: exactly as seeded (nothing written).
    std::optional<StoreContents> storedAfter;
};

// How each stored value loads, and which loads write back.
TEST_F(AppSettingsTest, LoadingTurnsStoredValuesIntoSettings)
{
    // A value of the wrong type or an unknown provider falls back without touching the store. Only
    // a replaced model or a clamped limit is written back, so those are the rows that fill
    // storedAfter.
    const std::vector<LoadCase> cases = {
        {"empty store gives every default",
         {},
         [](const AppSettings& s) {
             EXPECT_EQ(s.activeProvider(), K::ollama);
             EXPECT_TRUE(s.modelOverrides().isEmpty());
             EXPECT_EQ(s.maxIndexedMessages(), 200);
             EXPECT_EQ(s.ollamaBaseURL(), QStringLiteral("http://127.0.0.1:11434"));
             EXPECT_EQ(s.localOpenAIBaseURL(), QStringLiteral("http://127.0.0.1:8000"));
             EXPECT_TRUE(s.globalHotkeyEnabled());
             EXPECT_TRUE(s.prewarmReplyWindow());
             for (bool flag : {s.telemetryOptedIn(), s.hasCompletedOnboarding(), s.subscribeToBetaUpdates(),
                               s.maskPersonalDetails(), s.claudeUpgradeTipDismissed(), s.hasShownInsertHint(),
                               s.hasShownMenubarHint(), s.hasSeenMyStyleDefaultNote(), s.panelGraduationOffered()})
                 EXPECT_FALSE(flag);
             // A null QString equals an empty one, so this accepts either.
             for (const QString& text : {s.indexFromAccount(), s.userSignature(), s.userDisplayName(),
                                         s.userPrimaryEmail()})
                 EXPECT_EQ(text, QString());
             // On an optional, EXPECT_FALSE asks whether a value is missing, not whether the value
             // is false.
             EXPECT_FALSE(s.defaultReplyActionOverride());
             EXPECT_FALSE(s.panelSimpleMode());
             EXPECT_FALSE(s.previousRunBuild());
             EXPECT_TRUE(s.completionsByProvider().isEmpty());
             EXPECT_TRUE(s.panelSimpleModeAtLaunch());
         },
         std::nullopt},
        {"known provider",
         {{"activeProvider", QStringLiteral("claude")}},
         [](const AppSettings& s) { EXPECT_EQ(s.activeProvider(), K::claude); },
         std::nullopt},
        {"provider in other letter case is not rewritten",
         {{"activeProvider", QStringLiteral("Claude")}},
         [](const AppSettings& s) { EXPECT_EQ(s.activeProvider(), K::ollama); },
         std::nullopt},
        {"unknown provider is not rewritten",
         {{"activeProvider", QStringLiteral("mistral")}},
         [](const AppSettings& s) { EXPECT_EQ(s.activeProvider(), K::ollama); },
         std::nullopt},
        {"retired model migrates and the store keeps only known providers",
         {{"modelOverrides", textMap({{"groq", QStringLiteral("llama-3.3-70b-versatile")},
                                      {"mistral", QStringLiteral("large")}})}},
         [](const AppSettings& s) {
             // mistral names no kind, so it is not loaded, and the write caused by the groq
             // replacement drops it from the store. In the next case nothing needs replacing, no
             // write happens, and mistral stays in the file.
             EXPECT_EQ(s.modelOverrides(), (ModelOverrides{{K::groq, "openai/gpt-oss-120b"}}));
         },
         StoreContents{{"modelOverrides", textMap({{"groq", QStringLiteral("openai/gpt-oss-120b")}})}}},
        {"current models load without a write, unknown key left in the store",
         {{"modelOverrides", textMap({{"openai", QStringLiteral("gpt-5.4")}, {"mistral", QStringLiteral("large")}})}},
         [](const AppSettings& s) { EXPECT_EQ(s.modelOverrides(), (ModelOverrides{{K::openai, "gpt-5.4"}})); },
         std::nullopt},
        {"a value that is not text empties the overrides",
         {{"modelOverrides", textMap({{"openai", QStringLiteral("gpt-4o")}, {"claude", qlonglong(5)}})}},
         [](const AppSettings& s) { EXPECT_TRUE(s.modelOverrides().isEmpty()); },
         std::nullopt},
        {"message limit above the range is clamped and written",
         {{"maxIndexedMessages", qlonglong(5000)}},
         [](const AppSettings& s) { EXPECT_EQ(s.maxIndexedMessages(), 2000); },
         StoreContents{{"maxIndexedMessages", qlonglong(2000)}}},
        {"message limit below the range is clamped and written",
         {{"maxIndexedMessages", qlonglong(5)}},
         [](const AppSettings& s) { EXPECT_EQ(s.maxIndexedMessages(), 100); },
         StoreContents{{"maxIndexedMessages", qlonglong(100)}}},
        {"message limit stored as a double in range",
         {{"maxIndexedMessages", 450.0}},
         [](const AppSettings& s) { EXPECT_EQ(s.maxIndexedMessages(), 450); },
         std::nullopt},
        {"message limit spelled as text is not a number",
         {{"maxIndexedMessages", QStringLiteral("500")}},
         [](const AppSettings& s) { EXPECT_EQ(s.maxIndexedMessages(), 200); },
         std::nullopt},
        {"message limit stored as a Boolean is not a number",
         {{"maxIndexedMessages", true}},
         [](const AppSettings& s) { EXPECT_EQ(s.maxIndexedMessages(), 200); },
         std::nullopt},
        {"hotkey and prewarm stored false",
         {{"globalHotkeyEnabled", false}, {"prewarmReplyWindow", false}},
         [](const AppSettings& s) {
             EXPECT_FALSE(s.globalHotkeyEnabled());
             EXPECT_FALSE(s.prewarmReplyWindow());
         },
         std::nullopt},
        {"hotkey and prewarm stored as text stay on",
         {{"globalHotkeyEnabled", QStringLiteral("false")}, {"prewarmReplyWindow", qlonglong(0)}},
         [](const AppSettings& s) {
             // Neither the text "false" nor the number 0 is a Boolean, so both settings keep their
             // default, which is on.
             EXPECT_TRUE(s.globalHotkeyEnabled());
             EXPECT_TRUE(s.prewarmReplyWindow());
         },
         std::nullopt},
        {"flags need a stored Boolean",
         {{"telemetryOptedIn", true}, {"maskPersonalDetails", QStringLiteral("true")}, {"hasShownInsertHint", qlonglong(1)}},
         [](const AppSettings& s) {
             // Only the real Boolean counts. The text "true" and the number 1 leave their flags at
             // the default, off.
             EXPECT_TRUE(s.telemetryOptedIn());
             EXPECT_FALSE(s.maskPersonalDetails());
             EXPECT_FALSE(s.hasShownInsertHint());
         },
         std::nullopt},
        {"texts of another type read as their defaults",
         {{"userSignature", qlonglong(5)}, {"ollamaBaseURL", true}, {"defaultReplyActionOverride", qlonglong(1)}},
         [](const AppSettings& s) {
             EXPECT_EQ(s.userSignature(), QString());
             EXPECT_EQ(s.ollamaBaseURL(), QStringLiteral("http://127.0.0.1:11434"));
             EXPECT_FALSE(s.defaultReplyActionOverride());
         },
         std::nullopt},
        {"loopback addresses are taken as typed",
         {{"ollamaBaseURL", QStringLiteral("http://example.com:1")}, {"localOpenAIBaseURL", QString()}},
         [](const AppSettings& s) {
             EXPECT_EQ(s.ollamaBaseURL(), QStringLiteral("http://example.com:1"));
             // A stored empty text is a value, not an absence, so the default address does not
             // take its place.
             EXPECT_EQ(s.localOpenAIBaseURL(), QString());
         },
         std::nullopt},
        {"simple mode stored",
         {{"panel.simpleMode", false}, {"defaultReplyActionOverride", QStringLiteral("replyStyled")}},
         [](const AppSettings& s) {
             // The optional holds false here, which differs from being empty. Comparing with false
             // checks both that a value exists and what it is.
             EXPECT_EQ(s.panelSimpleMode(), false);
             EXPECT_EQ(s.defaultReplyActionOverride(), QStringLiteral("replyStyled"));
         },
         std::nullopt},
        {"simple mode stored as text has no value",
         {{"panel.simpleMode", QStringLiteral("true")}},
         [](const AppSettings& s) { EXPECT_FALSE(s.panelSimpleMode()); },
         std::nullopt},
        {"completion counts of whole numbers",
         {{"completionsByProvider", textMap({{"groq", qlonglong(3)}, {"claude", 2.0}})}},
         [](const AppSettings& s) {
             // The double 2.0 is whole and loads as 2. One unsuitable entry spoils the whole map:
             // in the next case the text "2" for claude makes groq's valid 3 disappear too.
             EXPECT_EQ(s.completionCount(K::groq), 3);
             EXPECT_EQ(s.completionCount(K::claude), 2);
         },
         std::nullopt},
        {"completion counts with a non-integer value read as empty",
         {{"completionsByProvider", textMap({{"groq", qlonglong(3)}, {"claude", QStringLiteral("2")}})}},
         [](const AppSettings& s) { EXPECT_TRUE(s.completionsByProvider().isEmpty()); },
         std::nullopt},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so the file left by the previous case has to go before the
        // store opens it.
        QFile::remove(storePath());
        DefaultsStore store(storePath());
        StoreContents seeded;
        for (const auto& [key, value] : c.stored)
            seeded.emplace_back(key, value);
        seed(store, seeded);
        // The seeds must be in the file before the snapshot. Otherwise the later flush could write
        // them and make it look as if loading had written something.
        store.flush();
        const QByteArray before = storeBytes();

        AppSettings settings(store);
        c.expect(settings);
        // Pushes out whatever loading changed, so that the file comparison below can see it.
        store.flush();

        if (!c.storedAfter) {
            EXPECT_EQ(storeBytes(), before) << "nothing is written";
            // With nothing seeded, loading must not even create the file; with seeds, the file
            // must still be there.
            EXPECT_EQ(QFileInfo::exists(storePath()), !c.stored.empty());
        } else {
            // A second store on the same path shows what was written to the file, not what the
            // first one holds in memory.
            DefaultsStore reread(storePath());
            QStringList expectedKeys;
            for (const auto& [key, value] : *c.storedAfter) {
                expectedKeys << key;
                EXPECT_EQ(reread.object(key), value) << key.toStdString();
            }
            // Comparing the key list catches leftover keys as well as missing ones. The lists are
            // compared in order; the cases that get here expect a single key each, so a case with
            // more must list its keys in the order keys() returns.
            EXPECT_EQ(reread.keys(), expectedKeys);
        }
    }
}

struct LaunchCase {
    std::optional<QString> lastRunBuild;
    qint64 insertCount;
    bool simpleModeAtLaunch;
};

TEST_F(AppSettingsTest, SimpleModeAtLaunchFollowsThePreviousBuildAndInsertions)
{
    // Simple mode at launch needs both conditions: the previous build is not an earlier one, and
    // nothing has been inserted yet. Build "120" with 0 insertions gives true, with 1 insertion
    // false, and build "75" gives false either way. An absent build counts as a first run.
    const std::vector<LaunchCase> cases = {
        {std::nullopt, 0, true},
        {QStringLiteral("75"), 0, false},
        {QStringLiteral("76"), 0, true},
        {QStringLiteral("120"), 0, true},
        {QStringLiteral(""), 0, false},
        {QStringLiteral("beta"), 0, false},
        {std::nullopt, 1, false},
        {QStringLiteral("120"), 1, false},
        {QStringLiteral("75"), 1, false},
    };
    for (const auto& c : cases) {
        DefaultsStore store;
        // The key is left out for an absent build instead of being set to empty text, because the
        // two differ: absent gives true at 0 insertions, empty gives false.
        if (c.lastRunBuild)
            store.setString(QStringLiteral("lastRunBuild"), *c.lastRunBuild);
        store.setInteger(QStringLiteral("panel.insertCount"), c.insertCount);
        // Constructed after both keys are in place, since the previous build is fixed when the
        // object is made.
        AppSettings settings(store);
        EXPECT_EQ(settings.previousRunBuild(), c.lastRunBuild);
        EXPECT_EQ(settings.panelSimpleModeAtLaunch(), c.simpleModeAtLaunch)
            << c.lastRunBuild.value_or(QStringLiteral("<absent>")).toStdString() << " / " << c.insertCount;
    }
}

TEST(FirstRunDecisions, EarlierBuildsAndUnreadableBuildsCountAsUpgrades)
{
    // Builds below 76 are upgrades, and so is any recorded text that cannot be read as a 64-bit
    // decimal number. Only an absent value means there was no earlier run. A leading sign is read,
    // so "+80" is 80 and not an upgrade, while "-3" is below 76; a lone "+", or a space on either
    // side, makes the text unreadable. The largest 64-bit value still parses, and one more
    // overflows into the unreadable group.
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {std::nullopt, false},
        {QStringLiteral(""), true},
        {QStringLiteral("abc"), true},
        {QStringLiteral("75"), true},
        {QStringLiteral("76"), false},
        {QStringLiteral("+80"), false},
        {QStringLiteral("-3"), true},
        {QStringLiteral("0"), true},
        {QStringLiteral("+"), true},
        {QStringLiteral(" 80"), true},
        {QStringLiteral("80 "), true},
        {QStringLiteral("8_0"), true},
        {QStringLiteral("\u0668\u0660"), true}, // Arabic-Indic digits are not decimal digits here
        {QStringLiteral("9223372036854775807"), false},
        {QStringLiteral("9223372036854775808"), true}, // beyond 64 bits
    };
    for (const auto& [build, upgrade] : cases)
        EXPECT_EQ(FirstRunDecisions::isUpgradeFromEarlierBuild(build), upgrade)
            << build.value_or(QStringLiteral("<absent>")).toStdString();
}

// The property and its key are given separately because they can differ, as panelSimpleMode and
// "panel.simpleMode" do. So can the two values: a provider is assigned as an enum and stored as
// its raw text.
struct WriteCase {
    const char* property;
    QVariant assigned;
    const char* key;
    QVariant stored;
};

// Assigning a property (as a view binding does, by name) writes its key at once, announces
// the change, and the next launch reads the same value back.
TEST_F(AppSettingsTest, AssignmentsWriteTheirKeyAndSurviveARelaunch)
{
    // A new row has to assign something other than the default, because the loop expects exactly
    // one change signal. That is why globalHotkeyEnabled and prewarmReplyWindow, which start true,
    // are assigned false.
    const std::vector<WriteCase> cases = {
        {"activeProvider", QVariant::fromValue(K::claude), "activeProvider", QStringLiteral("claude")},
        {"modelOverrides", QVariant::fromValue(ModelOverrides{{K::gemini, "gemini-2.5-pro"}, {K::openai, ""}}),
         "modelOverrides", textMap({{"gemini", QStringLiteral("gemini-2.5-pro")}, {"openai", QString()}})},
        {"indexFromAccount", QStringLiteral("work@example.com"), "indexFromAccount", QStringLiteral("work@example.com")},
        {"maxIndexedMessages", qint64(750), "maxIndexedMessages", qlonglong(750)},
        {"userSignature", QStringLiteral("— Ana"), "userSignature", QStringLiteral("— Ana")},
        {"ollamaBaseURL", QStringLiteral("http://127.0.0.1:1"), "ollamaBaseURL", QStringLiteral("http://127.0.0.1:1")},
        {"localOpenAIBaseURL", QStringLiteral("http://[::1]:8000"), "localOpenAIBaseURL",
         QStringLiteral("http://[::1]:8000")},
        {"telemetryOptedIn", true, "telemetryOptedIn", true},
        {"hasCompletedOnboarding", true, "hasCompletedOnboarding", true},
        {"subscribeToBetaUpdates", true, "subscribeToBetaUpdates", true},
        {"maskPersonalDetails", true, "maskPersonalDetails", true},
        {"userDisplayName", QStringLiteral("Ana Ruiz"), "userDisplayName", QStringLiteral("Ana Ruiz")},
        {"userPrimaryEmail", QStringLiteral("ana@example.com"), "userPrimaryEmail", QStringLiteral("ana@example.com")},
        {"globalHotkeyEnabled", false, "globalHotkeyEnabled", false},
        {"prewarmReplyWindow", false, "prewarmReplyWindow", false},
        {"defaultReplyActionOverride", QVariant::fromValue(std::optional<QString>(QStringLiteral("replyStyled"))),
         "defaultReplyActionOverride", QStringLiteral("replyStyled")},
        {"claudeUpgradeTipDismissed", true, "claudeUpgradeTipDismissed", true},
        {"hasShownInsertHint", true, "hasShownInsertHint", true},
        {"hasShownMenubarHint", true, "hasShownMenubarHint", true},
        {"hasSeenMyStyleDefaultNote", true, "hasSeenMyStyleDefaultNote", true},
        {"panelSimpleMode", QVariant::fromValue(std::optional<bool>(false)), "panel.simpleMode", false},
        {"panelGraduationOffered", true, "panel.graduationOffered", true},
        {"calendarEventsFolder", QStringLiteral("/home/ana/.calendars/work"), "calendarEventsFolder",
         QStringLiteral("/home/ana/.calendars/work")},
        {"calendarRemindersFolder", QStringLiteral("/home/ana/.calendars/tasks"), "calendarRemindersFolder",
         QStringLiteral("/home/ana/.calendars/tasks")},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        QFile::remove(storePath());
        {
            DefaultsStore store(storePath());
            AppSettings settings(store);
            const int index = settings.metaObject()->indexOfProperty(c.property);
            // indexOfProperty gives -1 for a name that is not declared. Stopping here keeps a
            // misspelled row from reaching the signal spy with an invalid property.
            ASSERT_GE(index, 0);
            const QMetaProperty property = settings.metaObject()->property(index);
            // The spy takes the notify signal from the property itself, so a row needs no signal
            // name, and it has to exist before the assignment it counts.
            QSignalSpy changed(&settings, property.notifySignal());

            // setProperty reports false when the value cannot be converted to the property's type,
            // so optional properties are given a QVariant that wraps the optional.
            ASSERT_TRUE(settings.setProperty(c.property, c.assigned));
            EXPECT_EQ(changed.count(), 1);
            EXPECT_EQ(settings.property(c.property), c.assigned);
            store.flush();
            EXPECT_EQ(DefaultsStore(storePath()).object(QString::fromLatin1(c.key)), c.stored);
        }
        // The first store and its settings are already destroyed, so this pair can learn the value
        // only from the file.
        DefaultsStore store(storePath());
        AppSettings relaunched(store);
        EXPECT_EQ(relaunched.property(c.property), c.assigned);
    }
}

// Assigning an unchanged value still writes the key (a value stored behind the object's
// back is replaced) but announces nothing.
TEST_F(AppSettingsTest, UnchangedAssignmentWritesButDoesNotAnnounce)
{
    DefaultsStore store;
    AppSettings settings(store);
    // Written behind the object's back after loading, so settings still holds an empty signature.
    // Assigning empty text is then no change for the object, but it must still overwrite the key.
    store.setString(QStringLiteral("userSignature"), QStringLiteral("changed elsewhere"));
    QSignalSpy changed(&settings, &AppSettings::userSignatureChanged);
    settings.setUserSignature(QString());
    EXPECT_EQ(store.string(QStringLiteral("userSignature")), QString());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppSettingsTest, MessageLimitAssignmentsAreClamped)
{
    // The kept range is 100 to 2000, both ends included: 99 and -5 become 100, 2001 and the
    // largest 64-bit value become 2000.
    const std::vector<std::pair<qint64, qint64>> cases = {
        {0, 100}, {99, 100}, {100, 100}, {2000, 2000}, {2001, 2000}, {-5, 100},
        {std::numeric_limits<qint64>::max(), 2000},
    };
    for (const auto& [assigned, kept] : cases) {
        DefaultsStore store;
        // The starting value 500 is neither 100 nor 2000, the only results in the table, so each
        // assignment is a real change and must signal once.
        store.setInteger(QStringLiteral("maxIndexedMessages"), 500);
        AppSettings settings(store);
        QSignalSpy changed(&settings, &AppSettings::maxIndexedMessagesChanged);
        settings.setMaxIndexedMessages(assigned);
        EXPECT_EQ(settings.maxIndexedMessages(), kept) << assigned;
        // The store gets the clamped number, not the assigned one: after assigning 0 it holds 100.
        EXPECT_EQ(store.object(QStringLiteral("maxIndexedMessages")), QVariant(qlonglong(kept))) << assigned;
        EXPECT_EQ(changed.count(), 1) << assigned;
    }
}

TEST_F(AppSettingsTest, AssigningNoValueRemovesTheKey)
{
    DefaultsStore store(storePath());
    {
        AppSettings settings(store);
        // Values are assigned first so that there are keys for the two nullopt assignments to
        // remove.
        settings.setDefaultReplyActionOverride(QStringLiteral("reply"));
        settings.setPanelSimpleMode(true);
        settings.setDefaultReplyActionOverride(std::nullopt);
        settings.setPanelSimpleMode(std::nullopt);
        EXPECT_FALSE(settings.defaultReplyActionOverride());
        EXPECT_FALSE(settings.panelSimpleMode());
    }
    store.flush();
    DefaultsStore reread(storePath());
    // The key itself must be gone from the file; a stored empty or false value would come back as
    // a value at the next launch.
    EXPECT_FALSE(reread.contains(QStringLiteral("defaultReplyActionOverride")));
    EXPECT_FALSE(reread.contains(QStringLiteral("panel.simpleMode")));
    AppSettings relaunched(reread);
    EXPECT_FALSE(relaunched.defaultReplyActionOverride());
    EXPECT_FALSE(relaunched.panelSimpleMode());
}

TEST_F(AppSettingsTest, ModelChoiceIsTheOverrideExactlyAsStoredElseTheDefault)
{
    DefaultsStore store;
    AppSettings settings(store);
    EXPECT_EQ(settings.model(K::gemini), QStringLiteral("gemini-3.8-flash"));
    // Replaces the whole map. An entry counts even when its text is empty, so openai yields empty
    // text and not its default, and the spaces around groq's entry are kept. claude has no entry
    // and falls back to its default.
    settings.setModelOverrides({{K::gemini, "gemini-2.5-flash"}, {K::openai, ""}, {K::groq, " gpt-4o "}});
    EXPECT_EQ(settings.model(K::gemini), QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(settings.model(K::openai), QString());
    EXPECT_EQ(settings.model(K::groq), QStringLiteral(" gpt-4o "));
    EXPECT_EQ(settings.model(K::claude), QStringLiteral("claude-opus-4-8"));

    // No migration on assignment: a retired identifier assigned now stays until next launch.
    settings.setModelOverrides({{K::openai, "gpt-4o"}});
    EXPECT_EQ(settings.model(K::openai), QStringLiteral("gpt-4o"));
}

TEST_F(AppSettingsTest, LaunchBuildIsRecordedUnlessEmpty)
{
    DefaultsStore store;
    store.setString(QStringLiteral("lastRunBuild"), QStringLiteral("90"));
    AppSettings settings(store);
    // An empty build is ignored, so it cannot erase the recorded "90".
    settings.recordLaunchBuild(QString());
    EXPECT_EQ(store.string(QStringLiteral("lastRunBuild")), QStringLiteral("90"));
    settings.recordLaunchBuild(QStringLiteral("100"));
    EXPECT_EQ(store.string(QStringLiteral("lastRunBuild")), QStringLiteral("100"));
    EXPECT_EQ(settings.previousRunBuild(), QStringLiteral("90")) << "fixed for the life of the object";
    // The program's own version must itself read as a number of at least 76. Otherwise a launch
    // recorded by this build would look like an upgrade the next time.
    EXPECT_FALSE(FirstRunDecisions::isUpgradeFromEarlierBuild(AppSettings::currentBundleVersion()));
}

TEST_F(AppSettingsTest, CompletionsAreCountedPerProviderAndStored)
{
    DefaultsStore store;
    AppSettings settings(store);
    EXPECT_EQ(settings.completionCount(K::groq), 0);
    // Signals are counted per recorded completion, not per provider: three for groq and one for
    // claude make the four expected below.
    QSignalSpy changed(&settings, &AppSettings::completionsByProviderChanged);
    for (int i = 0; i < 3; ++i)
        settings.recordCompletion(K::groq);
    settings.recordCompletion(K::claude);
    EXPECT_EQ(settings.completionCount(K::groq), 3);
    EXPECT_EQ(settings.completionCount(K::openai), 0);
    EXPECT_EQ(store.object(QStringLiteral("completionsByProvider")),
              textMap({{"groq", qlonglong(3)}, {"claude", qlonglong(1)}}));
    EXPECT_EQ(changed.count(), 4);
}

// A provider switch records exactly one event, after the assignment has returned.
TEST_F(AppSettingsTest, ProviderChangeRecordsOneTelemetryEvent)
{
    DefaultsStore store;
    AppSettings settings(store);
    std::vector<TelemetryEvent> recorded;
    // The recorder keeps a reference to the local vector, so each event can be inspected once it
    // has been delivered.
    settings.setTelemetryRecorder([&](const TelemetryEvent& e) { recorded.push_back(e); });

    settings.setActiveProvider(K::claude);
    EXPECT_TRUE(recorded.empty()) << "not recorded inside the assignment";
    // No event loop runs in the test, so the queued event is delivered by hand. Sending only to
    // settings leaves other objects' events alone.
    QCoreApplication::sendPostedEvents(&settings);
    // claude is already active, so this second assignment must queue nothing, and the total stays
    // at one.
    settings.setActiveProvider(K::claude);
    QCoreApplication::sendPostedEvents(&settings);

    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("provider.changed"));
    // "from" is ollama because the empty store made it the active provider at construction.
    EXPECT_EQ(recorded[0].properties,
              (QVariantMap{{QStringLiteral("from"), QStringLiteral("ollama")}, {QStringLiteral("to"), QStringLiteral("claude")}}));
    EXPECT_EQ(store.string(QStringLiteral("activeProvider")), QStringLiteral("claude"));
}

} // namespace
