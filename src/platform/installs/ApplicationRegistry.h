#pragma once

// The installed copies of an application, as the desktop knows them: the desktop entries
// named after the application's identifier ("<id>.desktop", the desktop-file-ID convention)
// in every applications folder of the XDG data folders, each giving the executable it starts.

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace quorvane {

class ApplicationRegistry {
public:
    ApplicationRegistry() = default;
    ApplicationRegistry(const ApplicationRegistry&) = delete;
    ApplicationRegistry& operator=(const ApplicationRegistry&) = delete;
    virtual ~ApplicationRegistry();

    // File URLs of the executables of every installed copy registered under the identifier,
    // in the desktop's search order; possibly empty, possibly with repeats.
    virtual QList<QUrl> applicationURLs(const QString& identifier) const = 0;

    static std::shared_ptr<ApplicationRegistry> shared();
    static void setShared(std::shared_ptr<ApplicationRegistry> registry);
};

class DesktopEntryRegistry final : public ApplicationRegistry {
public:
    // Every desktop entry whose file ID is "<identifier>.desktop", in $XDG_DATA_HOME and then
    // $XDG_DATA_DIRS (read at each call), that is an application, is not hidden, and whose
    // program (TryExec, else Exec's first argument, looked up in PATH when not a path) is
    // an executable file.
    QList<QUrl> applicationURLs(const QString& identifier) const override;

    // The "applications" folders searched, most important first.
    static QStringList applicationFolders();
};

} // namespace quorvane
