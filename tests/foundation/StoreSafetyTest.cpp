/*
 * Runs store adoption, quarantine, backup naming and modification dates against real files in
 * temporary folders, then inspects what is left on disk. Faults come from file system subclasses
 * that a test arms before the call and that pass everything else to their base class. The adoption
 * table builds a fresh set of folders per row, writes and dates the files, lets the row disturb
 * them, makes one call and compares the end state. Results are read back through plain QFile
 * helpers, so an armed fault cannot distort what the test sees.
 */
#include <gtest/gtest.h>

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

// The real file system with faults switched on per path.
class InjectedFileSystem : public FileSystem {
public:
    // Paths are matched as exact strings, so an entry must be spelled just as the code under test
    // passes it.
    QSet<QString> unreadable;
    QSet<QString> unremovable;
    bool copyFails = false;
    // Replaces a file's contents right after its first read (another writer racing us).
    QString rewriteAfterFirstRead;
    // Has an effect only while rewriteAfterFirstRead names a path.
    QByteArray rewriteWith;
    // Runs before each move with its target.
    std::function<void(const QString&)> beforeMove;
    // Every attempt is recorded, including the ones that fail by injection, so an empty list
    // proves that no read was tried.
    QStringList reads;

    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        reads << path;
        // EIO stands for a file that is there but cannot be read, a different case from a missing
        // one. The real file stays intact, so the test can still check its bytes.
        if (unreadable.contains(path)) {
            FileRead failed;
            failed.error = EIO;
            return failed;
        }
        FileRead read = FileSystem::readBounded(path, limits);
        // The bytes in `read` were taken before the rewrite: the caller holds the old contents
        // while the disk already has the new ones.
        if (path == rewriteAfterFirstRead) {
            // Clearing the path makes the rewrite happen once; a second read then sees rewriteWith
            // and leaves the file alone.
            rewriteAfterFirstRead.clear();
            writeFileAtomically(path, rewriteWith);
        }
        return read;
    }
    bool remove(const QString& path) override
    {
        // A listed path reports failure without touching the disk, so the file must still exist
        // afterwards.
        return !unremovable.contains(path) && FileSystem::remove(path);
    }
    bool copy(const QString& from, const QString& to) override
    {
        return !copyFails && FileSystem::copy(from, to);
    }
    bool move(const QString& from, const QString& to) override
    {
        // The hook runs before the real move, so a file it creates at the target is already in the
        // way when the move is tried.
        if (beforeMove)
            beforeMove(to);
        return FileSystem::move(from, to);
    }
};

// The folder must exist. A failed ASSERT leaves only this helper, not the calling test, though the
// test is still marked as failed. The file is closed on return, so a date set afterwards is not
// overwritten by a late flush.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests check existence separately
// where the difference matters.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets access and modification time to a whole second, with zero nanoseconds, so that two files
// given the same value compare as equal. Call it after the last write, since writing updates the
// date again.
void setModified(const QString& path, qint64 unixSeconds)
{
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Hidden files are included so that a stem starting with a dot would be found too. A folder that
// does not exist gives an empty list.
QStringList unreadableCopies(const QString& folder, const QString& stem)
{
    return QDir(folder).entryList({stem + QStringLiteral(".unreadable-*.json")}, QDir::Files | QDir::Hidden);
}

// The samples differ in their bytes, so comparing contents tells which file won. invalidStore
// stops inside a string and would be an object, not an array; racedStore is a valid store, so
// refusing it must rest on something other than validation.
const QByteArray legacyStore = R"([{"id":1,"note":"older product"}])";
const QByteArray canonicalStore = R"([{"id":2,"note":"current"}])";
const QByteArray invalidStore = R"({"id":2,"note":"cut off)";
const QByteArray racedStore = R"([{"id":3}])";

// With exceptions switched off, a parse error comes back as a discarded value, so malformed or
// empty input yields false instead of a throw.
bool isStore(const QByteArray& bytes)
{
    const auto j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return !j.is_discarded() && j.is_array();
}

