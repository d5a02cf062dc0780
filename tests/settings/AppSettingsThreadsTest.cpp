// Background work reads the settings while the main thread changes them. Run under
// ThreadSanitizer by scripts/tsan-check; in the regular build it checks that every value
// read is one that was written whole.

#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace quorvane;

namespace {

using K = AIProviderKind;

TEST(AppSettingsThreads, WorkersReadWhileTheMainThreadWrites)
{
    DefaultsStore store;
    AppSettings settings(store);
    settings.setTelemetryRecorder([](const TelemetryEvent&) {});

    // Long and short texts, so that a torn read would show as a text never written.
    const std::vector<QString> signatures = {QString(), QStringLiteral("— A"),
                                             QString(300, QLatin1Char('x')) + QStringLiteral("end")};
    const std::vector<ModelOverrides> overrides = {
        {},
        {{K::claude, "claude-sonnet"}},
        {{K::openai, "gpt-5.4"}, {K::gemini, QString(200, QLatin1Char('g'))}},
    };
    // Both sets are complete before the threads start and are not changed afterwards, so the
    // readers can search them without a lock.
    const std::set<QString> signatureSet(signatures.begin(), signatures.end());
    // Only one of the override maps names claude. With the others, model() falls back to the
    // default, so these two texts are the only valid answers.
    const std::set<QString> claudeModels = {defaultModel(K::claude), QStringLiteral("claude-sonnet")};

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            // Relaxed order is enough because the flag hands over no other data; it only ends the
            // loop.
            while (!stop.load(std::memory_order_relaxed)) {
                if (!signatureSet.count(settings.userSignature()))
                    ++badReads;
                if (!claudeModels.count(settings.model(K::claude)))
                    ++badReads;
                const qint64 limit = settings.maxIndexedMessages();
                if (limit < 100 || limit > 2000)
                    ++badReads;
                const K active = settings.activeProvider();
                // These are the three providers the writer cycles through, and ollama is also the
                // starting value.
                if (active != K::ollama && active != K::groq && active != K::claude)
                    ++badReads;
                // The results from here on are dropped. The calls are there to overlap with the
                // writes, including a read that goes straight to the store.
                settings.modelOverrides();
                settings.completionCount(K::groq);
                settings.defaultReplyActionOverride();
                settings.maskPersonalDetails();
                store.string(QStringLiteral("userSignature"));
            }
        });
    }

    const K providers[] = {K::ollama, K::groq, K::claude};
    for (int i = 0; i < 600; ++i) {
        settings.setUserSignature(signatures[i % signatures.size()]);
        settings.setModelOverrides(overrides[i % overrides.size()]);
        // Runs from 0 to 4193, so it passes both ends of the range: up to i = 14 the value is
        // raised to 100, from i = 286 it is cut to 2000.
        settings.setMaxIndexedMessages(i * 7);
        settings.setActiveProvider(providers[i % 3]);
        settings.setMaskPersonalDetails(i % 2 == 0);
        settings.setDefaultReplyActionOverride(i % 2 ? std::optional<QString>(QStringLiteral("reply")) : std::nullopt);
        settings.recordCompletion(K::groq);
        // Delivers the queued provider events now and then, so that this also happens while the
        // readers are busy.
        if (i % 50 == 0)
            QCoreApplication::sendPostedEvents(&settings);
    }
    stop = true;
    // The threads use this function's locals by reference, so they must finish before it returns
    // and before badReads is judged.
    for (auto& reader : readers)
        reader.join();
    QCoreApplication::sendPostedEvents(&settings);

    EXPECT_EQ(badReads.load(), 0);
    // One completion is recorded in each of the 600 rounds, so a lower count means one was lost.
    EXPECT_EQ(settings.completionCount(K::groq), 600);
}

} // namespace
