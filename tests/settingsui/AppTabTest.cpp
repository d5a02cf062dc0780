// The App tab's behaviour and updates groups, through their views: what each switch shows and
// what flipping it stores or asks for.
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "settingsui/UpdatesPaneModel.h"

#include "AppTabFakes.h"
#include "QmlHarness.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/loginitem/LoginItemBackend.h"
#include "platform/updater/ScriptedUpdater.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"
#include "support/Artifacts.h"
#include "support/TempDir.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::QmlHarness;

// The settings window on its App tab, over fakes.
class AppTabTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        test::TempDirTest::SetUp();
        installTranslations();
        SettingsWindow::registerQmlModules();
    }
    void TearDown() override
    {
        LoginItemBackend::setShared(nullptr);
        test::TempDirTest::TearDown();
    }

    bool load(AppPaneModel::Environment env)
    {
        auto made = std::make_unique<SettingsViewModel>(
            *settings, center, std::make_unique<AppPaneModel>(*settings, std::move(env)),
            std::make_unique<SetupPaneModel>(*settings, status, fakes.environment()));
        model = std::move(made);
        model->focus(SettingsTab::setup);
        harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())}});
        // Tall enough that every row of the two groups is on screen.
        return harness.load(SettingsWindow::viewUrl, QSize(820, 1400));
    }
    QQuickItem* item(const QString& name) const { return harness.findItem(name); }
    // A switch of a behaviour row, or a switch by its own name.
    QQuickItem* toggle(const char* name) const
    {
        QQuickItem* found = item(QString::fromLatin1(name));
        if (found && !found->property("checkable").isValid())
            found = found->findChild<QQuickItem*>(QStringLiteral("toggle"));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool checked(const char* name) const { return toggle(name)->property("checked").toBool(); }
    void click(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    }
    void flip(const char* name) { click(toggle(name)); }

    DefaultsStore defaults;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(defaults);
    NotificationCenter center;
    StyleIndexerStatus status;
    test::SetupFakes fakes;
    test::LoginFake login;
    std::unique_ptr<SettingsViewModel> model;
    QmlHarness harness;
};

TEST_F(AppTabTest, SimplePanelShowsTheLaunchLayoutUntilAChoiceIsStored)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        qint64 insertCount; // a user who has inserted before starts with the full panel
        bool shown;
    };
    const Case cases[] = {
        {"first launch, new user", std::nullopt, 0, true},
        {"first launch, experienced user", std::nullopt, 5, false},
        {"stored off wins over the launch layout", false, 0, false},
        {"stored on", true, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore store;
        store.setInteger(QStringLiteral("panel.insertCount"), c.insertCount);
        if (c.stored)
            store.setBool(QStringLiteral("panel.simpleMode"), *c.stored);
        AppSettings caseSettings(store);
        AppPaneModel pane(caseSettings, login.environment());
        EXPECT_EQ(pane.simplePanel(), c.shown);
    }

    // Off and on again stores true; the launch value no longer matters.
    ASSERT_TRUE(load(login.environment()));
    const bool launch = settings->panelSimpleModeAtLaunch();
    EXPECT_EQ(checked("simplePanelRow"), launch);
    flip("simplePanelRow");
    flip("simplePanelRow");
    EXPECT_EQ(settings->panelSimpleMode(), std::optional<bool>(launch));
    if (!launch) {
        flip("simplePanelRow");
        EXPECT_EQ(settings->panelSimpleMode(), std::optional<bool>(true));
    }
    EXPECT_TRUE(checked("simplePanelRow"));
    EXPECT_TRUE(defaults.boolean(QStringLiteral("panel.simpleMode")));
}

