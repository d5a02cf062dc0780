/*
 * Builds the language line of a reply prompt and cleans up the text that comes back.
 * stripSignOff() walks up from the last line and asks isSignOffLine() about each, which compares a
 * lower-cased, trimmed copy with signOffPhrases() and, when more text follows the phrase, goes
 * back to the line as written to judge by its capitals whether that is a name.
 * stripInlineMarkdown() works alone, first on emphasis pairs in the whole text and then on heading
 * marks line by line. The functions share only constant data and return new strings, leaving their
 * arguments untouched.
 */
#include "drafting/ReplyTextRules.h"

#include "drafting/LanguageDetector.h"
#include "platform/text/TextAnalysis.h"

#include <algorithm>
#include <optional>

namespace quorvane::Actions {

namespace {

// Counted in lines from the end of the trimmed text, blank lines between included. A closing
// phrase further up is taken as content.
constexpr qsizetype kSignOffWindow = 6;
constexpr qsizetype kMaxNameWords = 4;

// The question mark and the colon are left out on purpose of the comparison: "Thanks?" keeps its
// mark and so does not equal the phrase "thanks".
bool isEdgeTrimmed(QChar c)
{
    return c == u',' || c == u';' || c == u'.' || c == QChar(0x2014) || c == u'-' || c == u'!' || c == u' ';
}

// Cuts at both ends only; punctuation between words stays. Text made up of nothing but these
// characters gives an empty string, because the second loop stops at start.
QString trimEdgePunctuation(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isEdgeTrimmed(text[start]))
        ++start;
    while (end > start && isEdgeTrimmed(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// What follows a closing phrase and its comma counts as a name when it is one to four
// words, each beginning with a capital or a caseless letter, and holds no sentence
// punctuation: "Thanks, John" and "Best regards, Ann Smith" sign off, while "Thanks, that
// works for me." and "Best, I think option B is right." are the user's content. The
// trailing characters a sign-off line is cleaned of anyway ("Cheers, Ann!") are ignored.
bool looksLikeName(const QString& rest)
{
    const QString cleaned = trimEdgePunctuation(TextAnalysis::trimmed(rest));
    if (cleaned.isEmpty())
        return true;
    // A mark at the very end, such as the one in "Ann!", is already gone, so what is found here
    // stands inside the text. That also turns down an initial with a full stop, as in "J. Smith".
    for (QChar c : cleaned)
        if (c == u'.' || c == u'!' || c == u'?' || c == u':')
            return false;
    qsizetype words = 0;
    qsizetype i = 0;
    while (i < cleaned.size()) {
        while (i < cleaned.size() && cleaned[i].isSpace())
            ++i;
        if (i == cleaned.size())
            break;
        qsizetype end = i;
        while (end < cleaned.size() && !cleaned[end].isSpace())
            ++end;
        // The count goes up before the test, so a fifth word fails at once. One word in lower case
        // is enough to reject the rest: in "that works for me" the first one does.
        if (++words > kMaxNameWords || !TextAnalysis::startsUpperOrUncased(QStringView(cleaned).mid(i, end - i)))
            return false;
        i = end;
    }
    return words > 0;
}

// The line as written after `phrase` and its comma; nothing when the line does not begin
// with them. Lower-casing may change lengths, so the prefix is found on the written line.
std::optional<QString> restAfterPhraseAndComma(const QString& written, const QString& phrase)
{
    // The comma is part of what must match, so "Thanks Ann" without one is not split into phrase
    // and name.
    const QString wanted = phrase + u',';
    for (qsizetype k = 1; k <= written.size(); ++k) {
        if (written[k - 1] != u',')
            continue;
        // Lower-cases ever longer pieces of the line, each ending in a comma, until one equals the
        // wanted text. For "Thanks, John" and the phrase "thanks" the first comma gives k = 7 and
        // "thanks,", and " John" is returned with its capital intact.
        const QString prefix = TextAnalysis::lowerCased(QStringView(written).left(k));
        if (prefix == wanted)
            return written.mid(k);
        // Longer pieces only move further from the wanted length, so a long line with many commas
        // is not lower-cased again and again.
        if (prefix.size() > wanted.size() + 8)
            break;
    }
    return std::nullopt;
}

// True for a phrase alone, or for a phrase, a comma and a name. "- Cheers, Ann!" is cleaned to
// "cheers, ann", which starts with "cheers,"; the written line from its third character on gives "
// Ann!", and that passes as a name.
bool isSignOffLine(const QString& line)
{
    const QString written = TextAnalysis::trimmed(line);
    const QString cleaned = trimEdgePunctuation(TextAnalysis::lowerCased(written));
    if (cleaned.isEmpty())
        return false;
    // The written line without the characters the cleaning drops at its start, so that the
    // phrase is found where the cleaned line has it.
    qsizetype lead = 0;
    while (lead < written.size() && isEdgeTrimmed(written[lead]))
        ++lead;
    const QString writtenFromPhrase = written.mid(lead);
    // A phrase that fits but is followed by ordinary text does not end the search; the remaining
    // phrases still get their turn.
    for (const QString& phrase : signOffPhrases()) {
        if (cleaned == phrase)
            return true;
        if (!cleaned.startsWith(phrase + u','))
            continue;
        // The name test needs the written line, since in the lower-cased copy no Latin word would
        // begin with a capital.
        if (const auto rest = restAfterPhraseAndComma(writtenFromPhrase, phrase); rest && looksLikeName(*rest))
            return true;
    }
    return false;
}

} // namespace

// Entries are compared with lower-cased text, so they must be lower case themselves. Their order
// does not affect the result, and a phrase shared by two languages, such as "cordialmente", costs
// only a second comparison.
const QStringList& signOffPhrases()
{
    static const QStringList phrases = {
        // English
        QStringLiteral("best regards"), QStringLiteral("best,"), QStringLiteral("best"), QStringLiteral("kind regards"),
        QStringLiteral("regards"), QStringLiteral("cheers"), QStringLiteral("thanks"), QStringLiteral("thank you"),
        QStringLiteral("sincerely"), QStringLiteral("yours sincerely"), QStringLiteral("yours truly"),
        QStringLiteral("warmly"), QStringLiteral("talk soon"), QStringLiteral("all the best"),
        // Norwegian
        QStringLiteral("vennlig hilsen"), QStringLiteral("mvh"), QStringLiteral("med vennlig hilsen"),
        QStringLiteral("hilsen"),
        // German
        QStringLiteral("mit freundlichen grüßen"), QStringLiteral("viele grüße"), QStringLiteral("beste grüße"),
        QStringLiteral("liebe grüße"), QStringLiteral("freundliche grüße"),
        // French
        QStringLiteral("cordialement"), QStringLiteral("bien cordialement"), QStringLiteral("salutations"),
        QStringLiteral("bien à vous"), QStringLiteral("amicalement"),
        // Spanish
        QStringLiteral("saludos"), QStringLiteral("atentamente"), QStringLiteral("cordialmente"),
        QStringLiteral("un saludo"), QStringLiteral("un cordial saludo"),
        // Japanese
        QStringLiteral("敬具"), QStringLiteral("よろしくお願いいたします"), QStringLiteral("宜しくお願いします"),
        QStringLiteral("よろしくお願いします"), QStringLiteral("敬白"),
        // Chinese
        QStringLiteral("此致"), QStringLiteral("敬礼"), QStringLiteral("祝好"), QStringLiteral("顺祝商祺"),
        QStringLiteral("致敬"),
        // Russian
        QStringLiteral("с уважением"), QStringLiteral("с наилучшими пожеланиями"), QStringLiteral("всего доброго"),
        QStringLiteral("искренне ваш"), QStringLiteral("с уважением,"),
        // Portuguese
        QStringLiteral("atenciosamente"), QStringLiteral("cordialmente"), QStringLiteral("um abraço"),
        QStringLiteral("abraços"), QStringLiteral("saudações"), QStringLiteral("obrigado"), QStringLiteral("obrigada"),
        // Arabic
        QStringLiteral("مع أطيب التحيات"), QStringLiteral("مع تحياتي"), QStringLiteral("مع خالص الشكر"),
        QStringLiteral("تحياتي"), QStringLiteral("مع التقدير"),
        // Italian
        QStringLiteral("cordiali saluti"), QStringLiteral("distinti saluti"), QStringLiteral("saluti"),
        QStringLiteral("un saluto"), QStringLiteral("a presto"), QStringLiteral("grazie"),
        // Dutch
        QStringLiteral("met vriendelijke groet"), QStringLiteral("vriendelijke groet"), QStringLiteral("groet"),
        QStringLiteral("groeten"), QStringLiteral("hartelijke groet"), QStringLiteral("mvg"),
        // Korean
        QStringLiteral("감사합니다"), QStringLiteral("감사드립니다"), QStringLiteral("안녕히 계세요"),
        QStringLiteral("드림"), QStringLiteral("올림"),
        // Polish
        QStringLiteral("z poważaniem"), QStringLiteral("pozdrawiam"), QStringLiteral("pozdrawiam serdecznie"),
        QStringLiteral("serdeczne pozdrowienia"), QStringLiteral("z wyrazami szacunku"),
        // Hindi
        QStringLiteral("सादर"), QStringLiteral("धन्यवाद"), QStringLiteral("सधन्यवाद"), QStringLiteral("शुभकामनाएँ"),
        QStringLiteral("आपका"),
    };
    return phrases;
}

QString languageInstruction(QStringView text)
{
    const std::optional<QString> code = LanguageDetector::detect(text);
    if (!code)
        return QStringLiteral("LANGUAGE: Reply in the same language as the email above. Match it exactly.");
    // A language without an English name still gets a definite instruction, with its code in place
    // of the name.
    const QString name = TextAnalysis::englishLanguageName(*code).value_or(*code);
    return QStringLiteral("LANGUAGE: Reply in ") + name
        + QStringLiteral(". Match the email's language exactly — do not translate.");
}

QString stripSignOff(const QString& text)
{
    // Trimming before the split keeps blank lines at the end from using up the window.
    const QString whole = TextAnalysis::trimmed(text);
    const QStringList lines = whole.split(u'\n');
    if (lines.size() < 2)
        return whole;
    // With 8 lines the search covers indexes 7 down to 2; with fewer than 6 it reaches the first
    // line.
    const qsizetype first = std::max<qsizetype>(0, lines.size() - kSignOffWindow);
    // Going upwards, the first hit ends the search, so one sign-off is cut. In "See you Friday.",
    // a blank line, "Best regards," and "Ann", the name alone is no hit, the line above it is, and
    // "See you Friday." remains.
    for (qsizetype i = lines.size() - 1; i >= first; --i) {
        if (!isSignOffLine(lines[i]))
            continue;
        const QString above = TextAnalysis::trimmed(lines.mid(0, i).join(u'\n'));
        // Nothing above the phrase means the sign-off is the whole message, and cutting it would
        // leave an empty reply.
        return above.isEmpty() ? whole : above;
    }
    return whole;
}

QString stripInlineMarkdown(const QString& text)
{
    QString result = text;
    // Emphasis goes before headings, so "**## Plan**" first becomes "## Plan" and then loses its
    // heading mark too.
    for (const QString& delimiter : {QStringLiteral("**"), QStringLiteral("__")}) {
        for (;;) {
            const qsizetype open = result.indexOf(delimiter);
            if (open < 0)
                break;
            const qsizetype innerStart = open + delimiter.size();
            const qsizetype close = result.indexOf(delimiter, innerStart);
            if (close < 0)
                break;
            const QString inner = result.mid(innerStart, close - innerStart);
            // The search starts from the beginning on each pass, so going on without replacing
            // this pair would find it again forever. The space test keeps the operators in "2 ** 3
            // ** 4".
            if (inner.isEmpty() || inner.startsWith(u' ') || inner.endsWith(u' '))
                break;
            // Every pass that gets here shortens the text by four characters, so the loop ends. In
            // "a **b** c" five characters from index 2 are replaced by "b".
            result.replace(open, close + delimiter.size() - open, inner);
        }
    }

    QStringList lines = result.split(u'\n');
    for (QString& line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        qsizetype hashes = 0;
        while (indent + hashes < line.size() && line[indent + hashes] == u'#')
            ++hashes;
        // One to six marks and a space make a heading; "#tag" and seven marks stay. The indent is
        // kept and one space is dropped, so "  ## Plan" becomes "  Plan".
        if (hashes >= 1 && hashes <= 6 && indent + hashes < line.size() && line[indent + hashes] == u' ')
            line = line.left(indent) + line.mid(indent + hashes + 1);
    }
    return lines.join(u'\n');
}

} // namespace quorvane::Actions