enum class Content { None, Valid, Invalid };
enum class Writer { Default, Throws, WritesOther };
// Unchanged means the bytes found after the row's arrange step, not necessarily those first
// written.
enum class After { Missing, Unchanged, LegacyBytes, Raced };

// Members are initialized in declaration order: root must come before the folders and the folders
// before the file paths built from them. Only root is created here; the test makes the two
// subfolders. Everything below root is removed when the object goes.
struct Folders {
    QTemporaryDir root;
    QString legacyDir = root.path() + QStringLiteral("/Brindlecove");
    QString canonicalDir = root.path() + QStringLiteral("/Quorvane");
    QString legacy = legacyDir + QStringLiteral("/usage.json");
    QString canonical = canonicalDir + QStringLiteral("/usage.json");
    InjectedFileSystem fs;
    bool validatorThrows = false;
};

} // namespace

TEST(StoreSafety, AdoptsNewerValidLegacyStoreAndNeverLosesACurrentOne)
{
    struct Case {
        const char* name;
        Content legacy;
        Content canonical;
        // A value of 1 dates the legacy file 1700000001 against 1700000000 for the canonical one;
        // negative values make it older.
        int legacyNewerBy; // seconds, relative to the canonical file
        Writer writer;
        std::function<void(Folders&)> arrange;
        // True just in the rows where a legacy file existed and is gone afterwards, whether its
        // contents were adopted or it was retired in favour of the current store.
        bool result;
        After canonicalAfter;
        bool legacyRemains;
        bool preservedCopy; // one "unreadable" copy holding the old canonical bytes
    };
    const auto none = [](Folders&) {};
    // Dates decide only between two valid stores: a tie keeps the canonical file, one second is
    // enough to replace it, and an invalid canonical file loses even to a legacy one an hour
    // older. When the writer throws, the preserved copy exists while the canonical file is still
    // in place, so preserving has to be a copy made before the write.
    const Case cases[] = {
        {"no legacy file", Content::None, Content::Valid, 0, Writer::Default, none, false, After::Unchanged, false,
         false},
        {"legacy rejected by the validator", Content::Invalid, Content::Valid, 5, Writer::Default, none, false,
         After::Unchanged, true, false},
        {"legacy cannot be read", Content::Valid, Content::None, 0, Writer::Default,
         [](Folders& f) { f.fs.unreadable << f.legacy; }, false, After::Missing, true, false},
        {"valid legacy, no canonical file nor folder", Content::Valid, Content::None, 0, Writer::Default,
         [](Folders& f) { QDir(f.canonicalDir).removeRecursively(); }, true, After::LegacyBytes, false, false},
        {"both valid, equal dates", Content::Valid, Content::Valid, 0, Writer::Default, none, true, After::Unchanged,
         false, false},
        {"both valid, legacy older", Content::Valid, Content::Valid, -60, Writer::Default, none, true,
         After::Unchanged, false, false},
        {"both valid, legacy newer by one second", Content::Valid, Content::Valid, 1, Writer::Default, none, true,
         After::LegacyBytes, false, false},
        {"canonical invalid, legacy valid but older", Content::Valid, Content::Invalid, -3600, Writer::Default, none,
         true, After::LegacyBytes, false, true},
        {"canonical exists but cannot be read", Content::Valid, Content::Valid, 60, Writer::Default,
         [](Folders& f) { f.fs.unreadable << f.canonical; }, false, After::Unchanged, true, false},
        {"the writer throws", Content::Valid, Content::Invalid, 0, Writer::Throws, none, false, After::Unchanged, true,
         true},
        {"the writer writes something else", Content::Valid, Content::None, 0, Writer::WritesOther, none, false,
         After::Raced, true, false},
        {"canonical changes between the two reads", Content::Valid, Content::Valid, 0, Writer::Default,
         [](Folders& f) {
             // The first read returns canonicalStore and the disk then holds racedStore. Adoption
             // has to notice the difference and leave both files, or it would discard the other
             // writer's data.
             f.fs.rewriteAfterFirstRead = f.canonical;
             f.fs.rewriteWith = racedStore;
         },
         false, After::Raced, true, false},
        {"preserving the invalid canonical file fails", Content::Valid, Content::Invalid, 0, Writer::Default,
         [](Folders& f) { f.fs.copyFails = true; }, false, After::Unchanged, true, false},
        {"legacy cannot be deleted after adoption", Content::Valid, Content::None, 0, Writer::Default,
         [](Folders& f) { f.fs.unremovable << f.legacy; }, false, After::LegacyBytes, true, false},
        {"legacy cannot be deleted when retired", Content::Valid, Content::Valid, 0, Writer::Default,
         [](Folders& f) { f.fs.unremovable << f.legacy; }, false, After::Unchanged, true, false},
        {"the validator throws", Content::Valid, Content::Valid, 5, Writer::Default,
         [](Folders& f) { f.validatorThrows = true; }, false, After::Unchanged, true, false},
        {"both names lead to one file", Content::Valid, Content::None, 0, Writer::Default,
         [](Folders& f) {
             // The folder has to go first, because symlink fails on an existing name. Afterwards
             // the canonical path resolves to the legacy file itself, so deleting the "old" file
             // would destroy the only copy.
             QDir(f.canonicalDir).removeRecursively();
             ASSERT_EQ(::symlink(QFile::encodeName(f.legacyDir).constData(),
                                 QFile::encodeName(f.canonicalDir).constData()),
                       0);
         },
         false, After::LegacyBytes, true, false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        ASSERT_TRUE(f.root.isValid());
        QDir().mkpath(f.legacyDir);
        QDir().mkpath(f.canonicalDir);
        const qint64 base = 1700000000;
        if (c.canonical != Content::None) {
            writeFile(f.canonical, c.canonical == Content::Valid ? canonicalStore : invalidStore);
            setModified(f.canonical, base);
        }
        if (c.legacy != Content::None) {
            writeFile(f.legacy, c.legacy == Content::Valid ? legacyStore : invalidStore);
            setModified(f.legacy, base + c.legacyNewerBy);
        }
        // Runs after both files are written and dated, so a row can remove or link folders without
        // the setup undoing it.
        c.arrange(f);
        // Read through QFile rather than f.fs, so it neither fills `reads` nor uses up the one
        // rewrite a row may have armed.
        const QByteArray canonicalBefore = readFile(f.canonical);

        AtomicWriter writer;
        // Writer::Default passes a default-constructed AtomicWriter. WritesOther returns normally
        // with the wrong bytes on disk, so a writer that does not throw is not proof of success.
        if (c.writer == Writer::Throws)
            writer = [](const QByteArray&, const QString& path) { throw FileError(path, ENOSPC, "disk full"); };
        else if (c.writer == Writer::WritesOther)
            writer = [](const QByteArray&, const QString& path) { writeFileAtomically(path, racedStore); };
        // The exception must be contained by the adoption and turned into a false result; if it
        // escaped, the test would fail.
        const StoreValidator validator = [&f](const QByteArray& bytes) {
            if (f.validatorThrows)
                throw std::runtime_error("validator failed");
            return isStore(bytes);
        };

        const bool result = adoptLegacyStoreIfNewer(f.legacy, f.canonical, validator, f.fs, writer);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QFile::exists(f.legacy), c.legacyRemains);
        // A legacy file that stays must keep its exact bytes, also when it was the invalid one.
        if (c.legacyRemains && c.legacy != Content::None) {
            EXPECT_EQ(readFile(f.legacy), c.legacy == Content::Valid ? legacyStore : invalidStore);
        }
        switch (c.canonicalAfter) {
        case After::Missing:
            EXPECT_FALSE(QFile::exists(f.canonical));
            break;
        case After::Unchanged:
            EXPECT_EQ(readFile(f.canonical), canonicalBefore);
            break;
        case After::LegacyBytes:
            EXPECT_EQ(readFile(f.canonical), legacyStore);
            break;
        case After::Raced:
            EXPECT_EQ(readFile(f.canonical), racedStore);
            break;
        }
        const QStringList copies = unreadableCopies(QFileInfo(f.canonical).path(), QStringLiteral("usage"));
        if (c.preservedCopy) {
            // An ASSERT, because first() on an empty list would be invalid. Both rows that expect
            // a copy start from an invalid canonical file, hence the fixed comparison with
            // invalidStore.
            ASSERT_EQ(copies.size(), 1) << copies.join(',').toStdString();
            EXPECT_EQ(readFile(f.canonicalDir + '/' + copies.first()), invalidStore);
        } else {
            EXPECT_TRUE(copies.isEmpty()) << copies.join(',').toStdString();
        }
        if (c.legacy == Content::None) {
            EXPECT_TRUE(f.fs.reads.isEmpty()) << "nothing is read without a legacy file";
        }
    }
}

