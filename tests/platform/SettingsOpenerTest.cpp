// The settings opener: privacy links open the mail host's settings on a bus of the test's
// own (the host started first when it is not running); links no program of this desktop
// opens are refused with a reason in the log and never reach the desktop's open tool.
#include "platform/settingsopener/SettingsOpener.h"

#include "platform/MailHostBus.h"
#include "platform/workspace/Workspace.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QTimer>

using namespace quorvane;

namespace {

// Tests the mapping from link to pane alone, without a bus or a workspace. The last case carries a
// known query on a web address, so the query by itself must not be enough to name a pane.
TEST(SettingsOpener, PrivacyLinksOfBothFormsNameTheMailHostsPanes)
{
    const struct {
        const char* link;
        std::optional<QString> pane;
    } cases[] = {
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Automation", QStringLiteral("automation")},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation", QStringLiteral("automation")},
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility", QStringLiteral("accessibility")},
        // No pane of the mail host for these, nor for other links.
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Microphone", std::nullopt},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition", std::nullopt},
        {"https://example.com/?Privacy_Automation", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsOpener::mailHostPane(QUrl(QString::fromLatin1(c.link))), c.pane) << c.link;
}

const QString automationLink =
    QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Automation");
const QString legacyAccessibilityLink =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// The mail host's control interface, as far as its settings window goes.
class FakeMailHostControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.MailHost")

public:
    QStringList panes;

public Q_SLOTS:
    // SetUp() exports the object with ExportAllSlots, so being a public slot is what makes this
    // callable over the bus. Panes are kept in order of arrival, repeats included.
    void ShowSettings(const QString& pane) { panes << pane; }
};

// A workspace whose mail host, once started, takes its name on the bus a moment later.
class StartingWorkspace final : public Workspace {
public:
    // The callback is the moment the host takes its bus name; openApplication() only schedules it,
    // so the fixture decides what arriving means.
    explicit StartingWorkspace(std::function<void()> arrive) : m_arrive(std::move(arrive)) {}
    QStringList runningApplications() override { return {}; }
    QCoro::Task<QStringList> runningApplicationsAsync() override { co_return QStringList{}; }
    // Knows a single bundle identifier, and that one only while installed is true. The empty
    // answer is what leads to the "cannot be found" reason.
    std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) override
    {
        if (!installed || bundleIdentifier != QLatin1String("com.apple.mail"))
            return std::nullopt;
        return ApplicationLocation{QStringLiteral("/opt/quorvane-mailhost"), {}};
    }
    // Plays three ways a start can go. With startError set, the completion passes on the error and
    // the host stays away. With arrives set, the completion reports success and the bus name
    // follows. With neither, success is reported but no name appears, so the opener has to run
    // into its time limit.
    void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                         std::function<void(std::optional<QString> error)> completion) override
    {
        opened << location.executable;
        activated = configuration.activates;
        if (startError) {
            completion(startError);
            return;
        }
        // The name comes 20 ms after success has been reported, so the opener cannot take the
        // completion as a sign that the host is already reachable. It has to wait for the name.
        if (arrives)
            QTimer::singleShot(20, m_arrive);
        completion(std::nullopt);
    }
    QCoro::Task<std::optional<QString>> runningVersion(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> installedVersion(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> processIdentifier(QString) override { co_return std::nullopt; }
    QCoro::Task<> activate(QString) override { co_return; }
    QCoro::Task<bool> requestQuit(QString) override { co_return false; }

    bool installed = true;
    bool arrives = true;
    std::optional<QString> startError;
    QStringList opened;
    bool activated = false;

private:
    std::function<void()> m_arrive;
};

// Puts the fake control object on one connection of a private bus and the opener on another. The
// object is exported from the start, but the service name is not claimed, so the mail host counts
// as not running until hostArrives() is called, by the test itself or through the workspace's
// timer.
class DesktopOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostSide = bus.connect();
        ASSERT_TRUE(hostSide.registerObject(quorvane::mailhostbus::controlPath, &host, QDBusConnection::ExportAllSlots));
        workspace = std::make_shared<StartingWorkspace>([this] { hostArrives(); });
        DesktopSettingsOpener::Options options;
        options.bus = bus.connect();
        options.workspace = workspace;
        // Records the link instead of launching a program; true tells the opener that the tool
        // took it.
        options.openTool = [this](const QString& link) {
            toolLinks << link;
            return true;
        };
        // Long enough for the 20 ms arrival of the fake host, and short enough that the case in
        // which it does not appear ends quickly.
        options.mailHostStartBudget = std::chrono::milliseconds(300);
        opener = std::make_unique<DesktopSettingsOpener>(options);
    }
    void hostArrives() { ASSERT_TRUE(hostSide.registerService(quorvane::mailhostbus::service)); }
    // What the log said until the opener had its answers.
    QStringList settle()
    {
        // Waits first, because the opener may write its reason after open() has already answered.
        // Reading the captured text also ends the capture, so each call needs a CaptureStderr()
        // before it. Only lines with the program's own tag are kept, so other output on stderr
        // does not upset the counts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opener->awaitingMailHost(); }, 5000));
        return QString::fromStdString(::testing::internal::GetCapturedStderr())
            .split(u'\n')
            .filter(QStringLiteral("[Quorvane]"));
    }

    // Members are destroyed in reverse order: the opener goes first, while the list and the
    // workspace its callbacks use still exist, and the bus goes last.
    quorvane::test::PrivateBus bus;
    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // that SetUp() replaces.
    QDBusConnection hostSide{QString()};
    FakeMailHostControl host;
    std::shared_ptr<StartingWorkspace> workspace;
    QStringList toolLinks;
    std::unique_ptr<DesktopSettingsOpener> opener;
};

