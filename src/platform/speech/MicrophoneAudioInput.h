#pragma once

// The default audio input through Qt Multimedia. The source lives on a thread of its own
// with its own event loop, so that opening the device (a round trip to the sound server)
// and reading it never touch the caller's thread.

#include "platform/speech/AudioInput.h"

#include <memory>

class QThread;

namespace quorvane {

class MicrophoneCapture;

class MicrophoneAudioInput final : public AudioInput {
public:
    MicrophoneAudioInput();
    ~MicrophoneAudioInput() override;

    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<bool> hasDevice() override;
    QCoro::Task<bool> start(Sink sink, Fault fault) override;
    void stop() override;
    void shutdown(std::chrono::milliseconds wait) override;

private:
    QThread* m_thread = nullptr;
    MicrophoneCapture* m_capture = nullptr;
};

} // namespace quorvane
