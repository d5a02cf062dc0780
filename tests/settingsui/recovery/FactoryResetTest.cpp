// The factory reset over a temporary data folder, defaults store and shared suite, with a spy
// on the store operations that checks their order; and the wipe flow around it (confirmation,
// progress, outcome, relaunch).

#include "RecoveryFixture.h"

#include "support/GnomeKeyring.h"

#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SecretServiceStore.h"
#include "platform/SecretStore.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "settings/KeychainStore.h"
#include "settingsui/recovery/FactoryReset.h"
#include "style/StyleIndexerStatus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;
using Kind = RecoveryController::Outcome::Kind;

namespace {

const QStringList fullOrder = {
    QStringLiteral("wipeLocalIndex"), QStringLiteral("prepareTemplates"), QStringLiteral("prepareActivityHistory"),
    QStringLiteral("prepareFollowUps"), QStringLiteral("clearCosts"),    QStringLiteral("clearRequestLog"),
    QStringLiteral("stopTelemetry"),    QStringLiteral("resetTimeSaved"),
};

struct SpyStores final : FactoryResetStores {
    explicit SpyStores(DefaultsStore& defaults) : defaults(defaults) {}

    void wipeLocalIndex() override
    {
        note(QStringLiteral("wipeLocalIndex"));
        if (reindexing)
            throw StyleIndexWipeError::indexingInProgress();
    }
    void prepareTemplates() override { note(QStringLiteral("prepareTemplates")); }
    void prepareActivityHistory() override { note(QStringLiteral("prepareActivityHistory")); }
    void prepareFollowUps() override { note(QStringLiteral("prepareFollowUps")); }
    void clearCosts() override { note(QStringLiteral("clearCosts")); }
    void clearRequestLog() override { note(QStringLiteral("clearRequestLog")); }
    void stopTelemetry() override
    {
        note(QStringLiteral("stopTelemetry"));
        // As telemetry does: a fresh install id, which the defaults step then removes.
        defaults.setString(QStringLiteral("telemetryInstallId"), QStringLiteral("NEW-ID"));
    }
    void resetTimeSaved() override { note(QStringLiteral("resetTimeSaved")); }

    void note(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls << call;
    }
    QStringList recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    DefaultsStore& defaults;
    bool reindexing = false;
    std::mutex mutex;
    QStringList calls;
};

QStringList itemsBelow(const QString& folder)
{
    QStringList items;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items << QDir(folder).relativeFilePath(it.next());
    items.sort();
    return items;
}

struct ResetScene : RecoveryScene {
    ResetScene()
        : resetDefaults(dir.file(QStringLiteral("data/defaults.json")))
    {
        QDir().mkpath(data());
        resetDefaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        resetDefaults.setString(QStringLiteral("activeProvider"), QStringLiteral("claude"));
        auto suite = openSuite();
        suite->setValue(QStringLiteral("ComposeActionRequest.S1"), QByteArray("{}"));
        suite->setValue(QStringLiteral("MailExtension.lastSeen"), 12.5);
    }

    QString data() const { return dir.file(QStringLiteral("data")); }
    QString group() const { return dir.file(QStringLiteral("group")); }
    std::unique_ptr<SharedSuite> openSuite() const
    {
        return std::make_unique<SqliteSharedSuite>(group(), QStringLiteral("K7QXW2MZ4P.group.ai.quorvane.app"));
    }
    QString suiteFile() const
    {
        return SqliteSharedSuite::filePath(group(), QStringLiteral("K7QXW2MZ4P.group.ai.quorvane.app"));
    }

    FactoryReset::Environment resetEnvironment()
    {
        FactoryReset::Environment env;
        env.dataDirectory = data();
        env.defaults = &resetDefaults;
        const QString folder = group();
        env.openSuite = [folder]() -> std::unique_ptr<SharedSuite> {
            return std::make_unique<SqliteSharedSuite>(folder, QStringLiteral("K7QXW2MZ4P.group.ai.quorvane.app"));
        };
        env.suiteFile = suiteFile();
        env.stores = stores;
        env.unlink = unlink;
        return env;
    }

    RecoveryController::Environment wipeEnvironment()
    {
        RecoveryController::Environment env = environment();
        env.resetEnvironment = [this] { return resetEnvironment(); };
        return env;
    }

    // Runs the reset alone: the count, or the error's type.
    struct Result {
        std::optional<qint64> count;
        std::exception_ptr error;
    };
    Result reset()
    {
        quorvane::testing::Outcome<qint64> outcome = quorvane::testing::await(FactoryReset::run(resetEnvironment()));
        EXPECT_TRUE(outcome.finished);
        return {outcome.value, outcome.error};
    }

