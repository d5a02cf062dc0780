#pragma once

// Stand-ins that tests drive by hand: an audio input whose pieces and faults the test sends,
// and recognisers whose results and errors the test reports. Each reports on the thread
// that drives it. Thread-safe.

#include "platform/speech/AudioInput.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QList>
#include <QPromise>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace quorvane {

class ScriptedAudioInput final : public AudioInput {
public:
    std::atomic<bool> accessGranted{true};
    std::atomic<bool> startSucceeds{true};
    std::atomic<bool> deviceExists{true};
    std::atomic<int> accessRequests{0};

    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<bool> hasDevice() override { co_return deviceExists.load(); }
    QCoro::Task<bool> start(Sink sink, Fault fault) override;
    void stop() override;
    void shutdown(std::chrono::milliseconds) override { stop(); }

    // Holds every access request until released (authorization still being asked).
    void holdAccess();
    void releaseAccess();

    bool isRecording() const;
    int starts() const { return m_starts.load(); }
    // Sends a piece (or a fault) as the audio thread would; false when not recording.
    bool feed(const QByteArray& pcm);
    bool fail();

private:
    mutable std::mutex m_mutex;
    Sink m_sink;
    Fault m_fault;
    std::shared_ptr<QPromise<void>> m_gate;
    std::atomic<int> m_starts{0};
};

class ScriptedSpeechRequest final : public SpeechRecognitionRequest {
public:
    explicit ScriptedSpeechRequest(SpeechRecognizer::Handler handler);

    void append(const QByteArray& pcm) override;
    void endAudio() override;
    void cancel() override;

    // Reports as the recogniser's thread would; nothing after cancel().
    void partial(const QString& text);
    void finalResult(const QString& text);
    void error();

    qsizetype bytesReceived() const;
    bool audioEnded() const;
    bool cancelled() const;

private:
    void report(const SpeechEvent& event);

    SpeechRecognizer::Handler m_handler;
    mutable std::mutex m_mutex;
    std::recursive_mutex m_reporting;
    qsizetype m_bytes = 0;
    bool m_ended = false;
    bool m_cancelled = false;
};

class ScriptedSpeechRecognizers final : public SpeechRecognizers {
public:
    std::atomic<bool> authorized{true};
    std::atomic<bool> available{true};
    std::atomic<int> authorizationRequests{0};
    // Languages with a recogniser.
    QList<QLocale::Language> languages{QLocale::English};

    QCoro::Task<bool> requestAuthorization() override;
    std::shared_ptr<SpeechRecognizer> recognizerFor(const QLocale& locale) override;
    void shutdown(std::chrono::milliseconds) override {}

    // The requests started so far, oldest first.
    QList<std::shared_ptr<ScriptedSpeechRequest>> requests() const;
    std::shared_ptr<ScriptedSpeechRequest> lastRequest() const;
    void started(std::shared_ptr<ScriptedSpeechRequest> request);

private:
    mutable std::mutex m_mutex;
    QList<std::shared_ptr<ScriptedSpeechRequest>> m_requests;
};

} // namespace quorvane
