// Merging, sorting and the duplicate rule of the install audit, over a scripted registry and
// over real desktop entries in a temporary home.
#include "shell/InstallAudit.h"

#include "platform/installs/ApplicationRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

using namespace quorvane;

namespace {

// Checks how the installs found under two application identifiers become one list sorted by path,
// and which of them count as duplicates of the running copy. The table-driven suites pass file
// URLs straight in or through a registry that answers from a map and records what it was asked.
// The last test uses a registry that reads desktop entries written into a temporary folder, with
// XDG_DATA_DIRS pointed there meanwhile. Results are compared as lists of path strings, so their
// order counts as much as their content.
class ScriptedRegistry final : public ApplicationRegistry {
public:
    QList<QUrl> applicationURLs(const QString& identifier) const override
    {
        asked.append(identifier);
        // value() gives an empty list for an identifier without an entry and, unlike operator[],
        // adds nothing to the map.
        return byIdentifier.value(identifier);
    }
    QMap<QString, QList<QUrl>> byIdentifier;
    // Mutable because the lookup is const; it keeps repeats and order, so a test can tell which
    // identifier was asked first.
    mutable QStringList asked;
};

// The path is not tidied here, so dot segments and double slashes reach the code under test as
// written.
QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// Order and repeats are kept, so comparing the result also checks the sorting and the merging.
QStringList paths(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls)
        out.append(url.path());
    return out;
}

struct MergeCase {
    const char* name;
    // One inner list per identifier asked.
    QList<QList<QUrl>> lists;
    QStringList expected;
};

class MergedInstallations : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergedInstallations, ListsEachPathOnceSortedByPath)
{
    EXPECT_EQ(paths(InstallAudit::mergedInstallations(GetParam().lists)), GetParam().expected);
}

// In dotAndDotDot, /opt/q/./bin/../quorvane loses "." and "bin/..", and /opt//q/quorvane its
// double slash, so three spellings give one path. Upper case leads because Q is 0x51 and q is
// 0x71. U+1F600 begins with the unit 0xD83D, below 0xFF21, so comparing units would put it first.
// With the accents equal, the next letters decide, a before b, although a plain e would sort
// before U+00E9.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergedInstallations,
    ::testing::Values(
        MergeCase{"empty", {{}, {}}, {}},
        MergeCase{"sameUnderBothIdentifiers",
                  {{file("/opt/q/quorvane")}, {file("/opt/q/quorvane")}}, {QStringLiteral("/opt/q/quorvane")}},
        MergeCase{"listedTwice", {{file("/opt/q/quorvane"), file("/opt/q/quorvane")}, {}}, {QStringLiteral("/opt/q/quorvane")}},
        MergeCase{"dotAndDotDot",
                  {{file("/opt/q/./bin/../quorvane")}, {file("/opt/q/quorvane"), file("/opt//q/quorvane")}},
                  {QStringLiteral("/opt/q/quorvane")}},
        MergeCase{"upperCaseFirst",
                  {{file("/opt/quorvane/q"), file("/usr/bin/q")}, {file("/opt/Quorvane/q")}},
                  {QStringLiteral("/opt/Quorvane/q"), QStringLiteral("/opt/quorvane/q"), QStringLiteral("/usr/bin/q")}},
        // Code points, not UTF-16 units: U+1F600 (a surrogate pair) sorts after U+FF21.
        MergeCase{"beyondTheBasicPlane",
                  {{QUrl::fromLocalFile(QStringLiteral("/opt/\U0001F600")), QUrl::fromLocalFile(QStringLiteral("/opt/\uFF21"))}},
                  {QStringLiteral("/opt/\uFF21"), QStringLiteral("/opt/\U0001F600")}},
        // Canonically equal spellings sort as one text: "é" composed or decomposed.
        MergeCase{"canonicalNormalization",
                  {{QUrl::fromLocalFile(QStringLiteral("/opt/e\u0301b")), QUrl::fromLocalFile(QStringLiteral("/opt/\u00E9a"))}},
                  {QStringLiteral("/opt/\u00E9a"), QStringLiteral("/opt/e\u0301b")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallAudit, AsksForBothIdentifiersInOrder)
{
    ScriptedRegistry registry;
    registry.byIdentifier[QStringLiteral("com.brindlecove.app")] = {file("/opt/brindlecove/b")};
    registry.byIdentifier[QStringLiteral("ai.quorvane.app")] = {file("/usr/bin/quorvane")};
    // The order comes from the paths and not from the questions: the /opt entry leads although its
    // identifier is asked second.
    EXPECT_EQ(paths(InstallAudit::allInstallations(registry)),
              (QStringList{QStringLiteral("/opt/brindlecove/b"), QStringLiteral("/usr/bin/quorvane")}));
    EXPECT_EQ(registry.asked, (QStringList{QStringLiteral("ai.quorvane.app"), QStringLiteral("com.brindlecove.app")}));
}

struct DuplicateCase {
    const char* name;
    QList<QUrl> registered;
    QUrl running;
    QStringList expected;
};

class DuplicateInstallations : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateInstallations, AreTheCopiesOtherThanTheRunningOne)
{
    ScriptedRegistry registry;
    // The other identifier has no entry and so adds nothing to the result.
    registry.byIdentifier[QStringLiteral("ai.quorvane.app")] = GetParam().registered;
    EXPECT_EQ(paths(InstallAudit::duplicateInstallations(registry, GetParam().running)), GetParam().expected);
}

// In runningCopyThroughDotDot both sides reduce to /usr/bin/quorvane, so nothing is left over. In
// runningCopyNotListed there is nothing to take out, so both registered copies are reported, /opt
// before /usr.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateInstallations,
    ::testing::Values(
        DuplicateCase{"none", {}, file("/usr/bin/quorvane"), {}},
        DuplicateCase{"onlyTheRunningCopy", {file("/usr/bin/quorvane")}, file("/usr/bin/quorvane"), {}},
        DuplicateCase{"runningCopyThroughDotDot", {file("/usr/lib/../bin/quorvane")}, file("/usr/bin/./quorvane"), {}},
        DuplicateCase{"anOlderCopy", {file("/usr/bin/quorvane"), file("/opt/old/quorvane")}, file("/usr/bin/quorvane"),
                      {QStringLiteral("/opt/old/quorvane")}},
        DuplicateCase{"runningCopyNotListed", {file("/usr/bin/quorvane"), file("/opt/old/quorvane")},
                      file("/home/u/build/quorvane"),
                      {QStringLiteral("/opt/old/quorvane"), QStringLiteral("/usr/bin/quorvane")}}),
    [](const auto& info) { return std::string(info.param.name); });