TEST_F(DesktopOpener, PanesThisDesktopHasOpenInTheRunningMailHost)
{
    // The name is on the bus before the first link, so the workspace must not be asked to start
    // anything.
    hostArrives();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(QCoro::waitFor(opener->open(QUrl(automationLink))));
    EXPECT_TRUE(QCoro::waitFor(opener->open(QUrl(legacyAccessibilityLink))));
    // Handed over as text, a settings link still reaches its pane, never the open tool.
    opener->startOpenTool(automationLink);
    // The calls reach the fake through the event loop, so the test waits for all three before it
    // compares their order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.panes.size() == 3; }, 5000));
    EXPECT_EQ(settle(), QStringList());
    EXPECT_EQ(host.panes, (QStringList{QStringLiteral("automation"), QStringLiteral("accessibility"),
                                       QStringLiteral("automation")}));
    EXPECT_TRUE(workspace->opened.isEmpty());
    EXPECT_TRUE(toolLinks.isEmpty());
}

// The whole path of a start: open() finds no host, the workspace is asked to launch it, the timer
// claims the bus name 20 ms later, and only then can the pane request reach the fake.
TEST_F(DesktopOpener, AMailHostThatIsNotRunningIsStartedToShowItsSettings)
{
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(QCoro::waitFor(opener->open(QUrl(automationLink))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.panes.isEmpty(); }, 5000));
    EXPECT_EQ(settle(), QStringList());
    EXPECT_EQ(workspace->opened, QStringList{QStringLiteral("/opt/quorvane-mailhost")});
    EXPECT_TRUE(workspace->activated);
    EXPECT_EQ(host.panes, QStringList{QStringLiteral("automation")});
    EXPECT_TRUE(toolLinks.isEmpty());
}

