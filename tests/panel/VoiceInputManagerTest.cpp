// Dictation's service: how a recording ends, what fails before it starts, one recording at a
// time, a single completion under racing completers, and nothing of one recording acting on
// the next.

#include "DictationSupport.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvane::test {
namespace {

using std::chrono::milliseconds;
using Script = std::function<void(DictationWorld&)>;

QString s(const char* text) { return QString::fromUtf8(text); }

// Each case gets a fresh world, starts a recording, plays its script and then checks the outcome,
// the fake time used and that everything was shut down. An outcome is either the delivered text or
// "error:" with the error's name.
TEST(VoiceInputManagerTest, EachWayARecordingEndsGivesItsOutcome)
{
    struct Case {
        const char* name;
        double maxDuration;
        Script script;
        const char* outcome;
        // The latest fake time by which it must have ended.
        milliseconds within;
    };
    // Words already heard survive a recogniser error, a stop or lost audio, but not a cancel.
    // Silence up to the maximum duration is a success with empty text, not an error.
    const Case cases[] = {
        {"final result", 60, [](DictationWorld& w) { w.request()->finalResult(s(" reply tomorrow ")); }, "reply tomorrow",
         milliseconds(0)},
        {"recogniser error after words",
         60,
         [](DictationWorld& w) {
             w.request()->partial(s("so far"));
             w.request()->error();
         },
         "so far", milliseconds(0)},
        {"recogniser error before words", 60, [](DictationWorld& w) { w.request()->error(); },
         "error:recognizerUnavailable", milliseconds(0)},
        {"one word then a pause",
         60,
         [](DictationWorld& w) {
             // The word arrives at 300 ms, and a pause is 1200 ms without a new one, so at 1400 ms
             // the audio must still be open. The last advance adds 100 ms to complete the pause at
             // 1500 ms and 200 ms of waiting for a final result, which ends the recording at 1700
             // ms.
             w.timers->advance(milliseconds(300));
             w.request()->partial(s("hello"));
             w.timers->advance(milliseconds(1100));
             // A failed ASSERT inside a script leaves only that lambda; the loop's own checks
             // still run afterwards.
             ASSERT_FALSE(w.request()->audioEnded()) << "1.1 s is not yet a pause";
             w.timers->advance(milliseconds(100 + 200));
         },
         "hello", milliseconds(300 + 1200 + 200)},
        {"stop after words",
         60,
         [](DictationWorld& w) {
             w.request()->partial(s(" two words \n"));
             // A stop closes the audio at once but holds delivery back for up to 200 ms, so the
             // recogniser can still send a better final text. Without one, the last partial is
             // delivered, trimmed.
             w.manager.stopAndDeliver();
             EXPECT_TRUE(w.request()->audioEnded());
             w.timers->advance(milliseconds(200));
         },
         "two words", milliseconds(200)},
        {"stop before words",
         60,
         [](DictationWorld& w) {
             // With nothing heard there is no text to fall back on, so the same stop ends as
             // cancelled.
             w.manager.stopAndDeliver();
             w.timers->advance(milliseconds(200));
         },
         "error:cancelled", milliseconds(200)},
        {"stop answered by the recogniser's final result",
         60,
         [](DictationWorld& w) {
             w.request()->partial(s("draft"));
             w.manager.stopAndDeliver();
             // The final result arrives inside the 200 ms wait and replaces the partial "draft".
             // The clock never moves, hence the limit of 0 ms.
             w.request()->finalResult(s("draft it"));
         },
         "draft it", milliseconds(0)},
        {"cancel", 60,
         [](DictationWorld& w) {
             w.request()->partial(s("words"));
             // Unlike a stop, a cancel throws away the words already heard.
             w.manager.cancel();
             w.timers->advance(milliseconds(200));
         },
         "error:cancelled", milliseconds(200)},
        {"silence to the maximum", 3, [](DictationWorld& w) { w.timers->advance(milliseconds(3000)); }, "",
         milliseconds(3000)},
        {"audio input lost after words",
         60,
         [](DictationWorld& w) {
             w.request()->partial(s("half"));
             w.audio->fail();
         },
         "half", milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationWorld w;
        // Creating the Listening starts the call. With access granted in the fake world it is
        // already running when the constructor returns, so the request can be used straight away.
        Listening listening(w.manager, c.maxDuration);
        ASSERT_TRUE(w.manager.isRunning());
        ASSERT_TRUE(w.request());
        EXPECT_TRUE(w.audio->feed(QByteArray(2048, '\0')));
        EXPECT_EQ(w.request()->bytesReceived(), 2048) << "audio reaches the recording's request";
        c.script(w);
        // Measured before the wait below, so it covers only the fake time that the script itself
        // advanced.
        EXPECT_LE(w.clock.elapsed(), c.within);
        ASSERT_TRUE(listening.wait());
        EXPECT_EQ(listening.result(), s(c.outcome));
        EXPECT_FALSE(w.manager.isRunning());
        EXPECT_FALSE(w.audio->isRecording()) << "the microphone is off";
        // Holds for every ending, including one where the recogniser had already given its final
        // result.
        EXPECT_TRUE(w.request()->cancelled()) << "the recognition ended with the recording";
    }
}

TEST(VoiceInputManagerTest, FailuresBeforeTheRecordingTouchNoAudio)
{
    struct Case {
        const char* name;
        std::function<void(DictationWorld&)> setUp;
        std::optional<QLocale> locale;
        const char* outcome;
        // Whether starting the audio was attempted at all. It is true only for the case where the
        // start itself fails.
        bool audioStarted;
    };
    const Case cases[] = {
        {"microphone refused", [](DictationWorld& w) { w.audio->accessGranted = false; }, std::nullopt,
         "error:permissionDenied", false},
        {"recognition refused", [](DictationWorld& w) { w.speech->authorized = false; }, std::nullopt,
         "error:permissionDenied", false},
        {"no recogniser for the language", [](DictationWorld&) {}, QLocale(QLocale::French, QLocale::France),
         "error:recognizerUnavailable", false},
        {"recogniser unavailable", [](DictationWorld& w) { w.speech->available = false; }, std::nullopt,
         "error:recognizerUnavailable", false},
        {"audio will not start", [](DictationWorld& w) { w.audio->startSucceeds = false; }, std::nullopt,
         "error:audioEngineFailed", true},
        // Said as such, even where no recogniser would serve the language either.
        {"no input device", [](DictationWorld& w) { w.audio->deviceExists = false; }, std::nullopt,
         "error:noMicrophone", false},
        {"no input device, no recogniser", [](DictationWorld& w) { w.audio->deviceExists = false; },
         QLocale(QLocale::French, QLocale::France), "error:noMicrophone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationWorld w;
        // The refusal must be in place before the Listening exists, since creating that begins the
        // call.
        c.setUp(w);
        Listening listening(w.manager, 60, c.locale);
        ASSERT_TRUE(listening.wait());
        EXPECT_EQ(listening.result(), s(c.outcome));
        EXPECT_EQ(w.audio->accessRequests.load(), 1);
        EXPECT_EQ(w.speech->authorizationRequests.load(), 1) << "both questions are asked every time";
        EXPECT_EQ(w.audio->starts() > 0, c.audioStarted);
        EXPECT_FALSE(w.manager.isRunning());
        EXPECT_FALSE(w.audio->isRecording());
    }
}

// The refused call must leave the running one untouched: the request is still the first call's,
// and its final result reaches the first listener.
TEST(VoiceInputManagerTest, ASecondCallFailsAtOnceWhileTheFirstGoesOn)
{
    DictationWorld w;
    Listening first(w.manager);
    Listening second(w.manager);
    ASSERT_TRUE(second.ended()) << "it fails without waiting";
    EXPECT_EQ(second.result(), s("error:audioEngineFailed"));
    EXPECT_TRUE(w.manager.isRunning());
    w.request()->finalResult(s("still mine"));
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.result(), s("still mine"));
}

TEST(VoiceInputManagerTest, AStopWhileAuthorizationIsAskedEndsBeforeTheMicrophoneTurnsOn)
{
    DictationWorld w;
    // Keeps the microphone question unanswered, which leaves the call pending: begun, but not yet
    // running.
    w.audio->holdAccess();
    Listening listening(w.manager);
    ASSERT_FALSE(w.manager.isRunning());
    // There is no recording to stop yet, so the manager has to remember the stop and apply it once
    // access is answered. The call then ends as cancelled with no audio start and no speech
    // request.
    w.manager.stopAndDeliver();
    w.audio->releaseAccess();
    ASSERT_TRUE(listening.wait());
    EXPECT_EQ(listening.result(), s("error:cancelled"));
    EXPECT_EQ(w.audio->starts(), 0);
    EXPECT_TRUE(w.speech->requests().isEmpty());

    // The kept stop belonged to that call only.
    Listening next(w.manager);
    ASSERT_TRUE(w.manager.isRunning());
    w.request()->finalResult(s("fresh"));
    ASSERT_TRUE(next.wait());
    EXPECT_EQ(next.result(), s("fresh"));
}

TEST(VoiceInputManagerTest, NothingOfOneRecordingActsOnTheNext)
{
    DictationWorld w;
    Listening first(w.manager, 2);
    // Kept so that the finished recording's request can still send late results after the second
    // one has begun.
    const std::shared_ptr<ScriptedSpeechRequest> old = w.request();
    old->partial(s("first"));
    w.manager.stopAndDeliver();
    old->finalResult(s("first words"));
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.result(), s("first words"));

    Listening second(w.manager, 60);
    ASSERT_TRUE(w.manager.isRunning());
    const std::shared_ptr<ScriptedSpeechRequest> current = w.request();
    ASSERT_NE(current, old);
    // The first recording's stop, watchdog and maximum duration (2 s) are long gone.
    current->partial(s("second"));
    // Together with the 1100 ms below this makes 2100 ms, past the first recording's 2 s maximum.
    // The partial in between restarts the pause count, so neither stretch reaches the 1200 ms that
    // would end the second recording by itself.
    w.timers->advance(milliseconds(1000));
    // Late callbacks from the old request must neither complete the second recording nor replace
    // its text.
    old->finalResult(s("stale"));
    old->error();
    current->partial(s("second still"));
    w.timers->advance(milliseconds(1100));
    EXPECT_TRUE(w.manager.isRunning()) << "the old maximum did not end it";
    EXPECT_FALSE(current->audioEnded());
    EXPECT_EQ(old->bytesReceived(), 0);
    w.audio->feed(QByteArray(512, '\0'));
    EXPECT_EQ(current->bytesReceived(), 512);
    EXPECT_EQ(old->bytesReceived(), 0) << "audio goes to the current request only";
    current->finalResult(s("second words"));
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.result(), s("second words"));
}

