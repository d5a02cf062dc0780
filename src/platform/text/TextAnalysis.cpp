#include "platform/text/TextAnalysis.h"

#include <QSet>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quorvane {

namespace {

// A read-only ICU view of a QString's UTF-16 buffer; it must not outlive `text`.
icu::UnicodeString alias(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

} // namespace

bool IcuRegex::Match::hasGroup(int group) const
{
    return group >= 1 && group <= groups.size() && groups[group - 1].first >= 0;
}

QString IcuRegex::Match::captured(const QString& text, int group) const
{
    if (!hasGroup(group))
        return {};
    const auto [start, end] = groups[group - 1];
    return text.mid(start, end - start);
}

IcuRegex::IcuRegex(const QString& pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source = alias(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_SUCCESS(status))
        m_pattern = std::move(compiled);
}

IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

QList<IcuRegex::Match> IcuRegex::matches(const QString& text) const
{
    QList<Match> result;
    if (!m_pattern)
        return result;
    const icu::UnicodeString input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    // The pattern is shared read-only; each call gets its own matcher.
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return result;
    const int32_t groupCount = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        match.groups.reserve(groupCount);
        for (int32_t group = 1; group <= groupCount; ++group)
            match.groups.append({matcher->start(group, status), matcher->end(group, status)});
        if (U_FAILURE(status))
            break;
        result.append(std::move(match));
    }
    return result;
}

bool IcuRegex::search(const QString& text) const
{
    if (!m_pattern)
        return false;
    const icu::UnicodeString input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

QString IcuRegex::escaped(const QString& literal)
{
    // \Q...\E quotes everything except a literal "\E", which is split out.
    QString quoted = literal;
    quoted.replace(QStringLiteral("\\E"), QStringLiteral("\\E\\\\E\\Q"));
    return QStringLiteral("\\Q") + quoted + QStringLiteral("\\E");
}

namespace TextAnalysis {

namespace {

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

struct Word {
    qsizetype start;
    qsizetype end;
    QString text;
};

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
    if (word.size() > 2 && word.at(word.size() - 1) == u's'
        && (word.at(word.size() - 2) == u'\'' || word.at(word.size() - 2) == u'\u2019'))
        return 2;
    return 0;
}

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

QList<NameSpan> personalNameSpans(const QString& text)
{
    static const IcuRegex wordRegex(QStringLiteral("[\\p{L}\\p{M}]+(?:['’-][\\p{L}\\p{M}]+)*"));
    QList<Word> words;
    for (const auto& match : wordRegex.matches(text))
        words.append({match.start, match.end, text.mid(match.start, match.end - match.start)});

    QList<NameSpan> spans;
    qsizetype i = 0;
    while (i < words.size()) {
        qsizetype first = -1;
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
            first = i;
        }
        if (first < 0) {
            ++i;
            continue;
        }
        qsizetype last = first;
        while (possessiveLength(words[last].text) == 0 && last + 1 < words.size() && last - first < 2
               && isCapitalised(words[last + 1].text)
               && onlySpacesBetween(text, words[last].end, words[last + 1].start))
            ++last;
        const qsizetype end = words[last].end - possessiveLength(words[last].text);
        spans.append({words[first].start, end - words[first].start});
        i = last + 1;
    }
    return spans;
}

} // namespace TextAnalysis

} // namespace quorvane