    QStringList suiteKeys() const
    {
        if (!QFile::exists(suiteFile()))
            return {};
        QStringList keys = openSuite()->keys();
        keys.sort();
        return keys;
    }

    DefaultsStore resetDefaults;
    FactoryReset::Unlinker unlink;
    std::shared_ptr<SpyStores> stores = std::make_shared<SpyStores>(resetDefaults);
};

TEST(FactoryResetTest, WhileReindexingNothingIsTouched)
{
    ResetScene s;
    s.dir.write(QStringLiteral("data/templates.json"), "[]");
    s.dir.write(QStringLiteral("data/samples/index.json"), "{}");
    s.stores->reindexing = true;
    const QStringList items = itemsBelow(s.data());
    const QStringList keys = s.resetDefaults.keys();
    const QStringList suiteKeys = s.suiteKeys();

    const ResetScene::Result result = s.reset();

    ASSERT_TRUE(result.error);
    EXPECT_THROW(std::rethrow_exception(result.error), StyleIndexWipeError);
    EXPECT_EQ(s.stores->recorded(), QStringList{QStringLiteral("wipeLocalIndex")});
    EXPECT_EQ(itemsBelow(s.data()), items);
    EXPECT_EQ(s.resetDefaults.keys(), keys);
    EXPECT_EQ(s.suiteKeys(), suiteKeys);
}

TEST(FactoryResetTest, FolderTable)
{
    struct Row {
        const char* name;
        QStringList files;
        qint64 count;
        QStringList left;
    };
    // defaults.json lives in the data folder as in the product, and is counted too.
    const std::vector<Row> rows = {
        {"only the journal", {QStringLiteral("inbox_reset_intents.json")}, 1, {QStringLiteral("inbox_reset_intents.json")}},
        {"a subfolder with two files", {QStringLiteral("sub/a.json"), QStringLiteral("sub/b.json")}, 4, {}},
        {"a journal inside a subfolder", {QStringLiteral("sub/inbox_reset_intents.json"), QStringLiteral("sub/x")}, 3, {}},
        {"hidden files", {QStringLiteral(".style-generation-staging-1/s"), QStringLiteral(".wipe-marker")}, 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetScene s;
        for (const QString& file : row.files)
            s.dir.write(QStringLiteral("data/") + file, "x");
        // The first row's reset keeps every store writer of this process stopped: the later
        // rows' settings file is laid down by hand.
        s.resetDefaults.flush();
        if (!QFile::exists(s.dir.file(QStringLiteral("data/defaults.json"))))
            s.dir.write(QStringLiteral("data/defaults.json"), "{}");

        const ResetScene::Result result = s.reset();

        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.count, row.count);
        EXPECT_EQ(itemsBelow(s.data()), row.left);
        EXPECT_EQ(s.stores->recorded(), fullOrder);
        // A first launch's defaults and suite: no key at all, and no suite file.
        EXPECT_TRUE(s.resetDefaults.keys().isEmpty());
        EXPECT_FALSE(QFile::exists(s.suiteFile()));
        EXPECT_TRUE(s.suiteKeys().isEmpty());
    }
}

TEST(FactoryResetTest, OnlyTheJournalCountsNothingWithoutTheDefaultsFile)
{
    ResetScene s;
    s.dir.write(QStringLiteral("data/inbox_reset_intents.json"), "{\"intents\":[]}");
    // The scene's store has written its file before it goes.
    s.resetDefaults.flush();
    QFile::remove(s.dir.file(QStringLiteral("data/defaults.json")));
    // An in-memory defaults store, so that nothing writes the file again.
    DefaultsStore memory;
    memory.setBool(QStringLiteral("x"), true);
    FactoryReset::Environment env = s.resetEnvironment();
    env.defaults = &memory;
    env.stores = std::make_shared<SpyStores>(memory);
    EXPECT_EQ(RecoveryScene::await(FactoryReset::run(env)), 0);
    EXPECT_EQ(itemsBelow(s.data()), QStringList{QStringLiteral("inbox_reset_intents.json")});
    EXPECT_EQ(s.dir.read(QStringLiteral("data/inbox_reset_intents.json")), QByteArray("{\"intents\":[]}"));
}

// Settings written while the reset runs, from another thread and from the window's progress
// handler, never land in the wiped folder nor make the reset report failure.
TEST(FactoryResetTest, SettingsWrittenDuringTheResetLandNowhere)
{
    ResetScene s;
    for (int i = 0; i < 40; ++i)
        s.dir.write(QStringLiteral("data/sub%1/file").arg(i), "x");
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (qint64 i = 0; !done.load(); ++i) {
            if (s.resetDefaults.set(QStringLiteral("writtenMeanwhile"), i))
                ++written;
            std::this_thread::yield(); // lets the reset take the store's lock between writes
        }
    });
    // The writer is at work before the reset begins.
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return written.load() > 2; }));
    int progressWrites = 0;
    const auto progress = [&](const FactoryResetProgress&) {
        progressWrites += s.resetDefaults.set(QStringLiteral("fromTheWindow"), true) ? 1 : 0;
    };
    const quorvane::testing::Outcome<qint64> outcome =
        quorvane::testing::await(FactoryReset::run(s.resetEnvironment(), progress));
    done = true;
    writer.join();

    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(itemsBelow(s.data()), QStringList{});
    EXPECT_TRUE(s.resetDefaults.keys().isEmpty());
    EXPECT_EQ(progressWrites, 0);
    // Stopped until the relaunch.
    EXPECT_FALSE(s.resetDefaults.set(QStringLiteral("later"), true));
    EXPECT_FALSE(QFile::exists(s.dir.file(QStringLiteral("data/defaults.json"))));
}