// Four threads try to end the same recording at once: a final result, a recogniser error, the
// timers and lost audio. One world serves all 200 rounds, so leftovers of one round would also
// show up in the next.
TEST(VoiceInputManagerTest, RacingCompletersCompleteOnce)
{
    DictationWorld w;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Listening listening(w.manager, 1);
        ASSERT_TRUE(w.manager.isRunning());
        const std::shared_ptr<ScriptedSpeechRequest> request = w.request();
        // Sent before the threads start, so whichever completer wins there are words to deliver.
        request->partial(s("race"));
        // The threads spin on this flag so that they act as close together as possible instead of
        // in the order they were created.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (!go.load()) {}
            request->finalResult(s("final"));
        });
        threads.emplace_back([&] {
            while (!go.load()) {}
            request->error();
        });
        threads.emplace_back([&] {
            while (!go.load()) {}
            // Passes both timed endings: the 1 s maximum, and the 1200 ms pause followed by the
            // 200 ms wait.
            w.timers->advance(milliseconds(1400));
        });
        threads.emplace_back([&] {
            while (!go.load()) {}
            w.audio->fail();
        });
        go = true;
        for (std::thread& t : threads)
            t.join();
        ASSERT_TRUE(listening.wait());
        const QString result = listening.result();
        // "final" means the final result won; "race" means another completer delivered the
        // partial. An error or empty text would mean that heard words were lost.
        EXPECT_TRUE(result == s("final") || result == s("race")) << result.toStdString();
        EXPECT_FALSE(w.manager.isRunning());
    }
}

TEST(VoiceInputManagerTest, ErrorTextsAreTheEnglishOnes)
{
    struct Case {
        VoiceInputError error;
        const char* text;
    };
    // The expected texts are literal English, so a change of wording in the localisation has to be
    // made here too.
    for (const Case& c :
         {Case{VoiceInputError::permissionDenied, "Microphone or speech recognition permission was denied."},
          Case{VoiceInputError::recognizerUnavailable, "Speech recognition is not available for the requested locale."},
          Case{VoiceInputError::audioEngineFailed, "The audio engine could not be started."},
          Case{VoiceInputError::cancelled, "Voice capture was cancelled."},
          Case{VoiceInputError::noMicrophone, "No microphone was found."}}) {
        EXPECT_EQ(localizedDescription(c.error), s(c.text));
    }
}

} // namespace
} // namespace quorvane::test
