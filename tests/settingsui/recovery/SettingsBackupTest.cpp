// The settings backup: the exported file's exact form, export then import, and every way an
// import file is refused (nothing changed, the reason shown).

#include "RecoveryFixture.h"

#include "foundation/Localization.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SecretStore.h"
#include "settings/KeychainStore.h"
#include "settingsui/recovery/Recovery.h"
#include "settingsui/recovery/SettingsSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;
using Reason = SnapshotRefusal::Reason;
using Kind = RecoveryController::Outcome::Kind;

namespace {

std::map<QString, QVariant> allDefaults(const DefaultsStore& store)
{
    std::map<QString, QVariant> values;
    for (const QString& key : store.keys())
        values[key] = store.object(key);
    return values;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 0777;
}

// A valid backup whose every value differs from the scene's settings.
nlohmann::json other()
{
    return {
            {"schema", 1},
            {"exportedAt", "2024-12-31T23:59:59Z"},
            {"appBuild", "77"},
            {"activeProvider", "groq"},
            {"modelOverrides", {{"groq", "llama-3.3-70b-versatile"}}},
            {"userSignature", "Cheers, Bo"},
            {"userDisplayName", "Bo Ek"},
            {"userPrimaryEmail", "bo@example.net"},
            {"ollamaBaseURL", "http://localhost:11500"},
            {"indexFromAccount", ""},
            {"maxIndexedMessages", 150},
            {"subscribeToBetaUpdates", false},
            {"dailySoftCapUSD", 7},
            {"monthlySoftCapUSD", 30.25},
            {"localOpenAIBaseURL", "http://127.0.0.1:8080"},
    };
}

struct SettingsBackupTest : ::testing::Test, RecoveryScene {
    RecoveryController::Outcome importBytes(const QByteArray& bytes)
    {
        picker->openPath = dir.write(QStringLiteral("import.json"), bytes);
        RecoveryController controller(environment());
        return await(controller.runImport());
    }
};

// One import in a scene of its own.
struct ImportScene : RecoveryScene {
    RecoveryController::Outcome importBytes(const QByteArray& bytes)
    {
        picker->openPath = dir.write(QStringLiteral("import.json"), bytes);
        RecoveryController controller(environment());
        return await(controller.runImport());
    }
};

TEST_F(SettingsBackupTest, ExportWritesTheGoldenFileWithoutAnyKeyOwnerOnly)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    SecretStore::setShared(secrets);
    struct Restore {
        ~Restore() { SecretStore::setShared(nullptr); }
    } restore;
    const QStringList keys = {QStringLiteral("sk-ant-api03-SECRETCLAUDE"), QStringLiteral("sk-proj-SECRETOPENAI"),
                              QStringLiteral("gsk_SECRETGROQ"), QStringLiteral("AIzaSECRETGEMINI")};
    KeychainStore::write(keychainKey(AIProviderKind::claude), keys[0]);
    KeychainStore::write(keychainKey(AIProviderKind::openai), keys[1]);
    KeychainStore::write(keychainKey(AIProviderKind::groq), keys[2]);
    KeychainStore::write(keychainKey(AIProviderKind::gemini), keys[3]);

    // An earlier export that anyone could read is replaced by an owner-only one.
    picker->savePath = dir.write(QStringLiteral("out/Quorvane-settings.json"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(*picker->savePath).constData(), 0644), 0);
    RecoveryController controller(environment());
    const RecoveryController::Outcome outcome = await(controller.runExport());

