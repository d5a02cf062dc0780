#pragma once

// Shows a file in the desktop's file manager with the file selected. Built once for the
// whole program; tests install the recorder.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Returns at once; a desktop that cannot show the file opens the containing folder.
    // Main thread.
    virtual void reveal(const QString& path) = 0;

    // The process's revealer: the desktop's unless replaced.
    static std::shared_ptr<FileRevealer> shared();
    // Replaces it; nullptr restores the desktop's.
    static void setShared(std::shared_ptr<FileRevealer> revealer);
};

// org.freedesktop.FileManager1.ShowItems over the session bus, answered through the event
// loop; on any error the containing folder is opened instead.
class DesktopFileRevealer final : public FileRevealer {
public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Opens a folder; nothing: the desktop's URL handler.
        std::function<void(const QString& folder)> openFolder;
    };
    DesktopFileRevealer();
    explicit DesktopFileRevealer(Options options);
    void reveal(const QString& path) override;

private:
    Options m_options;
};

// Remembers every path it was asked to show.
class RecordingFileRevealer final : public FileRevealer {
public:
    void reveal(const QString& path) override;
    QStringList revealed() const;

private:
    mutable std::mutex m_lock;
    QStringList m_revealed;
};

} // namespace quorvane
