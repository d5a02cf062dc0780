/*
 * Tries atomic writing and the basic file operations on the real file system, with a temporary
 * folder for each test. Results are mostly read back through small Qt and stat helpers, so a fault
 * in the code under test cannot hide itself. Besides contents and modes, several tests compare a
 * folder's whole listing, which is how a leftover temporary file shows up. Failures are provoked
 * with real obstacles, such as a folder in the target's place.
 */
#include <gtest/gtest.h>

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorvane;

namespace {

// Keeps just the nine permission bits. A path that cannot be examined gives 0, which fails a
// comparison with a mode such as 0600.
unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// An unreadable file and an empty one both give an empty array, so a test that expects emptiness
// needs another check that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Temporaries begin with a dot, so Hidden is needed to see them. QDir sorts by name by default,
// and the expected lists are written in that order.
QStringList everythingIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(AtomicFile, ReplacesContentsAndCreatesMissingFolders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/store.json"));
    writeFileAtomically(path, "first");
    EXPECT_EQ(readFile(path), QByteArray("first"));
    // Empty contents must still replace the old ones and not be treated as nothing to write.
    writeFileAtomically(path, QByteArray(), {.durable = true});
    EXPECT_EQ(readFile(path), QByteArray());
    // This is 3145735 bytes, seven more than a whole number of mebibytes, so a write done in
    // blocks ends with a partial one.
    const QByteArray big(3 * 1024 * 1024 + 7, 'x');
    EXPECT_TRUE(tryWriteFileAtomically(path, big));
    EXPECT_EQ(readFile(path), big);
    // After three writes to one path the folder holds the target alone.
    EXPECT_EQ(everythingIn(dir.filePath(QStringLiteral("a/b"))), QStringList{QStringLiteral("store.json")});
}

TEST(AtomicFile, OwnerOnlyMakesFile0600AndNewFolders0700)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs/deep/flight.log"));
    writeFileAtomically(path, "secret", {.ownerOnly = true, .durable = true});
    EXPECT_EQ(modeOf(path), 0600u);
    // Both levels are checked because both were created by the write, not just the innermost
    // folder.
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("logs"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("logs/deep"))), 0700u);

    // Replacing a file that was world-readable leaves it owner-only.
    const QString open = dir.filePath(QStringLiteral("open.json"));
    writeFileAtomically(open, "a");
    // Sets the mode explicitly, so the starting point does not depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0644), 0);
    writeFileAtomically(open, "b", {.ownerOnly = true});
    EXPECT_EQ(modeOf(open), 0600u);
    EXPECT_EQ(readFile(open), QByteArray("b"));
}

