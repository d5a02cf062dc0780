// The My Actions page over the real template store: selection, new, delete with its question
// and undo, edits bound to their template, the shortcut menu and its unavailable warning, the
// banners, and the view itself offscreen.
#include "MyActionsTestSupport.h"
#include "PageFixture.h"
#include "QmlHarness.h"

#include "foundation/Localization.h"
#include "shell/GlobalHotkey.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Exercises the page's view model, its per-template editors and its QML view on top of a template
// store inside a MyActionsWorld. The table-driven test opens a page on given file bytes, acts
// through the page or an editor, and then checks the store, the recorded alerts, the host calls
// and the number of writes. Deletion has two steps: the request marks the page as confirming, and
// the event loop then runs the question, so tests call settle() in between. The view tests write
// the templates file first, open the store, load the page and send real key presses.
QByteArray fileOf(const QList<EmailTemplate>& list)
{
    return encodeTemplates(list);
}

// The tests rely on this order and these slots: A is row 0 with slot 3 and a note, B is row 1 with
// no slot, and C is row 2 with slot 5.
const QList<EmailTemplate> threeTemplates{
    makeEmailTemplate(idA, QStringLiteral("Decline"), QStringLiteral("Politely decline."), 3, QStringLiteral("n")),
    makeEmailTemplate(idB, QStringLiteral("Call"), QStringLiteral("Suggest a call.")),
    makeEmailTemplate(idC, QStringLiteral("Thanks"), QStringLiteral("Say thanks."), 5),
};

QStringList names(const QList<EmailTemplate>& list)
{
    // The order is kept, so comparing the result also checks where a template sits in the list.
    QStringList out;
    for (const EmailTemplate& entry : list)
        out << entry.name;
    return out;
}

// Types the characters into the window's focused item.
void type(QWindow& window, const char* text)
{
    // Sends one key click per char, so the text has to be plain ASCII.
    for (const char* c = text; *c; ++c)
        QTest::keyClick(&window, *c);
}

// Runs the delete question that follows the press.
void settle()
{
    // The question does not run inside requestDelete(); it waits for the event loop, and checks
    // made before this call still see the page confirming.
    QCoreApplication::processEvents();
}

TEST(MyActionsPageTest, EdgeCases)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        std::function<void(MyActionsWorld&, MyActionsViewModel&)> run;
    };
    const Case cases[] = {
        {"no templates", QByteArray("[]"),
         [](MyActionsWorld&, MyActionsViewModel& page) {
             EXPECT_EQ(page.rows()->rowCount(), 0);
             EXPECT_FALSE(page.canDelete());
             EXPECT_FALSE(page.hasSelection());
         }},
        {"none selected at first", fileOf(threeTemplates),
         [](MyActionsWorld&, MyActionsViewModel& page) {
             EXPECT_EQ(page.rows()->rowCount(), 3);
             EXPECT_FALSE(page.hasSelection());
             EXPECT_FALSE(page.hasUndo());
             EXPECT_FALSE(page.isConfirmingDeletion());
         }},
        {"plus adds an empty template last and selects it", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.addTemplate();
             const EmailTemplate added = w.store->templates().last();
             EXPECT_EQ(added.name, tr("templates.new"));
             EXPECT_TRUE(added.body.isEmpty() && added.notes.isEmpty() && !added.shortcutSlot);
             EXPECT_EQ(page.selectedID(), added.id);
             // The index counts from 0, so the fourth template is at 3.
             EXPECT_EQ(page.selectedIndex(), 3);
             auto editor = w.editor(added.id);
             EXPECT_TRUE(editor->bodyIsBlank()) << "the menu and use are disabled";
             // With a blank body use() must stop before the host, even when called directly and
             // not through the disabled button.
             editor->use();
             EXPECT_TRUE(w.host->calls.isEmpty());
             // Adding the template is the one write; selecting it and the refused use() add none.
             EXPECT_EQ(w.settledWrites(), 1);
         }},
        {"a blank body loses its slot and cannot run", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             auto editor = w.editor(idA);
             // White space alone counts as blank, yet the text is stored exactly as typed and is
             // not trimmed.
             editor->setBody(QStringLiteral("  \n "));
             EXPECT_TRUE(editor->bodyIsBlank());
             // A held slot 3 until the body went blank; index 0 is the entry for no shortcut.
             EXPECT_EQ(editor->shortcutIndex(), 0);
             EXPECT_EQ(w.store->find(idA)->body, QStringLiteral("  \n "));
             // Choosing a slot is refused while the body is blank, so the index stays 0.
             editor->chooseShortcut(4);
             EXPECT_EQ(editor->shortcutIndex(), 0);
             editor->use();
             EXPECT_TRUE(w.host->calls.isEmpty());
         }},
        {"an empty name is stored", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel&) {
             w.editor(idB)->setName(QString());
             EXPECT_EQ(w.store->find(idB)->name, QString());
             const QAbstractListModel& rows = *w.store->rows();
             EXPECT_EQ(rows.data(rows.index(1), TemplateListModel::NameRole).toString(), QString());
         }},
        {"slot 3 moves from A to B, written once", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel&) {
             auto editor = w.editor(idB);
             // The menu index equals the slot number, because entry 0 stands for none. Slot 3
             // belongs to A, and a slot has one holder at a time, so A has to lose it.
             editor->chooseShortcut(3);
             EXPECT_EQ(editor->shortcutIndex(), 3);
             EXPECT_EQ(w.store->find(idA)->shortcutSlot, std::nullopt);
             // Taking the slot from A and giving it to B must land in the same write, so the file
             // is not saved with the change half done.
             EXPECT_EQ(w.settledWrites(), 1);
             const QAbstractListModel& rows = *w.store->rows();
             EXPECT_EQ(rows.data(rows.index(0), TemplateListModel::ShortcutLabelRole).toString(), QString());
             EXPECT_EQ(rows.data(rows.index(1), TemplateListModel::ShortcutLabelRole).toString(),
                       QStringLiteral("Ctrl+Alt+3"));
         }},
        {"delete and undo", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             page.requestDelete();
             EXPECT_TRUE(page.isConfirmingDeletion());
             settle();
             // The alert's default answer leads to the deletion here, while the cancel case below
             // sets another one.
             ASSERT_EQ(w.alerts->shown.size(), 1);
             const AlertSpec& alert = w.alerts->shown.first();
             EXPECT_EQ(alert.id, QStringLiteral("my_actions.delete_title"));
             EXPECT_EQ(alert.informativeText, trFormat("my_actions.delete_body", QStringLiteral("Decline")));
             EXPECT_EQ(alert.buttons, QStringList({tr("my_actions.delete_action"), tr("alert.cancel")}));
             EXPECT_FALSE(page.isConfirmingDeletion());
             EXPECT_EQ(names(w.store->templates()), QStringList({"Call", "Thanks"}));
             // The selection is cleared and does not move on to the neighbouring template.
             EXPECT_FALSE(page.selectedID().has_value());
             EXPECT_EQ(page.undoText(), trFormat("my_actions.deleted", QStringLiteral("Decline")));

             page.undoDelete();
             // The template was first in the list but returns as the last one: undo appends it and
             // does not restore its old row.
             EXPECT_EQ(w.store->templates().last(), threeTemplates.first()) << "same id, texts and slot, at the end";
             EXPECT_EQ(page.selectedID(), idA);
             EXPECT_FALSE(page.hasUndo());
         }},
        {"undo after the slot went elsewhere comes back without it", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             page.requestDelete();
             settle();
             // B takes slot 3 while A is deleted. Undo must not take it back, or two templates
             // would share a slot, so A returns without one.
             w.editor(idB)->chooseShortcut(3);
             page.undoDelete();
             EXPECT_EQ(w.store->find(idA)->shortcutSlot, std::nullopt);
             EXPECT_EQ(w.store->find(idB)->shortcutSlot, 3);
             EXPECT_EQ(w.editor(idA)->shortcutIndex(), 0) << "the page shows it at once";
         }},
        {"delete A then B: only B comes back", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             page.requestDelete();
             settle();
             page.select(idB);
             page.requestDelete();
             settle();
             // The page remembers one deletion at a time; deleting B replaces A as the one that
             // can be undone.
             EXPECT_EQ(page.lastDeleted()->id, idB);
             page.undoDelete();
             // The second undo has nothing left to restore. Only Thanks remained, so appending
             // Call gives Thanks, Call, and A stays deleted.
             page.undoDelete();
             EXPECT_EQ(names(w.store->templates()), QStringList({"Thanks", "Call"}));
         }},
        {"cancel changes nothing", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             // The answer is an index into the alert's buttons, which are delete and then cancel,
             // so 1 means cancel.
             w.alerts->answer = 1;
             page.select(idB);
             page.requestDelete();
             settle();
             EXPECT_EQ(w.store->templates(), threeTemplates);
             EXPECT_EQ(page.selectedID(), idB);
             EXPECT_FALSE(page.hasUndo());
             EXPECT_FALSE(page.isConfirmingDeletion());
         }},
        {"leaving and returning starts afresh", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             page.requestDelete();
             settle();
             page.select(idB);
             // The assignment destroys the view model that w.page held, so the checks below go
             // through w.page and not through the page parameter.
             w.page = std::make_unique<MyActionsViewModel>(w.pageEnvironment());
             EXPECT_FALSE(w.page->selectedID().has_value());
             EXPECT_FALSE(w.page->hasUndo());
         }},
        {"a failed save shows only with a selection", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             w.failWrites = true;
             w.editor(idB)->chooseShortcut(2);
             // Waits for the write to fail first; otherwise the next check could pass merely
             // because the failure had not happened yet.
             w.store->waitForWrites();
             EXPECT_FALSE(page.showsSaveFailure());
             // Selecting a template is enough to reveal the failure, with no new write.
             page.select(idB);
             EXPECT_TRUE(page.showsSaveFailure());
             EXPECT_EQ(page.saveFailureText(),
                       trFormat("my_actions.save_failed", QStringLiteral("cannot write: No space left on device")));
         }},
        {"a factory reset leaves a stale selection", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             page.select(idA);
             w.store->prepareForFactoryReset();
             EXPECT_FALSE(page.hasSelection());
             // After the reset the selected id no longer finds a template, so hasSelection() is
             // false, while canDelete() still says true. A delete request in this state must end
             // without a question.
             EXPECT_TRUE(page.canDelete());
             page.requestDelete();
             settle();
             EXPECT_TRUE(w.alerts->shown.isEmpty());
             page.addTemplate();
             EXPECT_FALSE(page.hasSelection()) << "the new id never enters the list";
         }},
        {"the unavailable warning follows the hotkey registration", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel&) {
             // The editor is created before the registration changes, so the warning can appear on
             // it only if it reacts to the posted notification.
             auto holder = w.editor(idA);
             EXPECT_FALSE(holder->showsUnavailableWarning());
             w.unavailable = {3};
             w.centre.post(GlobalHotkey::myActionHotkeysChanged);
             settle();
             EXPECT_TRUE(holder->showsUnavailableWarning());
             // C has slot 5, which is not in the unavailable set, so only A's slot 3 is affected.
             EXPECT_FALSE(w.editor(idC)->showsUnavailableWarning());
         }},
        {"an edit after its template was deleted writes nothing", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             // The editor is taken before the deletion and outlives its template, as a text field
             // with a late keystroke could.
             auto editor = w.editor(idB);
             page.select(idB);
             page.requestDelete();
             settle();
             // Counted after the deletion, so that its own write is not mistaken for one made by
             // the late edits.
             const int before = w.settledWrites();
             editor->setName(QStringLiteral("Late keystroke"));
             editor->setBody(QStringLiteral("Late body"));
             // Moves the scheduler's clock on, so that a write put off by the edits would fall due
             // before the count is compared.
             w.scheduler.advance(1s);
             EXPECT_EQ(w.settledWrites(), before);
             EXPECT_EQ(names(w.store->templates()), QStringList({"Decline", "Thanks"}));
         }},
        {"an edit after a template above was deleted reaches its own", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             // C moves from row 2 to row 1 when A goes. An editor bound to a row would now miss
             // its template, so the edit has to find it by id.
             auto editor = w.editor(idC);
             page.select(idA);
             page.requestDelete();
             settle();
             editor->setBody(QStringLiteral("Say thanks warmly."));
             EXPECT_EQ(w.store->find(idC)->body, QStringLiteral("Say thanks warmly."));
             EXPECT_EQ(w.store->find(idB)->body, QStringLiteral("Suggest a call."));
         }},
        {"use runs the template through the host", fileOf(threeTemplates),
         [](MyActionsWorld& w, MyActionsViewModel&) {
             w.editor(idC)->use();
             EXPECT_EQ(w.host->calls, QStringList({QStringLiteral("template ") + idC.toString()}));
         }},
        {"the load-recovery banner is dismissed", QByteArray("[{]"),
         [](MyActionsWorld& w, MyActionsViewModel& page) {
             EXPECT_TRUE(page.showsLoadRecoveryBanner());
             page.dismissLoadRecovery();
             EXPECT_FALSE(page.showsLoadRecoveryBanner());
             EXPECT_FALSE(w.store->hasLoadRecoveryWarning());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps templates, alerts and write counts from leaking into the
        // next one.
        MyActionsWorld w;
        c.run(w, w.openPage(c.file));
    }
}

