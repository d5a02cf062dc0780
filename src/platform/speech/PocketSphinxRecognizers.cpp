/*
 * Recognises English speech with PocketSphinx, giving each request a worker thread. The caller's
 * side queues audio in a shared state; the worker takes it out, feeds the decoder and calls the
 * handler on its own thread. Requests of one recogniser share a single decoder and so run one
 * after another. The owner keeps a list of the workers, so that shutdown can cancel them all and
 * then wait for them.
 */
#include "platform/speech/PocketSphinxRecognizers.h"

#include "platform/speech/PcmAudio.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>

namespace quorvane {

namespace {

// The decoder of one model, loaded on first use; one request decodes with it at a time.
struct Decoder {
    QString folder;
    std::mutex busy;
    ps_decoder_t* ps = nullptr;
    // Set after a failed load, so that later requests fail at once instead of reading the model
    // again.
    bool failed = false;

    ~Decoder()
    {
        if (ps)
            ps_free(ps);
    }

    // Under `busy`.
    ps_decoder_t* get()
    {
        if (ps || failed)
            return ps;
        // Named variables, because the char pointers passed to cmd_ln_init() must stay valid
        // through the call.
        const QByteArray hmm = (folder + QStringLiteral("/en-us")).toLocal8Bit();
        const QByteArray lm = (folder + QStringLiteral("/en-us.lm.bin")).toLocal8Bit();
        const QByteArray dict = (folder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit();
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
        if (config) {
            ps = ps_init(config);
            // ps_init() keeps its own reference to the configuration, so this gives up only ours.
            cmd_ln_free_r(config);
        }
        failed = ps == nullptr;
        return ps;
    }
};

// What a request and its thread share.
struct RequestState {
    SpeechRecognizer::Handler handler;
    // Guards pieces, ended and cancelled, and goes with wake.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> pieces;
    bool ended = false;
    bool cancelled = false;
    // Samples decoded since the hypothesis last changed; -1 until the first piece is decoded.
    std::atomic<qint64> unchangedSamples{-1};
    // Held while the handler runs, so that nothing is reported once cancel() returned.
    std::recursive_mutex reporting;

    void report(const SpeechEvent& event)
    {
        std::lock_guard guard(reporting);
        {
            // Released before the handler runs, so the handler may itself call append() or
            // cancel(), which take it. cancelState() lets go of mutex before it takes reporting,
            // so the two locks cannot deadlock.
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
        }
        handler(event);
    }
};

class PocketSphinxRequest final : public SpeechRecognitionRequest {
public:
    explicit PocketSphinxRequest(std::shared_ptr<RequestState> state)
        : m_state(std::move(state))
    {
    }
    // Dropping the request silences it, so the caller must hold on to it until the last result has
    // come.
    ~PocketSphinxRequest() override { cancel(); }

    void append(const QByteArray& pcm) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->ended || m_state->cancelled)
            return;
        m_state->pieces.push_back(pcm);
        m_state->wake.notify_all();
    }

    void endAudio() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        m_state->wake.notify_all();
    }

    void cancel() override { cancelState(*m_state); }

    std::optional<std::chrono::milliseconds> unchangedAudio() const override
    {
        const qint64 samples = m_state->unchangedSamples.load();
        if (samples < 0)
            return std::chrono::milliseconds(0);
        // 8000 samples at 16 kHz make 500 ms.
        return std::chrono::milliseconds(samples * 1000 / recognizerSampleRate);
    }

    static void cancelState(RequestState& state)
    {
        {
            std::lock_guard lock(state.mutex);
            state.cancelled = true;
            state.pieces.clear();
            state.wake.notify_all();
        }
        // Waits for a report under way (unless this is that report's own thread).
        std::lock_guard guard(state.reporting);
    }

private:
    std::shared_ptr<RequestState> m_state;
};

