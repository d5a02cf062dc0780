// The results screen on a window offscreen: it loads without a warning, builds only the card
// headers and message rows in sight, starts again at the top on a new filter, answers its
// controls, keeps its menus inside the window, and leaves a picture of each state at both
// widths.

#include "Artifacts.h"
#include "InboxResetViewModelFixture.h"
#include "WarningRecorder.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetWindowController.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace quorvane::test {
namespace {

// Drives the results screen in a real window controller while the fake service waits for the test
// to answer it. showResults() walks the whole way: window on screen, mailbox selection answered,
// scan answered, list fully handed to the view. After that a test changes state through vm() and
// results() or by mouse and keys, finds items by object name in the visual tree, and checks what
// is visible and where. Waiting matters throughout, because the list arrives over frames and the
// view follows the model through the event loop.
class InboxResetResultsViewTest : public ViewModelTest {
protected:
    // The base set-up comes first because it makes the model that is handed to the controller
    // here. From then on tests reach the view model through vm(), not through the fixture's own
    // pointer.
    void SetUp() override
    {
        ViewModelTest::SetUp();
        InboxResetWindowController::Environment env;
        env.watchMailHost = false;
        controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
        window = controller->window();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // window without checking it again.
        ASSERT_TRUE(window && window->rootObject());
    }
    // Runs even when SetUp stopped half-way, hence the check for a null window. The controller
    // goes before the base fixture is torn down, since it works on the model and services that
    // fixture set up.
    void TearDown() override
    {
        if (window)
            window->hide();
        controller.reset();
        ViewModelTest::TearDown();
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
    InboxResetResultsPresenter& results() { return controller->screen().results(); }
    // The steps depend on each other: coming on screen raises the selection request, a scan starts
    // only after the selection is ready, and the results phase comes before the list is complete.
    // A failed ASSERT leaves this helper alone; the calling test goes on after it.
    void showResults(const InboxResetSnapshot& snapshot)
    {
        controller->prepareForShowing();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
        // The fake holds requests open until a test answers them, and back() is the latest one.
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
        vm().startScan();
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
        fake.scans.back()->succeed(snapshot);
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::results; }));
        // The list comes in over a few frames.
        ASSERT_TRUE(QTest::qWaitFor([&] { return results().list().waitingEntries() == 0; }, 5000));
        QCoreApplication::processEvents();
    }
    // Every item of that name in the scene; list delegates have no object parent, so the walk
    // follows the visual children.
    QList<QQuickItem*> items(const char* name) const
    {
        // The walk takes from the end of the pending list, so with children a, b, c it visits c
        // first. The order found is therefore not the order on screen, and a test that needs the
        // topmost or lowest item has to compare positions.
        QList<QQuickItem*> found, pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeLast();
            if (next->objectName() == QLatin1String(name))
                found.append(next);
            pending.append(next->childItems());
        }
        return found;
    }
    // The one shown of the items of that name (a card lays itself out several ways).
    QQuickItem* item(const char* name) const
    {
        const auto all = items(name);
        // Being visible is not enough, because an item scrolled out of sight can still be visible
        // to Qt Quick. Its centre must also lie within the window.
        const QRectF inWindow(QPointF(0, 0), window->size());
        for (QQuickItem* i : all)
            if (i->isVisible() && inWindow.contains(i->mapToScene(QPointF(i->width() / 2, i->height() / 2))))
                return i;
        // Falls back to a match that is hidden or out of sight, so a test can ask for an item in
        // order to check that it is not visible. The result is null when there is no item of that
        // name.
        return all.value(0);
    }
    // The first item of that name shown whole inside the list's visible part.
    QQuickItem* inList(const char* name) const
    {
        // Both rectangles are compared in scene coordinates. A button cut by the edge of the list
        // does not count, so a click on the centre of the result lands within the list. The answer
        // is null when no whole one is in sight, which callers wait on or assert.
        QQuickItem* list = item("senderList");
        const QRectF visible = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        for (QQuickItem* i : items(name))
            if (i->isVisible() && visible.contains(i->mapRectToScene(QRectF(0, 0, i->width(), i->height()))))
                return i;
        return nullptr;
    }
    // Counts by effective visibility, so an item under a hidden parent is left out. Position is
    // not looked at: a delegate built just beyond the visible part still counts, which is why the
    // tests compare against generous limits.
    int built(const char* name) const
    {
        int count = 0;
        for (QQuickItem* i : items(name))
            count += i->isVisible() ? 1 : 0;
        return count;
    }
    void picture(const QString& name)
    {
        // A list started afresh comes in over a few frames.
        EXPECT_TRUE(QTest::qWaitFor([&] { return results().list().waitingEntries() == 0; }, 5000));
        // Handling the first batch of events can post more, for example a layout change that asks
        // for a repaint, so a second pass runs before the window is grabbed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // save() returns false when the file can't be written, and that fails the test without
        // stopping it.
        EXPECT_TRUE(window->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("irres-%1.png").arg(name))));
    }
    // The preferred width, a narrow window and a very narrow one.
    void pictures(const QString& name)
    {
        // Kept so that the test goes on at the width it had before the pictures.
        const QSize size = window->size();
        picture(name);
        window->resize(660, 720);
        picture(name + QStringLiteral("-narrow"));
        window->resize(430, 720);
        picture(name + QStringLiteral("-narrowest"));
        window->resize(size);
        QCoreApplication::processEvents();
    }
    // Removes entries that equal this text exactly; any other warning stays in the recorder. Each
    // test calls it as its last step, once the window has done everything that could raise the
    // note again.
    static void forgetPlatformNotes(WarningRecorder& warnings)
    {
        warnings.warnings().removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    }

    std::unique_ptr<InboxResetWindowController> controller;
    // Borrowed from the controller, so it is used only until controller.reset() in TearDown.
    QQuickView* window = nullptr;
};

