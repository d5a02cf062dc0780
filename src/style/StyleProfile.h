#pragma once

// The learned writing-style features of one scope (one message, all sent mail, a recipient,
// a topic or an account), merged by sample-count-weighted means and summed counters, and
// rendered into the style block of a drafting prompt.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

namespace quorvane {

struct StyleProfile {
    using Counts = QHash<QString, qint64>;

    qint64 sampleCount = 0;
    double avgSentenceLength = 0;
    double avgParagraphCount = 0;
    double commaPerSentence = 0;
    double exclamationRate = 0;
    double questionRate = 0;
    Counts greetings;
    Counts signoffs;
    Counts openings;
    Counts phraseTokens;
    double formalityScore = 0;
    double avgWordsPerEmail = 0;
    double emojiRate = 0;
    bool firstNameOnSignoff = false;

    // Folds `other` in: weighted means of the doubles, summed counts, sticky name flag.
    // Two profiles whose sample counts add up to 0 or less leave this one untouched.
    void merge(const StyleProfile& other);

    // The style block of a prompt; several lines without a final line break. Numbers use
    // "." whatever the locale, so prompts read alike on every machine.
    QString promptDescription(const QString& label) const;

    bool operator==(const StyleProfile&) const = default;
};

// Profiles by recipient, topic or account key.
using StyleProfileMap = QHash<QString, StyleProfile>;

// Strict JSON: all fourteen keys written; all required on read with their exact types.
void to_json(nlohmann::json& j, const StyleProfile& profile);
void from_json(const nlohmann::json& j, StyleProfile& profile);

// The stored profile files: one profile, or an object of profiles by key. A learned style holds
// hundreds of thousands of phrase counts, so these write compact JSON straight from the values
// (keys in no fixed order) and read it without building a document first. Reading has the
// outcome of the strict nlohmann decode above, for any input: a document the direct reader
// does not take in one pass goes through that decode. Both throw JsonDecodeError.
QByteArray encodeStyleProfile(const StyleProfile& profile);
QByteArray encodeStyleProfileMap(const StyleProfileMap& profiles);
StyleProfile decodeStyleProfile(const QByteArray& bytes);
StyleProfileMap decodeStyleProfileMap(const QByteArray& bytes);
// Whether the decoders would take the bytes, without keeping what they read: throws as they do.
void checkStyleProfile(const QByteArray& bytes);
void checkStyleProfileMap(const QByteArray& bytes);

} // namespace quorvane
