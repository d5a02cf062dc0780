#pragma once

// Shows a file to the user in the desktop's file manager: its folder opened with the file
// selected where the file manager can do that, else the folder alone. Main thread; never
// waits for the file manager.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quorvane {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString& filePath) = 0;

    // The process's revealer: the desktop's unless replaced (tests install a recorder).
    static std::shared_ptr<FileRevealer> shared();
    // nullptr restores the desktop's.
    static void setShared(std::shared_ptr<FileRevealer> revealer);
};

// Asks the session's file manager (org.freedesktop.FileManager1 ShowItems) and, when no
// file manager answers or it refuses, opens the folder with the desktop's default handler.
class DesktopFileRevealer final : public FileRevealer {
public:
    using FolderOpener = std::function<void(const QString& folderPath)>;

    // `openFolder` defaults to QDesktopServices::openUrl; `bus` is where the file manager is asked.
    explicit DesktopFileRevealer(FolderOpener openFolder = {}, QDBusConnection bus = QDBusConnection::sessionBus());
    void reveal(const QString& filePath) override;

private:
    FolderOpener m_openFolder;
    QDBusConnection m_bus;
};

// Remembers what it was asked to show (tests).
class RecordingFileRevealer final : public FileRevealer {
public:
    void reveal(const QString& filePath) override { revealed.append(filePath); }
    QStringList revealed;
};

} // namespace quorvane
