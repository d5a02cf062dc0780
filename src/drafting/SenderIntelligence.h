#pragma once

// What the user's own sent mail says about their correspondence with one address: how many
// messages were learned, when the first and last were written, recurring words and the
// usual reply length. Pure functions over the style learner's recipient samples; nothing
// is kept or written. The sample lookup may touch the sample store's files, so callers on
// the main thread run it elsewhere (the panel does).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

struct SenderProfile {
    // The address exactly as asked for.
    QString address;
    std::optional<QString> displayName;
    std::optional<QDateTime> firstSeen;
    std::optional<QDateTime> lastSeen;
    int totalSent = 0;
    QStringList topics;
    double avgUserReplyLength = 0;

    bool operator==(const SenderProfile&) const = default;
};

namespace SenderIntelligence {

// One stored message the user sent: its body and its date as the mail program wrote it.
struct Sample {
    QString body;
    QString date;
};
// The samples sent to a key (lower-cased, trimmed address), at most five.
using SampleSource = std::function<QList<Sample>(const QString& key)>;

// The style learner's samples (the shared indexer, created on first use).
SampleSource styleLearnerSamples();

// Always a profile: `totalSent` 0 with no dates, topics or length means nothing is known.
std::optional<SenderProfile> profile(const QString& address, const SampleSource& samples = styleLearnerSamples());

// The lookup key of an address: lower-cased, then trimmed of white space other than line ends.
QString sampleKey(const QString& address);
// The mail program's date texts (three fixed patterns, then the mail host's own), read in
// en_US_POSIX and the default time zone; none for any other form.
std::optional<QDateTime> parseDate(const QString& text);
// Words (maximal runs of letters) of 5 or more characters seen at least twice across the
// bodies, most frequent first, equal counts alphabetically, at most five.
QStringList topicsFromBodies(const QStringList& bodies);
// Runs between Unicode white space.
int wordCount(const QString& body);

} // namespace SenderIntelligence

} // namespace quorvane
