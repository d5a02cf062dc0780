// Reading a store file without ever waiting on what sits at its path, and setting aside
// whatever cannot be a store: FIFOs, folders, links to FIFOs, files over the cap, refused files.
#include "foundation/FileSystem.h"
#include "foundation/Localization.h"
#include "foundation/StoreNotices.h"
#include "foundation/StoreSafety.h"

#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr qint64 cap = 1024;

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override { StoreNotices::take(); }
    QString folder() const { return temp.file(QStringLiteral("store")); }
    QString path() const { return folder() + QStringLiteral("/store.json"); }
    test::TempDir temp;
};

// Each hostile thing: start-up goes on (this returns), nothing is left at the path, the thing
// is kept unchanged beside it, and the notice names both.
TEST_F(StoreFileTest, WhatCannotBeAStoreIsSetAsideWithoutBeingRead)
{
    for (const ReadLimits limits : {userStoreLimits(cap), privateStoreLimits(cap)}) {
        for (const test::HostileCase& c : test::hostileCases()) {
            SCOPED_TRACE(std::string(c.name) + (limits.followLinks ? " (links followed)" : " (private)"));
            test::clearFolder(folder());
            const test::Planted planted = test::plantHostile(c.kind, path(), cap);
            test::RefusingFileSystem fs;
            if (c.kind == test::HostileKind::refused)
                fs.refused = path();

            const StoreFileLoad load = loadStoreFile(path(), limits, fs);

            EXPECT_FALSE(load.bytes.has_value());
            EXPECT_FALSE(load.writesBlocked);
            struct stat st {};
            EXPECT_NE(::lstat(QFile::encodeName(path()).constData(), &st), 0);
            test::expectSetAside(planted);
        }
    }
}

TEST_F(StoreFileTest, BoundedReadTellsWhatIsThere)
{
    using Outcome = FileRead::Outcome;
    struct Case {
        const char* name;
        std::function<void(const QString& path)> plant;
        ReadLimits limits;
        Outcome expected;
        QByteArray bytes;
    };
    const QByteArray small = QByteArrayLiteral("{\"a\":1}");
    auto writeSmall = [&](const QString&) { temp.write(QStringLiteral("store/store.json"), small); };
    auto linkTo = [&](const QString& p) {
        temp.write(QStringLiteral("store/target.json"), small);
        ASSERT_EQ(::symlink(QFile::encodeName(folder() + QStringLiteral("/target.json")).constData(),
                            QFile::encodeName(p).constData()),
                  0);
    };
    const Case cases[] = {
        {"nothing there", [](const QString&) {}, userStoreLimits(cap), Outcome::missing, {}},
        {"a small file", writeSmall, userStoreLimits(cap), Outcome::read, small},
        {"exactly at the cap", [&](const QString&) { temp.write(QStringLiteral("store/store.json"), QByteArray(cap, 'x')); },
         userStoreLimits(cap), Outcome::read, QByteArray(cap, 'x')},
        {"one byte over the cap",
         [&](const QString&) { temp.write(QStringLiteral("store/store.json"), QByteArray(cap + 1, 'x')); },
         userStoreLimits(cap), Outcome::overLimit, {}},
        {"an empty file", [&](const QString&) { temp.write(QStringLiteral("store/store.json"), {}); },
         userStoreLimits(cap), Outcome::read, {}},
        {"a user's link to a file is followed", linkTo, userStoreLimits(cap), Outcome::read, small},
        {"a link at a private file's path is refused", linkTo, privateStoreLimits(cap), Outcome::notRegularFile, {}},
        {"a FIFO is not waited on",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         userStoreLimits(cap), Outcome::notRegularFile, {}},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, userStoreLimits(cap),
         Outcome::notRegularFile, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::clearFolder(folder());
        c.plant(path());
        const FileRead read = FileSystem::real().readBounded(path(), c.limits);
        EXPECT_EQ(read.outcome, c.expected);
        EXPECT_EQ(read.bytes, c.bytes);
    }
}

// The device node has nothing to do with stores, but it is the other thing an open may wait
// on; /dev/null is always there and reads as empty, so only the kind check keeps it out.
TEST_F(StoreFileTest, DeviceIsNotRead)
{
    const FileRead read = FileSystem::real().readBounded(QStringLiteral("/dev/null"), userStoreLimits(cap));
    EXPECT_EQ(read.outcome, FileRead::Outcome::notRegularFile);
}

class StubbornFileSystem : public FileSystem {
public:
    int readError = 0; // an error every bounded read ends with, when set
    bool moveFails = false;
    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        if (readError == 0)
            return FileSystem::readBounded(path, limits);
        FileRead r;
        r.outcome = FileRead::Outcome::failed;
        r.error = readError;
        return r;
    }
    bool move(const QString& from, const QString& to) override { return !moveFails && FileSystem::move(from, to); }
};

// When the thing cannot be moved, or the read failed perhaps only for now, it stays exactly
// where it is, the store keeps its changes in memory, and the user is still told.
TEST_F(StoreFileTest, WhatCannotBeMovedStaysAndBlocksWrites)
{
    struct Case {
        const char* name;
        int readError;
        bool moveFails;
        bool planFifo;
    };
    const Case cases[] = {
        {"a FIFO that cannot be moved", 0, true, true},
        {"an I/O error while reading", EIO, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::clearFolder(folder());
        if (c.planFifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        else
            temp.write(QStringLiteral("store/store.json"), QByteArrayLiteral("{}"));
        StubbornFileSystem fs;
        fs.readError = c.readError;
        fs.moveFails = c.moveFails;

        const StoreFileLoad load = loadStoreFile(path(), userStoreLimits(cap), fs);

        EXPECT_FALSE(load.bytes.has_value());
        EXPECT_TRUE(load.writesBlocked);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.planFifo);
        EXPECT_TRUE(test::setAsideNames(path()).isEmpty());
        EXPECT_EQ(StoreNotices::take(), (QList<StoreNotice>{{path(), std::nullopt}}));
    }
}

TEST(StoreNoticeText, NamesEachFileAndWhereItWasKept)
{
    installTranslations();
    const QList<StoreNotice> notices = {{QStringLiteral("/home/a/defaults.json"),
                                         QStringLiteral("/home/a/defaults.unreadable-X.json")},
                                        {QStringLiteral("/home/a/meta.json"), std::nullopt}};
    const QString body = StoreNotices::body(notices);
    EXPECT_EQ(body.split(u'\n').size(), 2);
    EXPECT_TRUE(body.contains(QStringLiteral("/home/a/defaults.json could not be read and was reset. The old file "
                                             "was kept as /home/a/defaults.unreadable-X.json.")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("/home/a/meta.json could not be read or moved aside.")));
    EXPECT_FALSE(StoreNotices::title(notices).isEmpty());
}

} // namespace
} // namespace quorvane