TEST(MyActionsPageTest, ShortcutMenuNamesTheSlotsByThePlatformsKeys)
{
    MyActionsWorld w;
    const QStringList options = w.openPage(QByteArray("[]")).shortcutOptions();
    // One entry for no shortcut plus slots 1 to 9 make ten, so the entry at index 3 is slot 3.
    ASSERT_EQ(options.size(), 10);
    EXPECT_EQ(options.first(), tr("my_actions.shortcut_none"));
    EXPECT_EQ(options.at(3), QStringLiteral("Ctrl+Alt+3"));
    EXPECT_EQ(options.last(), QStringLiteral("Ctrl+Alt+9"));
}

class MyActionsViewTest : public ::testing::Test {
protected:
    std::unique_ptr<QmlHarness> load(QSize size = {760, 560})
    {
        auto harness = std::make_unique<QmlHarness>();
        // The root object is handed over before loading, so the page's bindings find it when they
        // are first evaluated.
        harness->view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        EXPECT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/MyActionsPage.qml")), size));
        return harness;
    }
    static bool shown(QmlHarness& harness, const char* name)
    {
        QQuickItem* item = findVisual(harness.rootItem(), QLatin1String(name));
        // An item that does not exist counts as not shown, so a false result does not tell a
        // missing item from a hidden one.
        return item && item->isVisible();
    }

