/*
 * Loads the settings view in a test harness and checks it against its view model in both
 * directions: state set on the model or posted as a notification must show in the items, and
 * clicks and keys sent to the view must reach the model and the stored settings. The fixture
 * builds the model over fakes and hands it to the view in load(), which a test calls before it
 * looks up an item. Items are found by object name, and group state is read from what is visible.
 * The last test makes the real window and checks its size, title, position and shown state.
 */
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "settingsui/SetupPaneModel.h"

#include "AppTabFakes.h"
#include "style/StyleIndexerStatus.h"

#include "QmlHarness.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "support/Artifacts.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::QmlHarness;

class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest()
    {
        // Translations and QML modules come before any load, since the view needs its imports and
        // its texts when it is created.
        installTranslations();
        SettingsWindow::registerQmlModules();
        model = std::make_unique<SettingsViewModel>(settings, center,
                                                    std::make_unique<AppPaneModel>(settings, login.environment()),
                                                    std::make_unique<SetupPaneModel>(settings, status, fakes.environment()));
    }

    bool load()
    {
        // Initial properties take effect only when the root object is created, so they have to be
        // set before the load.
        harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())}});
        return harness.load(SettingsWindow::viewUrl, SettingsWindow::initialSize);
    }
    // By object name, through the visual tree too (a tab bar keeps its buttons there).
    QQuickItem* item(const char* name) const
    {
        if (QQuickItem* found = harness.findItem(QString::fromLatin1(name)))
            return found;
        // Walks the visual tree breadth first, taking from the front and appending children at the
        // back, so the match nearest the root is returned. A missing name gives null without a
        // test failure, which lets a test check for absence.
        QList<QQuickItem*> pending{harness.rootItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == QLatin1String(name))
                return next;
            pending.append(next->childItems());
        }
        return nullptr;
    }
    // The body of a group: shown exactly while the group is open.
    bool groupOpen(const char* group) const
    {
        // A group that is not found is reported and then counts as closed. Visibility in Qt Quick
        // includes the ancestors, so a group on a hidden page also reads as closed: select its tab
        // first.
        QQuickItem* g = item(group);
        EXPECT_NE(g, nullptr) << group;
        QQuickItem* body = g ? g->findChild<QQuickItem*>(QStringLiteral("groupBody")) : nullptr;
        return body && body->isVisible();
    }
    void click(QQuickItem* target)
    {
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(target, nullptr);
        // Mouse events take window coordinates, so the centre is mapped out of the item's own. An
        // item of 100 by 30 at (10, 20) is clicked at (60, 35).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Read from the view's item and not from the model, so it shows whether the binding followed.
    int shownTab() const { return item("tabs")->property("currentIndex").toInt(); }

    DefaultsStore defaults;
    AppSettings settings{defaults};
    NotificationCenter center;
    StyleIndexerStatus status;
    test::LoginFake login;
    test::SetupFakes fakes;
    std::unique_ptr<SettingsViewModel> model;
    // Declared last and so destroyed first: the view goes before the model that its QML is bound
    // to.
    QmlHarness harness;
};

TEST_F(SettingsViewTest, EachTabShowsItsGroupsInTheirFirstState)
{
    ASSERT_TRUE(load());
    struct Case {
        const char* screenshot;
        std::vector<std::pair<const char*, bool>> groups;
    };
    const Case tabs[] = {
        {"settings-tab-ai.png", {{"providersGroup", true}, {"myStyleGroup", true}}},
        {"settings-tab-account.png", {{"identityGroup", false}}},
        {"settings-tab-privacy.png", {{"privacyGroup", true}, {"usageGroup", false}}},
        {"settings-tab-app.png", {{"behaviorGroup", true}, {"updatesGroup", true}, {"setupGroup", true}}},
    };
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        model->setCurrentIndex(index);
        EXPECT_EQ(shownTab(), index);
        // The pages and the tab bar each keep an index of their own, and both must follow the
        // model.
        EXPECT_EQ(item("tabBar")->property("currentIndex").toInt(), index);
        for (const auto& [group, open] : tabs[index].groups)
            EXPECT_EQ(groupOpen(group), open) << group;
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QString::fromLatin1(tabs[index].screenshot))));
    }
}