TEST_F(InboxResetResultsViewTest, EveryCardAndRowStateOnScreen)
{
    WarningRecorder warnings;
    // Proposed from an earlier choice: the automatic banner and a sparkling card.
    store.remember(InboxResetAction::archive, InboxResetViewModel::senderKey(mail(30, QStringLiteral("news"))),
                   now.addDays(-1));
    // Later steps pick messages by position: 0 and 1 are ann, 2 and 3 bob, 4 to 6 cat, 7 and 8
    // news, 9 dan. Adding a message in the middle shifts the indices used below.
    QList<InboxResetMessage> messages = {
        mail(1, QStringLiteral("ann"), false, 2),   mail(2, QStringLiteral("ann"), true, 40),
        mail(10, QStringLiteral("bob"), true, 5),   mail(11, QStringLiteral("bob"), true, 6),
        mail(20, QStringLiteral("cat"), false, 1),  mail(21, QStringLiteral("cat"), true, 2),
        mail(22, QStringLiteral("cat"), false, 3),  mail(30, QStringLiteral("news"), true, 50),
        mail(31, QStringLiteral("news"), true, 60), mail(40, QStringLiteral("dan"), true, 45),
    };
    // The changed entries give the rows their awkward contents: a flag, a subject too long for a
    // narrow window, an empty account name and a subject of blanks alone.
    messages[0].isFlagged = true;
    messages[0].subject = QStringLiteral("Contract draft for the spring offsite, please look before Friday");
    messages[2].subject = QStringLiteral("Re: lunch");
    messages[9].accountName.clear();
    messages[9].subject = QStringLiteral("   ");
    InboxResetSnapshot snapshot = snapshotOf(messages);
    // Set by hand, since ten messages would not be cut short by themselves. They drive the
    // truncation and omission notices asserted below.
    snapshot.truncated = true;
    snapshot.omittedCount = 3;
    showResults(snapshot);
    ASSERT_TRUE(item("truncationNotice")->isVisible());
    ASSERT_TRUE(item("omissionNotice")->isVisible());
    ASSERT_TRUE(item("automaticBanner")->isVisible());
    pictures(QStringLiteral("results-untouched"));

    // bob: two actions through the rows; cat: mark read over a partly read sender; dan kept.
    const auto& all = vm().snapshot()->messages;
    vm().setAction(InboxResetAction::archive, all[2]);
    vm().setAction(InboxResetAction::junk, all[3]);
    vm().setAction(InboxResetAction::markRead, QList<InboxResetMessage>{all[4], all[5], all[6]});
    vm().setAction(InboxResetAction::keep, all[9]);
    vm().setAction(InboxResetAction::trash, all[1]);
    pictures(QStringLiteral("results-staged"));
    QQuickItem* list = item("senderList");
    ASSERT_TRUE(list);
    // The list is a QML item, so its method is called by name through the meta-object.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    pictures(QStringLiteral("results-staged-lower"));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");

    // The menus of a row and of a card, open; Escape closes each without a choice.
    const InboxResetStagedActions stagedBefore = vm().actions();
    for (const char* menu : {"actionMenu", "moreActions"}) {
        // The list has just been moved back to its beginning, so the button may need a few turns
        // of the event loop before it is whole and in sight.
        ASSERT_TRUE(settle([&] { return inList(menu) != nullptr; }));
        QQuickItem* button = inList(menu);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        picture(QStringLiteral("menu-%1").arg(QLatin1String(menu)));
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(vm().actions(), stagedBefore);

    // A reveal in progress: only its row shows progress, every open button waits.
    results().openMessage(9);
    ASSERT_TRUE(settle([&] { return !fake.opens.isEmpty(); }));
    // The open request is still unanswered here, which holds the progress state for the picture.
    picture(QStringLiteral("results-opening"));
    fake.opens.back()->succeed(true);
    ASSERT_TRUE(settle([&] { return !vm().isOpeningMessage(); }));

    // Ends on "all", so the steps after the loop find the cards again.
    for (const char* filter : {"staged", "kept", "unreviewed", "all"}) {
        results().setFilter(QString::fromLatin1(filter));
        picture(QStringLiteral("filter-%1").arg(QLatin1String(filter)));
    }
    vm().clearAutomaticSelections();
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("automaticBanner")->isVisible()) << "cleared selections hide the banner";

    // The card's keep-all button, pressed with the mouse.
    ASSERT_TRUE(settle([&] { return inList("keepAll") != nullptr; }));
    QQuickItem* keepAll = inList("keepAll");
    const QPointF centre = keepAll->mapToScene(QPointF(keepAll->width() / 2, keepAll->height() / 2));
    // A baseline instead of a fixed number, because dan's message was already kept above.
    const qsizetype keptBefore = vm().reviewedKeepIDs().size();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(settle([&] { return vm().reviewedKeepIDs().size() > keptBefore; }));
    forgetPlatformNotes(warnings);
}

