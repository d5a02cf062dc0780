/*
 * Checks that folders left under earlier product names move to the current data and log folders
 * only when no current folder is there. The first test runs a table of cases, each in a home of
 * its own: it plants marker files, calls the migration once, then reads the markers back to see
 * whose folder ended up where. The second puts a plain file where the data folder would go and
 * expects nothing to move.
 */
#include "app/AppDelegate.h"
#include "foundation/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

namespace quorvane::test {
namespace {

class LegacyFoldersTest : public TempDirTest {};

TEST_F(LegacyFoldersTest, EarlierFoldersMoveOnlyWhenTheCurrentOnesAreAbsent)
{
    struct Case {
        const char* name;
        bool legacyData, currentData, legacyLogs, currentLogs;
    };
    // Data and logs are decided separately: in the third case the data stays in both places while
    // the logs still move.
    const Case cases[] = {
        {"nothing there", false, false, false, false},
        {"only the earlier folders", true, false, true, false},
        {"both data folders, only earlier logs", true, true, true, false},
        {"only earlier data, both log folders", true, false, true, true},
        {"only the current folders", false, true, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in its own home.
        const QString root = temp.file(QStringLiteral("case%1").arg(++round));
        // Set before the first call into Paths in each round, so the folders asked for below
        // belong to this case's home.
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
        auto put = [](const QString& folder, const QByteArray& marker) {
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/marker"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(marker);
        };
        // "<absent>" stands for a marker that can't be opened, which keeps a missing folder apart
        // from an empty marker.
        auto marker = [](const QString& folder) {
            QFile file(folder + QStringLiteral("/marker"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
        };
        const QString legacyData = Paths::earlierDataDirectory(EarlierProduct::Brindlecove);
        const QString legacyLogs = Paths::earlierLogDirectory(EarlierProduct::Tovrel);
        if (c.legacyData)
            put(legacyData, "earlier data");
        if (c.currentData)
            put(Paths::dataDirectory(), "current data");
        if (c.legacyLogs)
            put(legacyLogs, "earlier logs");
        if (c.currentLogs)
            put(Paths::logDirectory(), "current logs");

        AppDelegate::migrateLegacyAppDataIfNeeded();

        const bool dataMoves = c.legacyData && !c.currentData;
        const bool logsMove = c.legacyLogs && !c.currentLogs;
        EXPECT_EQ(marker(Paths::dataDirectory()),
                  dataMoves ? "earlier data" : (c.currentData ? "current data" : "<absent>"));
        // A move leaves no earlier folder behind, while a refused one leaves it in place: with
        // both data folders present, dataMoves is false and the earlier one must still exist.
        EXPECT_EQ(QDir(legacyData).exists(), c.legacyData && !dataMoves);
        EXPECT_EQ(marker(Paths::logDirectory()),
                  logsMove ? "earlier logs" : (c.currentLogs ? "current logs" : "<absent>"));
        EXPECT_EQ(QDir(legacyLogs).exists(), c.legacyLogs && !logsMove);
    }
}

TEST_F(LegacyFoldersTest, AFileInTheWayCountsAsPresent)
{
    temp.write(QStringLiteral("XDG_DATA_HOME/Brindlecove/samples.json"), "[]");
    temp.write(QStringLiteral("XDG_DATA_HOME/Quorvane"), "not a folder");
    AppDelegate::migrateLegacyAppDataIfNeeded();
    EXPECT_TRUE(QFileInfo(Paths::dataDirectory()).isFile());
    EXPECT_TRUE(QFileInfo::exists(Paths::earlierDataDirectory(EarlierProduct::Brindlecove) + QStringLiteral("/samples.json")));
}

} // namespace
} // namespace quorvane::test