// Refuses its path once: the fresh file adopted in its place opens as usual.
class RefusingOnceFileSystem : public test::RefusingFileSystem {
public:
    // The base class answers while `refused` still names the path; clearing it afterwards lets the
    // next read of the same path through.
    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        FileRead read = RefusingFileSystem::readBounded(path, limits);
        if (path == refused)
            refused.clear();
        return read;
    }
};

TEST(StoreSafety, AdoptionSetsAHostileCurrentFileAsideAndLeavesAHostileLegacyOne)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        SCOPED_TRACE(c.name);
        {
            // Hostile at the current path: moved aside whole, kept, told, and the copy adopted.
            Folders f;
            QDir().mkpath(f.legacyDir);
            writeFile(f.legacy, legacyStore);
            RefusingOnceFileSystem fs;
            const test::Planted planted = test::plantHostile(c.kind, f.canonical, StoreCaps::adoptedStore);
            // The refused kind also needs the file system armed with the path.
            if (c.kind == test::HostileKind::refused)
                fs.refused = f.canonical;
            StoreNotices::take();
            EXPECT_TRUE(adoptLegacyStoreIfNewer(f.legacy, f.canonical, isStore, fs));
            test::expectSetAside(planted);
            EXPECT_EQ(readFile(f.canonical), legacyStore);
            EXPECT_FALSE(QFile::exists(f.legacy));
        }
        {
            // Hostile at the earlier product's path: not ours to move; nothing changes.
            Folders f;
            QDir().mkpath(f.canonicalDir);
            writeFile(f.canonical, canonicalStore);
            test::RefusingFileSystem fs;
            test::plantHostile(c.kind, f.legacy, StoreCaps::adoptedStore);
            // This file system is not the refuse-once variant, so this test never lifts the
            // refusal of the legacy path.
            if (c.kind == test::HostileKind::refused)
                fs.refused = f.legacy;
            EXPECT_FALSE(adoptLegacyStoreIfNewer(f.legacy, f.canonical, isStore, fs));
            // exists() follows links and is false for a dangling one, so the link itself is
            // accepted as proof that nothing was moved.
            EXPECT_TRUE(QFileInfo::exists(f.legacy) || QFileInfo(f.legacy).isSymLink());
            EXPECT_EQ(readFile(f.canonical), canonicalStore);
            EXPECT_TRUE(unreadableCopies(f.canonicalDir, QStringLiteral("usage")).isEmpty());
        }
    }
}