    ASSERT_EQ(outcome.kind, Kind::done);
    EXPECT_EQ(picker->suggestedNames, QStringList{QStringLiteral("Quorvane-settings.json")});
    const QByteArray golden = R"({
  "activeProvider": "claude",
  "appBuild": "0",
  "dailySoftCapUSD": 2.5,
  "exportedAt": "2025-03-01T08:15:30Z",
  "indexFromAccount": "Work",
  "localOpenAIBaseURL": "http:\/\/localhost:8000\/v1",
  "maxIndexedMessages": 300,
  "modelOverrides": {
    "claude": "claude-sonnet-4-5",
    "ollama": "llama3.2:3b"
  },
  "monthlySoftCapUSD": 0.0,
  "ollamaBaseURL": "http:\/\/127.0.0.1:11434",
  "schema": 1,
  "subscribeToBetaUpdates": true,
  "userDisplayName": "Ann Lee",
  "userPrimaryEmail": "ann@example.org",
  "userSignature": "Best,\nAnn \/ Ops"
}
)";
    const QByteArray written = dir.read(QStringLiteral("out/Quorvane-settings.json"));
    EXPECT_EQ(written.toStdString(), golden.toStdString());
    for (const QString& key : keys)
        EXPECT_FALSE(written.contains(key.toUtf8())) << key.toStdString();
    EXPECT_EQ(modeOf(*picker->savePath), 0600u);

    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].id, QStringLiteral("recovery.export_done_title"));
    EXPECT_EQ(alerts->shown[0].informativeText, trFormat("recovery.export_done_body", *picker->savePath));
}

TEST_F(SettingsBackupTest, ExportThenImportLeavesEverySettingAsItWasAndReportsSuccess)
{
    picker->savePath = dir.file(QStringLiteral("backup.json"));
    RecoveryController controller(environment());
    ASSERT_EQ(await(controller.runExport()).kind, Kind::done);
    const BackedUpSettings before = current();

    // Changed meanwhile, then restored from the file.
    const QByteArray changed = SettingsSnapshotCodec::encode(SettingsSnapshotCodec::decode(QByteArray::fromStdString(other().dump())));
    ASSERT_FALSE(Recovery::applySnapshot(SettingsSnapshotCodec::decode(changed), settings, caps));
    ASSERT_NE(current(), before);

    picker->openPath = picker->savePath;
    alerts->shown.clear();
    EXPECT_EQ(await(controller.runImport()).kind, Kind::done);
    EXPECT_EQ(current(), before);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].id, QStringLiteral("recovery.import_done_title"));
}

