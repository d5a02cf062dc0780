// The real `quorvane` beside the real mail host, on the test's own X server and bus: after a
// mail script has run through the status menu's diagnostics, every way of ending the
// assistant ends it promptly and cleanly. Input reaches it as a user's would, through XTest.

#include "platform/DefaultsStore.h"
#include "support/MailHostProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

namespace quorvane::test {
namespace {

constexpr xcb_keysym_t keyUp = 0xff52, keyReturn = 0xff0d, keyEscape = 0xff1b;

// Another X client: synthetic input, and what the assistant shows.
class XClient {
public:
    XClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        EXPECT_FALSE(xcb_connection_has_error(m_connection));
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // As a hand does it: the pointer comes over the spot, then the button goes down and up.
    void rightClick(QPoint at)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x() - 40),
                            qint16(at.y() + 40), 0);
        xcb_flush(m_connection);
        QTest::qWait(50);
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()),
                            qint16(at.y()), 0);
        xcb_flush(m_connection);
        QTest::qWait(100);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        QTest::qWait(100);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    void press(xcb_keysym_t keysym, int times = 1)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_connection);
    }

    // The assistant's open popup menu, if any: a window past the window manager (as Qt
    // makes popups) that is not a tooltip.
    std::optional<xcb_window_t> shownMenu()
    {
        for (xcb_window_t window : topLevels(/*overrideRedirect=*/true))
            if (!hasType(window, "_NET_WM_WINDOW_TYPE_TOOLTIP"))
                return window;
        return std::nullopt;
    }

    // The assistant's windows and dialogs on screen.
    std::set<xcb_window_t> shownWindows() { return topLevels(/*overrideRedirect=*/false); }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

private:
    // The assistant's mapped top-level windows of one kind: managed, or not (menus, tips).
    std::set<xcb_window_t> topLevels(bool overrideRedirect)
    {
        std::set<xcb_window_t> shown;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool wanted = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                                && bool(attributes->override_redirect) == overrideRedirect;
            free(attributes);
            if (wanted && isQuorvane(children[i]))
                shown.insert(children[i]);
        }
        free(tree);
        return shown;
    }

    bool hasType(xcb_window_t window, const char* typeName)
    {
        const xcb_atom_t wanted = atom(typeName);
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
            nullptr);
        bool found = false;
        if (property) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
            for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i)
                found = found || types[i] == wanted;
        }
        free(property);
        return found;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    bool isQuorvane(xcb_window_t window)
    {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        const bool ours = property
                          && QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                                        xcb_get_property_value_length(property))
                                 .contains("Quorvane");
        free(property);
        return ours;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
};

// The centre of the assistant's icon inside the tray's panel, from the X window tree.
std::optional<QPoint> trayIconCentre()
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(5000);
    static const QRegularExpression geometry(QStringLiteral("(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    qsizetype panelIndent = -1;
    for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n')) {
        const qsizetype indent = line.size() - line.trimmed().size();
        if (line.contains(QLatin1String("(\"panel\" \"trayer\")"))) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && !line.trimmed().isEmpty() && indent <= panelIndent)
            panelIndent = -1;
        if (panelIndent < 0 || !line.contains(QLatin1String("(\"quorvane\" \"Quorvane\")")))
            continue;
        const QRegularExpressionMatch m = geometry.match(line);
        if (m.hasMatch() && m.captured(1).toInt() > 1)
            return QPoint(m.captured(3).toInt() + m.captured(1).toInt() / 2,
                          m.captured(4).toInt() + m.captured(2).toInt() / 2);
    }
    return std::nullopt;
}

enum class End { sigterm, sigint, menuQuit };

std::string endName(const ::testing::TestParamInfo<End>& info)
{
    switch (info.param) {
    case End::sigterm:
        return "SIGTERM";
    case End::sigint:
        return "SIGINT";
    case End::menuQuit:
        return "MenuQuit";
    }
    return "unknown";
}