TEST(StoreSafety, QuarantineMovesOnlyAFileAside)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        // A missing file counts as success, since nothing is left in the way; a folder is a
        // failure and stays where it is.
        bool result;
        bool moved;
    };
    const Case cases[] = {
        {"missing file", [](const QString&) {}, true, false},
        {"folder", [](const QString& p) { QDir().mkpath(p); }, false, false},
        {"regular file", [](const QString& p) { writeFile(p, invalidStore); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("requests.json"));
        c.make(path);
        // Sampled before the call, so the rows without a move can show that a folder is still a
        // folder and a missing path has not become one.
        const bool wasFolder = QFileInfo(path).isDir();

        EXPECT_EQ(quarantineUnreadableStore(path), c.result);

        const QStringList copies = unreadableCopies(dir.path(), QStringLiteral("requests"));
        if (c.moved) {
            EXPECT_FALSE(QFile::exists(path));
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readFile(dir.filePath(copies.first())), invalidStore);
        } else {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_EQ(QFileInfo(path).isDir(), wasFolder);
        }
    }
}

TEST(StoreSafety, QuarantineNeverReplacesAnEarlierUnreadableCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.json"));
    writeFile(path, invalidStore);

    // The chosen name is taken by an earlier copy just before the move: the move must
    // refuse it and the quarantine goes to a fresh name.
    InjectedFileSystem fs;
    QString taken;
    // An empty `taken` marks the first attempt. That attempt finds its target occupied and must
    // fail; on the second the hook does nothing, so the move goes through under another name.
    fs.beforeMove = [&](const QString& target) {
        if (taken.isEmpty()) {
            taken = target;
            writeFile(target, "earlier copy");
        }
    };
    EXPECT_TRUE(quarantineUnreadableStore(path, fs));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readFile(taken), QByteArray("earlier copy"));
    const QStringList copies = unreadableCopies(dir.path(), QStringLiteral("usage"));
    ASSERT_EQ(copies.size(), 2);
    // The listing is sorted by name and the names have random parts, so the fresh copy may come
    // first or last; it is the one that is not `taken`.
    const QString fresh = copies.first() == QFileInfo(taken).fileName() ? copies.last() : copies.first();
    EXPECT_EQ(readFile(dir.filePath(fresh)), invalidStore);

    // When every name is taken it gives up and leaves everything in place.
    writeFile(path, invalidStore);
    // Now every attempt finds its name occupied, and each leaves one more blocking file. The
    // number of attempts is not checked, only that the call ends with false.
    fs.beforeMove = [&](const QString& target) { writeFile(target, "earlier copy"); };
    EXPECT_FALSE(quarantineUnreadableStore(path, fs));
    EXPECT_EQ(readFile(path), invalidStore);
    for (const QString& name : unreadableCopies(dir.path(), QStringLiteral("usage"))) {
        // The fresh copy from the first half is still in the folder with invalidStore in it, so it
        // is left out of this comparison.
        if (name != fresh) {
            EXPECT_EQ(readFile(dir.filePath(name)), QByteArray("earlier copy"));
        }
    }
}

