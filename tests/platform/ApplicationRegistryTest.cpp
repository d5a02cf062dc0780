// Installed copies as the desktop lists them: desktop entries named after the identifier in
// the XDG data folders of a temporary home.
#include "platform/installs/ApplicationRegistry.h"

#include "platform/desktopentry/DesktopEntry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvane;

namespace {

// Lays out a small set of XDG data folders in the temporary folder, fills them with desktop
// entries and runnable programs, and restores the search path afterwards.
class ApplicationRegistryTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        // The value reads system:vendor:extra, as full paths. Their order counts, because the test
        // expects results in search order.
        qputenv("XDG_DATA_DIRS", QStringList{temp.file(QStringLiteral("system")), temp.file(QStringLiteral("vendor")),
                                             temp.file(QStringLiteral("extra"))}
                                     .join(u':')
                                     .toUtf8());
    }
    void TearDown() override
    {
        // A variable that was unset before comes back empty, which the XDG base directory rules
        // treat the same way.
        qputenv("XDG_DATA_DIRS", m_savedDataDirs);
        TempDirTest::TearDown();
    }

    QString executable(const QString& relative)
    {
        const QString path = temp.write(relative, "#!/bin/sh\n");
        // A fresh file is not executable. This sets the owner's bits to read, write and run, so
        // the entry points to a program that can really be started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Writes the head shared by application entries and appends the body. An entry of another type
    // has to be written out in full, since Type is fixed here.
    void entry(const QString& relative, const QByteArray& body)
    {
        temp.write(relative, "[Desktop Entry]\nType=Application\nName=Quorvane\n" + body);
    }

    QByteArray m_savedDataDirs;
};

TEST_F(ApplicationRegistryTest, ListsTheEntriesNamedAfterTheIdentifierInSearchOrder)
{
    const QString current = executable(QStringLiteral("opt/quorvane/bin/quorvane"));
    // The space in the folder name forces the Exec line that names this program to quote it.
    const QString older = executable(QStringLiteral("opt/old copy/quorvane"));
    const QString tried = executable(QStringLiteral("opt/tried/quorvane"));
    entry(QStringLiteral("XDG_DATA_HOME/applications/ai.quorvane.app.desktop"),
          "Exec=\"" + older.toUtf8() + "\" %U\n");
    entry(QStringLiteral("system/applications/ai.quorvane.app.desktop"), "Exec=" + current.toUtf8() + " --flag\n");
    // TryExec names the program when present.
    entry(QStringLiteral("vendor/applications/ai.quorvane.app.desktop"),
          "TryExec=" + tried.toUtf8() + "\nExec=/usr/bin/env " + tried.toUtf8() + "\n");
    // Not listed: another identifier, a hidden entry, a missing program, not an application.
    entry(QStringLiteral("system/applications/ai.quorvane.app.helper.desktop"), "Exec=" + current.toUtf8() + "\n");
    entry(QStringLiteral("extra/applications/ai.quorvane.app.desktop"), "Hidden=true\nExec=" + current.toUtf8() + "\n");
    temp.write(QStringLiteral("XDG_DATA_HOME/applications/com.brindlecove.app.desktop"),
               "[Desktop Entry]\nType=Link\nURL=" + current.toUtf8() + "\n");
    entry(QStringLiteral("system/applications/com.brindlecove.app.desktop"), "Exec=/nowhere/brindlecove\n");

    DesktopEntryRegistry registry;
    // The entry in the home data folder comes first, then system, then vendor. All three share one
    // file name, so an entry in an earlier folder does not hide those in later ones.
    const QList<QUrl> expected{QUrl::fromLocalFile(older), QUrl::fromLocalFile(current), QUrl::fromLocalFile(tried)};
    EXPECT_EQ(registry.applicationURLs(QStringLiteral("ai.quorvane.app")), expected);
    // This identifier has two entries, a link and one whose program does not exist, and neither
    // may be listed.
    EXPECT_TRUE(registry.applicationURLs(QStringLiteral("com.brindlecove.app")).isEmpty());
}

struct ExecCase {
    // Also used as the suffix of the test's name, so it must hold only letters, digits and
    // underscores and be unique among the cases.
    const char* name;
    QString exec;
    QStringList arguments;
};

class DesktopEntryExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, SplitsArgumentsAsTheFormatQuotesThem)
{
    // The value as read from the file, string escapes included.
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nExec=" + GetParam().exec.toUtf8() + "\n");
    // Must be an ASSERT, because the next line dereferences the entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(DesktopEntry::execArguments(entry->value(QStringLiteral("Exec"))), GetParam().arguments);
}

// Two layers are undone in turn: value removes the string escapes, then execArguments removes the
// quoting. In quotedEscapes four backslashes become two and then one, while \" and \$ lose theirs
// in the second step. %% becomes a single percent sign, but a field code such as %U is passed
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopEntryExec,
    ::testing::Values(
        ExecCase{"plain", QStringLiteral("/usr/bin/quorvane --x %U"),
                 {QStringLiteral("/usr/bin/quorvane"), QStringLiteral("--x"), QStringLiteral("%U")}},
        ExecCase{"quotedSpace", QStringLiteral("\"/opt/my apps/q\" a"), {QStringLiteral("/opt/my apps/q"), QStringLiteral("a")}},
        ExecCase{"quotedEscapes", QStringLiteral(R"("/opt/a\\\\b \"c\" \$d" e)"),
                 {QStringLiteral(R"(/opt/a\b "c" $d)"), QStringLiteral("e")}},
        ExecCase{"percent", QStringLiteral("/opt/100%%/q"), {QStringLiteral("/opt/100%/q")}},
        ExecCase{"extraSpaces", QStringLiteral("  q   a "), {QStringLiteral("q"), QStringLiteral("a")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntry, AQuotedProgramReadsBackAsWritten)
{
    for (const QString& program : {QStringLiteral("/opt/plain/quorvane"), QStringLiteral(R"(/opt/we"ird $dir\ `x` 100%/q)")}) {
        // Written in the reverse order of reading: the argument is quoted first and the result
        // escaped as a string value. The second program holds a quote, a space, a dollar sign, a
        // backslash, backticks and a percent sign, so a swapped or missing layer shows.
        const QByteArray file = "[Desktop Entry]\nExec="
                                + DesktopEntry::escapeValue(DesktopEntry::quoteExecArgument(program)).toUtf8() + "\n";
        const auto entry = DesktopEntry::parse(file);
        ASSERT_TRUE(entry);
        EXPECT_EQ(DesktopEntry::execArguments(entry->value(QStringLiteral("Exec"))), QStringList{program}) << file.constData();
    }
}

TEST(DesktopEntry, ReadsOnlyTheMainGroupAndItsFirstValues)
{
    // The action group stands before the main one, so its Exec must not leak into the result.
    // Spaces around the equals sign are dropped, \s reads as a space, and the second Name does not
    // replace the first.
    const auto entry = DesktopEntry::parse("# comment\n[Desktop Action x]\nExec=other\n[Desktop Entry]\n"
                                           "Name = Quorvane\\sApp\nName[de]=Q\nHidden=true\nName=Second\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("Name")), QStringLiteral("Quorvane App"));
    EXPECT_EQ(entry->value(QStringLiteral("Name[de]")), QStringLiteral("Q"));
    EXPECT_FALSE(entry->contains(QStringLiteral("Exec")));
    EXPECT_TRUE(entry->boolean(QStringLiteral("Hidden")));
    // Without a main group there is no entry at all, rather than an empty one.
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nExec=x\n"));
}

} // namespace
