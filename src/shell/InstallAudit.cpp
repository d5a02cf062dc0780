#include "shell/InstallAudit.h"

#include "platform/installs/ApplicationRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace quorvane {

namespace {

// Path order: canonical composition first, then code point by code point (not UTF-16 unit
// by unit, which would put characters beyond the basic plane before U+E000 ... U+FFFF).
bool pathLess(const QString& a, const QString& b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The kernel reports the running executable with links resolved; a registered copy that
// reaches the same file through a link is the same copy.
bool sameFile(const QUrl& a, const QUrl& b)
{
    if (a == b)
        return true;
    const QString left = QFileInfo(a.toLocalFile()).canonicalFilePath();
    return !left.isEmpty() && left == QFileInfo(b.toLocalFile()).canonicalFilePath();
}

} // namespace

QUrl InstallAudit::standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}

QList<QUrl> InstallAudit::mergedInstallations(const QList<QList<QUrl>>& lists)
{
    std::map<QString, QUrl> byPath;
    for (const QList<QUrl>& list : lists)
        for (const QUrl& url : list) {
            const QUrl clean = standardized(url);
            byPath[clean.path()] = clean;
        }
    QList<std::pair<QString, QUrl>> entries(byPath.begin(), byPath.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return pathLess(a.first, b.first); });
    QList<QUrl> merged;
    merged.reserve(entries.size());
    for (const auto& [path, url] : entries)
        merged.append(url);
    return merged;
}

QList<QUrl> InstallAudit::allInstallations(const ApplicationRegistry& registry)
{
    QList<QList<QUrl>> lists;
    for (const QString& identifier : discoveryBundleIdentifiers)
        lists.append(registry.applicationURLs(identifier));
    return mergedInstallations(lists);
}

QList<QUrl> InstallAudit::allInstallations()
{
    return allInstallations(*ApplicationRegistry::shared());
}

QList<QUrl> InstallAudit::duplicateInstallations(const ApplicationRegistry& registry, const QUrl& runningCopy)
{
    const QUrl running = standardized(runningCopy);
    QList<QUrl> duplicates;
    for (const QUrl& url : allInstallations(registry)) {
        const QUrl clean = standardized(url);
        if (!sameFile(clean, running))
            duplicates.append(clean);
    }
    return duplicates;
}

QList<QUrl> InstallAudit::duplicateInstallations()
{
    return duplicateInstallations(*ApplicationRegistry::shared(),
                                  QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));
}

} // namespace quorvane
