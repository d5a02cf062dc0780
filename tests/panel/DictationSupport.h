/*
 * Gives dictation tests a VoiceInputManager whose sound, recognition, time and locale they
 * control, and a way to start a transcription and read how it ended. The manager and the timers
 * share one fake clock, so a test moves time through advance() on the timers; moving the clock
 * directly runs no job. Building a Listening starts the coroutine at once, and its text or
 * exception lands in a shared Outcome that result() turns into one comparable string.
 */
#pragma once

// Dictation over stand-ins: scripted audio and recogniser, and timers that move only with a
// fake clock, so every timed rule is checked without waiting.

#include "AsyncSupport.h"
#include "FakeClock.h"
#include "panel/DictationTimers.h"
#include "panel/VoiceInputManager.h"
#include "platform/speech/ScriptedSpeech.h"

#include <QStringList>

#include <algorithm>
#include <list>

namespace quorvane::test {

// Jobs run on the thread that calls advance(), at their due time on the fake clock.
class ManualDictationTimers final : public DictationTimers {
public:
    explicit ManualDictationTimers(FakeClock& clock)
        : m_clock(clock)
    {
    }

    // A job with `every` at zero runs once, otherwise it repeats. The first due time counts from
    // the fake clock's present reading.
    std::shared_ptr<DictationTimer> schedule(std::chrono::milliseconds first, std::chrono::milliseconds every,
                                             std::function<void()> job) override
    {
        auto entry = std::make_shared<Entry>();
        entry->due = now() + first;
        entry->every = every;
        entry->job = std::move(job);
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        return entry;
    }
    void shutdown(std::chrono::milliseconds) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

    // With the clock at 0 and a job due after 100 ms and every 100 ms from then on, advance(250)
    // runs it at 100 and 200 and leaves the clock at 250. The next entry is chosen afresh after
    // each job, so what a job schedules or cancels takes effect within the same call.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds target = now() + by;
        for (;;) {
            std::shared_ptr<Entry> next;
            {
                std::lock_guard lock(m_mutex);
                m_entries.remove_if([](const auto& e) { return e->cancelled.load(); });
                // The strict comparison lets the entry scheduled first win when two are due at the
                // same time.
                for (const auto& e : m_entries)
                    if (e->due <= target && (!next || e->due < next->due))
                        next = e;
                if (next) {
                    if (next->every.count() > 0)
                        next->due += next->every;
                    else
                        m_entries.remove(next);
                }
            }
            if (!next)
                break;
            // A repeating entry has already been moved to its next turn, so the period is taken
            // off again to find when this run is due.
            const std::chrono::milliseconds at = next->every.count() > 0 ? next->due - next->every : next->due;
            if (at > now())
                m_clock.advance(at - now());
            // Run without the lock, since a job may call schedule(), which takes the same
            // non-recursive mutex.
            next->job();
        }
        if (target > now())
            m_clock.advance(target - now());
    }

private:
    struct Entry final : DictationTimer {
        std::chrono::milliseconds due{0};
        std::chrono::milliseconds every{0};
        std::function<void()> job;
        std::atomic<bool> cancelled{false};
        void cancel() override { cancelled.store(true); }
    };
    std::chrono::milliseconds now() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.elapsed());
    }

    FakeClock& m_clock;
    std::mutex m_mutex;
    std::list<std::shared_ptr<Entry>> m_entries;
};

// The manager is declared last and so destroyed first, before the clock it points to. Its locale
// callback captures this, so a world must stay at its address.
struct DictationWorld {
    FakeClock clock;
    std::shared_ptr<ScriptedAudioInput> audio = std::make_shared<ScriptedAudioInput>();
    std::shared_ptr<ScriptedSpeechRecognizers> speech = std::make_shared<ScriptedSpeechRecognizers>();
    std::shared_ptr<ManualDictationTimers> timers = std::make_shared<ManualDictationTimers>(clock);
    // The user's locale as the manager reads it; main thread.
    QLocale locale{QLocale::English, QLocale::UnitedStates};
    VoiceInputManager manager{VoiceInputEnvironment{audio, speech, timers, &clock, [this] { return locale; }}};

    std::shared_ptr<ScriptedSpeechRequest> request() const { return speech->lastRequest(); }
};

// A transcription under way; its outcome fills in when it ends.
struct Listening {
    std::shared_ptr<testing::Outcome<QString>> outcome = std::make_shared<testing::Outcome<QString>>();

    Listening(VoiceInputManager& manager, double maxDuration = 60, std::optional<QLocale> locale = std::nullopt)
    {
        // The lambda captures nothing because the closure is gone once this statement ends, while
        // its parameters live on in the coroutine frame. The manager is held by reference and must
        // outlive the transcription.
        [](VoiceInputManager& m, double limit, std::optional<QLocale> l,
           std::shared_ptr<testing::Outcome<QString>> out) -> QCoro::Task<> {
            try {
                QCoro::Task<QString> running = m.transcribeOneShot(limit, l);
                out->value = co_await std::move(running);
            } catch (...) {
                out->error = std::current_exception();
            }
            out->finished = true;
        }(manager, maxDuration, std::move(locale), outcome);
    }

    bool ended() const { return outcome->finished; }
    bool wait(std::chrono::milliseconds deadline = testing::testDeadline) const
    {
        return testing::spinUntil([o = outcome] { return o->finished; }, deadline);
    }
    // The text, or "error:<case>".
    QString result() const
    {
        if (!outcome->finished)
            return QStringLiteral("running");
        if (outcome->error) {
            try {
                std::rethrow_exception(outcome->error);
            } catch (const VoiceInputFailure& failure) {
                // Indexed by the error's integer value, so the order must match the enum's.
                static const char* names[] = {"permissionDenied", "recognizerUnavailable", "audioEngineFailed",
                                              "cancelled", "noMicrophone"};
                return QStringLiteral("error:") + QString::fromLatin1(names[int(failure.error())]);
            } catch (...) {
                return QStringLiteral("error:other");
            }
        }
        return *outcome->value;
    }
};

} // namespace quorvane::test