TEST(StoreSafety, UnreadableNameKeepsFolderAndStemAndEndsInJson)
{
    struct Case {
        QString path;
        QString prefix;
    };
    // Only the last suffix is dropped, so archive.tar.gz keeps "archive.tar", and the leading dot
    // of .hidden is not taken for the start of a suffix.
    const Case cases[] = {
        {QStringLiteral("/data/Quorvane/usage.json"), QStringLiteral("/data/Quorvane/usage")},
        {QStringLiteral("/data/Quorvane/requests.log"), QStringLiteral("/data/Quorvane/requests")},
        {QStringLiteral("/data/archive.tar.gz"), QStringLiteral("/data/archive.tar")},
        {QStringLiteral("/data/store"), QStringLiteral("/data/store")},
        {QStringLiteral("/data/.hidden"), QStringLiteral("/data/.hidden")},
    };
    // Anchored at both ends and applied to what follows the prefix, so extra characters between
    // stem and marker, or after .json, fail. Hexadecimal digits must be upper case.
    const QRegularExpression uuidTail(
        QStringLiteral("^\\.unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));
    for (const auto& c : cases) {
        const QString name = unreadableBackupPath(c.path);
        ASSERT_TRUE(name.startsWith(c.prefix)) << name.toStdString();
        EXPECT_TRUE(uuidTail.match(name.mid(c.prefix.size())).hasMatch()) << name.toStdString();
        EXPECT_NE(unreadableBackupPath(c.path), name) << "each name is fresh";
    }
}

TEST(StoreSafety, ModificationDateFallsBackToDistantPast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    // The file does not exist yet, so this is the fallback.
    EXPECT_EQ(modificationDate(path), distantPast());
    // That many seconds before 1970 is roughly 1,965 years, so the fallback sorts before any
    // realistic file date.
    EXPECT_LT(distantPast(), QDateTime::fromSecsSinceEpoch(-62000000000LL, Qt::UTC));
    writeFile(path, "[]");
    setModified(path, 1700000000);
    // QDateTime compares instants, so the result holds whatever time zone modificationDate reports
    // in.
    EXPECT_EQ(modificationDate(path), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
}
