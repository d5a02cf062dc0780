#pragma once

// Pure text functions that read one e-mail the user wrote: they measure a sent body into a
// one-message StyleProfile and cut quoted history out of any body. No state of their own;
// every function may run on any thread, several at once. Lengths and positions are in
// user-perceived characters.

#include "style/StyleProfile.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace quorvane::StyleTokenizer {

// --- Measuring and quote stripping ---

StyleProfile extract(const QString& body);
// extract() with its phrase map left empty: the phrases it would count come in `phrases`,
// in text order, a repeated one as often as it occurs (for callers that add them up
// elsewhere).
StyleProfile extract(const QString& body, QStringList& phrases);
// The writer's own lines joined with "\n": quoted lines dropped, and everything from the
// first original-message, forwarded-message or reply-attribution line on.
QString stripQuotedReplies(const QString& text);

// --- Building blocks ---

// The greeting as written, from the first non-empty line.
std::optional<QString> detectGreeting(const QString& text);
// The sign-off as written, from the earliest of the last five non-empty lines that has one.
std::optional<QString> detectSignoff(const QString& text);
// The first (at most four) words of the first sentence that opens with no greeting, lower-cased.
std::optional<QString> detectOpener(const QString& text);
// Three-word phrases with at most one stop word, lower-cased, in text order with repeats.
QStringList extractRecurringPhrases(const QString& text);
// Whether the last non-empty line is a short capitalised name rather than a sign-off.
bool signoffEndsWithName(const QString& text);
QStringList sentenceSplit(const QString& text);
QStringList wordTokens(const QString& text);
// `line` trimmed and lower-cased: whether it reads as "On <date>, <name> wrote:" in any of
// the known languages.
bool looksLikeReplyHeader(const QString& line);

// The quote stripper's fixed lists, lower case, applied to every text whatever its language.
const QStringList& originalMessageMarkers();
const QStringList& forwardedMessageMarkers();
const QStringList& attributionVerbs();
const QStringList& attributionOpeners();

// --- Lexicons ---

struct Lexicon {
    QStringList greetings;
    QStringList signoffs;
    QStringList formalMarkers;
    QStringList casualMarkers;
    QSet<QString> stopWords;
};

// The fifteen lexicons by language code ("en", "nb", "de", "fr", "es", "ja", "zh-Hans", "ru",
// "pt-BR", "ar", "it", "nl", "ko", "pl", "hi"), in ascending order of the code's text.
// Built once, read-only afterwards.
const std::map<QString, Lexicon>& lexicons();
// Every lexicon's greetings (or sign-offs), each text once, longest first.
const QStringList& greetingMarkers();
const QStringList& signoffMarkers();

// The code of the lexicon for the dominant language of the text's first 4,000 characters;
// "en" for languages without a lexicon and for unrecognised text.
QString languageCode(const QString& text);
// The lexicon whose markers the text hits most often; the detected language's on a tie.
const Lexicon& lexiconForText(const QString& text);
// Both lower-cased. Whether the first occurrence of `marker` stands free (no letter or
// number on either side); CJK and Hangul markers count wherever they stand.
bool containsMarker(const QString& marker, const QString& text);

} // namespace quorvane::StyleTokenizer
