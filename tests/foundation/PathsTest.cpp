/*
 * Checks where the application keeps its data and logs, and how its private folders are created.
 * Paths are worked out from the environment at each call, so the test can change variables through
 * ScopedEnv and see the new result at once. A temporary folder takes the place of the home and XDG
 * folders, and the permission test reads the modes back with stat.
 */
#include <gtest/gtest.h>

#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorvane;

namespace {

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    // The initialisers record the old state before the body overwrites it. The name is kept as a
    // pointer, not copied, so it must outlive the object; string literals do.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was unset must be removed again, since an empty value is not the same as
        // none.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(Paths, FollowXdgVariablesAtEachCall)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString state = dir.filePath(QStringLiteral("state"));
    {
        ScopedEnv d("XDG_DATA_HOME", QFile::encodeName(data));
        ScopedEnv s("XDG_STATE_HOME", QFile::encodeName(state));
        EXPECT_EQ(Paths::dataDirectory(), data + QStringLiteral("/Quorvane"));
        EXPECT_EQ(Paths::logDirectory(), state + QStringLiteral("/Quorvane/logs"));
        EXPECT_EQ(Paths::groupDirectory(), data + QStringLiteral("/group.ai.quorvane.app"));
        EXPECT_EQ(Paths::earlierDataDirectory(EarlierProduct::Brindlecove), data + QStringLiteral("/Brindlecove"));
        EXPECT_EQ(Paths::earlierDataDirectory(EarlierProduct::Tovrel), data + QStringLiteral("/Tovrel"));
        EXPECT_EQ(Paths::earlierLogDirectory(EarlierProduct::Brindlecove), state + QStringLiteral("/Brindlecove/logs"));
        EXPECT_EQ(Paths::earlierLogDirectory(EarlierProduct::Tovrel), state + QStringLiteral("/Tovrel/logs"));
    }
    // Unset, empty or relative values fall back to the home folder.
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv d("XDG_DATA_HOME", "relative/path");
    ScopedEnv s("XDG_STATE_HOME", "");
    EXPECT_EQ(Paths::dataDirectory(), dir.path() + QStringLiteral("/.local/share/Quorvane"));
    EXPECT_EQ(Paths::logDirectory(), dir.path() + QStringLiteral("/.local/state/Quorvane/logs"));
}

TEST(Paths, EnsurePrivateDirectoryCreatesAndTightens)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("x/y/Quorvane"));
    ASSERT_TRUE(Paths::ensurePrivateDirectory(nested));
    struct stat st;
    // The top folder x is checked along with the innermost one, so parents created on the way must
    // be private too.
    for (const QString& p : {nested, dir.filePath(QStringLiteral("x"))}) {
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p.toStdString();
    }
    // Loosens the existing folder on purpose; the second call must bring it back to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(nested).constData(), 0755), 0);
    ASSERT_TRUE(Paths::ensurePrivateDirectory(nested));
    ASSERT_EQ(::stat(QFile::encodeName(nested).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(Paths::ensurePrivateDirectory(file.fileName()));
}
