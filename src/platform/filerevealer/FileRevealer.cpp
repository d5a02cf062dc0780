#include "platform/filerevealer/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quorvane {

namespace {

std::mutex sharedLock;
std::shared_ptr<FileRevealer>& sharedSlot()
{
    static std::shared_ptr<FileRevealer> slot;
    return slot;
}

} // namespace

std::shared_ptr<FileRevealer> FileRevealer::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DesktopFileRevealer>();
    return slot;
}

void FileRevealer::setShared(std::shared_ptr<FileRevealer> revealer)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(revealer);
}

DesktopFileRevealer::DesktopFileRevealer() : DesktopFileRevealer(Options{}) {}

DesktopFileRevealer::DesktopFileRevealer(Options options) : m_options(std::move(options))
{
    if (!m_options.openFolder) {
        m_options.openFolder = [](const QString& folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    }
}

void DesktopFileRevealer::reveal(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(absolute).absolutePath();
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    if (!m_options.bus.isConnected()) {
        m_options.openFolder(folder);
        return;
    }
    // Asynchronous: a file manager that hangs must not stall the screen.
    auto* watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(message));
    const auto openFolder = m_options.openFolder;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, folder](QDBusPendingCallWatcher* call) {
                         if (call->isError())
                             openFolder(folder);
                         call->deleteLater();
                     });
}

void RecordingFileRevealer::reveal(const QString& path)
{
    std::lock_guard lock(m_lock);
    m_revealed.append(path);
}

QStringList RecordingFileRevealer::revealed() const
{
    std::lock_guard lock(m_lock);
    return m_revealed;
}

} // namespace quorvane
