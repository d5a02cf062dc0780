// `quorvane --help` and `--version` answer and exit without starting anything: run with no
// display reachable (an application object could not even be made), on a bus of the test's
// own, with empty XDG folders.
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace quorvane::test {
namespace {

struct InformationalOption {
    const char* argument;
    const char* expected; // the start of the output
};

class CommandLineTest : public ::testing::TestWithParam<InformationalOption> {};

TEST_P(CommandLineTest, AnswersAndExitsWithoutStartingAnything)
{
    TempDir temp;
    PrivateBus bus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":none"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), {QString::fromLatin1(GetParam().argument)});
    ASSERT_TRUE(app.waitForFinished(3000)) << "still running";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_TRUE(output.startsWith(QLatin1String(GetParam().expected))) << output.toStdString();

    // Nothing was started or left behind: no mail host on the bus, no files.
    QDBusConnection connection = bus.connect();
    EXPECT_FALSE(connection.interface()->isServiceRegistered(QStringLiteral("ai.quorvane.MailHost")).value());
    QDirIterator files(temp.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest,
                         ::testing::Values(InformationalOption{"--help", "Usage: quorvane"},
                                           InformationalOption{"-h", "Usage: quorvane"},
                                           InformationalOption{"--version", "Quorvane "},
                                           InformationalOption{"-v", "Quorvane "}),
                         [](const ::testing::TestParamInfo<InformationalOption>& info) {
                             std::string name;
                             for (const char* c = info.param.argument; *c; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name + (info.param.argument[1] == '-' ? "Long" : "Short");
                         });

} // namespace
} // namespace quorvane::test
