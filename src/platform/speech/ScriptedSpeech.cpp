/*
 * Implements an audio input and speech recognisers that act only when a test calls them. feed()
 * and fail() run the callbacks that start() stored, on the calling thread, while a request counts
 * the bytes appended to it and passes made-up events to its handler. Each recogniser records its
 * requests in the owner that made it, which is where a test finds them to report results.
 * Callbacks run with m_mutex released, so they can call back into the same object without
 * deadlock.
 */
#include "platform/speech/ScriptedSpeech.h"

#include <QCoro/QCoroFuture>
#include <QFuture>

namespace quorvane {

QCoro::Task<bool> ScriptedAudioInput::requestAccess()
{
    ++accessRequests;
    std::shared_ptr<QPromise<void>> gate;
    {
        std::lock_guard lock(m_mutex);
        gate = m_gate;
    }
    // The wait happens outside the lock, or releaseAccess() could never take the mutex to open the
    // gate. accessGranted is read afterwards, so a test can change the answer while the request is
    // held.
    if (gate) {
        QFuture<void> released = gate->future();
        co_await released;
    }
    co_return accessGranted.load();
}

void ScriptedAudioInput::holdAccess()
{
    std::lock_guard lock(m_mutex);
    m_gate = std::make_shared<QPromise<void>>();
    m_gate->start();
}

void ScriptedAudioInput::releaseAccess()
{
    std::shared_ptr<QPromise<void>> gate;
    {
        std::lock_guard lock(m_mutex);
        // Emptying m_gate lets later requests pass straight through and makes a second release do
        // nothing.
        gate = std::exchange(m_gate, nullptr);
    }
    if (gate)
        gate->finish();
}

QCoro::Task<bool> ScriptedAudioInput::start(Sink sink, Fault fault)
{
    // Counts attempts, including those that startSucceeds turns down.
    ++m_starts;
    if (!startSucceeds.load())
        co_return false;
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
    m_fault = std::move(fault);
    co_return true;
}

void ScriptedAudioInput::stop()
{
    std::lock_guard lock(m_mutex);
    m_sink = nullptr;
    m_fault = nullptr;
}

bool ScriptedAudioInput::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_sink);
}

bool ScriptedAudioInput::feed(const QByteArray& pcm)
{
    Sink sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (!sink)
        return false;
    sink(pcm);
    return true;
}

bool ScriptedAudioInput::fail()
{
    Fault fault;
    {
        std::lock_guard lock(m_mutex);
        fault = m_fault;
    }
    if (!fault)
        return false;
    fault();
    return true;
}

ScriptedSpeechRequest::ScriptedSpeechRequest(SpeechRecognizer::Handler handler)
    : m_handler(std::move(handler))
{
}

void ScriptedSpeechRequest::append(const QByteArray& pcm)
{
    std::lock_guard lock(m_mutex);
    // Late audio leaves the count alone: 640 bytes, endAudio(), then 640 more still gives 640.
    if (!m_ended && !m_cancelled)
        m_bytes += pcm.size();
}

void ScriptedSpeechRequest::endAudio()
{
    std::lock_guard lock(m_mutex);
    m_ended = true;
}

void ScriptedSpeechRequest::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    // Waits for a report running on another thread, so the handler is not running once this
    // returns. The mutex is recursive so that a handler can cancel its own request. m_mutex is
    // released first because report() takes the two in the opposite order.
    std::lock_guard wait(m_reporting);
}

void ScriptedSpeechRequest::report(const SpeechEvent& event)
{
    std::lock_guard guard(m_reporting);
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
    }
    m_handler(event);
}

// Only cancel() silences these three; neither endAudio() nor an earlier final result does.
void ScriptedSpeechRequest::partial(const QString& text) { report(SpeechEvent{SpeechResult{text, false}, false}); }
void ScriptedSpeechRequest::finalResult(const QString& text) { report(SpeechEvent{SpeechResult{text, true}, false}); }
void ScriptedSpeechRequest::error() { report(SpeechEvent{std::nullopt, true}); }

qsizetype ScriptedSpeechRequest::bytesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

bool ScriptedSpeechRequest::audioEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

bool ScriptedSpeechRequest::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

namespace {

class ScriptedRecognizer final : public SpeechRecognizer {
public:
    explicit ScriptedRecognizer(ScriptedSpeechRecognizers& owner)
        : m_owner(owner)
    {
    }
    bool isAvailable() const override { return m_owner.available.load(); }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<SpeechRecognitionRequest> start(Handler handler) override
    {
        auto request = std::make_shared<ScriptedSpeechRequest>(std::move(handler));
        // Recorded before the caller gets it, so lastRequest() finds it as soon as start()
        // returns. The list shares ownership and keeps the request alive after the caller drops
        // it.
        m_owner.started(request);
        return request;
    }

private:
    // Held by reference, so the owner must outlive its recognisers.
    ScriptedSpeechRecognizers& m_owner;
};

} // namespace

QCoro::Task<bool> ScriptedSpeechRecognizers::requestAuthorization()
{
    ++authorizationRequests;
    co_return authorized.load();
}

std::shared_ptr<SpeechRecognizer> ScriptedSpeechRecognizers::recognizerFor(const QLocale& locale)
{
    // Only the language counts, not the territory: en_US and en_GB both match English.
    if (!languages.contains(locale.language()))
        return nullptr;
    return std::make_shared<ScriptedRecognizer>(*this);
}

QList<std::shared_ptr<ScriptedSpeechRequest>> ScriptedSpeechRecognizers::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::shared_ptr<ScriptedSpeechRequest> ScriptedSpeechRecognizers::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.isEmpty() ? nullptr : m_requests.last();
}

void ScriptedSpeechRecognizers::started(std::shared_ptr<ScriptedSpeechRequest> request)
{
    std::lock_guard lock(m_mutex);
    m_requests.append(std::move(request));
}

} // namespace quorvane
