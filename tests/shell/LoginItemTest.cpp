// The login item toggled for real: the autostart entry in a temporary home.
#include "shell/LoginItem.h"

#include "platform/desktopentry/DesktopEntry.h"
#include "platform/loginitem/LoginItemBackend.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvane;

namespace {

// Turns the login item on and off through the shared backend and checks the outcome in the
// autostart entry on disk. Set-up writes an executable script into the temporary home, binds a
// backend to it and installs that backend, so that the static LoginItem calls reach it. The tests
// cover toggling, entries that do not count as enabled, and a write that fails.
class LoginItemTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already write into the temporary
        // folder.
        TempDirTest::SetUp();
        // A program whose path needs quoting in the entry.
        program = temp.write(QStringLiteral("opt/my \"apps\"/quorvane"), "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        backend = std::make_shared<XdgAutostartLoginItem>(QStringLiteral("ai.quorvane.app"), program);
        LoginItemBackend::setShared(backend);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the shared backend is gone before the base
        // teardown runs.
        LoginItemBackend::setShared(nullptr);
        TempDirTest::TearDown();
    }
    // Spelled out here and not taken from the backend, so that a test can hold the two against
    // each other.
    QString entryPath() const { return temp.file(QStringLiteral("XDG_CONFIG_HOME/autostart/ai.quorvane.app.desktop")); }

    QString program;
    std::shared_ptr<XdgAutostartLoginItem> backend;
};

TEST_F(LoginItemTest, TogglesTheAutostartEntry)
{
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_TRUE(LoginItem::setEnabled(true));
    EXPECT_TRUE(LoginItem::isEnabled());
    ASSERT_EQ(backend->entryPath(), entryPath());

    const auto entry = DesktopEntry::read(entryPath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry->value(QStringLiteral("Name")), QStringLiteral("Quorvane"));
    // A round trip: the path holds a space and double quotes, and must still come back as exactly
    // one argument.
    EXPECT_EQ(DesktopEntry::execArguments(entry->value(QStringLiteral("Exec"))), QStringList{program});

    // Enabling twice keeps one entry; disabling removes it, also twice.
    EXPECT_TRUE(LoginItem::setEnabled(true));
    // The return value is the state after the call and not success, so false is the expected
    // answer to switching off.
    EXPECT_FALSE(LoginItem::setEnabled(false));
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(LoginItem::setEnabled(false));
}

TEST_F(LoginItemTest, EntriesThatWouldNotStartThisCopyAreNotEnabled)
{
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=/opt/elsewhere/quorvane\n";
    // Quoted as an Exec argument first, then escaped as an entry value. The path is thus right for
    // this copy, and the line appended in the cases below is what turns the entry off.
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec="
                           + DesktopEntry::escapeValue(DesktopEntry::quoteExecArgument(program)).toUtf8() + "\n";
    // Another program, this program switched off by either of two keys, and text that is no entry
    // at all.
    const QByteArray cases[] = {other, own + "Hidden=true\n", own + "X-GNOME-Autostart-enabled=false\n", "not an entry"};
    for (const QByteArray& contents : cases) {
        temp.write(QStringLiteral("XDG_CONFIG_HOME/autostart/ai.quorvane.app.desktop"), contents);
        EXPECT_FALSE(LoginItem::isEnabled()) << contents.constData();
    }
    // Enabling replaces such an entry with one for this copy.
    EXPECT_TRUE(LoginItem::setEnabled(true));
}

TEST_F(LoginItemTest, AFailureIsLoggedAndTheActualStateReturned)
{
    // A file where the autostart folder should be: the entry cannot be written.
    temp.write(QStringLiteral("XDG_CONFIG_HOME/autostart"), "in the way");
    testing::internal::CaptureStderr();
    const bool enabled = LoginItem::setEnabled(true);
    // This ends the capture and must come before the log is examined.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(enabled);
    EXPECT_NE(log.find("[Quorvane] LoginItem: register failed: "), std::string::npos) << log;
}

} // namespace