// One opener goes through all three cases, and in none of them does the host take its name: the
// first finds no location, the second returns before the timer is set, the third has arrives off.
// Otherwise a later case would find a running host. settle() also makes sure that no request is
// left waiting for the next case.
TEST_F(DesktopOpener, AMailHostThatCannotBeStartedLeavesItsReasonInTheLog)
{
    const struct {
        const char* name;
        bool installed;
        bool arrives;
        std::optional<QString> startError;
        QString reason;
    } cases[] = {
        {"not installed", false, true, std::nullopt, QStringLiteral("cannot be found to start it")},
        {"fails to start", true, true, QStringLiteral("quorvane-mailhost could not be started."),
         QStringLiteral("quorvane-mailhost could not be started.")},
        {"never appears", true, false, std::nullopt, QStringLiteral("did not start in time")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->installed = c.installed;
        workspace->arrives = c.arrives;
        workspace->startError = c.startError;
        ::testing::internal::CaptureStderr();
        // The answer is true although no pane will open: it is not the place where a failed start
        // is reported, the log is.
        EXPECT_TRUE(QCoro::waitFor(opener->open(QUrl(automationLink))));
        const QStringList log = settle();
        // Exactly one line per failed start. This is an assertion because log.first() below needs
        // an entry to read.
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log.first().startsWith(QStringLiteral("[Quorvane] the mail host's automation settings did not open: ")));
        // The reason closes the line. For the failed start it is the workspace's error text,
        // passed on unchanged.
        EXPECT_TRUE(log.first().endsWith(c.reason)) << log.first().toStdString();
        EXPECT_TRUE(host.panes.isEmpty());
        EXPECT_TRUE(toolLinks.isEmpty());
    }
}

TEST_F(DesktopOpener, LinksNoProgramHereOpensAreRefusedWithTheirReason)
{
    // With the host running, an empty list of panes at the end means the links were refused, not
    // that they were still waiting for a start.
    hostArrives();
    const struct {
        const char* link;
        const char* reason;
    } cases[] = {
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Microphone",
         "not opened: the settings link for \"Privacy_Microphone\" names no settings pane on this desktop"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition",
         "not opened: the settings link for \"Privacy_SpeechRecognition\" names no settings pane on this desktop"},
        {"x-apple.systempreferences:com.apple.preference.security",
         "not opened: the settings link for \"\" names no settings pane on this desktop"},
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy Automation",
         "not opened: no program on this desktop opens a text that is no valid link"},
        {"javascript:alert(1)", "not opened: no program on this desktop opens a link of the scheme \"javascript\""},
        {"smb://server/share", "not opened: no program on this desktop opens a link of the scheme \"smb\""},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        SCOPED_TRACE(c.link);
        ::testing::internal::CaptureStderr();
        // Strict parsing rejects the case with a space in its query, so that one goes in only as
        // text through startOpenTool(). A valid link goes both ways, and each has to give the same
        // reason.
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid()) {
            EXPECT_FALSE(QCoro::waitFor(opener->open(url)));
        }
        opener->startOpenTool(link);
        const QStringList log = settle();
        // The loop below checks nothing when the log is empty, so a refusal without a reason has
        // to be caught here.
        EXPECT_FALSE(log.isEmpty());
        for (const QString& line : log)
            EXPECT_EQ(line, QStringLiteral("[Quorvane] ") + QString::fromUtf8(c.reason));
    }
    // Checked once after the loop, since the lists gather over all cases: a single link that
    // slipped through would show.
    EXPECT_TRUE(toolLinks.isEmpty());
    EXPECT_TRUE(host.panes.isEmpty());

    // Web pages, mail addresses and files go to the desktop's open tool.
    EXPECT_TRUE(QCoro::waitFor(opener->open(QUrl(QStringLiteral("https://example.com/keys")))));
    opener->startOpenTool(QStringLiteral("mailto:support@example.com"));
    // No wait is needed here: the tool's callback has run by the time each call returns.
    EXPECT_EQ(toolLinks, (QStringList{QStringLiteral("https://example.com/keys"), QStringLiteral("mailto:support@example.com")}));
}

} // namespace

#include "SettingsOpenerTest.moc"