// Neither message has a staged action, so the "staged" filter matches nothing. The notice must
// take the place of the list, which is why the list has to be hidden as well.
TEST_F(InboxResetResultsViewTest, AnEmptyFilterSaysSo)
{
    WarningRecorder warnings;
    showResults(snapshotOf({mail(1, QStringLiteral("ann")), mail(2, QStringLiteral("bob"), true, 5)}));
    results().setFilter(QStringLiteral("staged"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("filterEmpty")->isVisible());
    EXPECT_FALSE(item("senderList")->isVisible());
    pictures(QStringLiteral("filter-staged-empty"));
    forgetPlatformNotes(warnings);
}

// Repeats the steps of showResults() by hand. That helper returns only when the list is complete,
// while this test has to look at the sample before the selection is answered and at the waiting
// entries right after the results phase begins.
TEST_F(InboxResetResultsViewTest, ASampleCardIsMadeOutOfSightBeforeResultsAndTheListComesInOverFrames)
{
    WarningRecorder warnings;
    controller->prepareForShowing();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* warmUp = items("entryWarmUp").value(0);
    ASSERT_TRUE(warmUp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return warmUp->property("status").toInt() == 1; }, 5000)) << "made while idle";
    EXPECT_FALSE(warmUp->isVisible());
    // built() counts visible items only, so a sample that exists but is hidden gives 0.
    EXPECT_EQ(built("cardHeader"), 0) << "the sample is never shown";

    ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
    vm().startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    QList<InboxResetMessage> messages;
    // Sixty messages over seven senders: 60 = 7 * 8 + 4, so sender0 to sender3 get nine each and
    // sender4 to sender6 get eight.
    for (int i = 0; i < 60; ++i)
        messages.append(mail(i + 1, QStringLiteral("sender%1").arg(i % 7), true, 40 + i % 5));
    fake.scans.back()->succeed(snapshotOf(messages));
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::results; }));
    // Read directly after the phase changes. Any further waiting would let the entries drain to 0
    // and the check would fail.
    EXPECT_GT(results().list().waitingEntries(), 0) << "the list reaches the view over frames";
    ASSERT_TRUE(QTest::qWaitFor([&] { return results().list().waitingEntries() == 0; }, 5000));
    EXPECT_FALSE(warmUp->property("active").toBool()) << "gone once results show";
    EXPECT_GT(built("cardHeader"), 0);
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetResultsViewTest, CardsAreMadeAsTheyComeIntoSightAndANewFilterStartsAtTheTop)
{
    WarningRecorder warnings;
    QList<InboxResetMessage> messages;
    // A different sender for each message, so 150 messages make 150 cards.
    for (int i = 0; i < 150; ++i)
        messages.append(mail(i + 1, QStringLiteral("sender%1").arg(i), true, 40 + i % 5));
    showResults(snapshotOf(messages));
    // The limit is loose because the number built depends on the height of the window and of the
    // cards; it only has to be far below 150.
    EXPECT_LT(built("cardHeader"), 40) << "150 one-message cards are not all made at once";

    auto* list = qobject_cast<QQuickItem*>(item("senderList"));
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QCoreApplication::processEvents();
    // Without this the last check could pass on a list that had not moved from its top at all.
    ASSERT_FALSE(list->property("atYBeginning").toBool());
    picture(QStringLiteral("results-scrolled"));
    results().setFilter(QStringLiteral("unreviewed"));
    EXPECT_TRUE(settle([&] { return list->property("atYBeginning").toBool(); }))
        << "a new filter shows the list from its top";
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetResultsViewTest, RowsOfALargeCardAreMadeAsTheyComeIntoSight)
{
    WarningRecorder warnings;
    QList<InboxResetMessage> messages;
    // One sender for everything, so there is a single card whose rows have to be built piece by
    // piece.
    for (int i = 0; i < 150; ++i)
        messages.append(mail(i + 1, QStringLiteral("bulk"), true, 40 + i % 7));
    showResults(snapshotOf(messages));
    EXPECT_EQ(built("cardHeader"), 1);
    EXPECT_GT(built("messageRow"), 0);
    EXPECT_LT(built("messageRow"), 60) << "150 rows of one card are not all made at once";

    // Staging the whole card reaches every row, whether made or not.
    QQuickItem* archive = inList("archiveShown");
    ASSERT_TRUE(archive);
    QTest::mouseClick(window, Qt::LeftButton, {}, archive->mapToScene(QPointF(archive->width() / 2, archive->height() / 2)).toPoint());
    ASSERT_TRUE(settle([&] { return vm().actions().size() == 150; }));
    auto* list = qobject_cast<QQuickItem*>(item("senderList"));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QCoreApplication::processEvents();
    // The jump to the end brings in new rows; the count stays low only if rows left behind are
    // given up.
    EXPECT_LT(built("messageRow"), 60);
    // Rows at the end were mostly out of sight when the button was pressed, so their "handled"
    // value shows that staging works on the messages and not on the rows that happened to exist.
    for (QQuickItem* row : items("messageRow")) {
        if (row->isVisible()) {
            EXPECT_TRUE(row->property("row").toMap().value(QStringLiteral("handled")).toBool());
        }
    }
    picture(QStringLiteral("results-large-card-end"));
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetResultsViewTest, ARowMenuAtTheFootOfTheWindowOpensUpwardsInsideIt)
{
    WarningRecorder warnings;
    QList<InboxResetMessage> messages;
    for (int i = 0; i < 30; ++i)
        messages.append(mail(i + 1, QStringLiteral("sender%1").arg(i % 4), i % 3 == 0, 2 + i));
    showResults(snapshotOf(messages));
    // The lowest menu button in sight, whole.
    QQuickItem* lowest = nullptr;
    // Keeps the button with the greatest top edge among those that end above the plan bar. A
    // button under the bar is passed over because the click would not reach it.
    for (QQuickItem* button : items("actionMenu")) {
        const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        if (button->isVisible() && box.bottom() < item("planBarSlot")->mapToScene(QPointF(0, 0)).y() &&
            (!lowest || box.top() > lowest->mapToScene(QPointF(0, 0)).y()))
            lowest = button;
    }
    ASSERT_TRUE(lowest);
    QTest::mouseClick(window, Qt::LeftButton, {}, lowest->mapToScene(QPointF(lowest->width() / 2, lowest->height() / 2)).toPoint());
    // Every row can bring a "rowMenu" of its own, so the one inside the pressed button is picked
    // out.
    QQuickItem* loader = nullptr;
    for (QQuickItem* candidate : items("rowMenu"))
        if (lowest->isAncestorOf(candidate))
            loader = candidate;
    ASSERT_TRUE(loader);
    // The loaded menu is handled as a plain QObject; its content item is what gives a place on
    // screen.
    QObject* menu = loader->property("item").value<QObject*>();
    ASSERT_TRUE(menu);
    // A popup reports "opened" only after its opening transition has ended, so the geometry read
    // below is final.
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }));
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    const QRectF shown = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    EXPECT_TRUE(QRectF(QPointF(0, 0), window->size()).contains(shown)) << "inside the window";
    // One pixel of tolerance: with the button's top at 600 the menu may end at 601 at most.
    EXPECT_LE(shown.bottom(), lowest->mapToScene(QPointF(0, 0)).y() + 1) << "above its button";
    picture(QStringLiteral("menu-row-at-foot"));
    QTest::keyClick(window, Qt::Key_Escape);
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetResultsViewTest, StagingACardLeavesItsButtonsWhereThePointerIs)
{
    WarningRecorder warnings;
    showResults(snapshotOf({mail(1, QStringLiteral("ann"), false, 2), mail(2, QStringLiteral("ann"), true, 40),
                            mail(3, QStringLiteral("ann"), true, 41)}));
    const QSize wide = window->size();
    // The wide window (one line), a narrow one (controls under the sender) and the narrowest
    // (controls as symbols).
    for (const QSize size : {wide, QSize(660, 720), QSize(430, 720)}) {
        SCOPED_TRACE(size.width());
        // Undoes the staging of the round before, so each width starts from an unhandled card.
        vm().clearReviewState(vm().snapshot()->messages);
        window->resize(size);
        QCoreApplication::processEvents();
        // The new width can change the card's layout, and the badge of the last round has to be
        // gone before the places are measured.
        ASSERT_TRUE(settle([&] { return inList("keepAll") != nullptr && !item("handledBadge")->isVisible(); }));
        std::map<std::string, QPointF> before;
        for (const char* name : {"keepAll", "archiveShown", "moreActions"})
            before[name] = inList(name)->mapToScene(QPointF(0, 0));

        vm().setAction(InboxResetAction::archive, vm().snapshot()->messages);
        ASSERT_TRUE(settle([&] { return item("handledBadge")->isVisible(); }));
        QCoreApplication::processEvents();
        for (const auto& [name, place] : before) {
            // Looked up again by name, since a changed layout may show a different item for the
            // same button.
            QQuickItem* button = inList(name.c_str());
            ASSERT_TRUE(button) << name;
            EXPECT_EQ(button->mapToScene(QPointF(0, 0)), place) << name;
        }
        picture(QStringLiteral("card-staged-%1").arg(size.width()));
    }
    window->resize(wide);
    forgetPlatformNotes(warnings);
}

