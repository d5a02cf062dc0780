/*
 * Finds the installed programs that belong to a desktop-entry ID. It walks the applications
 * folders, the user's own first, compares each entry file's derived ID with the wanted one, and
 * resolves the matching entries to executables on disk. The result follows folder order and may
 * name a program more than once. The folders are read anew on each query, so no cache has to be
 * kept current.
 */
#include "platform/installs/ApplicationRegistry.h"

#include "platform/desktopentry/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace quorvane {

namespace {

std::mutex sharedLock;

std::shared_ptr<ApplicationRegistry>& sharedSlot()
{
    static std::shared_ptr<ApplicationRegistry> slot;
    return slot;
}

QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG base directory rules call for absolute paths, so a relative value is ignored like an
    // unset one.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs()
{
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    // The defaults apply only when no usable directory is left, not in addition to configured
    // ones.
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs;
}

// The program an entry starts, as an absolute path; empty when it has none or it is not
// installed.
QString programOf(const DesktopEntry& entry)
{
    // TryExec takes precedence. Otherwise the first Exec argument is the program: "/opt/app/run
    // %U" gives "/opt/app/run".
    QString program = entry.value(QStringLiteral("TryExec"));
    if (program.isEmpty()) {
        const QStringList arguments = DesktopEntry::execArguments(entry.value(QStringLiteral("Exec")));
        if (!arguments.isEmpty())
            program = arguments.first();
    }
    if (program.isEmpty())
        return {};
    // A bare name is searched for in PATH, and the result is empty when nothing executable is
    // found.
    if (!program.contains(u'/'))
        return QStandardPaths::findExecutable(program);
    // A path with a slash that is not absolute has no defined base folder, so it counts as not
    // installed.
    if (!QDir::isAbsolutePath(program))
        return {};
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? program : QString();
}

} // namespace

ApplicationRegistry::~ApplicationRegistry() = default;

std::shared_ptr<ApplicationRegistry> ApplicationRegistry::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DesktopEntryRegistry>();
    return slot;
}

void ApplicationRegistry::setShared(std::shared_ptr<ApplicationRegistry> registry)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(registry);
}

QStringList DesktopEntryRegistry::applicationFolders()
{
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs())
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

QList<QUrl> DesktopEntryRegistry::applicationURLs(const QString& identifier) const
{
    QList<QUrl> urls;
    if (identifier.isEmpty())
        return urls;
    const QString wanted = identifier + QStringLiteral(".desktop");
    for (const QString& folder : applicationFolders()) {
        const QDir root(folder);
        // Entries in sub-folders have IDs with '-' for '/' ("vendor/app.desktop" is
        // "vendor-app.desktop").
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList matches;
        while (it.hasNext()) {
            const QString path = it.next();
            // The path is taken relative to the applications folder, so only sub-folders below it
            // enter the ID.
            if (root.relativeFilePath(path).replace(u'/', u'-') == wanted)
                matches.append(path);
        }
        // Directory iteration has no fixed order, and two files can share an ID: "a-b.desktop" and
        // "a/b.desktop" both match "a-b". Sorting keeps the result stable, here with "a-b.desktop"
        // first.
        matches.sort();
        for (const QString& path : matches) {
            const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
            if (!entry || entry->value(QStringLiteral("Type")) != QLatin1String("Application")
                || entry->boolean(QStringLiteral("Hidden")))
                continue;
            const QString program = programOf(*entry);
            // An entry whose program is missing is skipped, and the search goes on with the
            // remaining matches and folders.
            if (!program.isEmpty())
                urls.append(QUrl::fromLocalFile(program));
        }
    }
    return urls;
}

} // namespace quorvane
