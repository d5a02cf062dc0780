#pragma once

// Every installed copy of the application that the desktop knows, under this application's
// identifier and the earlier product's, and the ones that are not the running copy. An
// installation is the file URL of a copy's executable.

#include <QList>
#include <QStringList>
#include <QUrl>

namespace quorvane {

class ApplicationRegistry;

class InstallAudit {
public:
    InstallAudit() = delete;

    static inline const QStringList discoveryBundleIdentifiers{QStringLiteral("ai.quorvane.app"),
                                                               QStringLiteral("com.brindlecove.app")};

    // Every copy registered under any of the identifiers, merged and sorted.
    static QList<QUrl> allInstallations();
    static QList<QUrl> allInstallations(const ApplicationRegistry& registry);

    // One list per identifier in, one list out: each URL standardized ("." and ".."
    // resolved, symbolic links kept), each path once (the later URL wins), sorted by path
    // (Unicode scalar values after canonical normalization, case-sensitive).
    static QList<QUrl> mergedInstallations(const QList<QList<QUrl>>& lists);

    // The installations other than the running copy, in the same order.
    static QList<QUrl> duplicateInstallations();
    static QList<QUrl> duplicateInstallations(const ApplicationRegistry& registry, const QUrl& runningCopy);

    // A file URL with "." and ".." components resolved away.
    static QUrl standardized(const QUrl& url);
};

} // namespace quorvane