TEST(AtomicFile, FailureLeavesTargetAndNoTemporaryFile)
{
    QTemporaryDir dir;
    // The target is a folder holding a file: the rename over it fails after the write.
    const QString target = dir.filePath(QStringLiteral("store.json"));
    QDir().mkpath(target);
    // The file inside shows afterwards that the folder was neither emptied nor replaced.
    QFile keep(target + QStringLiteral("/inside"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    try {
        writeFileAtomically(target, "new");
        ADD_FAILURE() << "write over a folder succeeded";
    } catch (const FileError& e) {
        // The error names the path the caller asked for, not the temporary file that was being
        // renamed.
        EXPECT_EQ(e.path(), target);
        EXPECT_NE(e.errorCode(), 0);
    }
    EXPECT_EQ(everythingIn(dir.path()), QStringList{QStringLiteral("store.json")});
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).exists());

    // A parent that is a file: nothing can be created, and the bool form says so.
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    writeFileAtomically(blocker, "x");
    QString error;
    // The parent is a regular file, so no folder can be made there; the reason comes back through
    // the last argument and nothing is thrown.
    EXPECT_FALSE(tryWriteFileAtomically(blocker + QStringLiteral("/child.json"), "y", {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(blocker), QByteArray("x"));
    EXPECT_EQ(everythingIn(dir.path()), (QStringList{QStringLiteral("plain"), QStringLiteral("store.json")}));
}

TEST(AtomicFile, RemovesOnlyTheStaleTemporariesOfItsOwnFile)
{
    QTemporaryDir dir;
    // The store's name holds wildcard characters, which must not reach a neighbour.
    const QString target = dir.filePath(QStringLiteral("[s]tore*.json"));
    auto put = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    put(QStringLiteral("[s]tore*.json"));
    put(QStringLiteral(".[s]tore*.json.tmp-1a2b"));
    put(QStringLiteral(".[s]tore*.json.tmp-zz"));
    put(QStringLiteral(".store.json.tmp-1a2b"));      // another store's
    put(QStringLiteral(".[s]tore*.json.bak"));        // not a temporary
    QDir().mkpath(dir.filePath(QStringLiteral(".[s]tore*.json.tmp-folder")));
    // The two are tmp-1a2b and tmp-zz. The folder matches the prefix but is not a file. Read as a
    // wildcard, [s]tore* would also match store, and the neighbour's temporary would be lost.
    EXPECT_EQ(removeStaleTemporaries(target), 2);
    EXPECT_EQ(everythingIn(dir.path()),
              (QStringList{QStringLiteral(".[s]tore*.json.bak"), QStringLiteral(".[s]tore*.json.tmp-folder"),
                           QStringLiteral(".store.json.tmp-1a2b"), QStringLiteral("[s]tore*.json")}));
    // A folder that does not exist counts as nothing to remove, not as an error.
    EXPECT_EQ(removeStaleTemporaries(dir.filePath(QStringLiteral("missing/store.json"))), 0);
}

TEST(FileSystemOps, CopyAndMoveNeverReplaceAnExistingTarget)
{
    QTemporaryDir dir;
    auto& fs = FileSystem::real();
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    writeFileAtomically(a, "A");
    writeFileAtomically(b, "B");

    EXPECT_FALSE(fs.copy(a, b));
    EXPECT_FALSE(fs.move(a, b));
    EXPECT_EQ(readFile(a), QByteArray("A"));
    EXPECT_EQ(readFile(b), QByteArray("B"));

    const QString c = dir.filePath(QStringLiteral("c"));
    // A mode of 0640 differs from the 0644 that a new file gets under the common umask of 022, so
    // finding it on the copy shows it was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(a).constData(), 0640), 0);
    EXPECT_TRUE(fs.copy(a, c));
    EXPECT_EQ(fs.readAll(c), QByteArray("A"));
    EXPECT_EQ(modeOf(c), 0640u);
    const QString d = dir.filePath(QStringLiteral("d"));
    EXPECT_TRUE(fs.move(c, d));
    EXPECT_FALSE(fs.exists(c));
    EXPECT_EQ(fs.readAll(d), QByteArray("A"));

    // Folders: no copying, reading or overwriting; removal takes the contents along.
    const QString folder = dir.filePath(QStringLiteral("f/g"));
    EXPECT_TRUE(fs.createDirectories(folder));
    // Repeated on purpose: folders that already exist count as success.
    EXPECT_TRUE(fs.createDirectories(folder));
    EXPECT_TRUE(fs.isDirectory(folder));
    // No value, as opposed to an empty one, tells a failed read from an empty file.
    EXPECT_FALSE(fs.readAll(folder).has_value());
    EXPECT_FALSE(fs.copy(folder, dir.filePath(QStringLiteral("h"))));
    EXPECT_FALSE(fs.move(a, folder));
    EXPECT_FALSE(fs.createDirectories(a + QStringLiteral("/sub")));
    writeFileAtomically(folder + QStringLiteral("/x"), "x");
    EXPECT_TRUE(fs.remove(dir.filePath(QStringLiteral("f"))));
    EXPECT_FALSE(fs.exists(dir.filePath(QStringLiteral("f"))));
    // Removing what is no longer there reports false, so true means that something was removed.
    EXPECT_FALSE(fs.remove(dir.filePath(QStringLiteral("f"))));
    EXPECT_FALSE(fs.modificationDate(dir.filePath(QStringLiteral("f"))).has_value());
}
