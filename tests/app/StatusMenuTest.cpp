/*
 * Tests the status item's menu, its clicks, the main menu bar and the hotkeys and commands for
 * action templates. An AppDelegate runs over the environment of a FakeApp, whose fakes write their
 * calls as text lines to one shared trace. A test sets up templates or answers, launches if it
 * needs to, triggers something, then compares what take() hands back, so lines left from an
 * earlier step must be drained first. Two plain tests at the end check the hotkey signature and
 * the title cutting without any delegate.
 */
#include "AppFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace quorvane::test {
namespace {

// Written in lower case with braces, while the code under test gives identifiers back in upper
// case without them, as the expectations on item data and signatures show.
const char* const letterA = "{0a0a0a0a-0000-4000-8000-00000000000a}";
const char* const letterB = "{0b0b0b0b-0000-4000-8000-00000000000b}";
const char* const letterC = "{0c0c0c0c-0000-4000-8000-00000000000c}";

// One line per item: "---" for a separator, else the title, then the shortcut when set and
// "▸" when the item opens a submenu.
QStringList describeMenu(const QMenu& menu)
{
    QStringList lines;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            lines.append(QStringLiteral("---"));
            continue;
        }
        QString line = item->text();
        // PortableText spells a shortcut the same way on each platform and in each language, so
        // the expected strings can be literals such as "[Ctrl+Q]".
        if (!item->shortcut().isEmpty())
            line += QStringLiteral(" [") + item->shortcut().toString(QKeySequence::PortableText) + QLatin1Char(']');
        if (item->menu())
            line += QStringLiteral(" \u25b8");
        lines.append(line);
    }
    return lines;
}

// Searches the top level of the menu and does not go into submenus. The text must match exactly
// but carries no shortcut, so the quit item is found as "Quit Quorvane". Returns nullptr when
// nothing matches, and the first item when titles repeat.
QAction* findItem(const QMenu& menu, const QString& text)
{
    for (QAction* item : menu.actions()) {
        if (item->text() == text)
            return item;
    }
    return nullptr;
}

// Gives each test a fresh fake application and a delegate that has not been launched. Tests that
// need a running application call launch() themselves; building a menu works without it.
class StatusMenuTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the history file below is placed in its temporary
        // folder.
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        delegate = std::make_unique<AppDelegate>(app->environment());
    }
    // Launches, then throws away the delayed steps and the trace lines that launching produced.
    // What a test reads afterwards comes from its own actions.
    void launch()
    {
        delegate->applicationDidFinishLaunching();
        app->scheduler->pending.clear();
        app->take();
    }
    // Whether the trace shows `line`, once the delayed steps have run and the work sent to
    // other threads has come back.
    bool reaches(const QString& line)
    {
        // The scheduler is run again on each poll, because work that comes back from another
        // thread between polls may queue further steps. The line may stand anywhere in the trace;
        // after five seconds without it the result is false.
        return QTest::qWaitFor([&] {
            app->scheduler->runAll();
            return app->trace->contains(line);
        }, 5000);
    }

    // Declared before the delegate so that it is destroyed after it: members go in reverse order,
    // and the delegate was built on this object's environment.
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(StatusMenuTest, StatusMenuListsTheCommandsInOrderWithMyActionsAfterTheWorkspace)
{
    // The arguments are identifier, name, body and an optional slot. The three cover a name over
    // the limit, a body of nothing but white space, and a template without a slot, which is listed
    // with no shortcut.
    app->templates->list = {
        makeTemplate(letterA, QString(100, QLatin1Char('x')), QStringLiteral("Thank you!"), 3),
        makeTemplate(letterB, QStringLiteral("Blank"), QStringLiteral("  \n "), 4),
        makeTemplate(letterC, QStringLiteral("Later"), QStringLiteral("I'll reply soon.")),
    };
    const std::unique_ptr<QMenu> menu = delegate->buildMenu();

    const QStringList expected = {
        QStringLiteral("Open Quorvane"),
        QStringLiteral("Workspace"),
        QStringLiteral("My Actions \u25b8"),
        QStringLiteral("---"),
        QStringLiteral("Mark Selected Message as Spam"),
        QStringLiteral("Always Move This Sender to Junk"),
        QStringLiteral("---"),
        QStringLiteral("Settings\u2026"),
        QStringLiteral("Allow Access to Mail\u2026"),
        QStringLiteral("Diagnose Mail Connection"),
        QStringLiteral("Check for Updates\u2026"),
        QStringLiteral("What's New"),
        QStringLiteral("Quorvane Help"),
        QStringLiteral("---"),
        QStringLiteral("About Quorvane"),
        QStringLiteral("---"),
        QStringLiteral("Quit Quorvane [Ctrl+Q]"),
    };
    EXPECT_EQ(describeMenu(*menu), expected);

    // Usable templates only, names cut to 80 characters, the slot as Ctrl+Alt+digit.
    QAction* myActions = findItem(*menu, QStringLiteral("My Actions"));
    // An assertion rather than an expectation, since the lines below dereference the submenu.
    ASSERT_TRUE(myActions && myActions->menu());
    EXPECT_EQ(myActions->menu()->title(), QStringLiteral("My Actions"));
    EXPECT_EQ(describeMenu(*myActions->menu()),
              (QStringList{QString(80, QLatin1Char('x')) + QStringLiteral(" [Ctrl+Alt+3]"), QStringLiteral("Later")}));
    EXPECT_EQ(myActions->menu()->actions().at(0)->data().toString(), QStringLiteral("0A0A0A0A-0000-4000-8000-00000000000A"));
}

