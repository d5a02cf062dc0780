#pragma once

// Dictation: records one utterance from the audio input, recognises it on this machine and
// answers the text once the speaker paused (1.2 s after the last new result), the caller
// asked to stop, or the maximum duration passed. One recording at a time; the manager
// belongs to the main thread. The audio, the recogniser and the timers call in from their
// own threads and meet only in the recording they belong to, so nothing of one recording
// (a late timer, a recogniser callback) can act on the next.

#include "foundation/Clock.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvane {

class AudioInput;
class DictationTimers;
class SpeechRecognizers;

enum class VoiceInputError { permissionDenied, recognizerUnavailable, audioEngineFailed, cancelled, noMicrophone };

// The error's text for the user (its English text is the one the product always used).
QString localizedDescription(VoiceInputError error);

// How a failed dictation reaches the awaiting caller.
class VoiceInputFailure : public std::runtime_error {
public:
    explicit VoiceInputFailure(VoiceInputError error);
    VoiceInputError error() const { return m_error; }

private:
    VoiceInputError m_error;
};

struct VoiceInputEnvironment {
    std::shared_ptr<AudioInput> audio;
    std::shared_ptr<SpeechRecognizers> speech;
    std::shared_ptr<DictationTimers> timers;
    // Read from the timers' and the recogniser's threads; must be thread-safe.
    Clock* clock = nullptr;
    std::function<QLocale()> currentLocale;
};

class VoiceInputManager : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds watchdogInterval{200};
    static constexpr std::chrono::milliseconds pauseThatEnds{1200};

    explicit VoiceInputManager(VoiceInputEnvironment environment, QObject* parent = nullptr);
    ~VoiceInputManager() override;

    // The process's manager: the default microphone, PocketSphinx, a timer thread; stopped in
    // the orderly shutdown.
    static VoiceInputManager& shared();

    bool isRunning() const { return m_running; }
    // The locale a transcription without one uses.
    QLocale currentLocale() const { return m_env.currentLocale(); }
    // Between a start and its recording (authorization is asked), or recording.
    bool isBusy() const { return m_starting || m_running; }

    // The recognised text, trimmed; throws VoiceInputFailure. `maxDuration` in seconds; no
    // locale means the current one.
    QCoro::Task<QString> transcribeOneShot(double maxDuration, std::optional<QLocale> locale = std::nullopt);

    // Ends the recording with the text so far (or `cancelled` when there is none). A stop
    // that comes while the start still asks for authorization is kept and honoured as soon
    // as the recording would begin, so the microphone never turns on after a stop.
    void stopAndDeliver();
    // Ends the recording with `cancelled` unless the recogniser answers first.
    void cancel();

    // Ends any recording and stops the threads (the orderly shutdown).
    void shutdown(std::chrono::milliseconds wait);

    struct Recording;

private:
    void cleanUp(const std::shared_ptr<Recording>& recording);

    VoiceInputEnvironment m_env;
    bool m_running = false;
    bool m_starting = false;
    bool m_pendingStop = false;
    bool m_shutDown = false;
    std::shared_ptr<Recording> m_current;
};

} // namespace quorvane
