#pragma once

// A style indexer over a temporary data folder: learned profiles written as a stored
// generation before it opens, sent samples saved into its store afterwards, and voice
// preferences of its own.

#include "SampleStoreFixtures.h"
#include "TempDir.h"

#include "style/StyleIndexer.h"
#include "style/VoicePreferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvane::test {

inline StyleProfile learnedProfile(qint64 samples, double words = 60, double formality = 0.5)
{
    StyleProfile p;
    p.sampleCount = samples;
    p.avgWordsPerEmail = words;
    p.avgSentenceLength = 12.5;
    p.avgParagraphCount = 2;
    p.formalityScore = formality;
    p.greetings.insert(QStringLiteral("Hi"), samples);
    return p;
}

struct StyleContextFixture {
    TempDir dir;
    VoicePreferencesStore prefs{dir.file(QStringLiteral("voice_preferences.json"))};
    std::unique_ptr<StyleIndexer> indexer;

    QString data() const { return dir.file(QStringLiteral("Quorvane")); }

    // Opens the indexer, with `learned` stored as its generation first when given.
    void open(const std::optional<StyleGenerationSnapshot>& learned = std::nullopt)
    {
        indexer.reset();
        if (learned) {
            StyleIndexer writer(prefs, {.dataDirectory = data()});
            writer.writeEmbeddedGeneration(*learned, writer.store().root());
        }
        indexer = std::make_unique<StyleIndexer>(prefs, StyleIndexer::Options{.dataDirectory = data()});
    }

    // Saves one sent message of `accountID`; returns its sample id.
    QString add(const QString& messageId, const QString& recipient, const QString& topic, const QString& body,
                const QString& date, const std::optional<QString>& accountID = QStringLiteral("work"),
                const std::optional<QString>& accountName = std::nullopt)
    {
        indexer->store().save(messageId, recipient, topic, body, date, accountName, std::nullopt, accountID);
        return SampleStore::hash(messageId);
    }

    void setPreferences(const QString& account, const VoicePreferencesStore::Mutation& mutation)
    {
        prefs.update(account, std::nullopt, mutation);
    }
};

inline StyleGenerationSnapshot learnedGeneration(StyleProfile global, StyleProfileMap recipients, StyleProfileMap topics,
                                                 StyleProfileMap accounts)
{
    StyleGenerationSnapshot s;
    s.global = std::move(global);
    s.recipients = std::move(recipients);
    s.topics = std::move(topics);
    s.accounts = std::move(accounts);
    s.indexedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    s.accountScopeVersion = StyleIndexer::trustedAccountScopeVersion;
    return s;
}

} // namespace quorvane::test