TEST_F(StatusMenuTest, NoUsableTemplateMeansNoMyActionsItemAndNoHotkey)
{
    // The template has a slot but a blank body, and that alone keeps it out of both the menu and
    // the hotkeys. The hotkeys are still set, with an empty list, rather than the call being left
    // out.
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Blank"), QStringLiteral("\n\t "), 1)};
    launch();
    const std::unique_ptr<QMenu> menu = delegate->buildMenu();
    EXPECT_EQ(findItem(*menu, QStringLiteral("My Actions")), nullptr);
    delegate->configureMyActionHotkeys();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("hotkeys.myActions []")});
}

TEST_F(StatusMenuTest, EveryItemCallsItsCommand)
{
    launch();
    const std::unique_ptr<QMenu> menu = delegate->buildMenu();
    // Pairs an item's title with the trace line that shows its command ran. Titles are given
    // without shortcuts, as findItem expects them.
    const std::pair<QString, QString> expectations[] = {
        {QStringLiteral("Open Quorvane"), QStringLiteral("panel.showWithCues")},
        {QStringLiteral("Workspace"), QStringLiteral("window.workspace makeKey")},
        {QStringLiteral("Mark Selected Message as Spam"), QStringLiteral("actions.markSpam")},
        {QStringLiteral("Always Move This Sender to Junk"), QStringLiteral("actions.spamRule")},
        {QStringLiteral("Settings\u2026"), QStringLiteral("window.settings makeKey")},
        {QStringLiteral("Allow Access to Mail\u2026"), QStringLiteral("alert alert.mail_access_granted_title")},
        {QStringLiteral("Diagnose Mail Connection"), QStringLiteral("alert alert.diagnose_title")},
        {QStringLiteral("Check for Updates\u2026"), QStringLiteral("updater.check")},
        {QStringLiteral("What's New"), QStringLiteral("window.whatsNew makeKey")},
        {QStringLiteral("Quorvane Help"), QStringLiteral("window.help makeKey")},
        {QStringLiteral("About Quorvane"), QStringLiteral("window.about makeKey")},
        {QStringLiteral("Quit Quorvane"), QStringLiteral("application.terminate")},
    };
    // The second answer is the same text the main menu test supplies for its diagnose item. Keep
    // the list in step with the table, where the access item is triggered before the diagnose
    // item.
    app->mailAccess->probeAnswers = {QStringLiteral("0"), QStringLiteral("Mail running: yes\n")};
    for (const auto& [title, call] : expectations) {
        SCOPED_TRACE(title.toStdString());
        QAction* item = findItem(*menu, title);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_TRUE(reaches(call)) << app->trace->join(QLatin1Char('\n')).toStdString();
        // Drains the trace so that a line left by this item cannot satisfy the check for a later
        // one.
        app->take();
    }
}

