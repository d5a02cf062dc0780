#pragma once

// Plays a WAV file into a dictation at real-time pace, through the same conversion as the
// microphone: one piece of 1024 source frames every 1024 / rate seconds. When the file ends
// it feeds silence until stopped, as a quiet room would.

#include "platform/speech/AudioInput.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane {

class WavFileAudioInput final : public AudioInput {
public:
    explicit WavFileAudioInput(QString path, bool accessGranted = true);
    ~WavFileAudioInput() override;

    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<bool> start(Sink sink, Fault fault) override;
    void stop() override;
    void shutdown(std::chrono::milliseconds wait) override;

private:
    void join();

    QString m_path;
    bool m_accessGranted;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorvane
