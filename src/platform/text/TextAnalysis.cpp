/*
 * Puts ICU and CLD2 behind functions on Qt strings, with positions kept in UTF-16 units. A regular
 * expression is compiled once; each search then makes its own limited matcher over an alias of the
 * caller's text and reports an engine error as a time-out. The name tagger walks over the words
 * that one such search finds, while words and sentences come from break iterators kept per thread.
 * The folding functions combine normalization, mark removal and case mapping. Language detection
 * first blanks characters CLD2 rejects, then passes UTF-8 on and renames some of the returned
 * codes.
 */
#include "platform/text/TextAnalysis.h"

#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

// CLD2's header uses FILE without including its declaration.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>

namespace quorvane {

namespace {

// A read-only ICU view of a UTF-16 buffer; it must not outlive `text`'s data.
icu::UnicodeString alias(QStringView text)
{
    // The false says the buffer need not end in a NUL, so a view into the middle of a string
    // works. ICU sees the same units at the same indexes, which is why its match positions can be
    // used on `text` directly.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Copies the characters out, so the result does not depend on the ICU string. The length is passed
// because getBuffer() does not promise a terminating NUL.
QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

// Groups count from 1, so 0 (the whole match, held in start and end) gives false, as does a number
// the pattern does not have. A group that took no part has start -1 and fails the last test.
bool IcuRegex::Match::hasGroup(int group) const
{
    return group >= 1 && group <= groups.size() && groups[group - 1].first >= 0;
}

// `text` must be the text that was searched, since only positions are stored: a group held as {3,
// 7} is read as mid(3, 4). A group without a part gives an empty string, so ask hasGroup() to tell
// it from one that matched nothing.
QString IcuRegex::Match::captured(QStringView text, int group) const
{
    if (!hasGroup(group))
        return {};
    const auto [start, end] = groups[group - 1];
    return text.mid(start, end - start).toString();
}

IcuRegex::IcuRegex(const QString& pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source = alias(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    // A pattern that does not compile leaves m_pattern null. Nothing is thrown or logged:
    // isValid() is how a caller finds out, and both search methods check for null before using the
    // pattern.
    if (U_SUCCESS(status))
        m_pattern = std::move(compiled);
}

// The destructor and the moves are defined here because the header only forward-declares
// icu::RegexPattern, and unique_ptr needs the complete type to delete it.
IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

namespace {

// A matcher of its own for one search (the pattern is shared read-only between threads),
// with both engine limits set. Null when ICU cannot make one.
std::unique_ptr<icu::RegexMatcher> limitedMatcher(const icu::RegexPattern& pattern,
                                                  const icu::UnicodeString& input, int timeLimit)
{
    // One status runs through all three calls. ICU functions do nothing once it holds a failure,
    // so a single check at the end covers the matcher and both limits, and no matcher gets out
    // with a limit unset.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    // ICU reads 0 as "no limit": a caller's 0 still gets the smallest budget.
    if (matcher)
        matcher->setTimeLimit(std::max(timeLimit, 1), status);
    if (matcher)
        matcher->setStackLimit(IcuRegex::stackLimitBytes, status);
    if (U_FAILURE(status))
        return nullptr;
    return matcher;
}

} // namespace

IcuRegex::Matches IcuRegex::matches(QStringView text, int timeLimit) const
{
    Matches result;
    if (!m_pattern)
        return result;
    const icu::UnicodeString input = alias(text);
    // The matcher refers to `input` and does not copy it, so `input` has to be declared first and
    // so destroyed last.
    const std::unique_ptr<icu::RegexMatcher> matcher = limitedMatcher(*m_pattern, input, timeLimit);
    // A search that could not run is as unfinished as one that ran out of time.
    if (!matcher) {
        result.timedOut = true;
        return result;
    }
    const int32_t groupCount = matcher->groupCount();
    UErrorCode status = U_ZERO_ERROR;
    while (true) {
        // The same matcher runs to the end of the text, so all finds draw on one time budget.
        // After an empty match find() moves on by itself, so a pattern such as "a*" cannot hold
        // the loop in one place.
        const bool found = matcher->find(status);
        // Any engine error ends the search as a time-out, stack overflow included. Matches already
        // in the result stay there.
        if (U_FAILURE(status)) {
            result.timedOut = true;
            break;
        }
        if (!found)
            break;
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        match.groups.reserve(groupCount);
        // ICU gives -1 for both ends of a group that took no part. It is stored all the same, so
        // that group i stays at index i - 1.
        for (int32_t group = 1; group <= groupCount; ++group)
            match.groups.append({matcher->start(group, status), matcher->end(group, status)});
        // Checked before the append, so a match whose positions could not be read is dropped and
        // not stored half filled.
        if (U_FAILURE(status)) {
            result.timedOut = true;
            break;
        }
        result.found.append(std::move(match));
    }
    return result;
}

// Stops at the first match, so it costs less than matches() when only the presence counts. An
// invalid pattern gives notFound, while a matcher that could not be made gives timedOut, in line
// with matches().
IcuRegex::Search IcuRegex::search(QStringView text, int timeLimit) const
{
    if (!m_pattern)
        return Search::notFound;
    const icu::UnicodeString input = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = limitedMatcher(*m_pattern, input, timeLimit);
    if (!matcher)
        return Search::timedOut;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    if (U_FAILURE(status))
        return Search::timedOut;
    return found ? Search::found : Search::notFound;
}

QString IcuRegex::escaped(const QString& literal)
{
    // \Q...\E quotes everything except a literal "\E", which is split out.
    QString quoted = literal;
    // The replacement closes the quote, matches a backslash and an E, and opens the quote again.
    // The literal a\Eb thus becomes \Qa\E\\E\Qb\E.
    quoted.replace(QStringLiteral("\\E"), QStringLiteral("\\E\\\\E\\Q"));
    return QStringLiteral("\\Q") + quoted + QStringLiteral("\\E");
}

namespace TextAnalysis {

namespace {

// Compared exactly, case included, with words as the tagger's expression cuts them. That
// expression stops before a full stop, so the entry is "Dr" and not "Dr."; personalNameSpans()
// steps over the stop itself.
const QSet<QString>& formsOfAddress()
{
    static const QSet<QString> words = {
        u"Mr"_qs,     u"Mrs"_qs,    u"Ms"_qs,     u"Miss"_qs,     u"Dr"_qs,      u"Prof"_qs,
        u"Herr"_qs,   u"Frau"_qs,   u"Fru"_qs,    u"Monsieur"_qs, u"Madame"_qs,  u"Mme"_qs,
        u"Señor"_qs,  u"Señora"_qs, u"Sr"_qs,     u"Sra"_qs,      u"Signor"_qs,  u"Signora"_qs,
        u"Pan"_qs,    u"Pani"_qs,   u"Meneer"_qs, u"Mevrouw"_qs,
    };
    return words;
}

// Common given names across the languages the product's letters use. Names that are also
// everyday capitalised words (May, Will, Mark, Grace, Bill, ...) are left out on purpose:
// tagging them at a sentence start would mask ordinary words.
const QSet<QString>& givenNames()
{
    // Built on the first call; C++ lets one thread build it while others wait, and afterwards it
    // is only read. Names are separated by single spaces, so an entry cannot hold a space itself.
    static const QSet<QString> names = [] {
        const QStringList list = QStringLiteral(
            "Aaron Adam Adrian Agnieszka Alan Alex Alexander Alexandra Alice Alicia Amanda Amelia "
            "Amy Ana Andrea Andreas Andrew Andrzej Angela Anna Anne Anton Antonio Astrid Barbara "
            "Ben Benjamin Bernd Brian Carlos Carmen Caroline Catherine Charlotte Chris Christian "
            "Christina Christine Claire Claudia Daniel Daniela David Diana Dominik Elena Elisabeth "
            "Elizabeth Ella Emily Emma Eric Erik Eva Fabian Felix Florian Francesca Francesco "
            "Frank Franz Fred Gabriel Gabriele George Giovanni Giulia Giuseppe Hannah Hans Harry "
            "Heike Helen Helena Henrik Ingrid Isabel Isabella Jack Jacob Jakob James Jan Jane "
            "Janet Jason Javier Jennifer Jens Jessica Joanna Johan Johann Johannes John Jonas "
            "Jorge Jose José Joseph Juan Julia Julian Julie Karen Karin Karl Katarzyna Kate "
            "Katharina Kevin Klaus Kristin Lars Laura Lea Lena Leon Linda Lisa Louis Louise Luca "
            "Lucas Lucia Luis Lukas Magnus Manuel Marco Marek Maria Marie Marta Martin Mary "
            "Matteo Matthew Max Maximilian Michael Michał Michel Miguel Monika Nathalie Nicolas "
            "Nina Nils Olivia Oliver Olga Pablo Paolo Patrick Paul Paula Pedro Peter Philipp "
            "Pierre Piotr Rachel Rafael Richard Robert Roberto Sabine Sam Samuel Sandra Sara "
            "Sarah Sebastian Sergio Simon Simone Sofia Sophie Stefan Stefanie Steven Susan "
            "Sven Thomas Tim Tobias Tom Tomasz Ulrike Ursula Vincent Wojciech Wolfgang Yuki")
                                    .split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return names;
}

// One match of the word expression: its range in the searched text and a copy of its characters.
struct Word {
    qsizetype start;
    qsizetype end;
    QString text;
};

// Used for the words after a title or a given name. A single letter fails, so an initial such as
// the J in "J. Doe" does not count as a name word.
bool isCapitalised(const QString& word)
{
    // An upper-case letter followed by at least one lower-case one: "Doe", not "DOE" or "PERSON".
    if (word.size() < 2 || !word.at(0).isUpper())
        return false;
    for (qsizetype i = 1; i < word.size(); ++i)
        if (word.at(i).isLower())
            return true;
    return false;
}

// A possessive ending ("Jane's") is not part of the name.
qsizetype possessiveLength(const QString& word)
{
    // Accepts the straight and the typographic apostrophe. The size test leaves at least one
    // character of the name: "Jane's" gives 2, and a bare "'s" gives 0.
    if (word.size() > 2 && word.at(word.size() - 1) == u's'
        && (word.at(word.size() - 2) == u'\'' || word.at(word.size() - 2) == u'\u2019'))
        return 2;
    return 0;
}

// An empty gap gives false, so "Dr.Doe" is not joined. A line break also gives false, which keeps
// a name from running on into the next line.
bool onlySpacesBetween(const QString& text, qsizetype from, qsizetype to)
{
    if (to <= from)
        return false;
    for (qsizetype i = from; i < to; ++i)
        if (text.at(i) != u' ' && text.at(i) != u'\t')
            return false;
    return true;
}

} // namespace

NameSpans personalNameSpans(const QString& text, int timeLimit)
{
    // Letters and marks, joined by single apostrophes or hyphens: "O'Brien" and "Anne-Marie" are
    // one word each. Digits, spaces and other punctuation end a word. Compiled once and shared by
    // all calls.
    static const IcuRegex wordRegex(QStringLiteral("[\\p{L}\\p{M}]+(?:['’-][\\p{L}\\p{M}]+)*"));
    const IcuRegex::Matches found = wordRegex.matches(text, timeLimit);
    QList<Word> words;
    for (const auto& match : found.found)
        words.append({match.start, match.end, text.mid(match.start, match.end - match.start)});

    NameSpans result;
    // The words found before a time-out are still tagged below, so the caller gets partial spans
    // together with the flag.
    result.timedOut = found.timedOut;
    QList<NameSpan>& spans = result.spans;
    qsizetype i = 0;
    while (i < words.size()) {
        qsizetype first = -1;
        // The given-name lookup uses the word without its possessive ending, so "Jane's" is found
        // as "Jane". Titles are looked up with the word as it stands.
        const QString core = words[i].text.chopped(possessiveLength(words[i].text));
        if (formsOfAddress().contains(words[i].text) && i + 1 < words.size()
            && isCapitalised(words[i + 1].text)) {
            // "Dr. Doe": only spaces, tabs or one full stop between the title and the name.
            qsizetype gapStart = words[i].end;
            if (gapStart < text.size() && text.at(gapStart) == u'.')
                ++gapStart;
            if (onlySpacesBetween(text, gapStart, words[i + 1].start))
                first = i + 1;
        } else if (givenNames().contains(core)) {
            // A given name is part of its span, whereas a title is left out: there the span starts
            // at the word after it.
            first = i;
        }
        if (first < 0) {
            ++i;
            continue;
        }
        qsizetype last = first;
        // Joins at most two further words, so a span has three at the most. A possessive ending
        // closes the name: in "Jane's Doe" only "Jane" is tagged.
        while (possessiveLength(words[last].text) == 0 && last + 1 < words.size() && last - first < 2
               && isCapitalised(words[last + 1].text)
               && onlySpacesBetween(text, words[last].end, words[last + 1].start))
            ++last;
        // In "Dr. Jane Doe's" the words lie at 0-2, 4-8 and 9-14. The name starts at 4 and ends at
        // 14 - 2 = 12, giving the span {4, 8}, "Jane Doe".
        const qsizetype end = words[last].end - possessiveLength(words[last].text);
        spans.append({words[first].start, end - words[first].start});
        // Goes on after the last joined word, so spans come in text order and do not overlap.
        i = last + 1;
    }
    return result;
}

namespace {

// The scalar at `index` of `text` (a lone surrogate stands for itself).
char32_t scalarAt(QStringView text, qsizetype index)
{
    // `index` must lie inside `text`. A caller that walks by scalars steps two units when the
    // result is above 0xFFFF and one otherwise.
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

bool isWhiteSpace(QChar c)
{
    // Every White_Space character is in the BMP.
    return u_isUWhiteSpace(c.unicode());
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Narrows [start, end) from both sides and returns positions in `text`, not a copy, so words() can
// report them. For "  a " the range 0-4 becomes 2-3. If everything is stripped, start meets end
// and the range is empty.
template<typename Predicate>
std::pair<qsizetype, qsizetype> trimmedRange(QStringView text, qsizetype start, qsizetype end, Predicate strip)
{
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return {start, end};
}

bool inCategories(char32_t scalar, uint32_t mask)
{
    // U_GET_GC_MASK gives a single bit for the scalar's general category, so `mask` may combine
    // several categories in one test.
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & mask) != 0;
}

bool hasProperty(char32_t scalar, UProperty property)
{
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), property);
}

// Break iterators are not thread-safe and costly to make: each thread keeps its own pair,
// made once from the root locale's rules (ICU's dictionaries divide Chinese and Japanese).
struct Breakers {
    std::unique_ptr<icu::BreakIterator> words;
    std::unique_ptr<icu::BreakIterator> sentences;
};

Breakers& breakers()
{
    // A breaker that cannot be made stays null for the life of the thread and is not tried again;
    // words() and sentences() then return empty lists.
    thread_local Breakers own = [] {
        Breakers made;
        UErrorCode status = U_ZERO_ERROR;
        made.words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.words.reset();
        // Reset because ICU skips its work on a failed status: without it, a failure for words
        // would also cost the thread its sentence breaker.
        status = U_ZERO_ERROR;
        made.sentences.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.sentences.reset();
        return made;
    }();
    return own;
}

// Calls `segment(start, end, ruleStatus)` for every segment `iterator` finds in `text`.
template<typename Segment>
void eachSegment(icu::BreakIterator& iterator, QStringView text, Segment segment)
{
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUChars(&ut, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int64_t>(text.size()), &status);
    // The iterator takes a shallow clone of the UText: the characters stay `text`'s.
    iterator.setText(&ut, status);
    if (U_SUCCESS(status)) {
        int32_t start = iterator.first();
        // Segments touch each other: the end of one is the start of the next. The rule status
        // belongs to the boundary just reached, so it describes the segment that ends there.
        for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; start = end, end = iterator.next())
            segment(qsizetype(start), qsizetype(end), iterator.getRuleStatus());
    }
    utext_close(&ut);
}

} // namespace

bool isNewline(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

QStringList lines(QStringView text)
{
    QStringList result;
    qsizetype start = 0;
    // isNewline(), spelled out so that the scan over every unit stays in this loop.
    const auto newline = [](char16_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!newline(c))
            continue;
        result.append(text.mid(start, i - start).toString());
        // Steps over the LF of a CR LF pair so that it does not add an empty line: "a\r\nb" gives
        // "a" and "b".
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Whatever follows the last newline is added even when empty, so "a\n" gives "a" and "", and
    // the list always has one entry more than there were line breaks.
    result.append(text.mid(start).toString());
    return result;
}

QString trimmed(QStringView text)
{
    const auto [start, end] = trimmedRange(text, 0, text.size(), isWhiteSpace);
    return text.mid(start, end - start).toString();
}

QString trimmedSpacesAndTabs(QStringView text)
{
    const auto [start, end] = trimmedRange(text, 0, text.size(), isSpaceOrTab);
    return text.mid(start, end - start).toString();
}

QString lowerCased(QStringView text)
{
    // A copy and not alias(), because toLower() changes the string in place. The root locale is
    // passed so that the result does not depend on the system's language.
    icu::UnicodeString copy(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return fromIcu(copy);
}

namespace {

// `instance` is one of ICU's getters for a shared normalizer, which ICU owns and which must not be
// deleted. On failure the text comes back unchanged, so callers cannot tell a failure from a text
// that was normalized already.
QString normalized(QStringView text, const icu::Normalizer2* (*instance)(UErrorCode&))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status))
        return text.toString();
    const icu::UnicodeString result = normalizer->normalize(alias(text), status);
    return U_SUCCESS(status) ? fromIcu(result) : text.toString();
}

} // namespace

QString nfc(QStringView text)
{
    return normalized(text, &icu::Normalizer2::getNFCInstance);
}

// Decomposing first turns an accent into a mark of its own that can be dropped: "Å" becomes "A"
// and a ring, then "A", then "a". The closing NFC joins what NFD took apart without marks, such as
// Hangul syllables.
QString folded(QStringView text)
{
    const QString decomposed = normalized(text, &icu::Normalizer2::getNFDInstance);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t scalar = scalarAt(decomposed, i);
        const qsizetype units = scalar > 0xFFFF ? 2 : 1;
        // Only non-spacing marks go. Spacing and enclosing marks stay, although isMark() counts
        // them as marks too. The units of a surrogate pair are kept or dropped together.
        if (!inCategories(scalar, U_GC_MN_MASK))
            bare.append(decomposed.mid(i, units));
        i += units;
    }
    return lowerCased(nfc(bare));
}

// Folds case where folded() lower-cases, and the results can differ: "Straße" gives "strasse" here
// for German but "straße" there. Compare only strings that went through the same function.
QString foldedInLocale(QStringView text, QStringView language)
{
    // Compared exactly, so the caller passes the bare lower-case code: "tr-TR" would get the
    // default folding.
    const bool turkic = language == u"tr" || language == u"az";
    // ASCII has no marks and folds to its lower case, except for the Turkic capital I.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80 && !(turkic && c == u'I');
    if (ascii) {
        // The units are left uninitialized because the loop writes each one. Capitals lie 32 below
        // their small letters: "A" is 65 and becomes 97.
        QString out(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return out;
    }
    // Case folding first, so that a Turkish dotted capital I folds to "i" before its dot
    // could be taken for an accent; then the marks go.
    const QString nfd = normalized(text, &icu::Normalizer2::getNFDInstance);
    icu::UnicodeString decomposed(reinterpret_cast<const char16_t*>(nfd.utf16()), static_cast<int32_t>(nfd.size()));
    decomposed.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    const QString caseFolded = normalized(fromIcu(decomposed), &icu::Normalizer2::getNFDInstance);
    QString bare;
    bare.reserve(caseFolded.size());
    for (qsizetype i = 0; i < caseFolded.size();) {
        const char32_t scalar = scalarAt(caseFolded, i);
        const qsizetype units = scalar > 0xFFFF ? 2 : 1;
        if (!inCategories(scalar, U_GC_MN_MASK))
            bare.append(QStringView(caseFolded).sliced(i, units));
        i += units;
    }
    return nfc(bare);
}

bool hasEmoji(char32_t scalar)
{
    return hasProperty(scalar, UCHAR_EMOJI);
}

bool hasEmojiPresentation(char32_t scalar)
{
    return hasProperty(scalar, UCHAR_EMOJI_PRESENTATION);
}

bool isEmojiScalar(char32_t scalar)
{
    // U+2764, the heavy heart, counts through the second test and U+231A, the watch, through the
    // first. U+2328, the keyboard, has the Emoji property but passes neither.
    return hasEmojiPresentation(scalar) || (hasEmoji(scalar) && scalar > 0x238C);
}

// Counts scalars, not the pictures a reader sees: a flag made of two regional indicators counts as
// 2, and a skin-tone modifier adds 1 to its emoji.
qsizetype emojiScalarCount(QStringView text)
{
    // Most text is made of the first few thousand code points: their answers are asked of
    // ICU once, the rest one by one.
    constexpr char32_t tabled = 0x3000;
    static const std::bitset<tabled> table = [] {
        std::bitset<tabled> bits;
        for (char32_t scalar = 0; scalar < tabled; ++scalar)
            bits[scalar] = isEmojiScalar(scalar);
        return bits;
    }();
    qsizetype count = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = text[i].unicode();
        // The increment inside the condition's body consumes the low surrogate, so a pair counts
        // once. A lone surrogate is looked up as itself and is no emoji.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && text[i + 1].isLowSurrogate())
            scalar = QChar::surrogateToUcs4(char16_t(scalar), text[++i].unicode());
        count += (scalar < tabled ? table[scalar] : isEmojiScalar(scalar)) ? 1 : 0;
    }
    return count;
}

// Wider than isLetter(): the Roman numeral U+2160 is alphabetic but has a number category, so
// isLetter() rejects it.
bool isAlphabetic(char32_t scalar)
{
    return hasProperty(scalar, UCHAR_ALPHABETIC);
}

bool isCased(char32_t scalar)
{
    return hasProperty(scalar, UCHAR_CASED);
}

NumericType numericType(char32_t scalar)
{
    // The digit 5 is decimal, the superscript two is digit and the fraction ½ is numeric. A scalar
    // without a numeric value falls to the default.
    switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL:
        return NumericType::decimal;
    case U_NT_DIGIT:
        return NumericType::digit;
    case U_NT_NUMERIC:
        return NumericType::numeric;
    default:
        return NumericType::none;
    }
}

bool isLetter(char32_t scalar)
{
    return inCategories(scalar, U_GC_L_MASK);
}

bool isMark(char32_t scalar)
{
    return inCategories(scalar, U_GC_M_MASK);
}

bool isNumber(char32_t scalar)
{
    return inCategories(scalar, U_GC_N_MASK);
}

// Covers the P categories only; symbols such as "+" and "$" belong to S and give false.
bool isPunctuation(char32_t scalar)
{
    return inCategories(scalar, U_GC_P_MASK);
}

// Narrower than isNumber(), which also accepts letter numbers and others such as ½. Digits of any
// script count, not just 0 to 9.
bool isDecimalDigit(char32_t scalar)
{
    return inCategories(scalar, U_GC_ND_MASK);
}

bool startsUpperOrUncased(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Reads a full scalar, so a first letter outside the BMP is judged by its own properties and
    // not by half of a surrogate pair.
    const char32_t first = scalarAt(text, 0);
    return hasProperty(first, UCHAR_UPPERCASE) || !isCased(first);
}

QList<WordToken> words(QStringView text)
{
    QList<WordToken> result;
    icu::BreakIterator* iterator = breakers().words.get();
    if (text.isEmpty() || !iterator)
        return result;
    eachSegment(*iterator, text, [&](qsizetype start, qsizetype end, int32_t ruleStatus) {
        // ICU marks spaces and punctuation with a status below this limit; words, numbers, kana
        // and ideographs lie at or above it. "Hi, Bob" gives "Hi" at 0-2 and "Bob" at 4-7.
        if (ruleStatus < UBRK_WORD_NONE_LIMIT)
            return;
        const auto [from, to] = trimmedRange(text, start, end, isWhiteSpace);
        if (from < to)
            result.append({text.mid(from, to - from).toString(), from, to});
    });
    return result;
}

QStringList sentences(QStringView text)
{
    QStringList result;
    icu::BreakIterator* iterator = breakers().sentences.get();
    if (text.isEmpty() || !iterator)
        return result;
    eachSegment(*iterator, text, [&](qsizetype start, qsizetype end, int32_t) {
        // A sentence segment includes the white space up to the next sentence, so trimming is
        // needed here. A segment of white space alone becomes empty and is dropped.
        const auto [from, to] = trimmedRange(text, start, end, isWhiteSpace);
        if (from < to)
            result.append(text.mid(from, to - from).toString());
    });
    return result;
}

std::optional<QString> englishLanguageName(QStringView tag)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toUtf8().constData(), status);
    // Also turns away tags that parse but name no language, such as "und", for which ICU leaves
    // the language empty.
    if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0')
        return std::nullopt;
    icu::UnicodeString name;
    // Only the language part is named: "de-AT" gives "German", without the region.
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    const QString result = fromIcu(name);
    // For a language it has no name for, ICU gives the code back.
    if (result.isEmpty() || result == QLatin1String(locale.getLanguage()))
        return std::nullopt;
    return result;
}

} // namespace TextAnalysis