class InstallAuditDesktop : public test::TempDirTest {};

TEST_F(InstallAuditDesktop, ReadsTheDesktopsEntriesAndKnowsALinkedRunningCopy)
{
    // The environment belongs to the whole process, so the old value is kept to be put back after
    // the last check.
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", temp.file(QStringLiteral("system")).toUtf8());
    const QString real = temp.write(QStringLiteral("opt/quorvane/quorvane"), "#!/bin/sh\n");
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QFile::link does not create missing folders, so bin has to exist first.
    QDir().mkpath(temp.file(QStringLiteral("bin")));
    const QString link = temp.file(QStringLiteral("bin/quorvane"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString older = temp.write(QStringLiteral("opt/older/quorvane"), "#!/bin/sh\n");
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This entry sits in the system folder and names the link, the next one sits in the user's
    // data folder and names the older copy. Both places and both identifiers must be read to find
    // the two.
    temp.write(QStringLiteral("system/applications/ai.quorvane.app.desktop"),
               "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=" + link.toUtf8() + "\n");
    temp.write(QStringLiteral("XDG_DATA_HOME/applications/com.brindlecove.app.desktop"),
               "[Desktop Entry]\nType=Application\nName=Brindlecove\nExec=" + older.toUtf8() + "\n");

    DesktopEntryRegistry registry;
    // Listed as registered (the link kept); the running copy, reported with the link
    // resolved as the kernel does, is still recognised.
    EXPECT_EQ(paths(InstallAudit::allInstallations(registry)), (QStringList{link, older}));
    // The running copy is given by its real path while the entry holds the link, so comparing the
    // texts alone would report the link as a duplicate too.
    EXPECT_EQ(paths(InstallAudit::duplicateInstallations(registry, QUrl::fromLocalFile(real))), QStringList{older});
    qputenv("XDG_DATA_DIRS", savedDirs);
}

} // namespace
