#pragma once

// Things that may sit at a store's path instead of the file it wrote: a FIFO, a folder, a
// symbolic link to a FIFO, a file over the store's cap and a file the system refuses to open.
// Each is planted cheaply (the large file is sparse) and checked afterwards: moved aside
// under the store's unreadable name, kind and bytes kept, and the user's notice recorded.

#include "foundation/FileSystem.h"
#include "foundation/StoreNotices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quorvane::test {

enum class HostileKind { fifo, folder, linkToFifo, overCap, refused };

struct HostileCase {
    const char* name;
    HostileKind kind;
};

inline const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases = {
        {"a FIFO", HostileKind::fifo},
        {"a folder", HostileKind::folder},
        {"a symbolic link to a FIFO", HostileKind::linkToFifo},
        {"a file over the cap", HostileKind::overCap},
        {"a file the system refuses to open", HostileKind::refused},
    };
    return cases;
}

// The real file system, except that one path cannot be opened, as permissions would make it
// for a user other than root (tests run as root).
class RefusingFileSystem : public FileSystem {
public:
    QString refused;

    FileRead readBounded(const QString& path, const ReadLimits& limits) override
    {
        if (!refused.isEmpty() && path == refused) {
            FileRead r;
            r.outcome = FileRead::Outcome::refused;
            r.error = EACCES;
            return r;
        }
        return FileSystem::readBounded(path, limits);
    }
    std::optional<QByteArray> readAll(const QString& path) override
    {
        if (!refused.isEmpty() && path == refused)
            return std::nullopt;
        return FileSystem::readAll(path);
    }
};

// What was planted, to be found again beside the path.
struct Planted {
    HostileKind kind;
    QString path;
    QByteArray bytes; // the refused file's bytes
    qint64 size = 0; // the large file's size
};

// Plants the kind at the path (its folder created); `cap` is the store's size cap. A refused
// file is an ordinary one: the caller hands `fs.refused = path` to the store.
inline Planted plantHostile(HostileKind kind, const QString& path, qint64 cap)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    Planted planted{kind, path, {}, 0};
    switch (kind) {
    case HostileKind::fifo:
        EXPECT_EQ(::mkfifo(name.constData(), 0600), 0) << path.toStdString();
        break;
    case HostileKind::folder:
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
        break;
    case HostileKind::linkToFifo: {
        const QByteArray target = QFile::encodeName(path + QStringLiteral(".fifo-target"));
        EXPECT_EQ(::mkfifo(target.constData(), 0600), 0);
        EXPECT_EQ(::symlink(target.constData(), name.constData()), 0);
        break;
    }
    case HostileKind::overCap: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        planted.size = cap + 1;
        EXPECT_EQ(::ftruncate(fd, planted.size), 0);
        ::close(fd);
        break;
    }
    case HostileKind::refused: {
        planted.bytes = QByteArrayLiteral("{\"kept\":true}");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(planted.bytes);
        break;
    }
    }
    return planted;
}

// The "<stem>.unreadable-*.json" entries beside the path.
inline QStringList setAsideNames(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).entryList({stem + QStringLiteral(".unreadable-*.json")},
                                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Checks that the planted thing has left the path and sits, unchanged, under the unreadable
// name, and that one notice names both. Takes the recorded notices.
inline void expectSetAside(const Planted& planted)
{
    struct stat st {};
    const QList<StoreNotice> notices = StoreNotices::take();
    const QStringList names = setAsideNames(planted.path);
    ASSERT_EQ(names.size(), 1) << names.join(u',').toStdString();
    const QString kept = QFileInfo(planted.path).path() + u'/' + names.first();
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &st), 0);
    switch (planted.kind) {
    case HostileKind::fifo:
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        break;
    case HostileKind::folder:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/inside")).isDir());
        break;
    case HostileKind::linkToFifo:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(QFileInfo(kept).symLinkTarget(), planted.path + QStringLiteral(".fifo-target"));
        break;
    case HostileKind::overCap:
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(qint64(st.st_size), planted.size);
        break;
    case HostileKind::refused: {
        QFile f(kept);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), planted.bytes);
        break;
    }
    }
    EXPECT_TRUE(notices.contains(StoreNotice{planted.path, kept}))
        << "notices: " << notices.size() << " for " << planted.path.toStdString();
}

// Removes what a case left, so the next case of a table starts from an empty folder.
inline void clearFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    StoreNotices::take();
}

} // namespace quorvane::test
