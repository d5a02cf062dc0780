// My Actions in the application: the delegate over the real template store (hotkeys, tray
// submenu and the flush at quit), and the page's Use button reaching the real floating panel.
#include "AppFakes.h"
#include "support/TempDir.h"

#include "app/AppFloatingPanel.h"
#include "app/DelegateWorkspaceHost.h"
#include "app/OnboardingWindows.h"
#include "app/StoreTemplateSource.h"
#include "app/SystemServices.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Paths.h"
#include "panel/FloatingPanel.h"
#include "workspace/TemplateStore.h"
#include "workspace/WorkspaceHost.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// The ids are fixed so that later steps can update or re-slot a template added by an earlier one.
const QUuid idA = QUuid::fromString(QLatin1String("{0a0a0a0a-0000-4000-8000-00000000000a}"));
const QUuid idB = QUuid::fromString(QLatin1String("{0b0b0b0b-0000-4000-8000-00000000000b}"));

// Builds a new tray menu at each call and flattens the submenu to one "text shortcut" line per
// entry. The blank is added before the shortcut, so an entry without one ends in it: "Confirm "
// against "Confirm Ctrl+Alt+2". A menu without the submenu gives an empty list, the same answer as
// an empty submenu.
QStringList myActionsMenu(AppDelegate& delegate)
{
    // The menu dies with this function, so its entries are copied out as strings and no QAction
    // pointer leaves.
    const std::unique_ptr<QMenu> menu = delegate.buildMenu();
    for (QAction* item : menu->actions()) {
        if (item->menu() && item->text() == tr("my_actions.title")) {
            QStringList lines;
            // PortableText keeps the expected "Ctrl+Alt+2" independent of platform and language.
            for (QAction* entry : item->menu()->actions())
                lines << entry->text() + QLatin1Char(' ') + entry->shortcut().toString(QKeySequence::PortableText);
            return lines;
        }
    }
    return {};
}

// Depth-first search over visual children, root included, that returns the first match. A null
// root is accepted, so the search can be polled while the scene is still being built.
QQuickItem* findVisual(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisual(child, objectName))
            return found;
    }
    return nullptr;
}

class MyActionsAppTest : public TempDirTest {
protected:
    // The template file has to be written before the store is made over that folder, and the store
    // has to exist before launch() hands it to a delegate.
    void SetUp() override
    {
        TempDirTest::SetUp();
        temp.write(QStringLiteral("XDG_DATA_HOME/Quorvane/templates.json"), "[]");
        TemplateStore::Environment env;
        env.dataFolder = Paths::dataDirectory();
        // Keeps the delayed step instead of running it, so no save happens merely because time
        // passes. A later request replaces the one held here; the tests look at whether a step is
        // waiting and do not run it.
        env.scheduler = [this](std::chrono::milliseconds, QObject* parent, std::function<void()> step) -> QObject* {
            pendingStep = std::move(step);
            return new QObject(parent);
        };
        store = std::make_unique<TemplateStore>(env);
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
    }
    // Users go before what they use: the delegate reaches the store through launch()'s lambda, and
    // a workspace window's model holds plain pointers to the store and to the history inside app.
    void TearDown() override
    {
        delegate.reset();
        windows.reset();
        app.reset();
        store.reset();
        TempDirTest::TearDown();
    }
    // Starts a delegate whose templates come from the fixture's store, then discards all the
    // launch itself caused, so a test sees just what its own actions add.
    void launch(AppEnvironment environment)
    {
        environment.templates = std::make_shared<StoreTemplateSource>([this]() -> TemplateStore& { return *store; });
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        delegate->applicationDidFinishLaunching();
        // Work the launch put off is dropped, or it could run later and mix its lines into a
        // step's trace. The Use test passes its own scheduler, which this does not touch.
        app->scheduler->pending.clear();
        QCoreApplication::processEvents();
        app->take();
    }
    // The My Action registrations since the last look.
    QStringList registrations()
    {
        // Queued work runs first, so a registration made from the event loop counts for the step
        // that caused it. Taking the trace empties it: lines that do not match are gone for the
        // next look as well.
        QCoreApplication::processEvents();
        QStringList out;
        for (const QString& line : app->take())
            if (line.startsWith(QLatin1String("hotkeys.myActions")))
                out << line;
        return out;
    }

    // Members are destroyed in reverse order of declaration, which gives the same order as
    // TearDown(): delegate, windows, app, store.
    std::unique_ptr<TemplateStore> store;
    std::function<void()> pendingStep;
    std::unique_ptr<FakeApp> app;
    // A second reference beside the one in the delegate's environment; it keeps the controllers
    // alive until TearDown() lets go of them after the delegate. Null in tests that do not set it.
    std::shared_ptr<WindowControllers> windows;
    std::unique_ptr<AppDelegate> delegate;
};

