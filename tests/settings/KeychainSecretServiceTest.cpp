// The keyring against a real Secret Service: GNOME Keyring started by the test on a bus of
// its own, with a throw-away home folder, so that nothing touches the user's own keyring.

#include "settings/KeychainStore.h"

#include "platform/SecretServiceStore.h"
#include "settings/AIProviderKind.h"
#include "support/GnomeKeyring.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <future>

using namespace quorvane;

namespace {

QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    return files;
}

TEST(KeychainSecretService, RoundTripThroughGnomeKeyring)
{
    quorvane::test::TempDir home;
    if (!test::GnomeKeyring::installed())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    test::GnomeKeyring daemon(home.path());
    const QString why = daemon.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    auto store = std::make_shared<SecretServiceStore>(std::chrono::seconds(30));
    SecretStore::setShared(store);
    struct Restore {
        ~Restore() { SecretStore::setShared(nullptr); }
    } restore;

    const QString account = keychainKey(AIProviderKind::groq);
    const QString service = KeychainStore::service();

    EXPECT_EQ(KeychainStore::read(account), std::nullopt);
    EXPECT_EQ(store->update(service, account, "x"), secretItemNotFound);

    KeychainStore::write(account, QStringLiteral("  gsk-live-123 \n"));
    EXPECT_EQ(KeychainStore::read(account), QStringLiteral("gsk-live-123"));
    EXPECT_EQ(store->read(service, account).data, QByteArray("gsk-live-123")) << "stored trimmed";
    EXPECT_EQ(store->add(service, account, "x"), secretDuplicateItem);

    // Replacing goes through update; another thread reads the new key.
    KeychainStore::write(account, QStringLiteral("gsk-live-456"));
    auto fromWorker = std::async(std::launch::async, [&] { return KeychainStore::read(account); });
    EXPECT_EQ(fromWorker.get(), QStringLiteral("gsk-live-456"));
    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::claude)), std::nullopt) << "accounts are separate";

    KeychainStore::write(account, QStringLiteral(" \n"));
    EXPECT_EQ(KeychainStore::read(account), std::nullopt);
    EXPECT_NO_THROW(KeychainStore::deleteItem(account));

    // The only files written are the keyring's own.
    for (const QString& file : filesBelow(home.path()))
        EXPECT_TRUE(file.startsWith(QStringLiteral("XDG_DATA_HOME/keyrings/"))
                    || file.startsWith(QStringLiteral("XDG_RUNTIME_DIR/")))
            << file.toStdString();
}

// With no Secret Service reachable every operation fails with the store's error, and no key
// lands in a file. Runs in a fresh process so that the bus address can be pointed nowhere
// before anything connects.
TEST(KeychainSecretService, WithoutASecretServiceEveryOperationFailsAndNothingIsWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quorvane::test::TempDir home;
    const QByteArray homePath = home.path().toUtf8();

    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + homePath + "/no-bus-here");
            qputenv("HOME", homePath);
            qputenv("XDG_CONFIG_HOME", homePath + "/config");
            qputenv("XDG_DATA_HOME", homePath + "/data");
            SecretStore::setShared(std::make_shared<SecretServiceStore>(std::chrono::seconds(20)));
            const QString account = keychainKey(AIProviderKind::openai);
            // Every operation fails as "no keyring available".
            int failures = 0;
            auto attempt = [&](const char* what, const std::function<void()>& op) {
                try {
                    op();
                    fprintf(stderr, "%s succeeded\n", what);
                } catch (const KeychainError& e) {
                    fprintf(stderr, "%s failed with %d\n", what, e.status());
                    failures += e.status() == secretNotAvailable ? 1 : 0;
                }
            };
            attempt("write", [&] { KeychainStore::write(account, QStringLiteral("sk-never-stored")); });
            attempt("read", [&] { KeychainStore::read(account); });
            attempt("delete", [&] { KeychainStore::deleteItem(account); });
            const QStringList written = filesBelow(QString::fromUtf8(homePath));
            for (const QString& file : written)
                fprintf(stderr, "file written: %s\n", qPrintable(file));
            fflush(stderr);
            std::_Exit(failures == 3 && written.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
