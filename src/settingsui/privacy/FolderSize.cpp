/*
 * Adds up the disk blocks of everything below a folder by walking it with directory descriptors,
 * then formats the sum for display. One unreadable item makes the whole result empty instead of
 * too small.
 */
#include "settingsui/privacy/FolderSize.h"

#include <QFile>
#include <QLocale>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace quorvane {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Adds the allocated size of everything inside the open folder `fd` (which it takes over).
bool addContents(int fd, quint64& total)
{
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    // A failed fdopendir() leaves the descriptor with us; after success closedir() closes it.
    if (!dir) {
        close(fd);
        return false;
    }
    std::vector<std::string> subfolders;
    const int dirFd = dirfd(dir.get());
    while (true) {
        // readdir() returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return false;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // Counts blocks, not length: a 1-byte file holding 8 blocks adds 4096. Subfolders add
        // their own blocks too, the starting folder does not.
        total += quint64(info.st_blocks) * 512u;
        if (S_ISDIR(info.st_mode))
            subfolders.emplace_back(name);
    }
    // Descend after the listing, so that only one folder per level stays open.
    for (const std::string& name : subfolders) {
        const int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0 || !addContents(child, total))
            return false;
    }
    return true;
}

} // namespace

std::optional<quint64> allocatedFolderSize(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Without O_NOFOLLOW, unlike the subfolders: the starting folder may itself be a link.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<quint64>(0) : std::nullopt;
    quint64 total = 0;
    if (!addContents(fd, total))
        return std::nullopt;
    return total;
}

QString formattedFolderSize(std::optional<quint64> bytes)
{
    // Decimal steps with one digit: 1500000 reads as 1.5 MB in English.
    return QLocale().formattedDataSize(qint64(bytes.value_or(0)), 1, QLocale::DataSizeSIFormat);
}

} // namespace quorvane