namespace {

// CLD2's codes in the BCP 47 forms the features use.
QString bcp47FromCld2(const char* code)
{
    static const std::pair<const char*, const char*> renamed[] = {
        {"zh", "zh-Hans"}, {"no", "nb"}, {"iw", "he"}, {"jw", "jv"}};
    for (const auto& [from, to] : renamed)
        if (std::strcmp(code, from) == 0)
            return QString::fromLatin1(to);
    return QString::fromLatin1(code);
}

// CLD2 answers "unknown" for a whole text that holds one character outside its interchange
// set (a control character, NEL, a noncharacter, a lone surrogate): mail has them. They
// carry no language, so each becomes a space.
QByteArray cld2Input(QStringView text)
{
    const auto unusable = [](char32_t c) {
        // Tab, LF, FF and CR are the control characters that stay. The range from 0x7F takes in
        // DEL and the C1 controls with NEL; surrogates get here only when unpaired.
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\f' && c != u'\r') || (c >= 0x7F && c <= 0x9F)
            || (c >= 0xD800 && c <= 0xDFFF) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_NONCHARACTER_CODE_POINT);
    };
    QString cleaned;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = TextAnalysis::scalarAt(text, i);
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        if (unusable(c)) {
            // The copy is made at the first character to replace, so a text without any is
            // converted directly. A null string marks that no copy exists yet.
            if (cleaned.isNull())
                cleaned = text.toString();
            // Replaces unit for unit, two spaces for a pair, so the copy keeps its length and
            // index i stays valid in both strings.
            cleaned[i] = u' ';
            if (units == 2)
                cleaned[i + 1] = u' ';
        }
        i += units;
    }
    return cleaned.isNull() ? text.toUtf8() : cleaned.toUtf8();
}

} // namespace

