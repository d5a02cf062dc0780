#pragma once

// Text services for the features that read mail as text: ICU regular expressions with a
// bounded running time, Unicode helpers (line breaks, trimming, root-locale case and
// folding, scalar properties), word and sentence division on ICU's break iterators, the
// dominant language of a text (CLD2), English language names, and the name tagger of the
// personal-detail masking. Positions are UTF-16 code units (the units of QString).
// Everything here may be called from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace quorvane {

// A compiled ICU regular expression. Every search runs under the match engine's limits, so
// that a pattern that backtracks badly on hostile mail ends with a time-out instead of
// holding its thread: the caller decides what a time-out means.
class IcuRegex {
public:
    // ICU counts the limit in steps of its match engine (10,000 steps a unit). This default
    // ends the worst inputs known for the patterns that run on received mail in roughly a
    // tenth of a second and is far above what ordinary mail needs.
    static constexpr int defaultTimeLimit = 400;
    // The backtracking stack a search may use (bytes); beyond it the search counts as timed out.
    static constexpr int stackLimitBytes = 8 * 1024 * 1024;

    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        // Group i (1-based) at index i - 1; start -1 when the group took no part.
        QList<std::pair<qsizetype, qsizetype>> groups;

        bool hasGroup(int group) const;
        QString captured(QStringView text, int group) const;
    };

    struct Matches {
        // Left to right; with a time-out, those found before it.
        QList<Match> found;
        // The search ran out of its time or stack limit before reaching the end of the text.
        bool timedOut = false;
    };

    enum class Search { found, notFound, timedOut };

    explicit IcuRegex(const QString& pattern, bool caseInsensitive = false);
    ~IcuRegex();
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    bool isValid() const { return m_pattern != nullptr; }
    // Every match, left to right, within one budget of `timeLimit` (ICU units) for the whole
    // text. Ordinary text costs the patterns used on mail up to about half a unit per KB, so
    // the default covers ordinary texts of several hundred KB. An invalid pattern finds
    // nothing and does not time out.
    Matches matches(QStringView text, int timeLimit = defaultTimeLimit) const;
    // Whether the pattern occurs in `text`.
    Search search(QStringView text, int timeLimit = defaultTimeLimit) const;

    // The pattern text that matches `literal` exactly.
    static QString escaped(const QString& literal);

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

namespace TextAnalysis {

// --- Line breaks and trimming ---

// A newline character: LF, VT, FF, CR, NEL, U+2028 or U+2029 (CR LF counts as one).
bool isNewline(char32_t scalar);
// The pieces of `text` between newline characters, empty ones included ("a\n\nb" gives
// "a", "", "b"; "" gives one empty line).
QStringList lines(QStringView text);
// Without Unicode white space (newlines included) at either end.
QString trimmed(QStringView text);
// Without spaces and tabs at either end; other white space stays.
QString trimmedSpacesAndTabs(QStringView text);

// --- Case, normalization and folding (locale-independent: ICU's root rules) ---

// Full lower-casing by the root rules: the dotted capital I becomes "i" and a combining dot,
// never the Turkish dotless form.
QString lowerCased(QStringView text);
QString nfc(QStringView text);
// Accents and other non-spacing marks removed, then lower-cased: "Ångström" and "angstrom"
// fold alike. NFD, drop the marks, NFC, lower-case; no transliterator, so thread-safe.
QString folded(QStringView text);
// Accents and other non-spacing marks removed and the case folded by the rules of a language
// (an ISO 639 code such as "tr"): Turkish and Azeri keep the dotted and dotless I apart
// ("I" folds to "ı", "İ" to "i"); every other language folds as the root does.
QString foldedInLocale(QStringView text, QStringView language);

// --- Scalar properties ---

bool hasEmoji(char32_t scalar);
bool hasEmojiPresentation(char32_t scalar);
// An emoji for counting: Emoji_Presentation, or Emoji above U+238C (so digits, "#", "*",
// U+00A9 and U+00AE do not count although they carry the Emoji property).
bool isEmojiScalar(char32_t scalar);
qsizetype emojiScalarCount(QStringView text);
bool isAlphabetic(char32_t scalar);
bool isCased(char32_t scalar);
enum class NumericType { none, decimal, digit, numeric };
NumericType numericType(char32_t scalar);
// General categories: letter (L*), mark (M*), number (N*), punctuation (P*), decimal digit (Nd).
bool isLetter(char32_t scalar);
bool isMark(char32_t scalar);
bool isNumber(char32_t scalar);
bool isPunctuation(char32_t scalar);
bool isDecimalDigit(char32_t scalar);
// The first character of `text` is upper case or has no case at all ("Hello", "123", "東");
// false for an empty text.
bool startsUpperOrUncased(QStringView text);

// --- Words and sentences ---

struct WordToken {
    QString text;
    // The token's UTF-16 range in the divided text.
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const WordToken&, const WordToken&) = default;
};

// The words of `text` in text order: ICU word segments that are words, numbers, kana or
// ideographs (spaces and punctuation dropped), trimmed. Chinese and Japanese are divided by
// ICU's dictionaries.
QList<WordToken> words(QStringView text);
// The sentences of `text`, trimmed, empty ones dropped.
QStringList sentences(QStringView text);

// --- Names ---

struct NameSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

struct NameSpans {
    QList<NameSpan> spans;
    // The word search ran out of time: spans past that point are missing.
    bool timedOut = false;
};

// Spans of `text` that look like people's names, the words of one name joined into one
// span, without surrounding punctuation or whitespace. A heuristic: a word after a form of
// address (Mr, Dr, Frau, ...) or a common given name from a built-in list starts a name,
// and up to two directly following capitalised words join it as surnames.
NameSpans personalNameSpans(const QString& text, int timeLimit = IcuRegex::defaultTimeLimit);

// The English name of a language given by a BCP 47 tag ("de" gives "German"); none when
// ICU knows no name for it.
std::optional<QString> englishLanguageName(QStringView tag);

} // namespace TextAnalysis

// The dominant language of a text, recognised by CLD2 in plain-text mode. Codes are BCP 47
// in the forms the features use: "zh-Hans" and "zh-Hant", "nb" for Norwegian, "he", "jv".
class LanguageRecognizer {
public:
    struct Hypothesis {
        QString code;
        // CLD2's share of the text in this language (its percentage ÷ 100) when CLD2 calls
        // the result reliable; 0 when it does not (short or mixed texts).
        double probability = 0;
    };

    // The language CLD2 sums the text up as (it passes over English when another language
    // has a fair share, as with English boilerplate under a message); none when CLD2 finds
    // none (empty text, digits, symbols).
    static std::optional<QString> dominant(QStringView text);
    static std::optional<Hypothesis> best(QStringView text);
};

} // namespace quorvane
