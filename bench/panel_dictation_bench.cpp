// Dictation: PocketSphinx decoding ten seconds of speech fed at once (no pacing), against
// real time; and the main thread while a spoken file plays at real-time pace through the
// whole path (audio thread, recogniser thread, timer thread) until the pause ends it.

#include "MainThreadStalls.h"
#include "panel/DictationTimers.h"
#include "panel/VoiceInputManager.h"
#include "platform/speech/PcmAudio.h"
#include "platform/speech/PocketSphinxRecognizers.h"
#include "platform/speech/WavFile.h"
#include "platform/speech/WavFileAudioInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>

namespace {

using namespace quorvane;

// Measures recognition in two ways: raw decoding speed with all audio handed over at once, and
// main-thread stalls with audio arriving at speaking pace. Decoding blocks the calling thread on a
// condition variable until the recogniser's callback reports a final result or an error. The paced
// case must keep the event loop running instead, because its coroutine and the stall probe depend
// on it. Both expect the word "meeting" in the text, so a run that heard nothing is not reported
// as fast.
const QString wordsWav = QStringLiteral(QUORVANE_SOURCE_DIR "/tests/platform/speech/data/dictation-words.wav");

// The spoken phrase repeated, with half a second of silence between, to ten seconds.
QByteArray tenSecondsOfSpeech(const WavAudio& phrase)
{
    PcmConverter converter(phrase.format);
    // Samples take two bytes, so as many zero bytes as the sample rate make half a second: at
    // 16,000 Hz, 16,000 bytes are 8,000 samples.
    const QByteArray once = converter.convert(phrase.samples) + QByteArray(recognizerSampleRate, '\0');
    QByteArray out;
    while (out.size() < 10 * recognizerSampleRate * 2)
        out += once;
    // The loop overshoots by up to one phrase. The cut falls on an even byte count, so no sample
    // is split.
    return out.left(10 * recognizerSampleRate * 2);
}

void decodeTenSeconds(benchmark::State& state)
{
    const std::optional<WavAudio> phrase = WavFile::read(wordsWav);
    if (!phrase) {
        state.SkipWithError("the spoken WAV is missing");
        return;
    }
    const QByteArray speech = tenSecondsOfSpeech(*phrase);
    PocketSphinxRecognizers recognizers;
    const std::shared_ptr<SpeechRecognizer> recognizer = recognizers.recognizerFor(QLocale(QLocale::English));
    if (!recognizer) {
        state.SkipWithError("no English model");
        return;
    }
    // The model loads once, before the timing.
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        auto warm = recognizer->start([&](const SpeechEvent& e) {
            // The error is tested first, because the result is read only when there is none.
            if (e.error || e.result->isFinal) {
                std::lock_guard l(m);
                done = true;
                cv.notify_all();
            }
        });
        // Ending a request that got no audio still brings a final event or an error, which the
        // wait below depends on.
        warm->endAudio();
        std::unique_lock l(m);
        // The flag is set under the mutex and tested by the wait, so a callback that comes before
        // the wait is not lost. No event loop runs here, so the callback has to come from another
        // thread.
        cv.wait(l, [&] { return done; });
    }
    QString heard;
    double seconds = 0;
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        auto request = recognizer->start([&](const SpeechEvent& e) {
            if (e.error || e.result->isFinal) {
                std::lock_guard l(m);
                heard = e.result ? e.result->text : QString();
                done = true;
                cv.notify_all();
            }
        });
        for (qsizetype at = 0; at < speech.size(); at += 2048)
            request->append(speech.mid(at, 2048));
        request->endAudio();
        std::unique_lock l(m);
        cv.wait(l, [&] { return done; });
        seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    if (!heard.contains(QStringLiteral("meeting")))
        state.SkipWithError("the phrase was not recognised");
    // Taken from the last round, as is the recognised text: ten seconds of speech decoded in 2 s
    // gives 5.
    state.counters["faster_than_real_time"] = 10.0 / seconds;
    state.counters["words"] = double(heard.split(u' ', Qt::SkipEmptyParts).size());
}

void pacedDictationStalls(benchmark::State& state)
{
    LongestStalls stalls;
    QString heard;
    for (auto _ : state) {
        VoiceInputManager manager(VoiceInputEnvironment{std::make_shared<WavFileAudioInput>(wordsWav),
                                                        std::make_shared<PocketSphinxRecognizers>(),
                                                        std::make_shared<ThreadDictationTimers>(), nullptr,
                                                        [] { return QLocale(QLocale::English); }});
        bool finished = false;
        test::MainThreadProbe probe;
        // The lambda is a temporary that is gone after this statement, so it captures nothing. The
        // references are passed as parameters, which the coroutine's frame keeps, and they point
        // to variables that outlive the wait below.
        [](VoiceInputManager& m, QString& out, bool& done) -> QCoro::Task<> {
            try {
                QCoro::Task<QString> listening = m.transcribeOneShot(20);
                out = co_await std::move(listening);
            } catch (...) {
            }
            done = true;
        }(manager, heard, finished);
        QElapsedTimer limit;
        limit.start();
        // Pumps events so that the coroutine can resume on this thread; the 30 s limit ends the
        // round if it never does.
        while (!finished && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        stalls.add(probe);
    }
    if (!heard.contains(QStringLiteral("meeting")))
        state.SkipWithError("the phrase was not recognised");
    stalls.reportAgainstOneFrame(state);
}

void idleMainThread(benchmark::State& state) { idleMainThreadFor(state, std::chrono::milliseconds(4000)); }

} // namespace

// Manual time makes the benchmark report the span passed to SetIterationTime, from starting the
// request to its final event.
BENCHMARK(decodeTenSeconds)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
// Wall-clock time, because the main thread mostly waits and its processor time would say little
// about the length of a round.
BENCHMARK(pacedDictationStalls)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idleMainThread)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