TEST_F(AppTabTest, LaunchAtLoginShowsWhatTheDesktopReports)
{
    login.refuses = true;
    ASSERT_TRUE(load(login.environment()));
    flip("launchAtLoginRow");
    EXPECT_EQ(login.requests, QList<bool>{true});
    EXPECT_FALSE(checked("launchAtLoginRow"));

    login.refuses = false;
    flip("launchAtLoginRow");
    EXPECT_TRUE(checked("launchAtLoginRow"));

    // Changed elsewhere while the window was away: read again when the row shows.
    login.enabled = false;
    model->setShown(true);
    EXPECT_FALSE(checked("launchAtLoginRow"));
}

TEST_F(AppTabTest, LaunchAtLoginStaysOffWhenTheAutostartFolderCannotBeWritten)
{
    // The folder's place is taken by a file: no user (root included) can write an entry there.
    temp.write(QStringLiteral("XDG_CONFIG_HOME/autostart"), "not a folder");
    LoginItemBackend::setShared(std::make_shared<XdgAutostartLoginItem>());
    ASSERT_TRUE(load(AppPaneModel::Environment::system()));
    EXPECT_FALSE(checked("launchAtLoginRow"));
    flip("launchAtLoginRow");
    EXPECT_FALSE(checked("launchAtLoginRow"));
    EXPECT_FALSE(model->appPane().launchAtLogin());
}

TEST_F(AppTabTest, PlainSwitchesStoreAtOnce)
{
    ASSERT_TRUE(load(login.environment()));
    struct Case {
        const char* row;
        bool (AppSettings::*read)() const;
        const char* key;
    };
    const Case cases[] = {
        {"hotkeyRow", &AppSettings::globalHotkeyEnabled, "globalHotkeyEnabled"},
        {"prewarmRow", &AppSettings::prewarmReplyWindow, "prewarmReplyWindow"},
        {"betaSwitch", &AppSettings::subscribeToBetaUpdates, "subscribeToBetaUpdates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const bool before = (settings.get()->*c.read)();
        EXPECT_EQ(checked(c.row), before);
        flip(c.row);
        EXPECT_EQ((settings.get()->*c.read)(), !before);
        EXPECT_EQ(defaults.boolean(QLatin1String(c.key)), !before);
        flip(c.row);
        EXPECT_EQ((settings.get()->*c.read)(), before);
    }
    // A change made elsewhere shows at once.
    settings->setGlobalHotkeyEnabled(false);
    EXPECT_FALSE(checked("hotkeyRow"));
}

TEST_F(AppTabTest, UpdaterSwitchesMirrorTheUpdater)
{
    ScriptedUpdater updater;
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyDownloadsUpdates(true);
    test::InstalledHost host;
    ASSERT_TRUE(load(login.environment(&updater)));

    // Off checks: downloads cannot be switched but still show the updater's value.
    EXPECT_FALSE(checked("autoCheckSwitch"));
    EXPECT_TRUE(checked("autoInstallSwitch"));
    EXPECT_FALSE(toggle("autoInstallSwitch")->isEnabled());
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("apptab-behavior-updates.png"))));

    flip("autoCheckSwitch");
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(toggle("autoInstallSwitch")->isEnabled());
    flip("autoInstallSwitch");
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());

    // Changed elsewhere: the window shows the updater's values when it comes back.
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyDownloadsUpdates(true);
    model->setShown(true);
    EXPECT_FALSE(checked("autoCheckSwitch"));
    EXPECT_TRUE(checked("autoInstallSwitch"));

    click(item(QStringLiteral("checkNowButton")));
    EXPECT_EQ(host.host->calls, QStringList{QStringLiteral("checkForUpdates")});
    EXPECT_EQ(item(QStringLiteral("versionValue"))->property("text").toString(),
              model->appPane().updatesPane().bundleVersion());
}

TEST(AppTabHost, CallsDoNothingWithoutAHost)
{
    SettingsHost::install(nullptr);
    SettingsHost::requestReindex();
    SettingsHost::requestCancelReindex();
    SettingsHost::requestOnboarding();
    SettingsHost::requestRelaunch();
    SettingsHost::requestUpdateCheck();
    EXPECT_FALSE(SettingsHost::reindexRunning());
}

} // namespace
} // namespace quorvane
