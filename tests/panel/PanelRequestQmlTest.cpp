// The request sections on screen: Return in the real editor, the placeholder, the recent
// cues, the pills in one or two rows, the menus and the guidance rows, pictured.

#include "Artifacts.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "panel/PanelRequest.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

// Runs the panel's QML against a real view model and view, so the tests can type, click and look
// up items by object name, then check the effect on the model. State goes in through the model's
// setters and comes back as item properties, recorded runs, opened links or pictures. Model and
// view are declared before the harness, so they outlive the QML that refers to them. A test checks
// the load result first, then waits with spinUntil wherever a change arrives through the event
// loop.
struct Scene : PanelFixture {
    QList<PanelAction> started;
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    QmlHarness harness;

    // The design and provider modules and both context properties are in place before the load,
    // because the QML resolves those names while it is being created. The result is kept in a
    // field since a constructor cannot use the ASSERT macros; the tests assert it themselves.
    explicit Scene(QSize size = {720, 660})
    {
        registerDesignModule();
        registerProviderModule();
        settings->setPanelSimpleMode(false);
        model = makeModel(world, &started);
        recordRefreshes(*model);
        view = std::make_unique<PanelView>(*model, viewEnvironment());
        view->dismissTour();
        harness.setContextProperty(QStringLiteral("panelView"), view.get());
        harness.setContextProperty(QStringLiteral("panelModel"), model.get());
        loaded = harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PanelRootProbe.qml"), size);
    }
    // Looks the name up afresh on every call and may give null, so tests that wait for an item
    // compare the result with null before reading a property.
    QQuickItem* item(const char* name) { return harness.findItem(QString::fromLatin1(name)); }
    void picture(const char* name)
    {
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QString::fromLatin1(name))));
    }
    bool loaded = false;
};

