// The scratchpad's view and diff sheet over their view model, offscreen: what is usable while
// something runs, the progress and placeholder rules, templates, the sheet's keys and
// buttons, the window's close, and pictures with realistic text.
#include "Artifacts.h"
#include "PageFixture.h"
#include "QmlHarness.h"
#include "ScratchpadTestSupport.h"
#include "TemplateTestSupport.h"

#include "ui/TovrelDesign.h"
#include "workspace/ScratchpadDiffSheet.h"
#include "workspace/ScratchpadWindow.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Drives the scratchpad's QML offscreen with simulated clicks and keys, then checks the items on
// screen against the model behind them. ScratchpadScreen joins a world, a template store, a gated
// provider and a view model, and loads the view over them. A test sets the text, clicks an action
// and releases the provider's answer by call number, which leads to the diff sheet, the error line
// or, after a Stop, to nothing. The two row tables build a fresh screen for each row, so no text
// or undo history carries over. The remaining tests build the sheet, the window or the page
// directly.
const QString customerNote = QStringLiteral(
    "Hi Maria,\n\nthanks for sending the revised quote so quickly. I has checked the numbers with our finance team "
    "and we are happy with the 12% discount on the annual plan. Could you confirm that the onboarding sessions are "
    "included, and whether we can start on 3 March?\n\nBest,\nAnna Berg\nNorthwind Traders\n+44 20 7946 0958");
// The answer most rewrites here get. It stops before the sign-off and contact lines of
// customerNote, so a test of the applied text compares its beginning rather than the whole.
const QString polished = QStringLiteral(
    "Hi Maria,\n\nThank you for sending the revised quote so quickly. I have checked the numbers with our finance "
    "team, and we are happy with the 12% discount on the annual plan. Could you confirm that the onboarding "
    "sessions are included and whether we can start on 3 March?");

// One loaded view with everything it leans on. The view holds a plain pointer to the view model,
// and the view model's environment refers to the world, the templates and this object, so both the
// member order and the destructor matter.
class ScratchpadScreen {
public:
    explicit ScratchpadScreen(bool withTemplates = true, QSize size = {760, 540})
    {
        // Comes before the load, because the view's QML may import the design module.
        registerDesignModule();
        TemplateStore& store = templates.open();
        // Loops over a copy of the list, since remove() changes the store's own list during the
        // loop. Clearing it leaves the three entries below, or none, so template button numbers
        // are known.
        for (const EmailTemplate& entry : QList<EmailTemplate>(store.templates()))
            store.remove(entry.id);
        if (withTemplates) {
            // The order of adding is the order of the buttons: 0 is the follow-up, 1 the decline,
            // 2 the reminder.
            store.add(makeEmailTemplate(idA, QStringLiteral("Meeting follow-up"),
                                        QStringLiteral("Hi,\n\nThanks for your time today. As agreed, the next steps are:\n- ")));
            store.add(makeEmailTemplate(idB, QStringLiteral("Polite decline"),
                                        QStringLiteral("Hi,\n\nThank you for thinking of us. We will have to pass this time.")));
            store.add(makeEmailTemplate(idC, QStringLiteral("Invoice reminder"),
                                        QStringLiteral("Hello,\n\na friendly reminder that invoice is due this Friday.")));
        }
        ScratchpadViewModel::Environment env;
        // Passing the provider bypasses the router and the model server, so a rewrite stays busy
        // until the test releases its answer.
        env.model = world.environment(provider);
        env.templates = &store;
        // Stands in for the clipboard: the text is kept in a list and the copy is reported as
        // successful.
        env.copyText = [this](const QString& text) {
            copied << text;
            return true;
        };
        vm = std::make_unique<ScratchpadViewModel>(std::move(env));
        harness = std::make_unique<QmlHarness>();
        // Initial properties have to be set before the load, because the root object receives them
        // while it is being created.
        harness->view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(vm.get())}});
        loaded = harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/ScratchpadView.qml")), size);
    }
    ~ScratchpadScreen()
    {
        // The view goes first, while the view model its bindings read is still alive. The view
        // model follows, before the world and templates it refers to are destroyed as members.
        harness.reset();
        vm.reset();
    }

    ScratchpadModel& model() const { return vm->model(); }
    // Popups live in the window's overlay: searched from the window's content item.
    QQuickItem* item(const QString& name) const { return findVisual(harness->view().contentItem(), name); }
    // Collects matches depth first in child order, hidden ones included, so value(0) is the first
    // template button. Callers use value() because it gives null for a missing index, which
    // click() then reports as a failure.
    QList<QQuickItem*> items(const QString& name) const
    {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == name)
                found << at;
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(harness->view().contentItem());
        return found;
    }
    // A missing item counts as not usable. An expectation of false therefore also holds for an
    // item that isn't there.
    bool usable(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->isEnabled();
    }
    // Clicks the middle of the item through the window, so that normal event delivery decides what
    // is hit. A failed ASSERT_TRUE leaves this method but not the test that called it.
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target && target->isVisible() && target->isEnabled());
        // The mouse event needs window coordinates, hence the mapping. For an item 80 by 30 at
        // scene position (100, 200) the click lands on (140, 215).
        QTest::mouseClick(&harness->view(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    }
    void click(const QString& name) { click(item(name)); }
    // Judges the sheet by its Apply button, which has to exist and be visible.
    bool sheetOpen() const
    {
        QQuickItem* apply = item(QStringLiteral("diffApply"));
        return apply && apply->isVisible();
    }
    // Runs action 0 and lets the provider answer `answer` as the n-th call.
    void rewriteTo(int call, const QString& answer)
    {
        // The click comes first, so the call has its number before the answer is released. Numbers
        // count from 0 over the whole life of the screen, so a second rewrite on the same screen
        // needs 1.
        click(QStringLiteral("actionButton0"));
        provider->release(call, answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOpen(); }, 5000));
    }
    void picture(const QString& name)
    {
        // Lets queued changes from the last step reach the view before it is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(harness->grabToPng(testing::artifactPath(name)));
    }

    // Declared first and so destroyed last, because the view model's environment refers to its
    // settings and its mail program.
    ScratchpadWorld world;
    TemplateWorld templates;
    // Shared with the model's environment, so the test can release answers and the provider lives
    // as long as either needs it.
    std::shared_ptr<GatedProvider> provider = std::make_shared<GatedProvider>();
    QStringList copied;
    std::unique_ptr<ScratchpadViewModel> vm;
    std::unique_ptr<QmlHarness> harness;
    // The constructor can't use ASSERT_TRUE, which returns from its function, so the result is
    // stored here and the tests check it before they touch an item.
    bool loaded = false;
};

