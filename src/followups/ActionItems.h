#pragma once

// Action items drafted from an answer for review, their fingerprints, and which of them were
// already exported per answer. Plain values; the review and the export live with their view.

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvane {

class DatePhraseRecognizer;

enum class ActionItemDestination { reminders, calendar };

QString rawValue(ActionItemDestination destination);
std::optional<ActionItemDestination> actionItemDestinationFromRawValue(const QString& text);

// One item the user reviews before it is exported. The review edits the selection, title,
// date, owner and destination; the fingerprint stays the one of the text first extracted.
struct ActionItemDraft {
    QUuid id;
    QString sourceFingerprint;
    bool isSelected = true;
    QString title;
    std::optional<QDateTime> dueDate;
    QString owner;
    ActionItemDestination destination = ActionItemDestination::reminders;

    bool operator==(const ActionItemDraft&) const = default;
};

namespace ActionItemText {
// `line` without a leading list marker and the white space after it: one "-", "*" or "•", or
// decimal digits followed by a full stop ("1." goes, "1" without the stop stays).
QStringView withoutListMarker(QStringView line);
// One action line: spaces and tabs trimmed (line ends are separators, never inside), then the
// marker removed; none when the trimmed line is empty.
std::optional<QString> renderedLine(QStringView line);
// Every line of `text` as renderedLine() gives it, split at each newline character.
QStringList renderedLines(QStringView text);
} // namespace ActionItemText

namespace ActionItemFingerprint {
// 64 lowercase hexadecimal characters: SHA-256 of the text trimmed, folded (case and
// accents), lower-cased and with each white-space run made one space; independent of the
// user's locale.
QString make(QStringView text);
} // namespace ActionItemFingerprint

namespace ActionItemReviewBuilder {
// One draft per distinct item line of the answer (see ActionItemParser), in the order of the
// text, each with the date its line names. Lines equal once folded in the user's locale
// (case and accents) and with white space collapsed are kept once: the first wins. New drafts
// are selected, without owner, bound for reminders. Relative dates resolve against
// `reference`, in the user's locale and time zone.
QList<ActionItemDraft> makeDrafts(QStringView answer, const QDateTime& reference);
// The same with the locale of the de-duplication and the date recogniser given; no
// recogniser leaves every date absent.
QList<ActionItemDraft> makeDrafts(QStringView answer, const QDateTime& reference, const QLocale& locale,
                                  const DatePhraseRecognizer* recognizer);
} // namespace ActionItemReviewBuilder

// Which answer is being exported (at most one at a time) and, per answer, the fingerprints
// already exported, so that reviewing or exporting again never makes a second copy.
struct ActionItemExportState {
    std::optional<QUuid> exportingGeneration;
    QHash<QUuid, QSet<QString>> committedByGeneration;

    // True, and the answer marked as exporting, when no export runs; false and no change
    // otherwise (for this or any other answer).
    bool beginExport(const QUuid& generation);
    // Ends the export of this answer; another answer's export is left alone.
    void finishExport(const QUuid& generation);
    void markCommitted(const ActionItemDraft& draft, const QUuid& generation);
    // The drafts, in order, whose fingerprint was not exported for this answer; selection
    // plays no part.
    QList<ActionItemDraft> pendingItems(const QList<ActionItemDraft>& drafts, const QUuid& generation) const;
    // How many fingerprints were exported for this answer.
    qsizetype committedCount(const QUuid& generation) const;
    bool isExporting() const { return exportingGeneration.has_value(); }
    bool canDismissReview() const { return !exportingGeneration.has_value(); }

    bool operator==(const ActionItemExportState&) const = default;
};

} // namespace quorvane