TEST_F(SettingsBackupTest, FailedOrCancelledExportSaysSoOrNothing)
{
    RecoveryController controller(environment());
    EXPECT_EQ(await(controller.runExport()).kind, Kind::cancelled);
    EXPECT_TRUE(alerts->shown.isEmpty());

    // A folder that does not exist: the write fails, and the alert says why.
    picker->savePath = dir.file(QStringLiteral("missing/folder/out.json"));
    const RecoveryController::Outcome outcome = await(controller.runExport());
    EXPECT_EQ(outcome.kind, Kind::failed);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].id, QStringLiteral("recovery.export_failed_title"));
    EXPECT_EQ(alerts->shown[0].informativeText, trFormat("recovery.export_failed_body", outcome.reason));
    EXPECT_FALSE(outcome.reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(*picker->savePath));

    picker->openPath.reset();
    EXPECT_EQ(await(controller.runImport()).kind, Kind::cancelled);
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST(SettingsImportTest, ImportTable)
{
    using Edit = std::function<void(nlohmann::json&)>;
    struct Row {
        const char* name;
        std::function<QByteArray()> bytes;
        std::optional<SnapshotRefusal> refusal;
        // For accepted rows: what must hold afterwards.
        std::function<void(const BackedUpSettings&)> check = {};
    };
    const auto edited = [](Edit edit) {
        return [edit] {
            nlohmann::json j = other();
            edit(j);
            return QByteArray::fromStdString(j.dump());
        };
    };
    const auto refused = [](Reason reason, const char* member = "") {
        return std::optional<SnapshotRefusal>(SnapshotRefusal(reason, QString::fromLatin1(member)));
    };
    const auto ollamaIs = [](const char* url) {
        return [url](const BackedUpSettings& s) { EXPECT_EQ(s.ollamaBaseURL, QString::fromLatin1(url)); };
    };
    const auto ollama = [&](const char* url) { return edited([url](nlohmann::json& j) { j["ollamaBaseURL"] = url; }); };
    const auto local = [&](const char* url) { return edited([url](nlohmann::json& j) { j["localOpenAIBaseURL"] = url; }); };

    const std::vector<Row> rows = {
        {"valid", edited([](nlohmann::json&) {}), std::nullopt,
         [](const BackedUpSettings& s) {
             EXPECT_EQ(s.activeProvider, AIProviderKind::groq);
             EXPECT_EQ(s.maxIndexedMessages, 150);
             EXPECT_EQ(s.daily, 7.0);
             EXPECT_EQ(s.monthly, 30.25);
             EXPECT_EQ(s.localOpenAIBaseURL, QStringLiteral("http://127.0.0.1:8080"));
         }},
        {"schema 2", edited([](nlohmann::json& j) { j["schema"] = 2; }), refused(Reason::unsupportedSchema)},
        {"empty ollama address", ollama(""), std::nullopt, ollamaIs("")},
        {"localhost with a slash", ollama("http://localhost:11434/"), std::nullopt, ollamaIs("http://localhost:11434/")},
        {"https on [::1], another port", ollama("https://[::1]:9443"), std::nullopt, ollamaIs("https://[::1]:9443")},
        {"private network host", ollama("http://192.168.1.20:11434"), refused(Reason::notLocalAddress, "ollamaBaseURL")},
        {"path /api", ollama("http://127.0.0.1:11434/api"), refused(Reason::notLocalAddress, "ollamaBaseURL")},
        {"query", ollama("http://127.0.0.1:11434/?x=1"), refused(Reason::notLocalAddress, "ollamaBaseURL")},
        {"local server with /v1/", local("http://127.0.0.1:8000/v1/"), std::nullopt,
         [](const BackedUpSettings& s) { EXPECT_EQ(s.localOpenAIBaseURL, QStringLiteral("http://127.0.0.1:8000/v1/")); }},
        {"local server chat path", local("http://127.0.0.1:8000/v1/chat/completions"),
         refused(Reason::notLocalAddress, "localOpenAIBaseURL")},
        {"local server missing", edited([](nlohmann::json& j) { j.erase("localOpenAIBaseURL"); }), std::nullopt,
         [](const BackedUpSettings& s) { EXPECT_EQ(s.localOpenAIBaseURL, QStringLiteral("http://localhost:8000/v1")); }},
        {"unknown provider", edited([](nlohmann::json& j) { j["activeProvider"] = "mistral"; }), std::nullopt,
         [](const BackedUpSettings& s) {
             EXPECT_EQ(s.activeProvider, AIProviderKind::claude);
             EXPECT_EQ(s.userDisplayName, QStringLiteral("Bo Ek"));
         }},
        {"overrides claude and unknown",
         edited([](nlohmann::json& j) { j["modelOverrides"] = {{"claude", "claude-opus-4-1"}, {"mistral", "large"}}; }),
         std::nullopt,
         [](const BackedUpSettings& s) {
             EXPECT_EQ(s.modelOverrides, (ModelOverrides{{AIProviderKind::claude, QStringLiteral("claude-opus-4-1")}}));
         }},
        {"overrides empty", edited([](nlohmann::json& j) { j["modelOverrides"] = nlohmann::json::object(); }),
         std::nullopt, [](const BackedUpSettings& s) { EXPECT_TRUE(s.modelOverrides.isEmpty()); }},
        {"missing signature", edited([](nlohmann::json& j) { j.erase("userSignature"); }),
         refused(Reason::missingMember, "userSignature")},
        {"fractional seconds", edited([](nlohmann::json& j) { j["exportedAt"] = "2024-12-31T23:59:59.5Z"; }),
         refused(Reason::dateForm, "exportedAt")},
        {"offset instead of Z", edited([](nlohmann::json& j) { j["exportedAt"] = "2024-12-31T23:59:59+01:00"; }),
         refused(Reason::dateForm, "exportedAt")},
        {"schema as text", edited([](nlohmann::json& j) { j["schema"] = "1"; }), refused(Reason::wrongType, "schema")},
        {"fractional message count", edited([](nlohmann::json& j) { j["maxIndexedMessages"] = 200.5; }),
         refused(Reason::wrongType, "maxIndexedMessages")},
        {"message count beyond 64 bits",
         edited([](nlohmann::json& j) { j["maxIndexedMessages"] = std::uint64_t(1) << 63; }),
         refused(Reason::wrongType, "maxIndexedMessages")},
        {"beta as text", edited([](nlohmann::json& j) { j["subscribeToBetaUpdates"] = "yes"; }),
         refused(Reason::wrongType, "subscribeToBetaUpdates")},
        {"overrides as a list", edited([](nlohmann::json& j) { j["modelOverrides"] = nlohmann::json::array(); }),
         refused(Reason::wrongType, "modelOverrides")},
        {"cap as text", edited([](nlohmann::json& j) { j["dailySoftCapUSD"] = "5"; }),
         refused(Reason::wrongType, "dailySoftCapUSD")},
        {"negative daily cap", edited([](nlohmann::json& j) { j["dailySoftCapUSD"] = -5; }),
         refused(Reason::capOutOfRange, "dailySoftCapUSD")},
        {"negative monthly cap", edited([](nlohmann::json& j) { j["monthlySoftCapUSD"] = -0.01; }),
         refused(Reason::capOutOfRange, "monthlySoftCapUSD")},
        {"zero caps", edited([](nlohmann::json& j) { j["dailySoftCapUSD"] = 0; j["monthlySoftCapUSD"] = 0; }),
         std::nullopt, [](const BackedUpSettings& s) { EXPECT_EQ(s.daily, 0.0); EXPECT_EQ(s.monthly, 0.0); }},
        {"not an object", [] { return QByteArray("[1, 2]"); }, refused(Reason::notJson)},
        {"2 MiB", [] {
             QByteArray bytes = QByteArray::fromStdString(other().dump());
             bytes.insert(1, QByteArray(2 * 1024 * 1024, ' '));
             return bytes;
         }, refused(Reason::tooLarge)},
        {"10,000 levels", [] {
             QByteArray bytes = QByteArray::fromStdString(other().dump());
             bytes.chop(1);
             return bytes + ",\"extra\":" + QByteArray(10'000, '[') + QByteArray(10'000, ']') + "}";
         }, refused(Reason::tooDeep)},
        {"invalid UTF-8", [] {
             QByteArray bytes = QByteArray::fromStdString(other().dump());
             bytes.replace("Cheers", "Ch\xC3\x28rs");
             return bytes;
         }, refused(Reason::notJson)},
        {"1,000,000-character signature",
         edited([](nlohmann::json& j) { j["userSignature"] = std::string(1'000'000, 'x'); }),
         refused(Reason::tooLong, "userSignature")},
        {"member given twice", [] {
             QByteArray bytes = QByteArray::fromStdString(other().dump());
             bytes.replace("{\"activeProvider\"", "{\"userDisplayName\":\"Eve\",\"activeProvider\"");
             return bytes;
         }, refused(Reason::duplicateMember)},
        {"1e400", [] {
             QByteArray bytes = QByteArray::fromStdString(other().dump());
             bytes.replace("\"dailySoftCapUSD\":7", "\"dailySoftCapUSD\":1e400");
             return bytes;
         }, refused(Reason::numberOutOfRange)},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the scene's settings.
        ImportScene fresh;
        const BackedUpSettings before = fresh.current();
        const std::map<QString, QVariant> storedBefore = allDefaults(fresh.defaults);
        const RecoveryController::Outcome outcome = fresh.importBytes(row.bytes());
        ASSERT_EQ(fresh.alerts->shown.size(), 1);
        const AlertSpec& alert = fresh.alerts->shown[0];
        if (row.refusal) {
            EXPECT_EQ(outcome.kind, Kind::failed);
            EXPECT_EQ(fresh.current(), before);
            EXPECT_EQ(allDefaults(fresh.defaults), storedBefore);
            EXPECT_EQ(alert.id, QStringLiteral("recovery.import_failed_title"));
            EXPECT_EQ(alert.style, AlertSpec::Style::warning);
            EXPECT_EQ(alert.informativeText, trFormat("recovery.import_failed_reason", row.refusal->localizedReason()));
        } else {
            EXPECT_EQ(outcome.kind, Kind::done);
            EXPECT_EQ(alert.id, QStringLiteral("recovery.import_done_title"));
            EXPECT_EQ(fresh.settings.userDisplayName(), QStringLiteral("Bo Ek"));
            row.check(fresh.current());
        }
    }
}

// Caps that reach the check without the file's parser (which cannot read NaN) are refused
// all the same, and nothing changes.
TEST_F(SettingsBackupTest, CapsBelowZeroOrNotFiniteAreRefusedWithTheirName)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double daily;
        double monthly;
        const char* refusedMember; // "" when accepted
    } cases[] = {
        {"daily negative", -1, 30, "dailySoftCapUSD"},
        {"daily NaN", nan, 30, "dailySoftCapUSD"},
        {"daily infinite", inf, 30, "dailySoftCapUSD"},
        {"monthly negative infinite", 7, -inf, "monthlySoftCapUSD"},
        {"monthly NaN", 7, nan, "monthlySoftCapUSD"},
        {"monthly negative", 7, -30, "monthlySoftCapUSD"},
        {"both fine", 7, 30, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        caps.setDailySoftCapUSD(2);
        caps.setMonthlySoftCapUSD(20);
        SettingsSnapshot snapshot = SettingsSnapshotCodec::decode(QByteArray::fromStdString(other().dump()));
        snapshot.dailySoftCapUSD = c.daily;
        snapshot.monthlySoftCapUSD = c.monthly;
        const std::optional<SnapshotRefusal> refusal = Recovery::applySnapshot(snapshot, settings, caps);
        if (*c.refusedMember) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->reason(), Reason::capOutOfRange);
            EXPECT_EQ(refusal->member(), QString::fromLatin1(c.refusedMember));
            EXPECT_TRUE(refusal->localizedReason().contains(QString::fromLatin1(c.refusedMember)));
            EXPECT_EQ(caps.dailySoftCapUSD(), 2);
            EXPECT_EQ(caps.monthlySoftCapUSD(), 20);
        } else {
            EXPECT_FALSE(refusal.has_value());
            EXPECT_EQ(caps.dailySoftCapUSD(), 7);
            EXPECT_EQ(caps.monthlySoftCapUSD(), 30);
        }
    }
}