TEST_F(SettingsViewTest, EveryTabOpensAtItsTopWithTheFirstGroupWholeUnderTheTabs)
{
    // The smallest and the usual window sizes.
    for (const QSize size : {QSize(712, 470), QSize(820, 520)}) {
        SCOPED_TRACE(size.width());
        harness.view().resize(size);
        // The view is loaded in the first round only; the second resizes the same view, so a
        // layout left over from the first size would show.
        if (!harness.rootItem()) {
            ASSERT_TRUE(load());
        }
        // Set again because load() passes the window's initial size to the harness.
        harness.view().resize(size);
        harness.view().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.view()));
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            model->setCurrentIndex(index);
            // The groups settle over a few frames (fonts, icons, keys read on appearance).
            for (int frame = 0; frame < 5; ++frame) {
                QTest::qWait(1);
                QCoreApplication::processEvents();
            }
            QQuickItem* tabs = item("tabs");
            QQuickItem* page = nullptr;
            // Pages that are not current are hidden, so the visible child is the one on show.
            for (QQuickItem* child : tabs->childItems())
                if (child->isVisible())
                    page = child;
            ASSERT_NE(page, nullptr);
            // The page's content item is what scrolls; a contentY of 0 means that it rests at its
            // top.
            auto* flick = page->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(flick, nullptr);
            EXPECT_EQ(flick->property("contentY").toReal(), 0.0);
            // Both edges are compared in scene coordinates, because the bar and the page have
            // different parents. With a bar from 0 to 40, the page must start at 40 or lower.
            const qreal tabsBottom = item("tabBar")->mapToScene(QPointF(0, item("tabBar")->height())).y();
            EXPECT_GE(page->mapToScene(QPointF(0, 0)).y(), tabsBottom);
        }
    }
}

TEST_F(SettingsViewTest, ClickingATabOrAHeaderChangesTheViewModel)
{
    ASSERT_TRUE(load());
    // The names count from zero, so this is the fourth tab.
    click(item("tab_3"));
    EXPECT_EQ(model->selectedTab(), SettingsTab::setup);
    // The header is looked up inside its group, since a search from the root could find another
    // group's header. The updates group starts open, so the first click closes it and the second
    // opens it again.
    click(item("updatesGroup")->findChild<QQuickItem*>(QStringLiteral("groupHeader")));
    EXPECT_FALSE(model->isExpanded(SettingsGroup::updates));
    EXPECT_FALSE(groupOpen("updatesGroup"));
    click(item("updatesGroup")->findChild<QQuickItem*>(QStringLiteral("groupHeader")));
    EXPECT_TRUE(groupOpen("updatesGroup"));
}

TEST_F(SettingsViewTest, FocusRequestShowsTheTabAndLeavesGroupsAsTheyWere)
{
    ASSERT_TRUE(load());
    center.post(notifications::settingsFocusTab, notificationObject(SettingsTab::usage));
    // The usage group lives on the third tab, index 2. It starts closed and must stay so even
    // though it was the one asked for.
    EXPECT_EQ(shownTab(), 2);
    EXPECT_FALSE(groupOpen("usageGroup"));
    EXPECT_TRUE(groupOpen("privacyGroup"));
    center.post(notifications::settingsFocusTab, notificationObject(SettingsTab::updates));
    EXPECT_EQ(shownTab(), 3);
}

