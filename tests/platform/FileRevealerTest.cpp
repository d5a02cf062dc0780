/*
 * Checks both ways of revealing a file: through a file manager on a private bus, and by opening
 * the containing folder when there is none. One revealer gets the same path twice, and a fake
 * manager joins the bus between the two calls. The callback's list and the fake's list show which
 * way was taken.
 */
#include "PrivateBus.h"
#include "platform/filerevealer/FileRevealer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTest>

using namespace quorvane;
using quorvane::test::PrivateBus;

namespace {

// The desktop's file manager as far as the revealer sees it.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

} // namespace

TEST(FileRevealer, AsksTheFileManagerOrOpensTheFolder)
{
    PrivateBus bus;
    QStringList opened;
    DesktopFileRevealer::Options options;
    options.bus = bus.connect();
    options.openFolder = [&](const QString& folder) { opened.append(folder); };
    DesktopFileRevealer revealer(options);

    // No file manager on the bus: the containing folder opens instead.
    revealer.reveal(QStringLiteral("/data/Quorvane/journal.damaged.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/data/Quorvane")});

    QDBusConnection managerBus = bus.connect();
    FakeFileManager manager;
    // The object is exported before the name is claimed, so whoever sees the name finds the object
    // behind it.
    ASSERT_TRUE(managerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                          QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(managerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    revealer.reveal(QStringLiteral("/data/Quorvane/journal.damaged.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///data/Quorvane/journal.damaged.json")});
    // One more pass of the event loop lets a late folder opening show; the count must still be the
    // one from the first call.
    QTest::qWait(0);
    EXPECT_EQ(opened.size(), 1);
}

#include "FileRevealerTest.moc"