TEST_F(InboxResetResultsViewTest, AButtonsHelpClosesWhenItsMenuOpens)
{
    WarningRecorder warnings;
    showResults(snapshotOf({mail(1, QStringLiteral("ann"), false, 2), mail(2, QStringLiteral("bob"), true, 40)}));
    for (const char* name : {"actionMenu", "moreActions"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(settle([&] { return inList(name) != nullptr; }));
        QQuickItem* button = inList(name);
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // "ToolTip.visible" is an attached property. Its type name can be resolved only with the
        // button's QML context, so that is passed along.
        const QQmlProperty help(button, QStringLiteral("ToolTip.visible"), qmlContext(button));
        QTest::mouseMove(window, centre);
        ASSERT_TRUE(settle([&] { return help.read().toBool(); })) << "the help shows on hover";
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QCoreApplication::processEvents();
        // Rules out the other explanation for a closed help, namely that the pointer has left the
        // button.
        ASSERT_TRUE(button->property("hovered").toBool()) << "the pointer is still on the button";
        EXPECT_FALSE(help.read().toBool()) << "the help gives way to the open menu";
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Moves the pointer off the button, so the next round begins with a fresh hover.
        QTest::mouseMove(window, QPoint(1, 1));
    }
    forgetPlatformNotes(warnings);
}

} // namespace
} // namespace quorvane::test