TEST_F(SettingsViewTest, IdentityFieldsStoreEveryEditAsTyped)
{
    // The identity group starts closed and on a tab that is not selected. Both are changed before
    // the load, so the fields are visible and can take the focus.
    model->setExpanded(SettingsGroup::identity, true);
    model->focus(SettingsTab::account);
    ASSERT_TRUE(load());
    struct Case {
        const char* field;
        // A pointer to the getter lets one loop check both fields through the settings object as
        // well as through the raw key.
        QString (AppSettings::*read)() const;
        const char* key;
    };
    const Case fields[] = {
        {"displayNameField", &AppSettings::userDisplayName, "userDisplayName"},
        {"primaryEmailField", &AppSettings::userPrimaryEmail, "userPrimaryEmail"},
    };
    for (const Case& c : fields) {
        SCOPED_TRACE(c.field);
        QQuickItem* field = item(c.field);
        ASSERT_NE(field, nullptr);
        // Key events go to the window, which passes them to the item with active focus.
        field->forceActiveFocus();
        for (const char key : std::string("  Dana "))
            QTest::keyClick(&harness.view(), key);
        // The leading and trailing spaces have to survive in both places, so nothing may trim the
        // text on its way to the store.
        EXPECT_EQ((settings.*c.read)(), QStringLiteral("  Dana "));
        EXPECT_EQ(defaults.string(QLatin1String(c.key)), QStringLiteral("  Dana "));
        QTest::keyClick(&harness.view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&harness.view(), Qt::Key_Backspace);
        // Qt compares a null and an empty string as equal, so this accepts either form of a
        // cleared field.
        EXPECT_EQ((settings.*c.read)(), QString());
        EXPECT_EQ(defaults.string(QLatin1String(c.key)), QString());
    }
    // The address is not corrected as it is typed.
    const auto hints = Qt::InputMethodHints(item("primaryEmailField")->property("inputMethodHints").toInt());
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoAutoUppercase));
    // A change made elsewhere shows at once.
    settings.setUserDisplayName(QStringLiteral("Sam"));
    // Comes after the typing on purpose: the field must still follow the settings once a user has
    // edited it.
    EXPECT_EQ(item("displayNameField")->property("text").toString(), QStringLiteral("Sam"));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("settings-account-identity.png"))));
}

TEST_F(SettingsViewTest, ProvidersGroupIsMadeOnlyOnceItsModelIsGiven)
{
    // The group over its model is tested with the providers group itself.
    ASSERT_TRUE(load());
    EXPECT_EQ(item("providersPane"), nullptr);
}

TEST(SettingsWindow, IsMadeCentredAtItsSizeAndTitle)
{
    installTranslations();
    DefaultsStore defaults;
    AppSettings settings(defaults);
    NotificationCenter center;
    StyleIndexerStatus status;
    test::LoginFake login;
    test::SetupFakes fakes;
    // The window takes ownership of the view model, while the settings, centre, status and fakes
    // stay with the test and are declared first so that they outlive it.
    SettingsWindow window(std::make_unique<SettingsViewModel>(settings, center,
                                                              std::make_unique<AppPaneModel>(settings, login.environment()),
                                                              std::make_unique<SetupPaneModel>(settings, status, fakes.environment())));
    EXPECT_EQ(window.status(), QQuickView::Ready);
    EXPECT_EQ(window.size(), QSize(820, 520));
    EXPECT_EQ(window.minimumSize(), QSize(720, 520));
    EXPECT_EQ(window.title(), quorvane::tr("window.settings_title"));
    // The comparison above would also hold if the lookup gave back the bare key on both sides;
    // this rules that out.
    EXPECT_NE(window.title(), QStringLiteral("window.settings_title"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame(window.position(), window.size());
    // Centred; a window wider than the screen starts at its left edge, never partly off it.
    if (frame.width() <= screen.width()) {
        // On a screen 1280 wide starting at 0, a window of 820 starts at 230, and both centres
        // come out at 639 in whole pixels.
        EXPECT_EQ(frame.center(), screen.center());
    } else {
        EXPECT_EQ(frame.left(), screen.left());
    }
    EXPECT_EQ(frame.center().y(), screen.center().y());
    // The shown state has to follow the window at once, with no turn of the event loop between
    // show or hide and the check.
    EXPECT_FALSE(window.viewModel().isShown());
    window.show();
    EXPECT_TRUE(window.viewModel().isShown());
    window.hide();
    EXPECT_FALSE(window.viewModel().isShown());
}

} // namespace
} // namespace quorvane