std::optional<LanguageRecognizer::Hypothesis> LanguageRecognizer::best(QStringView text)
{
    const QByteArray utf8 = cld2Input(text);
    if (utf8.isEmpty())
        return std::nullopt;
    // No hints are given, so the result rests on the text alone.
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    // QString's UTF-8 is well formed and cld2Input() removed what CLD2 refuses, so its own
    // check of the input (a quarter of the cost on a mail body) is not needed.
    const CLD2::Language top = CLD2::ExtDetectLanguageSummary(
        utf8.constData(), static_cast<int>(std::min<qsizetype>(utf8.size(), INT_MAX)), true, &hints, 0,
        languages, percents, scores, nullptr, &textBytes, &reliable);
    if (top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    Hypothesis hypothesis;
    hypothesis.code = bcp47FromCld2(CLD2::LanguageCode(top));
    // Looks `top` up in the list because the summary language need not be the first entry. With a
    // share of 80 the probability is 0.8; if the result is unreliable or `top` is not listed, it
    // stays 0.
    if (reliable)
        for (int i = 0; i < 3; ++i)
            if (languages[i] == top) {
                hypothesis.probability = percents[i] / 100.0;
                break;
            }
    return hypothesis;
}

// Passes on the code whatever its probability, so an unreliable result is returned as well. A
// caller that needs a threshold must use best().
std::optional<QString> LanguageRecognizer::dominant(QStringView text)
{
    if (auto hypothesis = best(text))
        return std::move(hypothesis->code);
    return std::nullopt;
}

} // namespace quorvane
