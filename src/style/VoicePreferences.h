#pragma once

// The per-account voice controls the user sets by hand (greeting, three sliders, banned
// phrases, pinned and excluded samples) and the one JSON file that keeps them.
//
// The store refuses a sample decision taken on a list of samples that a re-index commit or
// a wipe has since replaced (the sample generation), and never overwrites a file it could
// not read: such a file is moved aside first, and only when that move fails are updates
// blocked.

#include "foundation/FileSystem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace quorvane {

class Clock;

struct VoiceAccountPreferences {
    QString account;           // as the caller named it, trimmed
    QString preferredGreeting; // one line, at most 80 characters; empty = no preference
    qint64 brevity = 0;        // -2 … 2 each; 0 = no preference
    qint64 directness = 0;
    qint64 warmth = 0;
    QStringList neverUsePhrases;   // one line each, ≤ 120 characters, ≤ 40, unique ignoring case and accents
    QStringList exemplarSampleIDs; // ≤ 100, none also excluded
    QStringList excludedSampleIDs; // ≤ 500
    QDateTime updatedAt;

    static constexpr qsizetype maxGreetingLength = 80;
    static constexpr qsizetype maxPhraseLength = 120;
    static constexpr qsizetype maxPhrases = 40;
    static constexpr qsizetype maxExemplars = 100;
    static constexpr qsizetype maxExclusions = 500;

    // Trimmed, accents folded away, lower-cased: every lookup and stored entry uses it.
    static QString accountKey(const QString& account);
    // Accents folded away (canonical decomposition without its combining marks), lower-cased.
    static QString comparisonForm(const QString& text);
    static QString singleLine(const QString& text, qsizetype maximumLength);
    static QStringList uniqueStrings(const QStringList& list, qsizetype maximumCount);

    void normalize();
    // The prompt lines for these controls; none when the record expresses no preference.
    std::optional<QString> promptInstructions() const;

    bool operator==(const VoiceAccountPreferences&) const = default;
};

// Every key optional on read (null counts as missing, a wrong type throws JsonDecodeError);
// every key written.
void to_json(nlohmann::json& j, const VoiceAccountPreferences& preferences);
void from_json(const nlohmann::json& j, VoiceAccountPreferences& preferences);

class VoicePreferencesError : public std::runtime_error {
public:
    enum class Code { staleSampleGeneration };
    explicit VoicePreferencesError(Code code);
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

class VoicePreferencesStore {
public:
    using Mutation = std::function<void(VoiceAccountPreferences&)>;

    static constexpr const char* fileName = "voice_preferences.json";
    static constexpr const char* unreadablePrefix = "voice_preferences.unreadable-";
    static constexpr const char* changedNotification = "voiceStudioPreferencesChanged";

    // The process-wide store at the default location (created on first use, never released).
    static VoicePreferencesStore& shared();
    static QString defaultFilePath();

    // Loads the file at once (never throws). The file system performs every read, move,
    // listing and removal, the wipe's included, so tests can make one fail; it and the clock
    // must outlive the store.
    explicit VoicePreferencesStore(const std::optional<QString>& filePath = {},
                                   FileSystem& fileSystem = FileSystem::real(), const Clock* clock = nullptr);
    VoicePreferencesStore(const VoicePreferencesStore&) = delete;
    VoicePreferencesStore& operator=(const VoicePreferencesStore&) = delete;

    const QString& filePath() const { return m_filePath; }

    // The stored record, or a fresh default one (not stored). Never touches the disk.
    VoiceAccountPreferences preferences(const QString& account) const;
    // Applies the mutation under the lock and writes the whole file. Throws
    // VoicePreferencesError when `expectedSampleGeneration` is given and stale, the kept
    // error while writes are blocked, or the write error (memory then stays as it was).
    // The mutation must not call the store.
    VoiceAccountPreferences update(const QString& account, std::optional<std::uint64_t> expectedSampleGeneration,
                                   const Mutation& mutation);
    // Deletes the file and every set-aside copy beside it. Memory is cleared even when a
    // deletion fails; then writes stay blocked until a later wipe succeeds and the first
    // error is thrown.
    void clearVerified();

    // Runs `body` with all records (sorted by account, case-insensitively) under the lock;
    // a pass that returns normally raises the sample generation by one. The body must not
    // call the store.
    template <typename Body>
    auto withLockedPreferences(Body&& body) -> decltype(body(std::declval<const QList<VoiceAccountPreferences>&>()))
    {
        std::unique_lock lock(m_mutex);
        const QList<VoiceAccountPreferences> records = sortedRecordsLocked();
        if constexpr (std::is_void_v<decltype(body(records))>) {
            body(records);
            ++m_sampleGeneration;
        } else {
            auto result = body(records);
            ++m_sampleGeneration;
            return result;
        }
    }

    std::uint64_t sampleGeneration() const;
    bool writesBlocked() const;
    bool loadRecoveryWarning() const;
    // The last load, save or wipe failure (nullptr when none).
    std::exception_ptr persistenceError() const;

private:
    using Accounts = std::map<QString, VoiceAccountPreferences>;
    struct LoadOutcome {
        Accounts accounts;
        std::exception_ptr error;
        bool writesBlocked = false;
        bool recoveryWarning = false;
    };
    LoadOutcome load();
    LoadOutcome setAside(std::exception_ptr error);
    bool quarantineUnreadableStore();
    void persist(const Accounts& accounts) const;
    VoiceAccountPreferences defaultRecord(const QString& account) const;
    QList<VoiceAccountPreferences> sortedRecordsLocked() const;
    QDateTime now() const;

    const QString m_filePath;
    FileSystem& m_fs;
    const Clock* m_clock;
    mutable std::mutex m_mutex;
    Accounts m_accounts;
    std::exception_ptr m_persistenceError;
    bool m_writesBlocked = false;
    bool m_loadRecoveryWarning = false;
    std::uint64_t m_sampleGeneration = 0;
};

} // namespace quorvane
