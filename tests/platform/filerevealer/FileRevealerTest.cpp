// "Show in folder": the file manager on the bus is asked to select the file, and the folder
// is opened instead when no file manager answers or it refuses.
#include "platform/filerevealer/FileRevealer.h"

#include "MainThreadProbe.h"
#include "PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// org.freedesktop.FileManager1 as a file manager serves it; it refuses when told to.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    bool refuse = false;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no window"));
            return;
        }
        shown += uris;
    }
};

TEST(FileRevealer, AsksTheFileManagerToSelectTheFileOrOpensItsFolder)
{
    test::PrivateBus bus;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Quorvane 1.2.tar.gz"));
    const QString uri = QUrl::fromLocalFile(file).toString();

    const struct {
        const char* name;
        bool fileManager;
        bool refuses;
        QStringList selected;
        QStringList foldersOpened;
    } cases[] = {
        {"a file manager selects it", true, false, {uri}, {}},
        {"the file manager refuses", true, true, {}, {folder.path()}},
        {"no file manager on the bus", false, false, {}, {folder.path()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileManager manager;
        manager.refuse = c.refuses;
        QDBusConnection service = bus.connect();
        if (c.fileManager) {
            ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                               QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        QStringList opened;
        bool answered = false;
        DesktopFileRevealer revealer([&](const QString& path) { opened.append(path); }, bus.connect());
        revealer.reveal(file);
        EXPECT_TRUE(opened.isEmpty()) << "the answer is awaited, never waited for";
        // The file manager's answer (or the bus's error) arrives through the event loop.
        answered = test::runEventLoopUntil([&] { return !manager.shown.isEmpty() || !opened.isEmpty(); }, 10s);
        EXPECT_TRUE(answered);
        test::runEventLoopFor(20ms);
        EXPECT_EQ(manager.shown, c.selected);
        EXPECT_EQ(opened, c.foldersOpened);
        if (c.fileManager) {
            service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
    }
}

} // namespace

#include "FileRevealerTest.moc"
