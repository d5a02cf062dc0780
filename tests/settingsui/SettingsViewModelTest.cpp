/*
 * Drives the settings view model without any QML: focus requests arrive as notifications, groups
 * open and close by value or by name, and tabs are chosen by index. The fixture builds each model
 * over one settings object, one notification centre and fakes for the two panes, and a test makes
 * its model before posting, so that there is a receiver. Selection and expansion are checked as
 * separate states, since a focus request may move the first but not the second. The last test
 * stands apart and checks how the version line is put together.
 */
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SetupPaneModel.h"

#include "AppTabFakes.h"
#include "style/StyleIndexerStatus.h"

#include "foundation/BundleInfo.h"
#include "foundation/NotificationCenter.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Tab = SettingsTab;
using Group = SettingsGroup;

class SettingsViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<SettingsViewModel> make()
    {
        return std::make_unique<SettingsViewModel>(settings, center, std::make_unique<AppPaneModel>(settings, login.environment()),
                                                   std::make_unique<SetupPaneModel>(settings, status, fakes.environment()));
    }
    // The request carries its tab as an untyped pointer, so a test can also send pointers that
    // stand for no tab.
    void post(const void* object) { center.post(notifications::settingsFocusTab, object); }

    DefaultsStore defaults;
    AppSettings settings{defaults};
    NotificationCenter center;
    StyleIndexerStatus status;
    test::LoginFake login;
    test::SetupFakes fakes;
};

TEST_F(SettingsViewModelTest, FocusRequestSelectsTheTabHoldingTheGroup)
{
    struct Case {
        Tab posted;
        Tab selected;
    };
    // Seven requests lead to four tabs: a value whose group sits on another value's tab selects
    // that tab, so usage ends at privacy and updates at setup.
    const Case cases[] = {
        {Tab::providers, Tab::providers}, {Tab::myStyle, Tab::providers}, {Tab::privacy, Tab::privacy},
        {Tab::usage, Tab::privacy},       {Tab::updates, Tab::setup},     {Tab::account, Tab::account},
        {Tab::setup, Tab::setup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.posted));
        auto model = make();
        // Start elsewhere, so that every row shows a change.
        model->setCurrentIndex(c.selected == Tab::account ? 2 : 1);
        // No event loop runs between the post and the check, so the selection has to change within
        // the post itself.
        post(notificationObject(c.posted));
        EXPECT_EQ(model->selectedTab(), c.selected);
    }
}

TEST_F(SettingsViewModelTest, FocusRequestWithoutATabChangesNothing)
{
    auto model = make();
    // Moves away from providers, where a new model starts, so that a fall back to the default
    // would be noticed.
    model->focus(Tab::account);
    const int other = 7;
    // Null, an object made for a different kind of value, and the address of a plain int: a
    // receiver that took every pointer for a tab would move on one of them.
    for (const void* object : {static_cast<const void*>(nullptr), notificationObject(AIProviderKind::ollama),
                               static_cast<const void*>(&other)}) {
        post(object);
        EXPECT_EQ(model->selectedTab(), Tab::account);
    }
}

TEST_F(SettingsViewModelTest, GroupsStartAsTheTabsDefineThem)
{
    auto model = make();
    EXPECT_EQ(model->selectedTab(), Tab::providers);
    const QVariantMap expected{{"providers", true}, {"myStyle", true}, {"identity", false}, {"privacy", true},
                               {"usage", false},    {"behavior", true}, {"updates", true},   {"setup", true}};
    // The whole map is compared, so a missing or an additional group fails as well as a wrong
    // state.
    EXPECT_EQ(model->expanded(), expected);
    // The tabs in order, each with its title key and symbol.
    const QVariantList tabs = model->tabs();
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(tabs.size(), 4);
    const char* keys[] = {"settings.tab_ai", "settings.tab_account", "settings.privacy", "settings.tab_app"};
    const char* symbols[] = {"sparkles", "key.horizontal", "hand.raised.fill", "wrench.and.screwdriver"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i].toMap().value("titleKey").toString(), QLatin1String(keys[i]));
        EXPECT_EQ(tabs[i].toMap().value("symbol").toString(), QLatin1String(symbols[i]));
    }
}

TEST_F(SettingsViewModelTest, FocusRequestOpensAndClosesNoGroup)
{
    auto model = make();
    // Closes two groups that start open; with usage closed from the start, a request that opened
    // its target would alter the map.
    model->setExpanded(Group::myStyle, false);
    model->setExpanded(Group::privacy, false);
    const QVariantMap before = model->expanded();
    for (Tab tab : {Tab::usage, Tab::myStyle, Tab::updates, Tab::setup, Tab::privacy})
        post(notificationObject(tab));
    EXPECT_EQ(model->expanded(), before);
    EXPECT_FALSE(model->isExpanded(Group::usage));
}

TEST_F(SettingsViewModelTest, GroupsOpenAndCloseByName)
{
    auto model = make();
    int changes = 0;
    QObject::connect(model.get(), &SettingsViewModel::expandedChanged, [&] { ++changes; });
    model->setExpanded(QStringLiteral("identity"), true);
    model->setExpanded(QStringLiteral("setup"), false);
    model->setExpanded(QStringLiteral("setup"), false); // no change, no signal
    model->setExpanded(QStringLiteral("nonsense"), false);
    EXPECT_TRUE(model->isExpanded(Group::identity));
    EXPECT_FALSE(model->isExpanded(Group::setup));
    // The app pane's flag has to agree with the view model after a change made by name.
    EXPECT_FALSE(model->appPane().setupExpanded());
    // Two of the four calls change something: identity opens and setup closes. The repeated close
    // and the unknown name must stay silent.
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsViewModelTest, TabIndexOutOfRangeIsIgnored)
{
    auto model = make();
    // Index 3 is the last of four tabs; 4 and -1 are the nearest values outside either end and
    // must leave it selected.
    model->setCurrentIndex(3);
    model->setCurrentIndex(4);
    model->setCurrentIndex(-1);
    EXPECT_EQ(model->selectedTab(), Tab::setup);
}

TEST_F(SettingsViewModelTest, ProvidersPaneIsNullUntilGivenAndForgottenWhenGone)
{
    auto model = make();
    EXPECT_EQ(model->providersPane(), nullptr);
    auto pane = std::make_unique<QObject>();
    // The model gets a bare pointer and the test keeps ownership, so once the pane is destroyed
    // the model has to read null and not a dangling address.
    model->setProvidersPane(pane.get());
    EXPECT_EQ(model->providersPane(), pane.get());
    pane.reset();
    EXPECT_EQ(model->providersPane(), nullptr);
}

TEST(BundleVersion, LineHasFallbacksForEachHalf)
{
    struct Case {
        std::optional<QString> shortVersion, build;
        const char* line;
    };
    // Each half falls back by itself: a missing short version becomes 1.0.0 and a missing build
    // becomes a question mark, whatever the other half holds.
    const Case cases[] = {
        {"2.4", "310", "2.4 (310)"},
        {std::nullopt, "310", "1.0.0 (310)"},
        {"2.4", std::nullopt, "2.4 (?)"},
        {std::nullopt, std::nullopt, "1.0.0 (?)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundleVersionLine(BundleInfo{c.shortVersion, c.build}), QLatin1String(c.line));
    // The running application's: the configured short version and build number.
    const BundleInfo running = BundleInfo::main();
    EXPECT_EQ(running.shortVersion, QStringLiteral(QUORVANE_TEST_SHORT_VERSION));
    EXPECT_EQ(running.build, AppSettings::currentBundleVersion());
}

} // namespace
} // namespace quorvane