// One row of either table below. The callback gets a screen that no other row has used.
struct ViewRow {
    const char* name;
    bool withTemplates;
    std::function<void(ScratchpadScreen&)> run;
};

TEST(ScratchpadView, EdgeCases)
{
    const ViewRow rows[] = {
        {"while busy, Undo, Copy, templates and the editor stay usable", true, [](ScratchpadScreen& s) {
             // The template is clicked first to create an undo entry, since setText() alone adds
             // none. Without it the Undo button would have nothing to offer during the run.
             s.click(s.items(QStringLiteral("templateButton")).value(0));
             // Blank lines at both ends make any trimming by Copy visible in the comparison.
             const QString pasted = QStringLiteral("\n\n") + customerNote + QStringLiteral("\n  \n");
             s.model().setText(pasted);
             s.click(QStringLiteral("actionButton0"));
             ASSERT_TRUE(s.model().isBusy());
             // Checks all seven action buttons, numbered 0 to 6, not just the one that was
             // clicked.
             for (int n = 0; n < 7; ++n)
                 EXPECT_FALSE(s.usable(QStringLiteral("actionButton%1").arg(n))) << n;
             EXPECT_FALSE(s.usable(QStringLiteral("sendButton")));
             EXPECT_TRUE(s.usable(QStringLiteral("undoButton")));
             EXPECT_TRUE(s.usable(QStringLiteral("copyButton")));
             EXPECT_TRUE(s.usable(QStringLiteral("scratchpadEditor")));
             EXPECT_TRUE(s.items(QStringLiteral("templateButton")).value(1)->isEnabled());
             s.click(QStringLiteral("copyButton"));
             EXPECT_EQ(s.copied, QStringList{pasted}) << "Copy takes the text as it stands";
             // Ends the call the provider is still waiting on, so the row doesn't leave it open.
             s.provider->release(0, polished);
         }},
        {"Stop hides the progress row at once and brings the buttons back", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.click(QStringLiteral("actionButton3"));
             ASSERT_TRUE(s.item(QStringLiteral("progressRow"))->isVisible());
             EXPECT_EQ(s.item(QStringLiteral("progressLabel"))->property("text").toString(), quorvane::tr("scratch.btn_formal"));
             // The provider ignores its cancellation token, so the row can only disappear here if
             // the model leaves the busy state without waiting for the call to end.
             s.click(QStringLiteral("stopButton"));
             EXPECT_FALSE(s.item(QStringLiteral("progressRow"))->isVisible());
             EXPECT_TRUE(s.usable(QStringLiteral("actionButton3")));
             // The answer arrives after the Stop. It has to be dropped: neither the sheet nor the
             // error line may appear.
             s.provider->release(0, polished);
             QCoreApplication::processEvents();
             EXPECT_FALSE(s.sheetOpen());
             EXPECT_FALSE(s.item(QStringLiteral("errorLine"))->isVisible());
         }},
        {"a template during a rewrite replaces the text, and the diff compares it", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.click(QStringLiteral("actionButton0"));
             // Button 1 is the decline template. It is clicked while call 0 still works on
             // customerNote.
             s.click(s.items(QStringLiteral("templateButton")).value(1));
             const QString decline = QStringLiteral("Hi,\n\nThank you for thinking of us. We will have to pass this time.");
             EXPECT_EQ(s.model().text(), decline);
             EXPECT_EQ(s.item(QStringLiteral("scratchpadEditor"))->property("text").toString(), decline);
             s.provider->release(0, polished);
             ASSERT_TRUE(QTest::qWaitFor([&] { return s.sheetOpen(); }, 5000));
             // The left side of the diff is the text as it stands when the answer arrives, not the
             // one that was sent.
             EXPECT_EQ(s.vm->diffSheet()->original(), decline);
         }},
        {"a single space hides the placeholder while Send stays disabled", true, [](ScratchpadScreen& s) {
             EXPECT_TRUE(s.item(QStringLiteral("scratchpadPlaceholder"))->isVisible());
             EXPECT_FALSE(s.usable(QStringLiteral("sendButton")));
             // The key event goes to the window and reaches the editor only if the editor has the
             // focus.
             s.item(QStringLiteral("scratchpadEditor"))->forceActiveFocus();
             QTest::keyClick(&s.harness->view(), Qt::Key_Space);
             EXPECT_EQ(s.model().text(), QStringLiteral(" "));
             EXPECT_FALSE(s.item(QStringLiteral("scratchpadPlaceholder"))->isVisible());
             // Send treats a lone space as empty, while the placeholder and the action buttons go
             // by the text as typed.
             EXPECT_FALSE(s.usable(QStringLiteral("sendButton")));
             EXPECT_TRUE(s.usable(QStringLiteral("actionButton0")));
         }},
        {"no templates: the section shows its header only", false, [](ScratchpadScreen& s) {
             EXPECT_TRUE(s.item(QStringLiteral("templatesHeader"))->isVisible());
             EXPECT_TRUE(s.items(QStringLiteral("templateButton")).isEmpty());
         }},
        {"the error line shows the failure as plain text", true, [](ScratchpadScreen& s) {
             s.model().setText(QStringLiteral("- <b>Tuesday</b> works"));
             s.click(QStringLiteral("actionButton5"));
             // An answer of nothing but white space is refused as a rewrite, so the error line
             // appears instead of the sheet.
             s.provider->release(0, QStringLiteral("  \n"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return s.item(QStringLiteral("errorLine"))->isVisible(); }, 5000));
             EXPECT_EQ(s.item(QStringLiteral("errorLine"))->property("text").toString(),
                       quorvane::tr("ext.compose.error_rewrite_rejected"));
             // Qt::PlainText has the value 0. The text holds a b tag that a rich text format would
             // swallow and show as bold.
             EXPECT_EQ(s.item(QStringLiteral("scratchpadEditor"))->property("textFormat").toInt(), 0) << "plain text";
         }},
    };
    for (const ViewRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchpadScreen screen(row.withTemplates);
        ASSERT_TRUE(screen.loaded);
        row.run(screen);
        EXPECT_TRUE(screen.harness->takeWarnings().isEmpty());
    }
}