class QuitAfterMailUseTest : public ::testing::TestWithParam<End> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "no tray host (trayer) installed";
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")));
        const QString assistant = QFileInfo(QStringLiteral(QUORVANE_APP_EXECUTABLE)).canonicalFilePath();
        host->start({QStringLiteral("--data-dir"), host->dataDir(), QStringLiteral("--grant-automation"), assistant});

        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                                              QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        ASSERT_TRUE(tray.waitForStarted(5000));
        // The tray is up before the assistant looks for it, as on a desktop.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                QProcess root;
                root.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
                root.waitForFinished(5000);
                return root.readAllStandardOutput().contains("(\"panel\" \"trayer\")");
            },
            10000))
            << "the tray did not come up";

        // A user past the first run: no welcome window (modal) takes the tray's clicks.
        DefaultsStore(temp.file(QStringLiteral("XDG_DATA_HOME/Quorvane/defaults.json")))
            .setBool(QStringLiteral("hasCompletedOnboarding"), true);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), host->busAddress());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
        environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
    }
    void TearDown() override
    {
        for (QProcess* process : {&app, &tray}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
        host.reset();
    }

    QStringList flightLogs() const
    {
        return QDir(temp.file(QStringLiteral("XDG_STATE_HOME/Quorvane/logs/scripts")))
            .entryList({QStringLiteral("*.log")}, QDir::Files);
    }

    // Opens the status menu and gives it the keyboard.
    void openStatusMenu()
    {
        // The tray lays its icons out after they arrive: aim where the icon has settled, and
        // when a click still goes astray, click again as a user would.
        std::optional<xcb_window_t> menu;
        for (int attempt = 0; attempt < 5 && !menu; ++attempt) {
            std::optional<QPoint> icon;
            std::optional<QPoint> previous;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    previous = std::exchange(icon, trayIconCentre());
                    return icon && icon == previous;
                },
                10000))
                << "no Quorvane icon in the tray";
            x.rightClick(*icon);
            (void)QTest::qWaitFor([&] { return (menu = x.shownMenu()).has_value(); }, 2000);
        }
        ASSERT_TRUE(menu) << "the status menu did not open";
        x.focus(*menu);
    }

    TempDir temp;
    std::unique_ptr<MailHostProcess> host;
    QProcess tray;
    QProcess app;
    XClient x;
};

TEST_P(QuitAfterMailUseTest, EndsWithinThreeSecondsAndExitsCleanly)
{
    app.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), QStringList());
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->bus().interface()->isServiceRegistered(QStringLiteral("ai.quorvane.app")).value(); },
                                10000))
        << app.readAll().toStdString();

    // The diagnostics: counted from the menu's end, past Quit, About, Help, What's New and
    // Check for Updates.
    const std::set<xcb_window_t> before = x.shownWindows();
    openStatusMenu();
    x.press(keyUp, 6);
    x.press(keyReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flightLogs().isEmpty(); }, 15000))
        << "no mail script ran\n" << app.readAll().toStdString();
    // Its report is up (a modal alert) when the assistant is told to end.
    std::set<xcb_window_t> alert;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert.clear();
            for (xcb_window_t window : x.shownWindows())
                if (!before.contains(window))
                    alert.insert(window);
            return !alert.empty();
        },
        10000))
        << "the diagnostics report did not show";

    QElapsedTimer ending;
    switch (GetParam()) {
    case End::sigterm:
        ending.start();
        ::kill(pid_t(app.processId()), SIGTERM);
        break;
    case End::sigint:
        ending.start();
        ::kill(pid_t(app.processId()), SIGINT);
        break;
    case End::menuQuit:
        // Close the report, then Quit, the menu's last item.
        x.focus(*alert.begin());
        x.press(keyEscape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !x.shownWindows().contains(*alert.begin()); }, 5000))
            << "the report did not close";
        openStatusMenu();
        x.press(keyUp);
        ending.start();
        x.press(keyReturn);
        break;
    }
    ASSERT_TRUE(app.waitForFinished(3000)) << "still running 3 s after being told to end";
    EXPECT_LT(ending.elapsed(), 3000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAll().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().toStdString();
    // The mail host is the user's program: it stays.
    EXPECT_EQ(host->process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Ends, QuitAfterMailUseTest, ::testing::Values(End::sigterm, End::sigint, End::menuQuit),
                         endName);

} // namespace
} // namespace quorvane::test