TEST_F(StatusMenuTest, ClicksOnTheStatusItem)
{
    using Button = StatusItemEvent::Button;
    struct Case {
        const char* name;
        std::optional<StatusItemEvent> event;
        StatusClickResponse response;
    };
    const Case cases[] = {
        {"no current event", std::nullopt, StatusClickResponse::togglePanel},
        {"left click", StatusItemEvent{Button::left, Qt::NoModifier}, StatusClickResponse::togglePanel},
        {"right click", StatusItemEvent{Button::right, Qt::NoModifier}, StatusClickResponse::showMenu},
        {"ctrl with left click", StatusItemEvent{Button::left, Qt::ControlModifier}, StatusClickResponse::showMenu},
        {"shift with left click", StatusItemEvent{Button::left, Qt::ShiftModifier}, StatusClickResponse::togglePanel},
        {"middle click", StatusItemEvent{Button::other, Qt::NoModifier}, StatusClickResponse::togglePanel},
    };
    // The decision is checked first as a plain function; the clicks further down then go through
    // the status item to the delegate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(respondToStatusClick(c.event), c.response);
    }

    launch();
    RecordingStatusItemHost& item = *app->statusItem;
    item.click(StatusItemEvent{Button::left, Qt::NoModifier});
    // The panel is created on the first click that needs it. Later clicks hide and show that same
    // panel, which is why "panel.create" does not come back below.
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("panel.create"), QStringLiteral("panel.showWithCues")}));
    item.click(StatusItemEvent{Button::left, Qt::NoModifier});
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("panel.orderOut")});
    item.click(std::nullopt);
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("panel.showWithCues")});

    // A menu is built for each request, never kept on the item.
    item.click(StatusItemEvent{Button::right, Qt::NoModifier});
    item.click(StatusItemEvent{Button::left, Qt::ControlModifier});
    ASSERT_EQ(item.menus().size(), 2u);
    EXPECT_NE(item.menus()[0].get(), item.menus()[1].get());
    EXPECT_EQ(item.menus()[1]->actions().first()->text(), QStringLiteral("Open Quorvane"));
    // Asking for the menu twice must leave the panel alone, so the trace stays empty.
    EXPECT_TRUE(app->take().isEmpty());
}

TEST_F(StatusMenuTest, HotkeysGoToTheFirstTemplateOfEachSlot)
{
    // Slot 2 is claimed twice and the earlier template in the list wins. Slot 10 gets no hotkey,
    // and slot 4 is dropped because its body is blank. That leaves 2 and 9.
    app->templates->list = {
        makeTemplate(letterA, QStringLiteral("First"), QStringLiteral("first body"), 2),
        makeTemplate(letterB, QStringLiteral("Second"), QStringLiteral("second body"), 2),
        makeTemplate(letterC, QStringLiteral("Ten"), QStringLiteral("ten body"), 10),
        makeTemplate("{0d0d0d0d-0000-4000-8000-00000000000d}", QStringLiteral("Blank"), QStringLiteral(" "), 4),
        makeTemplate("{0e0e0e0e-0000-4000-8000-00000000000e}", QStringLiteral("Nine"), QStringLiteral("nine body"), 9),
    };
    launch();
    delegate->configureMyActionHotkeys();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("hotkeys.myActions [2,9]")});

    // The action hops to the main thread, then runs the template in the panel.
    app->hotkeys->myActions.at(2)();
    // Still empty because the call was queued, not run in place; processEvents delivers it.
    EXPECT_TRUE(app->take().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("panel.create"),
                                        QStringLiteral("panel.cue first body persist=1 reply=0"),
                                        QStringLiteral("panel.showWithCues")}));
}

