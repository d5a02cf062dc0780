/*
 * Runs a dictation as one coroutine: it asks for access, starts the recogniser, then the audio,
 * then two timers, and waits on a promise. Recogniser results, watchdog ticks, the time limit and
 * audio faults all enter the same Recording, where the first to complete it under its lock fixes
 * the outcome. The coroutine then resumes, cleans up and returns the text or throws. The manager's
 * own flags and its current recording have no lock, so its methods must be called on one thread.
 */
#include "panel/VoiceInputManager.h"

#include "foundation/Localization.h"
#include "foundation/Shutdown.h"
#include "panel/DictationTimers.h"
#include "platform/speech/AudioInput.h"
#include "platform/speech/MicrophoneAudioInput.h"
#include "platform/speech/PocketSphinxRecognizers.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <atomic>
#include <mutex>
#include <variant>

namespace quorvane {

QString localizedDescription(VoiceInputError error)
{
    switch (error) {
    case VoiceInputError::permissionDenied: return quorvane::tr("voice.error.permissionDenied");
    case VoiceInputError::recognizerUnavailable: return quorvane::tr("voice.error.recognizerUnavailable");
    case VoiceInputError::audioEngineFailed: return quorvane::tr("voice.error.audioEngineFailed");
    case VoiceInputError::cancelled: return quorvane::tr("voice.error.cancelled");
    case VoiceInputError::noMicrophone: return quorvane::tr("voice.error.noMicrophone");
    }
    // Only a value outside the enumeration gets here; it yields a null string.
    return {};
}

// The text is translated when the failure is made, so what() keeps the language of that moment.
// Code that must tell failures apart uses error().
VoiceInputFailure::VoiceInputFailure(VoiceInputError error)
    : std::runtime_error(localizedDescription(error).toStdString())
    , m_error(error)
{
}

// One recording: what its completers share, under its own lock. The stop flags live here
// too, so that a stop reaches only the recording it was meant for.
struct VoiceInputManager::Recording {
    Clock* clock = nullptr;
    std::mutex lock;
    QString bestTranscript;
    // Clock reading at the latest result, or at the start while there is none; the pause is
    // measured from it.
    std::chrono::nanoseconds lastUpdate{0};
    bool resumed = false;
    // Stays monostate only when cleanUp settles a recording that nobody completed.
    std::variant<std::monostate, QString, VoiceInputError> outcome;
    QPromise<void> done;
    std::shared_ptr<SpeechRecognitionRequest> request;
    std::shared_ptr<DictationTimer> watchdog;
    std::shared_ptr<DictationTimer> deadline;
    // A stop or a cancel only sets this; the next tick acts on it, so the recogniser can still
    // answer in between.
    std::atomic<bool> isCancelled{false};
    std::atomic<bool> deliverOnStop{false};

    // Under `lock`: completes the waiting call once; later attempts do nothing.
    void completeLocked(std::variant<std::monostate, QString, VoiceInputError> result)
    {
        if (resumed)
            return;
        resumed = true;
        // Stored before finish(), which lets the waiting coroutine go on and read it. That read
        // takes the lock, so it waits until the completer has left.
        outcome = std::move(result);
        done.finish();
    }

    // Under `lock`.
    void endAudioLocked()
    {
        if (request)
            request->endAudio();
    }

    // Takes the lock itself, and the mutex is not recursive, so callers must not hold it. The
    // timer is cancelled after the lock is released, because a running callback may be waiting for
    // that lock.
    void stopWatchdog()
    {
        std::shared_ptr<DictationTimer> timer;
        {
            std::lock_guard guard(lock);
            timer = watchdog;
        }
        if (timer)
            timer->cancel();
    }

    // A result carries the whole text so far and replaces the earlier one. An event without a
    // result means the recogniser ended: text already heard is still delivered, and only an empty
    // transcript becomes an error.
    void onSpeech(const SpeechEvent& event)
    {
        std::lock_guard guard(lock);
        if (event.result) {
            bestTranscript = event.result->text;
            lastUpdate = clock->elapsed();
            // A final result ends the recording at once, without waiting for the pause, even if
            // its text is empty.
            if (event.result->isFinal)
                completeLocked(event.result->text);
        } else if (!bestTranscript.isEmpty()) {
            completeLocked(bestTranscript);
        } else {
            completeLocked(VoiceInputError::recognizerUnavailable);
        }
    }