// The steps share one store and build on each other, so their order matters. Registrations are
// what one step added, while the menu is the whole submenu after it.
TEST_F(MyActionsAppTest, HotkeysAndTheTraySubmenuFollowTheStore)
{
    launch(app->environment());
    const auto body = QStringLiteral("Thank them and confirm the date.");
    struct Step {
        const char* name;
        std::function<void()> change;
        // An empty list means no registration took place, as when a template is renamed.
        // "hotkeys.myActions []" is different: a registration did take place, with no slot left in
        // it.
        QStringList registrations;
        QStringList menu;
    };
    const Step steps[] = {
        {"a template without a slot", [&] { store->add({idA, QStringLiteral("Confirm"), body, {}, std::nullopt}); },
         {}, {"Confirm "}},
        {"given slot 2", [&] { store->assignShortcut(2, idA); }, {"hotkeys.myActions [2]"}, {"Confirm Ctrl+Alt+2"}},
        {"renamed", [&] { store->update({idA, QStringLiteral("Confirm date"), body, {}, 2}); }, {},
         {"Confirm date Ctrl+Alt+2"}},
        {"a second template takes the slot",
         [&] {
             // Slot 2 moves from the first template to the second. The set of slots is [2] before
             // and after, yet it is registered again, once for the two changes together.
             store->add({idB, QStringLiteral("Decline"), QStringLiteral("Decline kindly."), {}, std::nullopt});
             store->assignShortcut(2, idB);
         },
         {"hotkeys.myActions [2]"}, {"Confirm date ", "Decline Ctrl+Alt+2"}},
        {"re-slotted to 7", [&] { store->assignShortcut(7, idB); }, {"hotkeys.myActions [7]"},
         {"Confirm date ", "Decline Ctrl+Alt+7"}},
        {"its body blanked", [&] { store->update({idB, QStringLiteral("Decline"), QStringLiteral(" \n"), {}, 7}); },
         {"hotkeys.myActions []"}, {"Confirm date "}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(registrations(), step.registrations);
        EXPECT_EQ(myActionsMenu(*delegate), step.menu);
    }
}

// The scheduler never fires here, so the edit can reach the disk through the quit alone.
TEST_F(MyActionsAppTest, QuitWritesAnEditStillWaitingForItsDelay)
{
    launch(app->environment());
    store->add({idA, QStringLiteral("Confirm"), QStringLiteral("Confirm it."), {}, std::nullopt});
    store->update({idA, QStringLiteral("Confirm"), QStringLiteral("Confirm it, with thanks."), {}, std::nullopt});
    // Without a waiting step the checks below would prove nothing about the flush.
    ASSERT_TRUE(pendingStep);
    delegate->applicationWillTerminate();
    // These words occur in the update and not in the add, so finding them shows that the latest
    // text was written.
    EXPECT_TRUE(temp.read(QStringLiteral("XDG_DATA_HOME/Quorvane/templates.json")).contains("with thanks"));
    EXPECT_FALSE(store->hasPendingSave());
}

// Drives the whole way from a click on the page to the panel's input and the activity record, with
// real windows and a real event loop.
TEST_F(MyActionsAppTest, UseOnThePageFillsTheFloatingPanelAndRecordsTheAction)
{
    store->add({idA, QStringLiteral("Suggest a call"), QStringLiteral("Suggest a 20-minute call on Thursday."), {},
                std::nullopt});
    OnboardingWindowControllers::Factories factories;
    // The controllers own the window; this pointer is set when the factory runs and stays null
    // until then.
    WorkspaceWindow* workspace = nullptr;
    factories.workspace = [&] {
        WorkspaceViewModel::Environment env;
        env.templates = store.get();
        // The page writes to the same history that the end of the test reads.
        env.activity = &app->history;
        auto model = std::make_unique<WorkspaceViewModel>(std::move(env));
        // Straight to the page: the Today page needs a follow-up store this test has not.
        model->select(QStringLiteral("myActions"));
        auto made = std::make_unique<WorkspaceWindow>(std::move(model));
        workspace = made.get();
        return made;
    };
    AppEnvironment environment = app->environment();
    AppFloatingPanel* panel = nullptr;
    environment.makePanel = [&] {
        auto made = std::make_unique<AppFloatingPanel>(std::make_unique<FloatingPanel>());
        panel = made.get();
        return std::unique_ptr<FloatingPanelHost>(std::move(made));
    };
    environment.windows = std::make_shared<OnboardingWindowControllers>(std::move(factories));
    environment.scheduler = std::make_shared<QtLaunchScheduler>();
    // Taken before launch(), which moves the environment away.
    windows = environment.windows;
    // The host is installed for the whole process, so the test takes it out again at its end.
    WorkspaceHost::install(std::make_shared<DelegateWorkspaceHost>());
    launch(std::move(environment));

    delegate->openWorkspace();
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->isVisible() && workspace->isRootBuilt(); }, 5000));
    QQuickItem* row = nullptr;
    // The search assigns row on each poll, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = findVisual(workspace->contentItem(), QStringLiteral("rowName"))); },
                                5000));
    // The click goes to the item two levels above the name text, so this depends on how the page
    // nests its rows.
    QMetaObject::invokeMethod(row->parentItem()->parentItem(), "clicked");
    QQuickItem* use = nullptr;
    // Waits for the button to exist and to be enabled; the && keeps isEnabled() from being called
    // on null.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (use = findVisual(workspace->contentItem(), QStringLiteral("useButton"))) && use->isEnabled(); },
        5000));
    QMetaObject::invokeMethod(use, "clicked");

    ASSERT_TRUE(panel);
    // The panel receives the template's body, whereas the record below names the template by its
    // title.
    EXPECT_EQ(panel->panel().viewModel().input(), QStringLiteral("Suggest a 20-minute call on Thursday."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
    ASSERT_FALSE(app->history.records().isEmpty());
    const QuorvaneActivityRecord& record = app->history.records().first();
    EXPECT_EQ(record.kind, QuorvaneActivityKind::myAction);
    EXPECT_EQ(record.status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(record.target, QStringLiteral("Suggest a call"));

    WorkspaceHost::install(nullptr);
    panel->orderOut();
}

} // namespace
} // namespace quorvane::test
