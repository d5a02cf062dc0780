#pragma once

// Speech to text, always on this machine: audio never leaves it. A recogniser serves one
// language; each recording gets a request of its own, fed with 16 kHz mono 16-bit pieces
// (PcmAudio.h). A request reports a partial result whenever its best hypothesis changes
// (a pause must be visible as the lack of change) and a final one after the end of audio.

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

struct SpeechResult {
    QString text;
    bool isFinal = false;
};

// One of: a result, or an error (`result` empty).
struct SpeechEvent {
    std::optional<SpeechResult> result;
    bool error = false;
};

class SpeechRecognitionRequest {
public:
    virtual ~SpeechRecognitionRequest() = default;
    // Any thread. Audio after endAudio() or cancel() is dropped.
    virtual void append(const QByteArray& pcm) = 0;
    // No more audio: the final result follows.
    virtual void endAudio() = 0;
    // Nothing more is reported, not even a final result.
    virtual void cancel() = 0;
    // How much of the audio decoded so far came after the hypothesis last changed: a pause as
    // the speaker made it, whatever the recogniser's lag behind the audio. Nothing when the
    // recogniser cannot tell; the pause is then the time since its last report.
    virtual std::optional<std::chrono::milliseconds> unchangedAudio() const { return std::nullopt; }
};

class SpeechRecognizer {
public:
    // Called on the recogniser's thread, never after cancel() returned.
    using Handler = std::function<void(const SpeechEvent&)>;

    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    // Whether it recognises without a network service (every recogniser here does).
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::shared_ptr<SpeechRecognitionRequest> start(Handler handler) = 0;
};

// Where recognisers come from.
class SpeechRecognizers {
public:
    virtual ~SpeechRecognizers() = default;
    // Whether this process may recognise speech; nothing asks on Linux. Never blocks.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // None for a language without a recogniser. Cheap: the model loads on first use, on the
    // request's thread.
    virtual std::shared_ptr<SpeechRecognizer> recognizerFor(const QLocale& locale) = 0;
    // Stops every request's thread, waiting at most `wait` (the orderly shutdown).
    virtual void shutdown(std::chrono::milliseconds wait) = 0;
};

} // namespace quorvane
