#pragma once

// The audio a dictation records: the default microphone, or a file played at real-time pace
// (tests and CI have no microphone). Either hands out 16 kHz mono 16-bit pieces (see
// PcmAudio.h) of 1024 source frames each, on a thread of its own.

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorvane {

class AudioInput {
public:
    // Receives each converted piece, on the input's thread.
    using Sink = std::function<void(const QByteArray& pcm)>;
    // Told when the input stopped by itself with a fault, on the input's thread.
    using Fault = std::function<void()>;

    static constexpr int framesPerPiece = 1024;

    virtual ~AudioInput() = default;

    // Whether this process may record. Linux asks no one for local recording: access holds
    // unless the audio layer refuses it. Never blocks the caller.
    virtual QCoro::Task<bool> requestAccess() = 0;

    // Whether there is an input to record from at all, so that a missing microphone is told
    // apart from one that will not start. Never blocks the caller.
    virtual QCoro::Task<bool> hasDevice() { co_return true; }

    // Starts feeding `sink`; true once it runs, false when there is no input or it will not
    // start. Never blocks the caller. One recording at a time.
    virtual QCoro::Task<bool> start(Sink sink, Fault fault) = 0;

    // Stops feeding; returns at once. Pieces already on their way may still arrive.
    virtual void stop() = 0;

    // Stops for good, waiting for its thread at most until `deadline` (the orderly shutdown).
    virtual void shutdown(std::chrono::milliseconds wait) = 0;
};

} // namespace quorvane