TEST_F(StatusMenuTest, RunningATemplateFillsThePanelAndRecordsASucceededActivity)
{
    // The name has 2 spaces, 320 letters and a line break. It is trimmed before it is cut to 300,
    // so the record's target is 300 letters; cutting first would leave 298 after the two spaces.
    // The body, in contrast, reaches the panel with its white space intact.
    const QString longName = QStringLiteral("  ") + QString(320, QLatin1Char('n')) + QStringLiteral("\n");
    app->templates->list = {makeTemplate(letterA, longName, QStringLiteral("  Body kept as written \n"), 1)};
    launch();
    delegate->togglePanel(); // open already; running a template keeps it open
    app->take();

    delegate->useTemplateAction(QUuid::fromString(QLatin1String(letterA)));
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("panel.cue   Body kept as written \n persist=1 reply=0"),
                                        QStringLiteral("panel.showWithCues")}));
    EXPECT_TRUE(app->panel->visible);

    // Stops here on an empty list, since first() below needs a record.
    ASSERT_EQ(app->history.records().size(), 1);
    const QuorvaneActivityRecord& record = app->history.records().first();
    EXPECT_EQ(record.kind, QuorvaneActivityKind::myAction);
    EXPECT_EQ(record.status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(record.origin, QuorvaneActivityOrigin::user);
    EXPECT_EQ(record.destination, QuorvaneActivityDestination::myActions);
    EXPECT_EQ(record.title, QStringLiteral("Opened a My Action in the panel"));
    EXPECT_EQ(record.target, QString(300, QLatin1Char('n')));
    EXPECT_FALSE(record.account || record.detail || record.affectedCount);
}

TEST_F(StatusMenuTest, AfterAFactoryResetTheTemplateStillRunsButNothingIsRecorded)
{
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("Thank you!"))};
    launch();
    app->history.prepareForFactoryReset();
    delegate->useTemplateAction(QUuid::fromString(QLatin1String(letterA)));
    // Looks for one line instead of comparing the whole trace, as the panel has not been opened
    // before and its other calls are not the point here.
    EXPECT_TRUE(app->take().contains(QStringLiteral("panel.cue Thank you! persist=1 reply=0")));
    EXPECT_TRUE(app->history.records().isEmpty());
}

TEST_F(StatusMenuTest, MenuItemsForMissingOrUnusableTemplatesDoNothing)
{
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("Thank you!"))};
    launch();
    const std::unique_ptr<QMenu> menu = delegate->buildMenu();
    // The item belongs to the menu, so the menu has to stay alive until the last trigger below.
    QAction* item = findItem(*menu, QStringLiteral("My Actions"))->menu()->actions().first();

    // Gone since the menu was built, or emptied.
    app->templates->list = {};
    // The item holds just an identifier, and the template is looked up in the current list when
    // the item is triggered. A menu built earlier can therefore outlive its templates without
    // running stale text.
    item->trigger();
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("\n"))};
    item->trigger();
    // Carrying something that is not an identifier.
    QAction odd(QStringLiteral("odd"));
    // Covers text that does not parse as an identifier, a value of another type, and no value at
    // all.
    for (const QVariant& data : {QVariant(QStringLiteral("not-a-uuid")), QVariant(42), QVariant()}) {
        odd.setData(data);
        delegate->runMyActionMenuItem(&odd);
    }
    EXPECT_TRUE(app->take().isEmpty());
    EXPECT_TRUE(app->history.records().isEmpty());
}

