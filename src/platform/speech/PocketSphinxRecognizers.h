#pragma once

// English recognition with PocketSphinx and Debian's en-us model, entirely on this machine.
// Each request decodes on a thread of its own; the model is loaded once, on the first
// request's thread, and shared by the requests that follow (one at a time).

#include "platform/speech/SpeechRecognizer.h"

#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace quorvane {

class PocketSphinxRecognizers final : public SpeechRecognizers {
public:
    // The folder holding en-us/ (the acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    explicit PocketSphinxRecognizers(QString modelFolder = defaultModelFolder());
    ~PocketSphinxRecognizers() override;

    static QString defaultModelFolder();

    QCoro::Task<bool> requestAuthorization() override;
    std::shared_ptr<SpeechRecognizer> recognizerFor(const QLocale& locale) override;
    void shutdown(std::chrono::milliseconds wait) override;

    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
        std::function<void()> cancel;
    };
    // Starts a decoding thread; ends finished ones first. False after the shutdown.
    bool launch(std::function<void()> body, std::function<void()> cancel);

private:
    QString m_folder;
    std::shared_ptr<SpeechRecognizer> m_english;
    std::mutex m_mutex;
    std::list<std::shared_ptr<Worker>> m_workers;
    bool m_shutDown = false;
};

} // namespace quorvane
