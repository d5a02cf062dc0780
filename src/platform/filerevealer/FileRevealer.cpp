/*
 * Asks the desktop's file manager over D-Bus to select a file and opens the containing folder
 * instead, at once when the bus is not connected or later when the call comes back with an error.
 * The request is asynchronous, so reveal() returns before the outcome is known. One process-wide
 * instance sits in a slot that is filled on first use and guarded by a mutex.
 */
#include "platform/filerevealer/FileRevealer.h"

#include "foundation/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace quorvane {

namespace {
std::mutex sharedLock;
// Hold sharedLock while using the returned reference; the lock covers the slot, not calls on the
// revealer in it.
std::shared_ptr<FileRevealer>& sharedSlot()
{
    static std::shared_ptr<FileRevealer> slot;
    return slot;
}
} // namespace

std::shared_ptr<FileRevealer> FileRevealer::shared()
{
    std::lock_guard lock(sharedLock);
    if (!sharedSlot())
        sharedSlot() = std::make_shared<DesktopFileRevealer>();
    return sharedSlot();
}

void FileRevealer::setShared(std::shared_ptr<FileRevealer> revealer)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(revealer);
}

DesktopFileRevealer::DesktopFileRevealer(FolderOpener openFolder, QDBusConnection bus)
    : m_openFolder(std::move(openFolder))
    , m_bus(std::move(bus))
{
    if (!m_openFolder)
        m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

void DesktopFileRevealer::reveal(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString folder = info.absolutePath();
    if (!m_bus.isConnected()) {
        m_openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup ID; the empty string means there is none.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Without a file manager on the bus the call fails at once: no service is started for it.
    call.setAutoStartService(false);
    // No reply within 5000 ms counts as an error too, so a hanging file manager still ends in the
    // folder being opened.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000));
    // The lambda holds copies of the folder and the opener instead of `this`, so a late reply can
    // be handled after the revealer is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, open = m_openFolder] {
                         if (watcher->isError()) {
                             logLine(QStringLiteral("File manager could not select the file (%1); opening its folder")
                                         .arg(watcher->error().name()));
                             open(folder);
                         }
                         watcher->deleteLater();
                     });
}

} // namespace quorvane
