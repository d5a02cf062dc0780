/*
 * Judges an expansion by running text checks in a fixed order and reporting the first that fails.
 * Facts are compared as trimmed, lower-cased strings: each one found in the expansion must occur
 * in the keywords or within a fact of the original message. The only state is constant tables,
 * built on first use and then shared by later calls.
 */
#include "mail/KeywordExpansionValidator.h"

#include "platform/text/TextAnalysis.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace quorvane::KeywordExpansionValidator {

namespace {

// ICU patterns, so that \d and \w take every script's digits and letters.
const std::array<IcuRegex, 3>& anchorPatterns()
{
    // Each pattern scans the whole text, so digits inside a link are found a second time as a
    // number. The number pattern has a second branch because the first needs a digit at both ends:
    // "10:30" matches the first, a lone "7" only the second.
    static const std::array<IcuRegex, 3> patterns{
        IcuRegex(QStringLiteral(R"(https?://[^\s)>"]+)")),
        IcuRegex(QStringLiteral(R"([\w.+-]+@[\w-]+\.[\w.]+)")),
        IcuRegex(QStringLiteral(R"(\d[\d.,:]*\d|\d)")),
    };
    return patterns;
}

const std::array<IcuRegex, 2>& placeholderPatterns()
{
    // The lower bound of two characters lets a footnote mark such as "[1]" pass, while "[name]" is
    // caught. Neither form may run across a line feed.
    static const std::array<IcuRegex, 2> patterns{
        IcuRegex(QStringLiteral(R"(\[[^\]\n]{2,40}\])")),
        IcuRegex(QStringLiteral(R"(\{\{[^}\n]{1,40}\}\})")),
    };
    return patterns;
}

// "best," keeps its comma so that "best wishes for the launch" is not taken for a closing.
const QStringList& closerPrefixes()
{
    // Entries must be in lower case, because they are compared with lower-cased lines.
    static const QStringList prefixes{
        QStringLiteral("best regards"),
        QStringLiteral("kind regards"),
        QStringLiteral("regards"),
        QStringLiteral("sincerely"),
        QStringLiteral("best,"),
        QStringLiteral("cheers"),
        QStringLiteral("med vennlig hilsen"),
        QStringLiteral("vennlig hilsen"),
        QStringLiteral("mit freundlichen"),
        QStringLiteral("beste grüße"),
        QStringLiteral("viele grüße"),
        QStringLiteral("cordialement"),
        QStringLiteral("bien à vous"),
        QStringLiteral("un saludo"),
        QStringLiteral("saludos"),
        QStringLiteral("atenciosamente"),
        QStringLiteral("cordiali saluti"),
        QStringLiteral("met vriendelijke groet"),
        QStringLiteral("pozdrawiam"),
        QStringLiteral("s pozdravem"),
        QStringLiteral("敬具"),
        QStringLiteral("よろしくお願いいたします"),
        QStringLiteral("감사합니다"),
        QStringLiteral("此致"),
        QStringLiteral("с уважением"),
    };
    return prefixes;
}

bool isAnchorTrimmed(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u')':
    case u'\u201D':
    case u'"':
    case u'\'':
        return true;
    default:
        return false;
    }
}

QString trimmedAnchor(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isAnchorTrimmed(text.at(start)))
        ++start;
    while (end > start && isAnchorTrimmed(text.at(end - 1)))
        --end;
    return text.mid(start, end - start).toString();
}

// Unicode space separators and the tab, so that an ideographic space does not hide a closing.
QString trimmedSpacesAndTabs(QStringView text)
{
    const auto strip = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start).toString();
}

// Only the last three non-blank lines count, so a closing followed by a name and a job title is
// still found, while the same words higher up are taken as ordinary text. Matching by prefix also
// catches "Regards, Ann" on one line.
bool containsSignOffBlock(const QString& text)
{
    QStringList kept;
    for (const QString& line : TextAnalysis::lines(text)) {
        QString t = trimmedSpacesAndTabs(line);
        if (!t.isEmpty())
            kept.append(std::move(t));
    }
    const qsizetype from = std::max<qsizetype>(0, kept.size() - 3);
    for (qsizetype i = from; i < kept.size(); ++i) {
        const QString lower = TextAnalysis::lowerCased(kept.at(i));
        for (const QString& prefix : closerPrefixes()) {
            if (lower.startsWith(prefix))
                return true;
        }
    }
    return false;
}

// Original anchors are normalised here in the same way as anchors() does for the expansion, so the
// two sides compare equal whatever form the caller passes. With "10:30" in the original, "10"
// passes as part of it, but "10:45" counts as invented.
bool hasInventedAnchor(const QString& expansion, const QString& keywords, const QStringList& originalAnchors)
{
    const QString k = TextAnalysis::lowerCased(keywords);
    QSet<QString> allowed;
    allowed.reserve(originalAnchors.size());
    for (const QString& a : originalAnchors)
        allowed.insert(TextAnalysis::lowerCased(trimmedAnchor(a)));
    for (const QString& a : anchors(expansion)) {
        if (k.contains(a) || allowed.contains(a))
            continue;
        // A shorter fact inside a longer one: a digit of a time, the start of a longer link.
        const bool inside = std::any_of(allowed.cbegin(), allowed.cend(),
                                        [&a](const QString& known) { return known.contains(a); });
        if (!inside)
            return true;
    }
    return false;
}

bool isRunawayExpansion(const QString& expansion, const QString& keywords)
{
    // The fixed 40 gives very short keywords some room: three keywords allow 85 words, and the
    // 86th causes refusal.
    return wordCount(expansion) > 15 * wordCount(keywords) + 40;
}

} // namespace

int wordCount(const QString& text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        // QChar::isSpace is the White_Space property (every such character is in the BMP).
        const bool space = c.isSpace();
        // A word is counted at its first character, when the text goes from white space to
        // something else, so repeated or trailing spaces add nothing.
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

QStringList anchors(const QString& text)
{
    QStringList found;
    for (const IcuRegex& pattern : anchorPatterns()) {
        for (const IcuRegex::Match& m : pattern.matches(text).found)
            found.append(TextAnalysis::lowerCased(trimmedAnchor(QStringView(text).mid(m.start, m.end - m.start))));
    }
    return found;
}

bool hasInventedPlaceholder(const QString& expansion, const QString& keywords)
{
    for (const IcuRegex& pattern : placeholderPatterns()) {
        for (const IcuRegex::Match& m : pattern.matches(expansion).found) {
            // The slot must appear in the keywords with the same letter case, unlike facts:
            // "[name]" there does not excuse "[Name]" here.
            if (!keywords.contains(QStringView(expansion).mid(m.start, m.end - m.start)))
                return true;
        }
    }
    return false;
}

Verdict validate(const QString& keywords, const QString& expansion, const QStringList& originalMessageAnchors)
{
    // The later checks see the trimmed text. An invented placeholder and an invented fact give the
    // same reason, so the caller cannot tell them apart.
    const QString e = TextAnalysis::trimmed(expansion);
    if (e.isEmpty())
        return Verdict::rejected(Reason::empty);
    if (containsSignOffBlock(e))
        return Verdict::rejected(Reason::signOff);
    if (hasInventedPlaceholder(e, keywords) || hasInventedAnchor(e, keywords, originalMessageAnchors))
        return Verdict::rejected(Reason::inventedAnchor);
    if (isRunawayExpansion(e, keywords))
        return Verdict::rejected(Reason::excessiveLength);
    return Verdict::accepted();
}

} // namespace quorvane::KeywordExpansionValidator
