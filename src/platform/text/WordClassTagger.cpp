/*
 * Gives a word its class and dictionary form by trying a fixed chain of readings, of which the
 * first that fits wins. Numbers and function words are screened out first; the rest is looked up
 * in lower case, as UTF-8, in packed WordNet tables: as a lemma, through the exception list, then
 * through suffix rules. Both table searches compare raw bytes and depend on the tables being
 * sorted that way. The only state built at run time is the function-word set, made on first use
 * and shared by later calls.
 */
#include "platform/text/WordClassTagger.h"

#include "platform/text/TextAnalysis.h"

#include "platform/text/wordnet/ClosedClassWords.h"
#include "platform/text/wordnet/WordNetTable.h"

#include <QSet>

#include <optional>
#include <span>

#include <string>
#include <string_view>

namespace quorvane {

namespace {

using wordnet::PartOfSpeech;

// The parts of speech WordNet lists `word` under as a lemma (0 when it is not one).
std::uint8_t lemmaParts(std::string_view word)
{
    using namespace wordnet;
    const auto firstOfBlock = [](std::size_t block) {
        const char* p = lemmaBytes + lemmaBlockOffsets[block];
        std::size_t n = 0;
        // The byte that ends a lemma is its part-of-speech mask. The four flags add up to at most
        // 15, below 0x20, so the mask cannot be taken for a letter; a flag of 0x20 or more would
        // break this scan.
        while (static_cast<unsigned char>(p[n]) >= 0x20)
            ++n;
        return std::string_view(p, n);
    };
    // The last block whose first lemma is not after `word`.
    std::size_t lo = 0;
    std::size_t hi = lemmaBlockCount;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (firstOfBlock(mid) <= word)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return 0;
    const char* p = lemmaBytes + lemmaBlockOffsets[lo - 1];
    const char* const end = lemmaBytes + lemmaBytesSize;
    std::string current;
    for (std::size_t i = 0; i < lemmaBlockSize && p < end; ++i) {
        // Each later entry of a block starts with the count of bytes it shares with the entry
        // before it: after "note", a count of 4 and the bytes "book" give "notebook". Entries must
        // therefore be decoded in order from the start of the block.
        if (i > 0)
            current.resize(static_cast<unsigned char>(*p++));
        while (static_cast<unsigned char>(*p) >= 0x20)
            current.push_back(*p++);
        const std::uint8_t parts = std::uint8_t(*p++);
        const int order = std::string_view(current).compare(word);
        if (order == 0)
            return parts;
        // Lemmas ascend, so once one sorts after `word` the rest cannot match.
        if (order > 0)
            return 0;
    }
    return 0;
}

// Calls `visit(base, parts)` for each exception-list entry of the inflected form `word`.
template<typename Visit>
void forEachException(std::string_view word, Visit visit)
{
    using namespace wordnet;
    const auto formAt = [](std::size_t i) {
        const char* p = exceptionBytes + exceptionOffsets[i];
        std::size_t n = 0;
        while (p[n] != '\t')
            ++n;
        return std::string_view(p, n);
    };
    std::size_t lo = 0;
    std::size_t hi = exceptionCount;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (formAt(mid) < word)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search stopped at the first equal entry. A form with several bases has its entries side
    // by side, and the visitor ends the walk by returning false.
    for (std::size_t i = lo; i < exceptionCount && formAt(i) == word; ++i) {
        const char* base = exceptionBytes + exceptionOffsets[i] + word.size() + 1;
        std::size_t n = 0;
        while (static_cast<unsigned char>(base[n]) >= 0x20)
            ++n;
        if (!visit(std::string_view(base, n), std::uint8_t(base[n])))
            return;
    }
}

struct Detachment {
    std::string_view suffix;
    std::string_view ending;
};

// WordNet's detachment rules, in WordNet's order.
constexpr Detachment nounRules[] = {{"s", ""},     {"ses", "s"},   {"xes", "x"}, {"zes", "z"},
                                    {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
// The order decides: for "hoping", "hope" is tried before "hop", since the rule that adds an "e"
// stands first.
constexpr Detachment verbRules[] = {{"s", ""},   {"ies", "y"}, {"es", "e"},  {"es", ""},
                                    {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Detachment adjectiveRules[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

// The base form of `word` for one part of speech, as WordNet's morphology finds it: the word
// itself when it is a lemma; else its exception-list bases; else (only for words with no
// exception entry) the first detachment that gives a lemma.
std::optional<std::string> baseForm(const std::string& word, PartOfSpeech part, std::span<const Detachment> rules)
{
    if (lemmaParts(word) & part)
        return word;
    std::optional<std::string> found;
    bool listed = false;
    forEachException(word, [&](std::string_view base, std::uint8_t parts) {
        if (!(parts & part))
            return true;
        listed = true;
        if (lemmaParts(base) & part) {
            found = std::string(base);
            return false;
        }
        return true;
    });
    // A form listed for this part never reaches the suffix rules, even when none of its bases is a
    // lemma; the result is then empty.
    if (found || listed)
        return found;
    for (const Detachment& rule : rules) {
        // At least one character must remain, so "s" alone is not cut down to an empty string.
        if (word.size() <= rule.suffix.size() || !std::string_view(word).ends_with(rule.suffix))
            continue;
        std::string candidate = word.substr(0, word.size() - rule.suffix.size());
        candidate += rule.ending;
        if (lemmaParts(candidate) & part)
            return candidate;
    }
    return std::nullopt;
}

// Unlike baseForm, this accepts an exception entry marked as adverb without looking up its base;
// the caller needs only a yes or no.
bool hasAdverbReading(const std::string& word)
{
    if (lemmaParts(word) & wordnet::adverb)
        return true;
    bool listed = false;
    forEachException(word, [&](std::string_view, std::uint8_t parts) {
        listed = (parts & wordnet::adverb) != 0;
        return !listed;
    });
    return listed;
}

const QSet<QString>& functionWords()
{
    // Initialisation of a local static runs once even when threads race, and the set is only read
    // afterwards.
    static const QSet<QString> words = [] {
        QSet<QString> w;
        for (const wordnet::ClosedClassList& list : wordnet::closedClassLists()) {
            for (const char* word : list.words)
                w.insert(QString::fromUtf8(word));
        }
        return w;
    }();
    return words;
}

// Digits, with the separators numbers are written with ("2025", "3.5", "1,000", "10:30").
bool isNumber(QStringView word)
{
    // Separators alone do not make a number: "10:30" passes, "-" fails for want of a digit, and
    // "3rd" fails at the "r".
    bool digit = false;
    for (QChar c : word) {
        if (c.isNumber())
            digit = true;
        else if (c != u'.' && c != u',' && c != u':' && c != u'/' && c != u'-' && c != u'\'')
            return false;
    }
    return digit;
}

} // namespace

WordClassTagger::Tag WordClassTagger::tag(QStringView word)
{
    if (word.isEmpty() || isNumber(word))
        return {};
    QString lower = word.toString().toLower();
    lower.replace(QChar(0x2019), u'\''); // typographic apostrophe, as in "don’t"
    if (functionWords().contains(lower))
        return {};
    const std::string key = lower.toStdString();
    if (auto lemma = baseForm(key, wordnet::noun, nounRules))
        return {WordClass::noun, QString::fromStdString(*lemma)};
    if (auto lemma = baseForm(key, wordnet::verb, verbRules))
        return {WordClass::verb, QString::fromStdString(*lemma)};
    if (auto lemma = baseForm(key, wordnet::adjective, adjectiveRules))
        return {WordClass::adjective, QString::fromStdString(*lemma)};
    // Reached only without a noun, verb or adjective reading, so an adverb that also has one of
    // those keeps that class.
    if (hasAdverbReading(key))
        return {};
    // The lemma here is the word as written, with its capitals and its original apostrophe.
    return {WordClass::noun, word.toString()};
}

QList<WordClassTagger::Tag> WordClassTagger::tagText(QStringView text)
{
    QList<Tag> tags;
    for (const TextAnalysis::WordToken& token : TextAnalysis::words(text))
        tags << tag(token.text);
    return tags;
}

QList<WordClassTagger::Tag> WordClassTagger::tagWords(const QStringList& words)
{
    QList<Tag> tags;
    tags.reserve(words.size());
    for (const QString& word : words)
        tags.append(tag(word));
    return tags;
}

void WordClassTagger::warmUp()
{
    functionWords();
    // Touch every page of the packed tables once, so the first lookups do not fault them in.
    volatile unsigned char sink = 0;
    for (std::size_t i = 0; i < wordnet::lemmaBytesSize; i += 4096)
        sink = sink ^ static_cast<unsigned char>(wordnet::lemmaBytes[i]);
    for (std::size_t i = 0; i < wordnet::exceptionBytesSize; i += 4096)
        sink = sink ^ static_cast<unsigned char>(wordnet::exceptionBytes[i]);
    // 1024 offsets of 4 bytes each make the same 4096-byte stride as above.
    for (std::size_t i = 0; i < wordnet::lemmaBlockCount; i += 1024)
        sink = sink ^ static_cast<unsigned char>(wordnet::lemmaBlockOffsets[i]);
    for (std::size_t i = 0; i < wordnet::exceptionCount; i += 1024)
        sink = sink ^ static_cast<unsigned char>(wordnet::exceptionOffsets[i]);
}

std::size_t WordClassTagger::packedTableBytes()
{
    return wordnet::lemmaBytesSize + wordnet::lemmaBlockCount * sizeof(std::uint32_t) + wordnet::exceptionBytesSize
        + wordnet::exceptionCount * sizeof(std::uint32_t);
}

} // namespace quorvane
