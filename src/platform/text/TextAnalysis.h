#pragma once

// Text analysis shared by the personal-detail masking: a compiled ICU regular expression
// that reports positions in UTF-16 code units (the units of QString), and the name tagger
// that finds people's names in free text.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace quorvane {

class IcuRegex {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        // Group i (1-based) at index i - 1; start -1 when the group took no part.
        QList<std::pair<qsizetype, qsizetype>> groups;

        bool hasGroup(int group) const;
        QString captured(const QString& text, int group) const;
    };

    explicit IcuRegex(const QString& pattern, bool caseInsensitive = false);
    ~IcuRegex();
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    bool isValid() const { return m_pattern != nullptr; }
    // Every match, left to right; safe to call from several threads at once.
    QList<Match> matches(const QString& text) const;
    bool search(const QString& text) const;

    // The pattern text that matches `literal` exactly.
    static QString escaped(const QString& literal);

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

namespace TextAnalysis {

struct NameSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Spans of `text` that look like people's names, the words of one name joined into one
// span, without surrounding punctuation or whitespace. A heuristic: a word after a form of
// address (Mr, Dr, Frau, ...) or a common given name from a built-in list starts a name,
// and up to two directly following capitalised words join it as surnames.
QList<NameSpan> personalNameSpans(const QString& text);

} // namespace TextAnalysis

} // namespace quorvane