    // Runs on each watchdog interval. With ticks 200 ms apart and a pause of 1200 ms, the text is
    // delivered roughly 1.2 to 1.4 s after the last result. Silence before the first words never
    // ends the recording here, since the pause counts only once there is text.
    void tick()
    {
        QString text;
        std::chrono::nanoseconds since{0};
        std::shared_ptr<SpeechRecognitionRequest> listening;
        {
            std::lock_guard guard(lock);
            text = bestTranscript;
            // This is an upper bound, which the decoded audio can lower: with 1500 ms on the clock
            // but 400 ms of unchanged audio, the pause counts as 400 ms and the recording goes on.
            since = clock->elapsed() - lastUpdate;
            listening = request;
        }
        // A recogniser that lags behind the audio (a busy machine) would show a pause that the
        // speaker never made: where it can tell, the pause is measured in the audio it decoded.
        if (listening)
            if (const std::optional<std::chrono::milliseconds> heard = listening->unchangedAudio())
                since = std::min(since, std::chrono::nanoseconds(*heard));
        if (isCancelled.load()) {
            // Before the guard, since stopWatchdog locks too.
            stopWatchdog();
            std::lock_guard guard(lock);
            if (!deliverOnStop.load() || text.isEmpty()) {
                completeLocked(VoiceInputError::cancelled);
            } else {
                endAudioLocked();
                completeLocked(text);
            }
        } else if (!text.isEmpty() && since >= pauseThatEnds) {
            stopWatchdog();
            std::lock_guard guard(lock);
            endAudioLocked();
            completeLocked(text);
        }
    }

    // Unlike an audio fault, running out of time is no error: if nothing was heard, the caller
    // gets an empty string.
    void timeUp()
    {
        stopWatchdog();
        std::lock_guard guard(lock);
        endAudioLocked();
        completeLocked(bestTranscript);
    }

    // The audio stopped by itself: what was heard counts, else the input failed.
    void audioFault()
    {
        std::lock_guard guard(lock);
        endAudioLocked();
        if (!bestTranscript.isEmpty())
            completeLocked(bestTranscript);
        else
            completeLocked(VoiceInputError::audioEngineFailed);
    }