// Another store's write handed over before the reset reaches the disk before the wipe (and
// goes with it); one made while the wipe runs is refused, so nothing lands in the emptied
// folder and the reset succeeds.
TEST(FactoryResetTest, OtherStoresAreFlushedThenStoppedBeforeTheWipe)
{
    ResetScene s;
    DefaultsStore other(s.dir.file(QStringLiteral("data/other-settings.json")));
    other.setString(QStringLiteral("before"), QStringLiteral("handed over"));
    bool wroteDuringWipe = false;
    s.unlink = [&](int folderFd, const char* name, int flags) {
        if (!wroteDuringWipe) {
            wroteDuringWipe = true;
            other.setString(QStringLiteral("during"), QStringLiteral("the wipe"));
        }
        return ::unlinkat(folderFd, name, flags);
    };

    const ResetScene::Result result = s.reset();
    other.flush();

    ASSERT_TRUE(wroteDuringWipe);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.count.has_value());
    EXPECT_EQ(itemsBelow(s.data()), QStringList{});
    // The write was refused, not lost in memory: the store still answers with it.
    EXPECT_EQ(other.string(QStringLiteral("during")), QStringLiteral("the wipe"));
}

TEST(FactoryResetTest, MissingDataFolderCountsNothingAndSucceeds)
{
    ResetScene s;
    DefaultsStore memory;
    FactoryReset::Environment env = s.resetEnvironment();
    env.dataDirectory = s.dir.file(QStringLiteral("never-made"));
    env.defaults = &memory;
    env.stores = std::make_shared<SpyStores>(memory);
    EXPECT_EQ(RecoveryScene::await(FactoryReset::run(env)), 0);
    EXPECT_FALSE(QFile::exists(env.dataDirectory));
}

TEST(FactoryResetTest, LinksAreRemovedAsLinksAndTheirTargetsKept)
{
    ResetScene s;
    s.dir.write(QStringLiteral("outside/keep/a.txt"), "keep");
    s.dir.write(QStringLiteral("outside/b.txt"), "keep");
    ASSERT_TRUE(QFile::link(s.dir.file(QStringLiteral("outside")), s.dir.file(QStringLiteral("data/folder-link"))));
    ASSERT_TRUE(QFile::link(s.dir.file(QStringLiteral("outside/b.txt")), s.dir.file(QStringLiteral("data/file-link"))));
    s.dir.write(QStringLiteral("data/sub/inner-x"), "x");
    ASSERT_TRUE(QFile::link(s.dir.file(QStringLiteral("outside")), s.dir.file(QStringLiteral("data/sub/inner-link"))));

    const ResetScene::Result result = s.reset();

    ASSERT_FALSE(result.error);
    // defaults.json, the two links, sub and its two items: links counted, never entered.
    EXPECT_EQ(result.count, 6);
    EXPECT_TRUE(itemsBelow(s.data()).isEmpty());
    EXPECT_EQ(itemsBelow(s.dir.file(QStringLiteral("outside"))),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("keep"), QStringLiteral("keep/a.txt")}));
    EXPECT_EQ(s.dir.read(QStringLiteral("outside/keep/a.txt")), QByteArray("keep"));
}