TEST(ScratchpadDiffSheet, EdgeCases)
{
    const ViewRow rows[] = {
        {"Return applies", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.rewriteTo(0, polished);
             // The key goes to the window without a click first, so the sheet must have taken the
             // keyboard focus by itself when it opened.
             QTest::keyClick(&s.harness->view(), Qt::Key_Return);
             QCoreApplication::processEvents();
             EXPECT_FALSE(s.model().hasPending());
             // Compares the start only, because the original's sign-off may follow the rewritten
             // body.
             EXPECT_TRUE(s.model().text().startsWith(polished));
         }},
        {"Keep leaves the text and adds no undo entry", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.rewriteTo(0, polished);
             s.click(QStringLiteral("diffKeep"));
             EXPECT_FALSE(s.model().hasPending());
             EXPECT_EQ(s.model().text(), customerNote);
             // setText() added no entry, so any undo step found here would have come from the
             // rewrite.
             EXPECT_FALSE(s.model().canUndo());
             EXPECT_FALSE(s.sheetOpen());
         }},
        {"Escape keeps", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.rewriteTo(0, polished);
             QTest::keyClick(&s.harness->view(), Qt::Key_Escape);
             QCoreApplication::processEvents();
             EXPECT_FALSE(s.model().hasPending());
             EXPECT_EQ(s.model().text(), customerNote);
             EXPECT_FALSE(s.model().canUndo());
         }},
        {"Apply, then Undo restores", true, [](ScratchpadScreen& s) {
             s.model().setText(customerNote);
             s.rewriteTo(0, polished);
             s.click(QStringLiteral("diffApply"));
             // The exact result is left open; the row needs just a change that Undo can take back.
             EXPECT_NE(s.model().text(), customerNote);
             EXPECT_EQ(s.item(QStringLiteral("scratchpadEditor"))->property("text").toString(), s.model().text());
             s.click(QStringLiteral("undoButton"));
             EXPECT_EQ(s.model().text(), customerNote);
             // Apply made a single undo entry, so one click empties the history and disables the
             // button.
             EXPECT_FALSE(s.usable(QStringLiteral("undoButton")));
         }},
        {"a long text scrolls with the buttons in sight", true, [](ScratchpadScreen& s) {
             QString longText;
             // Sixty paragraphs are far more than the 540 pixel high window can show at once.
             for (int n = 1; n <= 60; ++n)
                 longText += QStringLiteral("Paragraph %1: the delivery plan for the northern depots stays as agreed.\n\n").arg(n);
             s.model().setText(longText);
             QString rewritten = longText;
             // One changed word in each paragraph spreads the differences over the whole length of
             // the diff.
             rewritten.replace(QStringLiteral("stays as agreed"), QStringLiteral("remains as agreed"));
             s.rewriteTo(0, rewritten);
             QQuickItem* scroll = s.item(QStringLiteral("diffScroll"));
             ASSERT_TRUE(scroll);
             // Content taller than its viewport proves that there is something to scroll.
             EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height());
             QQuickItem* apply = s.item(QStringLiteral("diffApply"));
             // Being visible isn't enough, since an item pushed below the window's edge still
             // counts as visible. The button's whole rectangle must lie within the window.
             const QRectF inWindow = apply->mapRectToScene(QRectF(0, 0, apply->width(), apply->height()));
             EXPECT_TRUE(QRectF(QPointF(0, 0), s.harness->view().size()).contains(inWindow));
             EXPECT_TRUE(apply->isVisible());
         }},
    };
    for (const ViewRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchpadScreen screen(row.withTemplates);
        ASSERT_TRUE(screen.loaded);
        row.run(screen);
        EXPECT_TRUE(screen.harness->takeWarnings().isEmpty());
    }
}

