/*
 * Records the default input and hands its sound on in converted pieces. Public calls are posted to
 * a capture object on a private thread, and those that need its answer suspend their coroutine on
 * a future which that thread fulfils. While a recording runs, bytes go from the audio device into
 * a buffer, are cut into whole pieces, converted and passed to the sink without leaving that
 * thread. A source that stops with an error is torn down before the fault handler is called.
 */
#include "platform/speech/MicrophoneAudioInput.h"

#include "foundation/HandOver.h"
#include "platform/speech/PcmAudio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMediaDevices>
#include <QPointer>
#include <QPromise>
#include <QThread>

namespace quorvane {

namespace {

// Sample types outside the four listed, and rates or channel counts that PcmFormat::isValid()
// turns down, give nullopt, which begin() answers with false before it makes a source.
std::optional<PcmFormat> pcmFormatOf(const QAudioFormat& format)
{
    PcmFormat pcm;
    pcm.sampleRate = format.sampleRate();
    pcm.channels = format.channelCount();
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8: pcm.sample = PcmFormat::Sample::u8; break;
    case QAudioFormat::Int16: pcm.sample = PcmFormat::Sample::s16; break;
    case QAudioFormat::Int32: pcm.sample = PcmFormat::Sample::s32; break;
    case QAudioFormat::Float: pcm.sample = PcmFormat::Sample::f32; break;
    default: return std::nullopt;
    }
    if (!pcm.isValid())
        return std::nullopt;
    return pcm;
}

} // namespace

// Lives on the capture thread; every member is touched there only.
class MicrophoneCapture : public QObject {
public:
    bool begin(AudioInput::Sink sink, AudioInput::Fault fault)
    {
        // A second begin() replaces the running recording, so two sources never feed one buffer.
        end();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        // The recogniser's own format when the device offers it, else the device's.
        QAudioFormat format;
        format.setSampleRate(recognizerSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        const std::optional<PcmFormat> pcm = pcmFormatOf(format);
        if (!pcm)
            return false;
        m_source = std::make_unique<QAudioSource>(device, format);
        m_converter = std::make_unique<PcmConverter>(*pcm);
        // With 48 kHz stereo float a frame is 8 bytes, so a piece is 8192 bytes, about 21 ms of
        // sound, and comes out as some 341 samples; with 16 kHz mono 16-bit it is 2048 bytes and
        // 64 ms.
        m_pieceBytes = qsizetype(AudioInput::framesPerPiece) * pcm->bytesPerFrame();
        m_sink = std::move(sink);
        m_fault = std::move(fault);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            end();
            return false;
        }
        // The signals are connected only after the error check, so a device that fails to start is
        // told through the return value and not through the fault handler as well.
        connect(m_device, &QIODevice::readyRead, this, &MicrophoneCapture::read);
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
                // Copied first, since end() empties m_fault; the handler then finds the capture
                // already torn down.
                AudioInput::Fault fault = m_fault;
                end();
                if (fault)
                    fault();
            }
        });
        return true;
    }

    void end()
    {
        if (m_source) {
            // Disconnected before stop(), whose state change could otherwise run the stateChanged
            // handler in the middle of this teardown.
            m_source->disconnect(this);
            m_source->stop();
        }
        m_device = nullptr;
        m_source.reset();
        m_converter.reset();
        // Less than a whole piece may be waiting here; it is dropped so that it cannot open the
        // next recording.
        m_buffer.clear();
        m_sink = nullptr;
        m_fault = nullptr;
    }

