#pragma once

// The learned writing-style features of one scope (one message, all sent mail, a recipient,
// a topic or an account), merged by sample-count-weighted means and summed counters, and
// rendered into the style block of a drafting prompt.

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

// Strict JSON: all fourteen keys written; all required on read with their exact types.
void to_json(nlohmann::json& j, const StyleProfile& profile);
void from_json(const nlohmann::json& j, StyleProfile& profile);

} // namespace quorvane
