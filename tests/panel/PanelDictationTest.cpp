// The microphone button: the dictating flag and the speech service move together, the
// recognised text is merged, and each failure reaches the user the way it should.

#include "PanelFixture.h"
#include "foundation/Localization.h"
#include "panel/PanelRequest.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using std::chrono::milliseconds;

// The tests press the microphone button through the panel's request object and play the
// recogniser, the microphone and the timers by script. One toggleDictation() starts a dictation
// and the next one stops it; the text reaches the model's input later, through queued events. That
// is why final texts and errors are read after settle(), while the dictating flag is also read
// straight after a press. The table tests build a new Panel for each row, because alerts, panes
// and start counts pile up in the fixture.
QString s(const char* text) { return QString::fromUtf8(text); }

struct Panel : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    // Declared after the model it is built over, so it is destroyed first; the fakes in the base
    // class outlive both.
    std::unique_ptr<PanelView> view;
    Panel()
    {
        // The refresh body is replaced before the view exists, so a selection refresh the view
        // asks for is only recorded.
        model = makeModel(world);
        recordRefreshes(*model);
        view = std::make_unique<PanelView>(*model, viewEnvironment());
    }
    PanelRequest& request() { return view->request(); }
    // Lets the finished dictation's result and its queued reset of the flag run.
    bool settle()
    {
        // Neither half is enough alone. After a stop the flag is already false while the manager
        // is still busy, and after a merge the manager can be idle while the reset is still
        // queued.
        return testing::spinUntil([this] { return !dictation.manager.isBusy() && !model->dictating(); });
    }
};