private:
    void read()
    {
        if (!m_device || !m_sink)
            return;
        // What has arrived need not be a whole number of pieces: 10000 bytes with 8192-byte pieces
        // send one and leave 1808 for the next call.
        m_buffer.append(m_device->readAll());
        // Whole pieces of 1024 frames, as the recogniser is fed.
        while (m_buffer.size() >= m_pieceBytes) {
            m_sink(m_converter->convert(m_buffer.constData(), m_pieceBytes));
            m_buffer.remove(0, m_pieceBytes);
        }
    }

    std::unique_ptr<QAudioSource> m_source;
    // Belongs to m_source; the QPointer turns null when the source deletes it.
    QPointer<QIODevice> m_device;
    std::unique_ptr<PcmConverter> m_converter;
    qsizetype m_pieceBytes = 0;
    QByteArray m_buffer;
    AudioInput::Sink m_sink;
    AudioInput::Fault m_fault;
};

MicrophoneAudioInput::MicrophoneAudioInput()
    : m_thread(new QThread)
    , m_capture(new MicrophoneCapture)
{
    m_thread->setObjectName(QStringLiteral("Quorvane microphone"));
    m_capture->moveToThread(m_thread);
    // The capture is deleted on its own thread as that thread finishes, so the audio source is
    // destroyed where it was made.
    QObject::connect(m_thread, &QThread::finished, m_capture, &QObject::deleteLater);
    m_thread->start();
}

MicrophoneAudioInput::~MicrophoneAudioInput() { shutdown(std::chrono::milliseconds(1000)); }

QCoro::Task<bool> MicrophoneAudioInput::requestAccess()
{
    // Nothing on Linux asks the user before a local recording; a refusing sound server shows
    // up as a device that will not start.
    co_return true;
}

QCoro::Task<bool> MicrophoneAudioInput::hasDevice()
{
    // A call queued to a stopped thread would not run and the future would stay unanswered, hence
    // the early false.
    if (!m_thread || !m_thread->isRunning())
        co_return false;
    // The device list is the sound server's: asked on the capture thread.
    auto found = std::make_shared<QPromise<bool>>();
    found->start();
    QFuture<bool> answer = found->future();
    auto back = std::make_shared<HandBack>();
    QMetaObject::invokeMethod(
        m_capture,
        handedOver([found, back] {
            const bool present = !QMediaDevices::defaultAudioInput().isNull();
            back->done();
            found->addResult(present);
            found->finish();
        }),
        Qt::QueuedConnection);
    const bool present = co_await answer;
    back->received();
    co_return present;
}

QCoro::Task<bool> MicrophoneAudioInput::start(Sink sink, Fault fault)
{
    if (!m_thread || !m_thread->isRunning())
        co_return false;
    auto started = std::make_shared<QPromise<bool>>();
    started->start();
    QFuture<bool> answer = started->future();
    auto back = std::make_shared<HandBack>();
    QPointer<MicrophoneCapture> capture = m_capture;
    QMetaObject::invokeMethod(
        m_capture,
        handedOver([capture, sink = std::move(sink), fault = std::move(fault), started, back]() mutable {
            const bool ok = capture && capture->begin(std::move(sink), std::move(fault));
            back->done();
            started->addResult(ok);
            started->finish();
        }),
        Qt::QueuedConnection);
    const bool ok = co_await answer;
    back->received();
    co_return ok;
}

void MicrophoneAudioInput::stop()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    QPointer<MicrophoneCapture> capture = m_capture;
    // Queued calls run in the order they were posted, so stop() followed by start() ends the old
    // recording before the new one begins.
    QMetaObject::invokeMethod(
        m_capture, handedOver([capture] {
            if (capture)
                capture->end();
        }),
        Qt::QueuedConnection);
}

void MicrophoneAudioInput::shutdown(std::chrono::milliseconds wait)
{
    if (!m_thread)
        return;
    stop();
    m_thread->quit();
    // A QThread must not be destroyed while it runs, so it is deleted only when wait() succeeded.
    if (m_thread->wait(QDeadlineTimer(wait))) {
        delete m_thread;
    } else {
        // Left to the process's end rather than holding up the quit.
        m_thread->setParent(nullptr);
    }
    // Null marks the input as shut down: the destructor's own call and later calls to start() or
    // stop() return early.
    m_thread = nullptr;
}

} // namespace quorvane