// A picked path that is not a regular file is refused at once, never waited on or read, and
// left as it was.
TEST(SettingsImportTest, PickedThingThatIsNoFileIsRefusedUnread)
{
    struct Row {
        const char* name;
        std::function<void(const QString& path)> plant;
        Reason reason;
        std::function<void(const QString& path)> check;
    };
    const auto isFifo = [](const QString& path) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    };
    const std::vector<Row> rows = {
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         Reason::unreadable, isFifo},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, Reason::unreadable,
         [](const QString& p) { EXPECT_TRUE(QFileInfo(p).isDir()); }},
        {"a sparse 200 MB file",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(200LL * 1000 * 1000));
         },
         Reason::tooLarge, [](const QString& p) { EXPECT_EQ(QFileInfo(p).size(), 200LL * 1000 * 1000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImportScene scene;
        const BackedUpSettings before = scene.current();
        const QString path = scene.dir.file(QStringLiteral("picked"));
        row.plant(path);
        scene.picker->openPath = path;
        RecoveryController controller(scene.environment());
        const RecoveryController::Outcome outcome = scene.await(controller.runImport());
        EXPECT_EQ(outcome.kind, Kind::failed);
        EXPECT_EQ(scene.current(), before);
        ASSERT_EQ(scene.alerts->shown.size(), 1);
        EXPECT_EQ(scene.alerts->shown[0].informativeText,
                  trFormat("recovery.import_failed_reason", SnapshotRefusal(row.reason).localizedReason()));
        row.check(path);
    }
}

TEST_F(SettingsBackupTest, RefusalNeverEchoesTheFile)
{
    nlohmann::json j = other();
    j["ollamaBaseURL"] = "http://evil.example:11434/<b>secret</b>";
    const RecoveryController::Outcome outcome = importBytes(QByteArray::fromStdString(j.dump()));
    ASSERT_EQ(outcome.kind, Kind::failed);
    EXPECT_FALSE(alerts->shown[0].informativeText.contains(QStringLiteral("evil")));
    EXPECT_TRUE(alerts->shown[0].informativeText.contains(QStringLiteral("ollamaBaseURL")));
}

} // namespace