TEST_F(StatusMenuTest, MainMenuHasItsFourMenus)
{
    delegate->installMainMenu();
    ASSERT_NE(delegate->mainMenu(), nullptr);
    const std::unique_ptr<QMenuBar> bar = delegate->mainMenu()->makeMenuBar();
    QStringList menus;
    for (QAction* top : bar->actions())
        menus.append(top->text());
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Quorvane"), QStringLiteral("Edit"), QStringLiteral("Window"),
                                  QStringLiteral("Help")}));
    // Indexes follow the bar's order checked just above, so 0 is the application menu and 3 is
    // Help.
    auto items = [&](int index) { return describeMenu(*bar->actions().at(index)->menu()); };
    EXPECT_EQ(items(0), (QStringList{QStringLiteral("About Quorvane"), QStringLiteral("---"),
                                     QStringLiteral("Settings\u2026 [Ctrl+,]"), QStringLiteral("---"),
                                     QStringLiteral("Check for Updates\u2026"), QStringLiteral("---"),
                                     QStringLiteral("Hide Quorvane [Ctrl+H]"), QStringLiteral("Quit Quorvane [Ctrl+Q]")}));
    EXPECT_EQ(items(1), (QStringList{QStringLiteral("Undo [Ctrl+Z]"), QStringLiteral("Redo [Ctrl+Shift+Z]"),
                                     QStringLiteral("---"), QStringLiteral("Cut [Ctrl+X]"), QStringLiteral("Copy [Ctrl+C]"),
                                     QStringLiteral("Paste [Ctrl+V]"), QStringLiteral("Select All [Ctrl+A]")}));
    EXPECT_EQ(items(2), (QStringList{QStringLiteral("Minimize [Ctrl+M]"), QStringLiteral("Close Window [Ctrl+W]")}));
    EXPECT_EQ(items(3), (QStringList{QStringLiteral("Quorvane Help [Ctrl+?]"), QStringLiteral("What's New"),
                                     QStringLiteral("Diagnose Mail Connection")}));

    app->take();
    // Separators count as actions: "About Quorvane" is 0, the separator 1 and the settings item 2.
    bar->actions().at(0)->menu()->actions().at(2)->trigger();
    EXPECT_TRUE(reaches(QStringLiteral("window.settings makeKey")));
    app->mailAccess->probeAnswers = {QStringLiteral("Mail running: yes\n")};
    bar->actions().at(3)->menu()->actions().at(2)->trigger();
    EXPECT_TRUE(reaches(QStringLiteral("alert alert.diagnose_title")));
}

TEST(MyActionRules, HotkeySignature)
{
    const MyActionTemplate a = makeTemplate("{0a0a0a0a-0000-4000-8000-00000000000a}", QStringLiteral("A"), QStringLiteral("body"), 7);
    const MyActionTemplate b = makeTemplate("{0b0b0b0b-0000-4000-8000-00000000000b}", QStringLiteral("B"), QStringLiteral(" "), 1);
    const MyActionTemplate unslotted = makeTemplate("{0c0c0c0c-0000-4000-8000-00000000000c}", QStringLiteral("C"), QStringLiteral("body"));
    // Each entry reads identifier, slot, then whether the template is usable. The one with a blank
    // body stays in as "false", so filling in its body changes the signature. The one without a
    // slot is left out, and the result is ordered although a was passed last.
    EXPECT_EQ(templateHotkeySignature({unslotted, b, a}),
              (QStringList{QStringLiteral("0A0A0A0A-0000-4000-8000-00000000000A:7:true"),
                           QStringLiteral("0B0B0B0B-0000-4000-8000-00000000000B:1:false")}));
    EXPECT_EQ(templateHotkeySignature({a, b}), templateHotkeySignature({b, a}));
    EXPECT_TRUE(templateHotkeySignature({unslotted}).isEmpty());
}

TEST(MyActionRules, MenuTitleCountsUserPerceivedCharacters)
{
    // Three emoji of two UTF-16 units each plus two joiners make 8 units. After 79 letters this is
    // the 80th character, so the kept title is 87 units long and only "tail" is dropped. Cutting
    // at 80 units would split the first emoji.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    EXPECT_EQ(myActionMenuTitle(QString(79, QLatin1Char('a')) + family + QStringLiteral("tail")),
              QString(79, QLatin1Char('a')) + family);
    EXPECT_EQ(myActionMenuTitle(QStringLiteral("Short")), QStringLiteral("Short"));
}

} // namespace
} // namespace quorvane::test
