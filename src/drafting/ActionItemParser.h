#pragma once

// The lines of a model's action-items answer as items: one per non-empty line, without its
// list marker, with the date and time the line names (the last one when it names several;
// month and weekday names are read in the line's language and the whole answer's too).
// Headings and closing remarks are items too. Pure; any thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorvane {

class DatePhraseRecognizer;

namespace ActionItemParser {

struct ParsedLine {
    // The cleaned line, never empty; a date phrase stays part of it.
    QString text;
    std::optional<QDateTime> date;

    bool operator==(const ParsedLine&) const = default;
};

// With a recogniser for the user's locale and time zone, made once for the call; relative
// phrases resolve against `reference`.
QList<ParsedLine> parse(QStringView text, const QDateTime& reference);
// With the given recogniser; none leaves every date absent.
QList<ParsedLine> parse(QStringView text, const QDateTime& reference, const DatePhraseRecognizer* recognizer);

} // namespace ActionItemParser

} // namespace quorvane