void decode(RequestState& state, Decoder& decoder)
{
    // Held for the whole utterance: a second request waits here while its audio piles up in its
    // own queue.
    std::lock_guard busy(decoder.busy);
    ps_decoder_t* ps = decoder.get();
    if (!ps || ps_start_utt(ps) < 0) {
        state.report(SpeechEvent{std::nullopt, true});
        return;
    }
    QString last;
    auto hypothesis = [ps] {
        int32 score = 0;
        const char* text = ps_get_hyp(ps, &score);
        return text ? QString::fromUtf8(text) : QString();
    };
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock lock(state.mutex);
            // The end of audio does not cut the queue short: pieces still waiting are decoded
            // first, and the loop ends once none is left. Cancelling leaves at once.
            state.wake.wait(lock, [&] { return state.cancelled || state.ended || !state.pieces.empty(); });
            if (state.cancelled)
                break;
            if (state.pieces.empty())
                break; // ended, everything decoded
            // Taken out under the lock but decoded after it is released, so append() does not wait
            // for the decoder.
            piece = std::move(state.pieces.front());
            state.pieces.pop_front();
        }
        const size_t samples = size_t(piece.size() / 2);
        ps_process_raw(ps, reinterpret_cast<const int16*>(piece.constData()), samples, FALSE, FALSE);
        // Only a change is news: an unchanged hypothesis is how a pause shows.
        const QString text = hypothesis();
        if (text != last) {
            last = text;
            state.unchangedSamples.store(0);
            state.report(SpeechEvent{SpeechResult{text, false}, false});
        } else {
            // The floor of 0 absorbs the initial -1: two first pieces of 341 samples without any
            // text count 341, then 682.
            state.unchangedSamples.store(std::max<qint64>(0, state.unchangedSamples.load()) + qint64(samples));
        }
    }
    // Needed after a cancel too, since the decoder is shared and the next ps_start_utt() fails
    // while an utterance is open.
    ps_end_utt(ps);
    bool cancelled;
    {
        std::lock_guard lock(state.mutex);
        cancelled = state.cancelled;
    }
    // Closing the utterance can still change the text, so the hypothesis is read afresh, and it is
    // sent even when empty. A cancel that arrives after the check above is caught inside report().
    if (!cancelled)
        state.report(SpeechEvent{SpeechResult{hypothesis(), true}, false});
}

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    PocketSphinxRecognizer(PocketSphinxRecognizers& owner, QString folder)
        : m_owner(owner)
        , m_decoder(std::make_shared<Decoder>())
    {
        m_decoder->folder = std::move(folder);
    }

    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return true; }

    std::shared_ptr<SpeechRecognitionRequest> start(Handler handler) override
    {
        auto state = std::make_shared<RequestState>();
        state->handler = std::move(handler);
        std::shared_ptr<Decoder> decoder = m_decoder;
        auto request = std::make_shared<PocketSphinxRequest>(state);
        // The body keeps the state and the decoder alive for as long as the thread runs, even if
        // the recogniser goes first. The cancel callback holds the state weakly, so a finished
        // worker still in the list does not keep it.
        const bool launched = m_owner.launch([state, decoder] { decode(*state, *decoder); },
                                             [weak = std::weak_ptr<RequestState>(state)] {
                                                 if (auto s = weak.lock())
                                                     PocketSphinxRequest::cancelState(*s);
                                             });
        // After shutdown the caller still gets a request, but one that ignores audio and reports
        // nothing.
        if (!launched)
            request->cancel();
        return request;
    }

private:
    PocketSphinxRecognizers& m_owner;
    std::shared_ptr<Decoder> m_decoder;
};

} // namespace

PocketSphinxRecognizers::PocketSphinxRecognizers(QString modelFolder)
    : m_folder(std::move(modelFolder))
{
}

PocketSphinxRecognizers::~PocketSphinxRecognizers() { shutdown(std::chrono::milliseconds(2000)); }

QString PocketSphinxRecognizers::defaultModelFolder() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

QCoro::Task<bool> PocketSphinxRecognizers::requestAuthorization() { co_return true; }

std::shared_ptr<SpeechRecognizer> PocketSphinxRecognizers::recognizerFor(const QLocale& locale)
{
    // Only the language counts, so British and American English share one recogniser.
    if (locale.language() != QLocale::English)
        return nullptr;
    if (!m_english) {
        // A stat of three paths; the model itself loads on the first request's thread.
        if (!QFileInfo(m_folder + QStringLiteral("/en-us/mdef")).isFile() ||
            !QFileInfo(m_folder + QStringLiteral("/en-us.lm.bin")).isFile() ||
            !QFileInfo(m_folder + QStringLiteral("/cmudict-en-us.dict")).isFile())
            return nullptr;
        m_english = std::make_shared<PocketSphinxRecognizer>(*this, m_folder);
    }
    return m_english;
}

bool PocketSphinxRecognizers::launch(std::function<void()> body, std::function<void()> cancel)
{
    // Covers both the check and the insertion, so no worker can join the list after shutdown() has
    // taken it.
    std::lock_guard lock(m_mutex);
    if (m_shutDown)
        return false;
    // Finished threads are joined here, at the next launch. A handler that starts another request
    // is still inside its own unfinished worker, so that thread does not join itself.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->finished.load()) {
            (*it)->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto worker = std::make_shared<Worker>();
    worker->cancel = std::move(cancel);
    // The thread holds its own share of the Worker, so the finished flag outlives the list when
    // shutdown() detaches the thread.
    worker->thread = std::thread([worker, body = std::move(body)] {
        body();
        worker->finished.store(true);
    });
    m_workers.push_back(std::move(worker));
    return true;
}

void PocketSphinxRecognizers::shutdown(std::chrono::milliseconds wait)
{
    std::list<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        // Taken out of the member so that the lock is not held during the wait; a second call,
        // such as the destructor's, finds an empty list.
        workers.swap(m_workers);
    }
    // All are cancelled before the first wait, so they wind down side by side. Each cancel waits
    // for a handler under way, and that time comes before the deadline starts.
    for (const auto& worker : workers)
        worker->cancel();
    // One deadline for all: with 2000 ms and three workers, the polling takes about 2 s in total,
    // not 6.
    const QDeadlineTimer deadline(wait);
    for (const auto& worker : workers) {
        while (!worker->finished.load() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (worker->finished.load())
            worker->thread.join();
        else
            worker->thread.detach(); // still loading the model; left to the process's end
    }
}

} // namespace quorvane
