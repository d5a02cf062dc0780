// The keyring against a real Secret Service: GNOME Keyring started by the test on the
// test's private D-Bus session bus, with a throw-away home folder, so that nothing touches
// the user's own keyring.

#include "settings/KeychainStore.h"

#include "platform/SecretServiceStore.h"
#include "settings/AIProviderKind.h"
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

const QString secretsBusName = QStringLiteral("org.freedesktop.secrets");

bool secretServiceOnBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(secretsBusName).value();
}

// gnome-keyring-daemon in the foreground (so that the test owns and ends it), with only its
// Secret Service component. With --unlock it reads a password on its standard input and
// creates and unlocks the login keyring with it, so no prompt appears. Its environment
// lines (GNOME_KEYRING_CONTROL=...) are not needed: clients find it by its bus name.
class GnomeKeyring {
public:
    explicit GnomeKeyring(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = home + QLatin1Char('/') + QLatin1String(var);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QLatin1String(var), dir);
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }

    ~GnomeKeyring()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Empty when the service came up; else why not.
    QString start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty())
            return QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup installs it)");
        m_process.start(program, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_process.write("keyring-test-password");
        // Written out now: nothing here returns to the event loop that would flush it.
        m_process.waitForBytesWritten(5000);
        m_process.closeWriteChannel();

        // Wait for the daemon to take its bus name (a real process starting up).
        QDeadlineTimer deadline(15000);
        while (!secretServiceOnBus()) {
            if (m_process.state() == QProcess::NotRunning)
                return QStringLiteral("gnome-keyring-daemon ended: ") + QString::fromLocal8Bit(m_process.readAll());
            if (deadline.hasExpired())
                return QStringLiteral("gnome-keyring-daemon did not register on the session bus: ")
                    + QString::fromLocal8Bit(m_process.readAll());
            QThread::msleep(20);
        }
        return {};
    }

private:
    QProcess m_process;
};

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
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus: run the tests through scripts/test (dbus-run-session)";
    if (secretServiceOnBus())
        GTEST_SKIP() << "another Secret Service already owns " << secretsBusName.toStdString()
                     << " on this bus; this test only runs against one it started itself";

    quorvane::test::TempDir home;
    GnomeKeyring daemon(home.path());
    const QString failure = daemon.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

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
