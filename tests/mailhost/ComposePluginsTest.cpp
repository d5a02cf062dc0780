// The host with the compose plug-in of this tree, loaded from a plug-in folder of the
// test's own (the installed layout without the assistant beside it, so nothing is ever
// started from here).

#include "composebridge/ComposeActions.h"
#include "foundation/Json.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposePlugins.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/Host.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQueue>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// Runs a Host with the real compose plug-in copied into a folder under a temporary prefix, next to
// a file that is no library. Plug-in and tests meet in a shared SQLite suite below XDG_DATA_HOME:
// the tests read what is stored there for each compose session, or file a request and its status
// themselves. SetUp prepares the environment and the folder, then loads the plug-ins, then starts
// the host. The last test works from the outside, pressing a sidebar button through the
// accessibility tree and waiting for the suite to show the outcome.
class ComposePluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the plug-in is loaded, so that its shared suite lands in this
        // test's directory, where suite() looks for it, and not among the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xdg")));
        pluginDir = dir.path() + QStringLiteral("/prefix/lib/quorvane-mailhost/plugins");
        ASSERT_TRUE(QDir().mkpath(pluginDir));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_EXTENSION_MODULE), pluginDir + QStringLiteral("/libQuorvaneExtension.so")));
        // Plain text under a library's name: loading it must fail without keeping the real plug-in
        // from being loaded.
        QFile broken(pluginDir + QStringLiteral("/libBroken.so"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
        broken.close();

        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        host = std::make_unique<Host>(config, dir.path() + QStringLiteral("/data"));
        ::testing::internal::CaptureStderr();
        // Stderr is captured around this call alone, so loadLog holds what loading reported and
        // nothing from the later start.
        host->loadPlugins(pluginDir);
        loadLog = QString::fromStdString(::testing::internal::GetCapturedStderr());
        host->start();
        host->store()->waitForIndexing();
    }
    void TearDown() override { host.reset(); }

    // Each call opens its own handle on the directory and suite name the plug-in uses, so a read
    // goes to the stored data and not to an object kept since SetUp.
    SqliteSharedSuite suite()
    {
        return SqliteSharedSuite(dir.path() + QStringLiteral("/xdg/group.ai.quorvane.app"),
                                 QString::fromLatin1(ComposeBridge::suiteName));
    }
    // Gathers the keys that belong to a session in two ways. Some carry the session id in their
    // name; a request is filed under its own id and names the session only inside its JSON, so
    // each request has to be decoded to find its owner. The result is sorted so that it can be
    // compared with a fixed list.
    QStringList keysOf(const QString& session)
    {
        QStringList out;
        auto s = suite();
        for (const QString& key : s.keys()) {
            if (key.contains(session)) {
                out << key;
                continue;
            }
            if (!key.startsWith(QStringLiteral("composeRequest.")))
                continue;
            // A listed key without data is passed over, not dereferenced.
            const auto data = s.data(key);
            if (data && decodeJson<ComposeActionRequest>(*data).sessionID == session)
                out << key;
        }
        out.sort();
        return out;
    }
    ComposeWindow* openMessage()
    {
        ComposeWindow* w = host->openNewMessage({QStringLiteral("ann@example.org")}, QStringLiteral("Lunch"),
                                                QStringLiteral("keywords: friday, noon"));
        QCoreApplication::processEvents();
        return w;
    }
    // Breadth-first through the accessibility tree, from `root`.
    quint64 find(quint64 root, const std::function<bool(quint64)>& wanted)
    {
        QQueue<quint64> queue{{root}};
        for (int visited = 0; !queue.isEmpty() && visited < 512; ++visited) {
            const quint64 e = queue.dequeue();
            if (wanted(e))
                return e;
            const AxResult children = host->accessibility()->attribute(e, QStringLiteral("AXChildren"));
            if (children.ok())
                for (const json& c : children.value)
                    queue.enqueue(c["element"].get<quint64>());
        }
        return 0;
    }
    // A failed read and a value that is not text both give an empty string, so a predicate for
    // find() can be tried on elements that lack the attribute.
    QString text(quint64 element, const char* attribute)
    {
        const AxResult r = host->accessibility()->attribute(element, QString::fromLatin1(attribute));
        return r.ok() && r.value.is_string() ? QString::fromStdString(r.value.get<std::string>()) : QString();
    }

    // Declared before the host and so destroyed after it: the directory outlives whatever the host
    // keeps in it.
    QTemporaryDir dir;
    QString pluginDir;
    HostConfig config;
    std::unique_ptr<Host> host;
    QString loadLog;
};