// Checks the segments directly, without a view. Equal texts of this length still give one removed
// and one added run, so beyond some size tokens are reported without being matched.
TEST(ScratchpadDiffSheet, RunsBeyondTheMatchedTokensAndLetterCase)
{
    using K = DiffSegment::Kind;
    const auto count = [](const ScratchpadDiffSheet& sheet, K kind) {
        return std::count_if(sheet.segments().begin(), sheet.segments().end(),
                             [kind](const DiffSegment& s) { return s.kind == kind; });
    };
    QString words;
    for (int n = 0; n < 500; ++n)
        words += QStringLiteral("word%1 ").arg(n);
    // 1000 tokens on each side, the same throughout.
    const ScratchpadDiffSheet same(words, words);
    EXPECT_EQ(count(same, K::removed), 1);
    EXPECT_EQ(count(same, K::added), 1);

    // Three words differ in letter case alone. The diff treats them as equal, joins everything
    // into one segment and shows the spelling of the rewritten side.
    const ScratchpadDiffSheet cased(QStringLiteral("please CONFIRM the Date"), QStringLiteral("Please confirm the date"));
    EXPECT_EQ(count(cased, K::removed), 0);
    EXPECT_EQ(count(cased, K::added), 0);
    ASSERT_EQ(cased.segments().size(), 1);
    EXPECT_EQ(cased.segments().first().text, QStringLiteral("Please confirm the date"));
}