    MyActionsWorld w;
    // The function reads w whenever a page is wanted, so w is declared before root and outlives
    // it.
    MyActionsRoot root{[this] { return w.pageEnvironment(); }};
};

TEST_F(MyActionsViewTest, TypingReachesTheSelectedTemplateAndTheEditorFollowsTheSelection)
{
    // The file has to be in place before open(), which loads the store from it.
    w.dir.write(QStringLiteral("Quorvane/templates.json"), fileOf(threeTemplates));
    w.open();
    auto harness = load();
    ASSERT_TRUE(root.page);
    EXPECT_TRUE(shown(*harness, "emptyState"));
    // With nothing selected the editor is absent from the scene, not just hidden.
    EXPECT_FALSE(findVisual(harness->rootItem(), QStringLiteral("editor")));

    root.page->select(idB);
    QQuickItem* name = findVisual(harness->rootItem(), QStringLiteral("nameField"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Call"));
    name->forceActiveFocus();
    // Moves the cursor behind the existing text, so the typed characters are appended: Call
    // becomes Call me.
    QTest::keyClick(&harness->view(), Qt::Key_End);
    type(harness->view(), " me");
    EXPECT_EQ(w.store->find(idB)->name, QStringLiteral("Call me"));

    QQuickItem* body = findVisual(harness->rootItem(), QStringLiteral("bodyArea"));
    ASSERT_TRUE(body);
    body->forceActiveFocus();
    QTest::keyClick(&harness->view(), Qt::Key_End);
    type(harness->view(), " Soon.");
    EXPECT_EQ(w.store->find(idB)->body, QStringLiteral("Suggest a call. Soon."));

    root.page->select(idC);
    // Looked up again after the switch, so the check does not depend on the view keeping the same
    // item for another template.
    QQuickItem* otherBody = findVisual(harness->rootItem(), QStringLiteral("bodyArea"));
    ASSERT_TRUE(otherBody);
    EXPECT_EQ(otherBody->property("text").toString(), QStringLiteral("Say thanks."));
    EXPECT_EQ(w.store->find(idB)->body, QStringLiteral("Suggest a call. Soon.")) << "the switch wrote nothing over B";
    EXPECT_EQ(w.store->find(idC)->body, QStringLiteral("Say thanks."));
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

TEST_F(MyActionsViewTest, BlankBodyDisablesTheMenuAndUse)
{
    w.dir.write(QStringLiteral("Quorvane/templates.json"), fileOf(threeTemplates));
    w.open();
    auto harness = load();
    // The new template is selected at once and has an empty body, which brings up the editor with
    // its menu and button disabled.
    root.page->addTemplate();
    QQuickItem* menu = findVisual(harness->rootItem(), QStringLiteral("shortcutMenu"));
    QQuickItem* use = findVisual(harness->rootItem(), QStringLiteral("useButton"));
    ASSERT_TRUE(menu && use);
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_FALSE(use->isEnabled());
    EXPECT_EQ(menu->property("currentIndex").toInt(), 0);
    EXPECT_FALSE(shown(*harness, "emptyState"));
}

} // namespace
} // namespace quorvane::test