TEST(PanelDictationTest, TheFlagAndTheServiceMoveTogether)
{
    struct Case {
        const char* name;
        const char* input;
        // Takes a running dictation to its end: by a stop, a final result, the time limit or an
        // error.
        std::function<void(Panel&)> afterStart;
        const char* request;
        const char* lastError;
    };
    const Case cases[] = {
        {"stop while recording delivers the words", "word",
         [](Panel& p) {
             // The outer spaces matter: "word" plus " dictated text " must become "word dictated
             // text", trimmed and joined by one space.
             p.dictation.request()->partial(s(" dictated text "));
             p.request().toggleDictation();
             EXPECT_FALSE(p.model->dictating()) << "the button is back at once";
             // The press does not end the capture at once; 200 ms pass on the dictation timers
             // before the partial text is delivered.
             p.dictation.timers->advance(milliseconds(200));
         },
         "word dictated text", ""},
        {"the capture ends by itself", "",
         [](Panel& p) { p.dictation.request()->finalResult(s("  reply warmly\n")); }, "reply warmly", ""},
        {"silence to the limit leaves the request", "word",
         [](Panel& p) { p.dictation.timers->advance(milliseconds(60000)); }, "word", ""},
        {"a stop before any words is silent", "word",
         [](Panel& p) {
             p.request().toggleDictation();
             p.dictation.timers->advance(milliseconds(200));
         },
         "word", ""},
        {"a recogniser failure is shown", "word", [](Panel& p) { p.dictation.request()->error(); }, "word",
         "Speech recognition is not available for the requested locale."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.model->setInput(s(c.input));
        // Set to false beforehand, so that a merge going through a path that turns persistence on
        // would show up in the check below.
        p.model->setCurrentInputMayPersist(false);
        p.request().toggleDictation();
        EXPECT_TRUE(p.model->dictating());
        // Fatal on failure, because afterStart goes on to use the request of a running recogniser.
        ASSERT_TRUE(p.dictation.manager.isRunning());
        c.afterStart(p);
        ASSERT_TRUE(p.settle());
        EXPECT_EQ(p.model->input(), s(c.request));
        // A missing error reads as an empty string here, so "" in the table means that nothing is
        // shown.
        EXPECT_EQ(p.model->lastError().value_or(QString()), s(c.lastError));
        EXPECT_FALSE(p.model->currentInputMayPersist()) << "merging leaves the persist flag";
        EXPECT_FALSE(p.dictation.audio->isRecording());
        // Even the recogniser failure stays in lastError; the modal alert belongs to refused
        // access.
        EXPECT_TRUE(p.alerts->shown.isEmpty());
    }
}

TEST(PanelDictationTest, AStopWhileAuthorizationIsAskedTurnsNothingOn)
{
    Panel p;
    p.model->setInput(s("word"));
    // The access question stays open, which gives the state under test: the flag is on but the
    // manager is not running yet.
    p.dictation.audio->holdAccess();
    p.request().toggleDictation();
    ASSERT_TRUE(p.model->dictating());
    ASSERT_FALSE(p.dictation.manager.isRunning());
    p.request().toggleDictation();
    EXPECT_FALSE(p.model->dictating());
    // The answer arrives after the user has already stopped, so it must not start the recording
    // that was waiting for it.
    p.dictation.audio->releaseAccess();
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(p.dictation.audio->starts(), 0) << "the microphone never turned on";
    EXPECT_FALSE(p.model->dictating());
    EXPECT_EQ(p.model->input(), s("word"));
    EXPECT_FALSE(p.model->lastError().has_value());
}

TEST(PanelDictationTest, TheButtonSaysWhatStandsInTheWay)
{
    struct Case {
        const char* name;
        QLocale locale;
        bool microphone;
        const char* help;
        const char* lastError;
        bool recorded;
    };
    // The French row lacks both an understood language and a microphone and expects the language
    // message, so the locale is judged first. A missing microphone alone leaves the hover text as
    // usual and is told on the press.
    const Case cases[] = {
        {"English", QLocale(QLocale::English, QLocale::UnitedKingdom), true, "Dictate the request", "", true},
        {"German: hover and press explain", QLocale(QLocale::German, QLocale::Germany), true,
         "Dictation understands English only", "Dictation understands English only", false},
        {"French without a microphone", QLocale(QLocale::French, QLocale::France), false,
         "Dictation understands English only", "Dictation understands English only", false},
        {"English without a microphone", QLocale(QLocale::English, QLocale::UnitedStates), false, "Dictate the request",
         "No microphone was found.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.dictation.locale = c.locale;
        p.dictation.audio->deviceExists = c.microphone;
        EXPECT_EQ(p.request().dictationHelp(), s(c.help));
        p.request().toggleDictation();
        // Only a started recording has a request to finish; in the other rows the press ends in an
        // error and nothing is left running.
        if (c.recorded)
            p.dictation.request()->finalResult(s("hello"));
        ASSERT_TRUE(p.settle());
        EXPECT_EQ(p.model->lastError().value_or(QString()), s(c.lastError));
        EXPECT_EQ(p.dictation.audio->starts() > 0, c.recorded);
        EXPECT_TRUE(p.alerts->shown.isEmpty());
    }
}

TEST(PanelDictationTest, AnEarlierDictationsEndLeavesTheNextOnesButton)
{
    Panel p;
    p.model->setInput(s("word"));
    p.request().toggleDictation();
    ASSERT_TRUE(p.dictation.manager.isRunning());
    p.dictation.request()->partial(s("first"));
    // Stopped: the button is back at once, while the first recording still ends.
    p.request().toggleDictation();
    ASSERT_FALSE(p.model->dictating());
    // Lets the stopped recording finish, so its text can be merged while the flag's reset is still
    // on its way.
    p.dictation.timers->advance(milliseconds(200));
    // One event at a time, up to the merge of the first text; the reset that the merge
    // queued has not run yet.
    for (int i = 0; i < 1000 && (p.model->input() != s("word first") || p.dictation.manager.isBusy()); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(p.model->input(), s("word first"));
    ASSERT_FALSE(p.dictation.manager.isBusy());

    // A second dictation starts before that reset arrives.
    p.request().toggleDictation();
    ASSERT_TRUE(p.model->dictating());
    // Twenty rounds give the old reset time to arrive. It must notice that a newer dictation owns
    // the flag and leave it on.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(p.model->dictating()) << "the first recording's end showed the button idle";
    EXPECT_TRUE(p.dictation.manager.isRunning());

    // The second text is added to the result of the first merge: "word", then "word first", then
    // "word first second".
    p.dictation.request()->finalResult(s("second"));
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(p.model->input(), s("word first second"));
    EXPECT_FALSE(p.model->lastError().has_value());
}

TEST(PanelDictationTest, RefusedAccessOffersThePrivacySettings)
{
    struct Case {
        // Index into the alert's buttons: 0 opens the microphone pane, 1 the speech pane, 2
        // cancels.
        int button;
        // The fixture joins the modern and the legacy pane name with a bar; an empty string means
        // that no pane opens.
        const char* pane;
    };
    for (const Case& c : {Case{0, "Privacy_Microphone|Privacy_Microphone"},
                          Case{1, "Privacy_SpeechRecognition|Privacy_SpeechRecognition"}, Case{2, ""}}) {
        SCOPED_TRACE(c.button);
        Panel p;
        p.dictation.audio->accessGranted = false;
        p.alerts->answer = c.button;
        p.request().toggleDictation();
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.alerts->shown.size(), 1);
        const AlertSpec& alert = p.alerts->shown.first();
        // The id is the untranslated key, so it stays the same in any language, unlike the body
        // and the buttons.
        EXPECT_EQ(alert.id, s("voice.alert_denied_title"));
        EXPECT_EQ(alert.informativeText, quorvane::tr("voice.alert_denied_body"));
        EXPECT_EQ(alert.buttons, (QStringList{quorvane::tr("voice.alert_open_mic"),
                                              quorvane::tr("voice.alert_open_speech"), quorvane::tr("alert.cancel")}));
        EXPECT_EQ(p.panes, c.pane[0] ? QStringList{s(c.pane)} : QStringList{});
        // The alert is the whole report of a refusal; an error in the panel as well would tell it
        // twice.
        EXPECT_FALSE(p.model->lastError().has_value());
    }
}

} // namespace
} // namespace quorvane::test