TEST_F(ComposePluginsTest, LoadsThePluginSkipsABrokenFileAndNotesThePluginsPresence)
{
    ASSERT_EQ(host->plugins()->loadedFiles().size(), 1);
    EXPECT_TRUE(host->plugins()->loadedFiles()[0].endsWith(QStringLiteral("libQuorvaneExtension.so")));
    EXPECT_TRUE(loadLog.contains(QStringLiteral("libBroken.so skipped"))) << loadLog.toStdString();
    // The mark is there before any compose window has been opened. Only its presence is checked,
    // since the value is not fixed.
    EXPECT_TRUE(suite().number(QStringLiteral("extensionLastSeen")).has_value());
    // The host works on: a compose window opens with the plug-in's sidebar.
    ComposeWindow* window = openMessage();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->sidebarSlot()->isVisible());
}

TEST_F(ComposePluginsTest, TwoWindowsGetTheirOwnSessionsAndClosingOneRemovesItsData)
{
    ComposeWindow* first = openMessage();
    ComposeWindow* second = openMessage();
    const QString a = first->metadata().sessionID;
    const QString b = second->metadata().sessionID;
    ASSERT_NE(a, b);
    // A session nobody has acted in owns one key, its metadata. This is the baseline for the
    // counts of 4 and 1 below.
    EXPECT_EQ(keysOf(a), QStringList{QStringLiteral("composeSession.") + a + QStringLiteral(".metadata")});
    EXPECT_EQ(keysOf(b).size(), 1);

    // A request of the first window that the application is working on.
    ComposeActionRequest request{2, QStringLiteral("11111111-0000-4000-8000-000000000000"), a, QStringLiteral("improve"),
                                 QDateTime::currentDateTimeUtc()};
    // Repeats the request's id, session and action, so that the status belongs to that request;
    // the working phase leaves it unfinished.
    ComposeActionStatusEnvelope working{2, request.requestID, a, request.action, ComposeActionPhase::working,
                                        QDateTime::currentDateTimeUtc(), std::nullopt};
    {
        auto s = suite();
        s.setValue(ComposeBridgeKeys::request(request.requestID), encodeJson(json(request)));
        s.setValue(ComposeBridgeKeys::statusEnvelope(a), encodeJson(json(working)));
        s.setValue(ComposeBridgeKeys::status(a), QStringLiteral("working"));
    }
    // Metadata, request, status envelope and status make 4. The request is counted through its
    // JSON, because its key is built from the request id alone.
    ASSERT_EQ(keysOf(a).size(), 4);
    first->discard();
    QCoreApplication::processEvents();
    // Closing takes all four keys along, the unfinished request included, and leaves the other
    // session's single key in place.
    EXPECT_TRUE(keysOf(a).isEmpty());
    EXPECT_EQ(keysOf(b).size(), 1);
}

TEST_F(ComposePluginsTest, TheSidebarIsReachedAndPressedThroughTheAccessibilityTree)
{
    ComposeWindow* window = openMessage();
    const QString session = window->metadata().sessionID;
    const quint64 windowElement = host->accessibility()->elementFor(window);
    // The identifier ends in the session id, so the search cannot stop at another window's
    // sidebar. The button is then sought below the sidebar only, where an equal title elsewhere in
    // the window does not matter.
    const quint64 sidebar = find(windowElement, [&](quint64 e) {
        return text(e, "AXIdentifier") == QStringLiteral("Quorvane.compose.session.") + session;
    });
    ASSERT_NE(sidebar, 0u);
    const quint64 improve = find(sidebar, [&](quint64 e) {
        return text(e, "AXRole") == QStringLiteral("AXButton") && text(e, "AXTitle") == QStringLiteral("Improve");
    });
    ASSERT_NE(improve, 0u);
    ASSERT_TRUE(host->accessibility()->performAction(improve, QStringLiteral("AXPress")).ok());

    // Filed; with no assistant beside the plug-in the launch fails while the request waits.
    QStringList keys;
    // The same four keys as for a request filed by hand, this time written by the plug-in after
    // the press. If they do not appear within 2 seconds, the keys seen last are printed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        keys = keysOf(session);
        return keys.size() == 4;
    }, 2000)) << keys.join(u' ').toStdString();
    const auto envelope = decodeJson<ComposeActionStatusEnvelope>(*suite().data(ComposeBridgeKeys::statusEnvelope(session)));
    EXPECT_EQ(envelope.phase, ComposeActionPhase::hostUnavailable);
    EXPECT_EQ(envelope.failureCode, ComposeActionFailureCode::hostLaunchFailed);
    // The sidebar shows it: the action buttons are off now.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Polled because the sidebar may redraw later than the envelope is written. The element
        // found before the press is asked again, so its id has to stay valid across the change.
        return host->accessibility()->attribute(improve, QStringLiteral("AXEnabled")).value == json(false);
    }, 2000));
}

} // namespace