// Closing must not destroy the view model or the editor. The test puts two texts in, closes and
// reopens the window, and then undoes across the close.
TEST(ScratchpadWindow, ClosingOnlyHidesItSoTheTextAndTheUndoHistoryStay)
{
    installTranslations();
    ScratchpadWorld world;
    ScratchpadViewModel::Environment env;
    env.model = world.environment(std::make_shared<GatedProvider>());
    // Declared before the window, so the store outlives the view model that points to it.
    TemplateWorld templates;
    env.templates = &templates.open();
    ScratchpadWindow window(std::make_unique<ScratchpadViewModel>(std::move(env)));
    EXPECT_EQ(window.title(), quorvane::tr("scratchpad.title"));
    EXPECT_EQ(window.size(), ScratchpadWindow::contentSize);
    EXPECT_FALSE(window.isRootBuilt()) << "nothing built before it is first shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.viewModel().model().setText(QStringLiteral("First draft"));
    // Unlike setText(), replaceText() records the old text, which gives the undo below its step.
    window.viewModel().model().replaceText(QStringLiteral("From a template"));
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* editor = findVisual(window.contentItem(), QStringLiteral("scratchpadEditor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("From a template"));
    // Undo is called on the view model, and the editor has to follow, which shows that its binding
    // survived the close.
    window.viewModel().undo();
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("First draft"));
}

// The workspace's root as the scratchpad page sees it: a fresh view model for each page.
class ScratchpadRoot : public QObject {
    Q_OBJECT

public:
    explicit ScratchpadRoot(ScratchpadViewModel::Environment environment)
        : m_environment(std::move(environment))
    {
    }
    // Called by name from the page's QML. The page hands itself in as the owner, and as QObject
    // parent it deletes the view model when it goes.
    Q_INVOKABLE QObject* createScratchpadModel(QObject* owner)
    {
        // The environment is passed on as a copy and the member stays intact, so another page
        // could be served from the same root.
        made = new ScratchpadViewModel(m_environment, owner);
        return made;
    }
    // A QPointer turns null when its object is deleted, which is how the test sees the end of the
    // view model.
    QPointer<ScratchpadViewModel> made;

private:
    ScratchpadViewModel::Environment m_environment;
};

TEST(ScratchpadPage, LoadsTheViewOverAViewModelOwnedByThePage)
{
    registerDesignModule();
    ScratchpadWorld world;
    TemplateWorld templates;
    ScratchpadViewModel::Environment env;
    env.model = world.environment(std::make_shared<GatedProvider>());
    env.templates = &templates.open();
    // Declared outside the inner scope, because the page uses the root until the harness is gone.
    ScratchpadRoot root(env);
    {
        QmlHarness harness;
        harness.view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/ScratchpadPage.qml")), {900, 600}));
        ASSERT_TRUE(root.made);
        EXPECT_TRUE(findVisual(harness.rootItem(), QStringLiteral("scratchpadEditor")));
        EXPECT_TRUE(harness.takeWarnings().isEmpty());
    }
    // Leaving the scope destroyed the harness and the page with it. A view model still alive here
    // would mean that the page didn't own it.
    EXPECT_FALSE(root.made) << "the page's view model goes with the page";
}

// Walks one screen through its four looks and saves a picture of each. Apart from failed grabs and
// QML warnings, the result is meant for the eye.
TEST(ScratchpadPictures, WindowBusyErrorAndDiffSheet)
{
    {
        ScratchpadScreen s;
        ASSERT_TRUE(s.loaded);
        s.model().setText(customerNote);
        s.picture(QStringLiteral("scratchpad-window.png"));
        s.click(QStringLiteral("actionButton1"));
        s.picture(QStringLiteral("scratchpad-busy.png"));
        s.provider->release(0, polished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.sheetOpen(); }, 5000));
        s.picture(QStringLiteral("scratchpad-diff-sheet.png"));
        // Keep closes the sheet and leaves the text alone, so the next action starts from
        // customerNote again.
        s.click(QStringLiteral("diffKeep"));
        s.click(QStringLiteral("actionButton5"));
        // Call 0 was used up by the rewrite above, so the second action waits on number 1. Its
        // blank answer brings up the error line.
        s.provider->release(1, QStringLiteral(" "));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.item(QStringLiteral("errorLine"))->isVisible(); }, 5000));
        s.picture(QStringLiteral("scratchpad-error.png"));
        EXPECT_TRUE(s.harness->takeWarnings().isEmpty());
    }
}

} // namespace
} // namespace quorvane::test

#include "ScratchpadViewTest.moc"