    void append(const QByteArray& pcm)
    {
        // The pointer is copied so that the recogniser takes the audio outside the lock and
        // results are not held up. Audio that arrives after cleanUp finds no request and is
        // dropped.
        std::shared_ptr<SpeechRecognitionRequest> target;
        {
            std::lock_guard guard(lock);
            target = request;
        }
        if (target)
            target->append(pcm);
    }
};

VoiceInputManager::VoiceInputManager(VoiceInputEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // Only the clock and the locale have defaults. Audio, speech and timers must be supplied
    // before a transcription, which uses them unchecked.
    if (!m_env.clock)
        m_env.clock = &defaultClock();
    if (!m_env.currentLocale)
        m_env.currentLocale = [] { return QLocale(); };
}

VoiceInputManager::~VoiceInputManager() { shutdown(std::chrono::milliseconds(1000)); }

VoiceInputManager& VoiceInputManager::shared()
{
    // Made on first use, never released; its threads end in the orderly shutdown.
    static VoiceInputManager* manager = [] {
        VoiceInputEnvironment env;
        env.audio = std::make_shared<MicrophoneAudioInput>();
        env.speech = std::make_shared<PocketSphinxRecognizers>();
        env.timers = std::make_shared<ThreadDictationTimers>();
        auto* made = new VoiceInputManager(std::move(env));
        // The bound turns an endless deadline into 1000 ms, keeps 400 ms left as 400, and makes an
        // expired one 0.
        atShutdown(QStringLiteral("dictation"), [made](QDeadlineTimer deadline) {
            // An endless deadline still gets a bound: the quit must not wait on a device.
            const qint64 left = deadline.isForever() ? 1000 : std::max<qint64>(0, deadline.remainingTime());
            made->shutdown(std::chrono::milliseconds(left));
        });
        return made;
    }();
    return *manager;
}

QCoro::Task<QString> VoiceInputManager::transcribeOneShot(double maxDuration, std::optional<QLocale> locale)
{
    // No suspension lies between this check and setting m_starting, so two calls on the same
    // thread cannot both pass.
    if (isBusy() || m_shutDown)
        throw VoiceInputFailure(VoiceInputError::audioEngineFailed);
    m_starting = true;
    // Drops a stop kept from an earlier start. A shutdown is not lost by this, as m_shutDown was
    // checked above.
    m_pendingStop = false;
    // Clears the flag on each way out, including the throws below; otherwise a refused permission
    // would leave the manager busy for good.
    struct StartingEnds {
        bool& flag;
        ~StartingEnds() { flag = false; }
    } startingEnds{m_starting};

    // Both are asked every time, in this order, the second even when the first was refused.
    std::shared_ptr<AudioInput> audio = m_env.audio;
    std::shared_ptr<SpeechRecognizers> speech = m_env.speech;
    QCoro::Task<bool> askingMicrophone = audio->requestAccess();
    const bool microphone = co_await std::move(askingMicrophone);
    QCoro::Task<bool> askingSpeech = speech->requestAuthorization();
    const bool recognition = co_await std::move(askingSpeech);
    if (!microphone || !recognition)
        throw VoiceInputFailure(VoiceInputError::permissionDenied);
    // Before the recogniser: without any input device, that is what the user must hear.
    QCoro::Task<bool> lookingForDevice = audio->hasDevice();
    if (!co_await std::move(lookingForDevice))
        throw VoiceInputFailure(VoiceInputError::noMicrophone);

    // Only recognisers that never send audio off this machine are used.
    const std::shared_ptr<SpeechRecognizer> recognizer = speech->recognizerFor(locale.value_or(m_env.currentLocale()));
    if (!recognizer || !recognizer->isAvailable() || !recognizer->supportsOnDeviceRecognition())
        throw VoiceInputFailure(VoiceInputError::recognizerUnavailable);
    // A stop pressed while authorization was asked: the microphone never turns on.
    if (m_pendingStop || m_shutDown)
        throw VoiceInputFailure(VoiceInputError::cancelled);

    auto recording = std::make_shared<Recording>();
    recording->clock = m_env.clock;
    // Counts as the last update until a first result comes.
    recording->lastUpdate = m_env.clock->elapsed();
    // Started before any callback exists, so a recogniser that answers at once has a promise to
    // finish. Awaiting a future already finished does not block.
    recording->done.start();
    QFuture<void> finished = recording->done.future();
    m_running = true;
    // From here a stop acts on the recording itself instead of being kept in m_pendingStop.
    m_starting = false;
    m_current = recording;

    // Every callback holds its own recording, never "the current one".
    std::weak_ptr<Recording> weak = recording;
    std::shared_ptr<SpeechRecognitionRequest> request = recognizer->start([weak](const SpeechEvent& event) {
        if (auto r = weak.lock())
            r->onSpeech(event);
    });
    {
        // The request must be in place before the audio starts, or append would drop the first
        // words.
        std::lock_guard guard(recording->lock);
        recording->request = request;
    }
    QCoro::Task<bool> starting = audio->start(
        [weak](const QByteArray& pcm) {
            if (auto r = weak.lock())
                r->append(pcm);
        },
        [weak] {
            if (auto r = weak.lock())
                r->audioFault();
        });
    const bool started = co_await std::move(starting);
    if (!started) {
        cleanUp(recording);
        throw VoiceInputFailure(VoiceInputError::audioEngineFailed);
    }
    {
        // The timers start only once the audio runs, so a slow device does not use up the caller's
        // maximum duration.
        std::shared_ptr<DictationTimer> watchdog = m_env.timers->schedule(watchdogInterval, watchdogInterval, [weak] {
            if (auto r = weak.lock())
                r->tick();
        });
        // Seconds become whole milliseconds: 2.5 gives 2500, and a negative duration gives 0.
        const auto limit = std::chrono::milliseconds(qint64(std::max(0.0, maxDuration) * 1000.0));
        std::shared_ptr<DictationTimer> deadline = m_env.timers->schedule(limit, std::chrono::milliseconds(0), [weak] {
            if (auto r = weak.lock())
                r->timeUp();
        });
        // A timer may fire before it is stored here; stopWatchdog then finds nothing to cancel,
        // and cleanUp cancels it later.
        std::lock_guard guard(recording->lock);
        recording->watchdog = std::move(watchdog);
        recording->deadline = std::move(deadline);
    }

    co_await finished;
    cleanUp(recording);
    std::variant<std::monostate, QString, VoiceInputError> outcome;
    {
        std::lock_guard guard(recording->lock);
        outcome = recording->outcome;
    }
    if (const auto* error = std::get_if<VoiceInputError>(&outcome))
        throw VoiceInputFailure(*error);
    const QString* text = std::get_if<QString>(&outcome);
    co_return text ? text->trimmed() : QString();
}

// May run twice for one recording, first from shutdown and then from the resumed coroutine. The
// exchanges leave the second run nothing to cancel, and the final comparison keeps it from
// clearing another recording.
void VoiceInputManager::cleanUp(const std::shared_ptr<Recording>& recording)
{
    m_env.audio->stop();
    std::shared_ptr<SpeechRecognitionRequest> request;
    std::shared_ptr<DictationTimer> watchdog;
    std::shared_ptr<DictationTimer> deadline;
    {
        std::lock_guard guard(recording->lock);
        request = std::exchange(recording->request, nullptr);
        watchdog = std::exchange(recording->watchdog, nullptr);
        deadline = std::exchange(recording->deadline, nullptr);
        // A recording cleaned up before anyone completed it (its audio would not start)
        // completes here, so that nothing later can.
        if (!recording->resumed) {
            recording->resumed = true;
            recording->done.finish();
        }
    }
    if (watchdog)
        watchdog->cancel();
    if (deadline)
        deadline->cancel();
    // Outside the recording's lock: cancelling waits for a report under way, which takes it.
    if (request)
        request->cancel();
    if (m_current == recording) {
        m_current.reset();
        m_running = false;
    }
}

// Does not complete the recording itself. Ending the audio lets the recogniser still give a final
// result, which wins if it comes before the next tick; otherwise that tick delivers the best text
// so far.
void VoiceInputManager::stopAndDeliver()
{
    if (m_starting) {
        m_pendingStop = true;
        return;
    }
    if (!m_running || !m_current)
        return;
    m_current->isCancelled.store(true);
    m_current->deliverOnStop.store(true);
    std::lock_guard guard(m_current->lock);
    m_current->endAudioLocked();
}

void VoiceInputManager::cancel()
{
    if (m_starting) {
        m_pendingStop = true;
        return;
    }
    if (!m_running || !m_current)
        return;
    m_current->isCancelled.store(true);
    std::shared_ptr<SpeechRecognitionRequest> request;
    {
        std::lock_guard guard(m_current->lock);
        m_current->endAudioLocked();
        // Copied so that the cancelling below happens outside the lock, for the same reason as in
        // cleanUp.
        request = m_current->request;
    }
    if (request)
        request->cancel();
}

void VoiceInputManager::shutdown(std::chrono::milliseconds wait)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A start still waiting for authorization sees this and throws instead of recording.
    m_pendingStop = true;
    if (m_current) {
        // A copy of its own, because cleanUp resets m_current while it works on the recording.
        std::shared_ptr<Recording> recording = m_current;
        {
            std::lock_guard guard(recording->lock);
            // Settled before cleanUp, so the waiting caller gets this error and not an empty text;
            // an outcome already reached is kept.
            recording->completeLocked(VoiceInputError::cancelled);
        }
        cleanUp(recording);
    }
    // Each part gets a third of the time: 1000 ms gives 333 ms each for timers, audio and speech.
    const auto share = wait / 3;
    if (m_env.timers)
        m_env.timers->shutdown(share);
    if (m_env.audio)
        m_env.audio->shutdown(share);
    if (m_env.speech)
        m_env.speech->shutdown(share);
}

} // namespace quorvane