// Return has three outcomes: it runs the action, adds a line break, or does neither. The two flags
// are therefore separate, and the answered but unchanged row and the streaming row expect both to
// be false. Every row builds its own scene, so text or runs from one row cannot leak into the
// next.
TEST(PanelRequestQmlTest, ReturnInTheEditorRunsInsertsOrTypesALineBreak)
{
    struct Case {
        const char* name;
        PanelAction action;
        const char* input;
        bool answered;
        bool streaming;
        Qt::KeyboardModifiers modifiers;
        bool lineBreak;
        bool runs;
    };
    // In the first row the empty reply becomes a lone line break and nothing starts. In the
    // second, "say yes" stays as it is and the run starts. With Shift the same text ends in a line
    // break instead.
    const Case cases[] = {
        {"reply, empty, no answer", PanelAction::reply, "", false, false, Qt::NoModifier, true, false},
        {"reply with a request", PanelAction::reply, "say yes", false, false, Qt::NoModifier, false, true},
        {"shift-return", PanelAction::reply, "say yes", false, false, Qt::ShiftModifier, true, false},
        {"summarize", PanelAction::summarize, "focus", false, false, Qt::NoModifier, true, false},
        {"translate", PanelAction::translate, "German", false, false, Qt::NoModifier, true, false},
        {"answered, unchanged", PanelAction::reply, "", true, false, Qt::NoModifier, false, false},
        {"answered, edited", PanelAction::replyStyled, "shorter", true, false, Qt::NoModifier, false, true},
        {"streaming", PanelAction::reply, "say yes", false, true, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        ASSERT_TRUE(s.loaded);
        s.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
        s.model->setCurrentAction(c.action);
        s.model->setInput(QString::fromUtf8(c.input));
        s.model->setIsDone(c.answered);
        s.model->setIsStreaming(c.streaming);
        QQuickItem* editor = s.item("composerEditor");
        ASSERT_TRUE(editor);
        editor->forceActiveFocus();
        // The key goes to whichever item has focus, so the test waits until the editor really
        // holds it before pressing anything.
        ASSERT_TRUE(testing::spinUntil([&] { return editor->hasActiveFocus(); }));
        EXPECT_TRUE(s.view->inputFocused());
        // The check below looks at the end of the text. With the cursor at the start, a line break
        // would give "\nsay yes" and go unnoticed.
        editor->setProperty("cursorPosition", editor->property("length"));
        QTest::keyClick(&s.harness.view(), Qt::Key_Return, c.modifiers);
        EXPECT_EQ(s.model->input().endsWith(u'\n'), c.lineBreak) << s.model->input().toStdString();
        // A run may start a little after the key press, so an expected one is waited for.
        if (c.runs)
            EXPECT_TRUE(testing::spinUntil([&] { return !s.started.isEmpty(); }));
        else
            EXPECT_TRUE(s.started.isEmpty());
    }
}

// One scene goes through all the steps, and later steps build on the text that earlier ones leave
// behind. The chosen cue "Decline politely" is the beginning of the dictated result further down.
TEST(PanelRequestQmlTest, InputBlockPlaceholderCuesAndUnsubscribeArePictured)
{
    Scene s;
    ASSERT_TRUE(s.loaded);
    QQuickItem* placeholder = s.item("placeholder");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->property("text").toString(), s.view->request().placeholder());
    s.picture("panel-input-placeholder.png");
    s.item("composerEditor")->forceActiveFocus();
    // The characters go through the window one at a time, which covers the way from the editor to
    // the model. Clearing the text through the model afterwards covers the way back.
    for (char c : std::string("Say thanks"))
        QTest::keyClick(&s.harness.view(), c);
    EXPECT_EQ(s.model->input(), QStringLiteral("Say thanks"));
    EXPECT_FALSE(placeholder->isVisible());
    s.picture("panel-input-typed.png");
    s.model->setInput(QString());
    EXPECT_TRUE(placeholder->isVisible());

    // The cue menu: absent when empty, a cue replaces the request.
    EXPECT_FALSE(s.item("recentCuesButton")->isVisible());
    s.model->setRecentCues({QStringLiteral("Say yes, warmly"), QStringLiteral("Decline politely")});
    QQuickItem* cues = s.item("recentCuesButton");
    ASSERT_TRUE(cues->isVisible());
    QMetaObject::invokeMethod(cues, "clicked");
    // A menu is a popup object and not an item in the scene, so it is searched for in the object
    // tree and its state is read as a property.
    QObject* menu = s.harness.rootItem()->findChild<QObject*>(QStringLiteral("recentCuesMenu"));
    ASSERT_TRUE(menu);
    // The opened property turns true once the opening transition has ended, so the picture shows
    // the complete menu.
    ASSERT_TRUE(testing::spinUntil([&] { return menu->property("opened").toBool(); }));
    s.picture("panel-input-recent-cues.png");
    // The cue is chosen on the request object and not by a click in the menu, which is why the
    // menu has to be closed by hand.
    s.view->request().chooseRecentCue(QStringLiteral("Decline politely"));
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_EQ(s.model->input(), QStringLiteral("Decline politely"));

    // The microphone button records and, pressed again, stops with the words so far.
    QQuickItem* mic = s.item("dictationButton");
    QMetaObject::invokeMethod(mic, "clicked");
    EXPECT_TRUE(s.model->dictating());
    ASSERT_TRUE(s.dictation.manager.isRunning());
    s.picture("panel-input-dictating.png");
    // Only partial words arrive, without a final result. The second press must therefore keep what
    // was heard so far.
    s.dictation.request()->partial(QStringLiteral("and thank them"));
    QMetaObject::invokeMethod(mic, "clicked");
    EXPECT_FALSE(s.model->dictating());
    // Moving the fixture's timers on by 200 ms replaces a real wait after the stop. The manager
    // must be idle before the merged text is compared.
    s.dictation.timers->advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(testing::spinUntil([&] { return !s.dictation.manager.isBusy(); }));
    ASSERT_TRUE(testing::spinUntil([&] { return s.model->input() == QStringLiteral("Decline politely and thank them"); }));
    EXPECT_FALSE(s.dictation.audio->isRecording());
    s.picture("panel-input-dictated.png");

    MailMessageRef message = sampleMessage(QStringLiteral("<news@x>"));
    // The full stop after id=9 ends the sentence and must not become part of the link; the address
    // expected below stops at the 9.
    message.content = QStringLiteral("Weekly news. Leave: https://news.example.com/unsubscribe?id=9.");
    s.model->setLiveMessage(message);
    ASSERT_TRUE(testing::spinUntil([&] { return s.item("unsubscribeInlineRow")->isVisible(); }));
    s.picture("panel-input-unsubscribe.png");
    QMetaObject::invokeMethod(s.item("unsubscribeButton"), "clicked");
    EXPECT_EQ(s.links, (QList<QUrl>{QUrl(QStringLiteral("https://news.example.com/unsubscribe?id=9"))}));

    for (PanelAction action : {PanelAction::summarize, PanelAction::translate, PanelAction::freeform}) {
        // The joined file name is a temporary that lives until the end of the statement, so its
        // character pointer stays valid during the call.
        s.model->setCurrentAction(action);
        s.picture(("panel-input-placeholder-" + rawValue(action).toStdString() + ".png").c_str());
    }
    // Checked last, so that a QML warning raised in any of the states above fails the test.
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

TEST(PanelRequestQmlTest, PillsWrapInTwoRowsAndShortcutsTriggerThem)
{
    // One width on either side of the wrap: 1000 must give a single row and 420 must give two. The
    // bound of 900 used below just separates these two values.
    for (const int width : {1000, 420}) {
        SCOPED_TRACE(width);
        Scene s({width, 660});
        ASSERT_TRUE(s.loaded);
        s.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
        s.model->setCurrentAction(PanelAction::freeform);
        ASSERT_TRUE(testing::spinUntil([&] { return s.item("pillsOneRow") != nullptr; }));
        const bool two = width < 900;
        EXPECT_EQ(s.item("pillsOneRow")->isVisible(), !two)
            << s.item("pillsOneRow")->implicitWidth() << " in " << s.item("pillsOneRow")->parentItem()->width();
        EXPECT_EQ(s.item("pillsTwoRows")->isVisible(), two);
        s.picture(two ? "panel-pills-two-rows.png" : "panel-pills-one-row.png");
        if (two) {
            // The row can hold children that are not pills, hence the filter on the name. The
            // prefix "pill." has five characters, so mid(5) leaves the action's number.
            const QList<QQuickItem*> first = s.item("pillsFirstRow")->childItems();
            QList<int> actions;
            for (QQuickItem* pill : first)
                if (pill->objectName().startsWith(u"pill."))
                    actions.append(pill->objectName().mid(5).toInt());
            EXPECT_EQ(actions, (QList<int>{int(PanelAction::reply), int(PanelAction::replyStyled),
                                           int(PanelAction::summarize)}));
        }
    }

    Scene s;
    ASSERT_TRUE(s.loaded);
    s.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
    // Shortcuts reach the panel only while its window is active, so activation is requested and
    // waited for before the first key.
    s.harness.view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.harness.view()));
    // Ctrl+7 meets an empty free-form request and just selects the pill. Ctrl+4 then starts a run,
    // which is waited for.
    QTest::keyClick(&s.harness.view(), Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(s.model->currentAction(), PanelAction::freeform);
    QTest::keyClick(&s.harness.view(), Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(testing::spinUntil([&] { return !s.started.isEmpty(); }));
    EXPECT_EQ(s.started.last(), PanelAction::extractActions);
}

TEST(PanelRequestQmlTest, MenusAndGuidanceRowsArePictured)
{
    Scene s;
    ASSERT_TRUE(s.loaded);
    s.model->setLiveMessage(sampleMessage(QStringLiteral("<m1@x>")));
    for (const char* menu : {"tone", "length", "translate"}) {
        // The translate menu is opened under the translate action, the tone and length menus under
        // reply, matching the modifier row that each action shows.
        s.model->setCurrentAction(QByteArray(menu) == "translate" ? PanelAction::translate : PanelAction::reply);
        QObject* popup = s.harness.rootItem()->findChild<QObject*>(QStringLiteral("modifierMenu.") + menu);
        ASSERT_TRUE(popup) << menu;
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(testing::spinUntil([&] { return popup->property("opened").toBool(); }));
        s.picture((std::string("panel-menu-") + menu + ".png").c_str());
        QMetaObject::invokeMethod(popup, "close");
        // A popup stays visible during its closing transition. Waiting until that ends keeps it
        // out of the next menu's picture.
        ASSERT_TRUE(testing::spinUntil([&] { return !popup->property("visible").toBool(); }));
    }

    // The why line is pictured for a styled reply with a resolved account and a learned voice. The
    // steps after it change one condition at a time: dropping the voice brings the dependency row,
    // and the flag after that brings the swap note.
    s.model->setCurrentAction(PanelAction::replyStyled);
    s.model->setAccountResolvedForSelection(true);
    s.model->setVoiceIndexedForSelection(true);
    s.model->setVoiceAccountLabel(QStringLiteral("Work"));
    s.model->setVoiceSampleCount(120);
    // The item may not exist yet when the wait begins, so the null check comes before the
    // visibility check.
    ASSERT_TRUE(testing::spinUntil([&] { return s.item("actionWhyLine") && s.item("actionWhyLine")->isVisible(); }));
    s.picture("panel-why-line.png");
    s.model->setVoiceIndexedForSelection(false);
    ASSERT_TRUE(testing::spinUntil([&] { return s.item("myStyleVoiceDependencyRow") != nullptr; }));
    s.picture("panel-voice-needs-voice.png");
    s.model->setShowMyStyleDefaultNote(true);
    ASSERT_TRUE(testing::spinUntil([&] { return s.item("myStyleDefaultSwapNote") != nullptr; }));
    s.picture("panel-swap-note.png");
    s.model->setCurrentAction(PanelAction::freeform);
    ASSERT_TRUE(testing::spinUntil([&] { return s.item("freeformContextDisclosure") != nullptr; }));
    s.picture("panel-freeform-disclosure.png");
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