TEST(FactoryResetTest, RemovalFailureStillDeletesTheRestAndTheFlowRelaunches)
{
    ResetScene s;
    s.dir.write(QStringLiteral("data/a.json"), "x");
    s.dir.write(QStringLiteral("data/locked/inner.json"), "x");
    s.dir.write(QStringLiteral("data/z.json"), "x");
    const QByteArray locked = QFile::encodeName(s.dir.file(QStringLiteral("data/locked")));
    ASSERT_EQ(::chmod(locked.constData(), 0500), 0);
    struct Unlock {
        QByteArray path;
        ~Unlock() { ::chmod(path.constData(), 0700); }
    } unlock{locked};
    // The superuser ignores the folder's mode: there the read-only folder refuses as the
    // kernel would for anyone else.
    if (::geteuid() == 0) {
        s.unlink = [](int folderFd, const char* name, int flags) {
            struct stat info {};
            if (::fstat(folderFd, &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
                errno = EACCES;
                return -1;
            }
            return ::unlinkat(folderFd, name, flags);
        };
    }

    s.alerts->answers = {0, 0};
    RecoveryController controller(s.wipeEnvironment());
    const RecoveryController::Outcome outcome = RecoveryScene::await(controller.runWipe());

    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_EQ(itemsBelow(s.data()), (QStringList{QStringLiteral("locked"), QStringLiteral("locked/inner.json")}));
    EXPECT_EQ(s.stores->recorded(), fullOrder);
    ASSERT_EQ(s.alerts->shown.size(), 2);
    EXPECT_EQ(s.alerts->shown[1].id, QStringLiteral("recovery.factory_reset_failed_title"));
    EXPECT_EQ(s.alerts->shown[1].buttons, QStringList{tr("recovery.relaunch")});
    EXPECT_EQ(s.relaunches, 1);
    EXPECT_FALSE(controller.resetRunning());

    // The error itself is the removal's, thrown after the checks.
    s.dir.write(QStringLiteral("data/again.json"), "x");
    const ResetScene::Result again = s.reset();
    ASSERT_TRUE(again.error);
    EXPECT_THROW(std::rethrow_exception(again.error), FileError);
}

TEST(FactoryResetTest, WipeFlowConfirmsShowsProgressAndRelaunches)
{
    ResetScene s;
    for (int i = 0; i < 40; ++i)
        s.dir.write(QStringLiteral("data/f%1/file.json").arg(i), "x");
    auto secrets = std::make_shared<InMemorySecretStore>();
    SecretStore::setShared(secrets);
    struct Restore {
        ~Restore() { SecretStore::setShared(nullptr); }
    } restore;
    KeychainStore::write(keychainKey(AIProviderKind::claude), QStringLiteral("sk-ant-keep"));

    // Cancelled: nothing runs.
    s.alerts->answers = {1};
    RecoveryController controller(s.wipeEnvironment());
    EXPECT_EQ(RecoveryScene::await(controller.runWipe()).kind, Kind::cancelled);
    EXPECT_TRUE(s.stores->recorded().isEmpty());
    EXPECT_EQ(s.relaunches, 0);
    const AlertSpec& confirm = s.alerts->shown.at(0);
    EXPECT_EQ(confirm.id, QStringLiteral("privacy.wipe"));
    EXPECT_EQ(confirm.style, AlertSpec::Style::warning);
    EXPECT_EQ(confirm.informativeText, tr("recovery.factory_reset_confirm"));
    EXPECT_EQ(confirm.buttons, (QStringList{tr("privacy.wipe"), tr("action.cancel")}));

    s.alerts->answers = {0, 0};
    bool sawRunning = false;
    QObject::connect(&controller, &RecoveryController::resetChanged, [&] { sawRunning |= controller.resetRunning(); });
    EXPECT_EQ(RecoveryScene::await(controller.runWipe()).kind, Kind::done);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(s.alerts->shown.at(2).id, QStringLiteral("recovery.factory_reset_done_title"));
    EXPECT_EQ(s.relaunches, 1);
    // The last progress reached the main thread: every counted item removed.
    EXPECT_FALSE(controller.resetProgress().counting);
    EXPECT_EQ(controller.resetProgress().counted, 81);
    EXPECT_EQ(controller.resetProgress().removed, 81);
    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::claude)), QStringLiteral("sk-ant-keep"));
}

TEST(FactoryResetTest, KeyringKeysSurviveAgainstGnomeKeyring)
{
    TempDir home;
    if (!GnomeKeyring::installed())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    GnomeKeyring daemon(home.path());
    const QString why = daemon.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    SecretStore::setShared(std::make_shared<SecretServiceStore>(std::chrono::seconds(30)));
    struct Restore {
        ~Restore() { SecretStore::setShared(nullptr); }
    } restore;
    KeychainStore::write(keychainKey(AIProviderKind::groq), QStringLiteral("gsk_survives_reset"));
    KeychainStore::write(keychainKey(AIProviderKind::openai), QStringLiteral("sk-proj-survives"));

    ResetScene s;
    s.dir.write(QStringLiteral("data/usage.json"), "[]");
    ASSERT_FALSE(s.reset().error);

    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::groq)), QStringLiteral("gsk_survives_reset"));
    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::openai)), QStringLiteral("sk-proj-survives"));
    KeychainStore::deleteItem(keychainKey(AIProviderKind::groq));
    KeychainStore::deleteItem(keychainKey(AIProviderKind::openai));
}

} // namespace
