/*
 * Plays a WAV file's samples to a sink from a thread of its own, at the pace of a live recording.
 * start() ends any earlier playback, launches the thread and answers once the file has been read
 * or refused. stop() only signals through m_stopping, and join() does the waiting, so ending a
 * playback takes both, in that order.
 */
#include "platform/speech/WavFileAudioInput.h"

#include "foundation/HandOver.h"
#include "platform/speech/WavFile.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quorvane {

WavFileAudioInput::WavFileAudioInput(QString path, bool accessGranted)
    : m_path(std::move(path))
    , m_accessGranted(accessGranted)
{
}

WavFileAudioInput::~WavFileAudioInput() { shutdown(std::chrono::milliseconds(0)); }

QCoro::Task<bool> WavFileAudioInput::requestAccess() { co_return m_accessGranted; }

QCoro::Task<bool> WavFileAudioInput::start(Sink sink, Fault fault)
{
    (void)fault;
    // An earlier playback ends first (it was told to stop; it only sleeps between pieces).
    stop();
    // Assigning over a joinable std::thread would terminate the process. The flag is cleared only
    // after the join, or the old thread could miss its stop.
    join();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    auto started = std::make_shared<QPromise<bool>>();
    started->start();
    QFuture<bool> answer = started->future();
    auto back = std::make_shared<HandBack>();
    // The file is read on the playing thread, never on the caller's.
    m_thread = std::thread([this, path = m_path, sink = std::move(sink), started, back] {
        const std::optional<WavAudio> audio = WavFile::read(path);
        back->done();
        started->addResult(audio.has_value());
        started->finish();
        if (!audio)
            return;
        PcmConverter converter(audio->format);
        const qsizetype pieceBytes = qsizetype(framesPerPiece) * audio->format.bytesPerFrame();
        // Unsigned 8-bit samples rest at 0x80, the middle of their range; the other formats rest
        // at zero.
        const QByteArray silence(pieceBytes, audio->format.sample == PcmFormat::Sample::u8 ? char(0x80) : char(0));
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(double(framesPerPiece) / audio->format.sampleRate));
        auto due = std::chrono::steady_clock::now();
        for (qsizetype offset = 0;; offset += pieceBytes) {
            {
                std::unique_lock lock(m_mutex);
                // True means stopped, false means the piece is due. The first is due at once.
                if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
                    return;
            }
            const QByteArray piece =
                offset < audio->samples.size() ? audio->samples.mid(offset, pieceBytes) : silence;
            // Called without the lock, so the sink may call stop().
            sink(converter.convert(piece));
            // Counted from the previous due time, not from now, so conversion time does not add up
            // to drift. 1024 frames at 16000 Hz give 64 ms.
            due += period;
        }
    });
    const bool ok = co_await answer;
    back->received();
    co_return ok;
}

void WavFileAudioInput::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
}

void WavFileAudioInput::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void WavFileAudioInput::shutdown(std::chrono::milliseconds)
{
    // The thread wakes at once on stop and never blocks elsewhere.
    stop();
    join();
}

} // namespace quorvane
