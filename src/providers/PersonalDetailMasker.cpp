/*
 * Replaces names, email addresses and phone numbers in a request with numbered placeholders and
 * puts the real values back into the answer. mask() first reserves the numbers of placeholders
 * found in the input, then replaces emails, phone numbers and names in that order, taking tokens
 * from token(). restore() reads the map token() fills, so the answer must go through the same
 * masker as the request. StreamRestorer does this for text arriving in pieces, holding back the
 * end so that no placeholder is cut in two. A search that times out aborts masking, while
 * restoring goes on with what was found.
 */
#include "providers/PersonalDetailMasker.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quorvane {

namespace {

// The longest placeholder the token expression can match is 13 code units ("[PERSON_9999]");
// the stream restorer always holds back a little more.
constexpr qsizetype kHeldBack = 16;

IcuRegex compiled(IcuRegex regex)
{
    // The fixed expressions are constants; one that does not compile is a programming error.
    if (!regex.isValid())
        qFatal("A fixed regular expression of the personal-detail masker does not compile");
    return regex;
}

const IcuRegex& tokenRegex()
{
    // Brackets are optional, so a placeholder that lost them is still restored. The word
    // boundaries and the four-digit limit rule out "xPERSON_1" and "PERSON_12345".
    static const IcuRegex regex = compiled(
        IcuRegex(QStringLiteral("\\[?\\b(PERSON|EMAIL|PHONE)_(\\d{1,4})\\b\\]?"), true));
    return regex;
}

const IcuRegex& emailRegex()
{
    static const IcuRegex regex = compiled(IcuRegex(QStringLiteral(
        "(?<![\\p{L}\\p{N}._%+-])[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)*\\.[\\p{L}]{2,}")));
    return regex;
}

const IcuRegex& phoneRegex()
{
    // A broad net for runs of seven or more characters that end in a digit; isLikelyPhone() then
    // sorts out dates, amounts and times. The lookarounds keep a match from starting or ending
    // inside a longer word or number.
    static const IcuRegex regex = compiled(IcuRegex(
        QStringLiteral("(?<![\\p{L}\\p{N}+])\\+?\\(?\\d[\\d \\-().]{5,20}\\d(?![\\p{L}\\p{N}])")));
    return regex;
}

QString alternation(const QStringList& literals)
{
    QStringList escaped;
    for (const QString& literal : literals)
        escaped.append(IcuRegex::escaped(literal));
    return escaped.join(u'|');
}

// One to three capitalised words of two or more characters, joined by spaces or tabs but not line
// breaks. It must stay the first capturing group of both expressions below, since
// salutationNames() reads group 1.
const QString nameGroup = QStringLiteral("(\\p{Lu}[\\p{L}'’-]+(?:[ \\t]+\\p{Lu}[\\p{L}'’-]+){0,2})");

const IcuRegex& greetingRegex()
{
    // For "Dear Dr. Smith," the title is skipped and group 1 is "Smith". The comma, exclamation
    // mark or colon is required, so "Hi There" with nothing after it is no match.
    static const IcuRegex regex = compiled(IcuRegex(
        QStringLiteral("(?m)^[ \\t]*(?:")
        + alternation(QStringLiteral(
                          "Dear|Hi|Hello|Hey|Hallo|Liebe|Lieber|Sehr geehrte|Sehr geehrter|Hei|Hej|"
                          "Kjære|Bonjour|Salut|Cher|Chère|Hola|Estimado|Estimada|Querido|Querida|"
                          "Ciao|Gentile|Caro|Cara|Salve|Beste|Geachte|Hoi|Cześć|Witaj|Szanowny|"
                          "Szanowna|Olá|Oi|Prezado|Prezada|Salam|Privet")
                          .split(u'|'))
        + QStringLiteral(")[ \\t]+")
        + QStringLiteral("(?:(?:Mr|Mrs|Ms|Miss|Dr|Prof|Herr|Frau|Fru|Monsieur|Madame|Mme|Señor|Señora|"
                         "Sr|Sra|Signor|Signora|Sig|Pan|Pani|Meneer|Mevrouw|Dhr|Mevr)\\.?[ \\t]+)?")
        + nameGroup + QStringLiteral("[ \\t]*[,!:]")));
    return regex;
}

const IcuRegex& closingRegex()
{
    // The name may stand on the same line as the closing or on the next one, and must end its
    // line; "Thanks Smith for coming" is therefore no match.
    static const IcuRegex regex = compiled(IcuRegex(
        QStringLiteral("(?m)^[ \\t]*(?:")
        + alternation(QStringLiteral(
                          "Best regards|Kind regards|Warm regards|Regards|Best wishes|Best|Thanks|"
                          "Thank you|Many thanks|Cheers|Sincerely|Yours sincerely|All the best|"
                          "Mit freundlichen Grüßen|Freundliche Grüße|Liebe Grüße|Viele Grüße|"
                          "Beste Grüße|Herzliche Grüße|Grüße|LG|VG|Med vennlig hilsen|"
                          "Vennlig hilsen|Hilsen|Mvh|Med vänliga hälsningar|Hälsningar|"
                          "Cordialement|Bien à vous|Bien cordialement|Saludos|Un saludo|"
                          "Atentamente|Cordiali saluti|Saluti|Distinti saluti|"
                          "Met vriendelijke groet|Groeten|Pozdrawiam|Z poważaniem|Atenciosamente|"
                          "Abraços|Cumprimentos|С уважением")
                          .split(u'|'))
        + QStringLiteral(")[ \\t]*[,.!]?[ \\t]*(?:\\r?\\n[ \\t]*)?") + nameGroup
        + QStringLiteral("[ \\t]*$")));
    return regex;
}

// A search while masking that did not finish may have missed a detail: the request fails
// rather than leave with it unmasked.
[[noreturn]] void failMasking()
{
    throw AIError::providerUnavailable(tr("provider.masking_timed_out"));
}

QList<IcuRegex::Match> allMatches(const IcuRegex& regex, QStringView text, int timeLimit)
{
    IcuRegex::Matches result = regex.matches(text, timeLimit);
    if (result.timedOut)
        failMasking();
    return std::move(result.found);
}

bool occurs(const IcuRegex& regex, QStringView text, int timeLimit)
{
    const IcuRegex::Search result = regex.search(text, timeLimit);
    if (result == IcuRegex::Search::timedOut)
        failMasking();
    return result == IcuRegex::Search::found;
}

std::optional<PersonalDetailMasker::Token> tokenFrom(const IcuRegex::Match& match, const QString& text)
{
    if (match.groups.size() < 2 || !match.hasGroup(1) || !match.hasGroup(2))
        return std::nullopt;
    const auto kind = PersonalDetailMasker::kindFromRawValue(match.captured(text, 1).toUpper());
    if (!kind)
        return std::nullopt;
    bool ok = false;
    // Leading zeros vanish: "PERSON_0042" gives index 42, the same token as "PERSON_42".
    const qint64 index = match.captured(text, 2).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return PersonalDetailMasker::Token{*kind, index};
}

// Without spaces and tabs at either end; line breaks stay.
QString trimmedBlanks(const QString& text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QSet<QString> personalNames(const QString& text, int timeLimit)
{
    static const IcuRegex placeholderLike(QStringLiteral("(PERSON|EMAIL|PHONE)_\\d"), true);
    const TextAnalysis::NameSpans found = TextAnalysis::personalNameSpans(text, timeLimit);
    if (found.timedOut)
        failMasking();
    QSet<QString> names;
    for (const auto& span : found.spans) {
        const QString name = text.mid(span.start, span.length).trimmed();
        // Emails and phone numbers are placeholders by the time names are sought, and the name
        // finder may take one for a name.
        if (name.size() > 1 && !occurs(placeholderLike, name, timeLimit))
            names.insert(name);
    }
    return names;
}

QSet<QString> salutationNames(const QString& text, int timeLimit)
{
    QSet<QString> names;
    for (const IcuRegex* regex : {&greetingRegex(), &closingRegex()}) {
        for (const auto& match : allMatches(*regex, text, timeLimit)) {
            if (!match.hasGroup(1))
                continue;
            const QString name = trimmedBlanks(match.captured(text, 1));
            if (graphemeCount(name) >= 2)
                names.insert(name);
        }
    }
    return names;
}

bool isLikelyPhone(const QString& candidate, int timeLimit)
{
    const auto digits = std::count_if(candidate.begin(), candidate.end(),
                                      [](QChar c) { return c >= u'0' && c <= u'9'; });
    // The digit count decides first: "1234 567" has seven and stays, "020 1234 5678" has eleven
    // and goes on to the patterns.
    if (digits < 8 || digits > 15)
        return false;
    // Number formats that can have enough digits without being phone numbers, for example
    // 2001-02-03, 03.02.2001, 12.345.678 and 09.30-10.15, one for each pattern in turn. The
    // anchors make them reject just a candidate that has such a format from end to end.
    static const IcuRegex notPhones[] = {
        compiled(IcuRegex(QStringLiteral("^\\d{4}[-./]\\d{1,2}[-./]\\d{1,2}$"))),
        compiled(IcuRegex(QStringLiteral("^\\d{1,2}[-./]\\d{1,2}[-./]\\d{2,4}$"))),
        compiled(IcuRegex(QStringLiteral("^\\d{1,3}(?:[.,]\\d{3})+(?:[.,]\\d{1,2})?$"))),
        compiled(IcuRegex(QStringLiteral("^\\d{1,2}[:.]\\d{2}\\s*[-–]\\s*\\d{1,2}[:.]\\d{2}$"))),
    };
    const QString text = trimmedBlanks(candidate);
    return std::none_of(std::begin(notPhones), std::end(notPhones),
                        [&](const IcuRegex& regex) { return occurs(regex, text, timeLimit); });
}

// At least two characters, an upper-case letter first, no bracket (which could make a
// placeholder of it).
bool isMaskableName(const QString& name)
{
    if (graphemeCount(name) < 2 || name.contains(u'[') || name.contains(u']'))
        return false;
    // Capitals outside the basic plane take two code units; half of one would not count as an
    // upper-case letter.
    const char32_t first = name.at(0).isHighSurrogate() && name.size() > 1
        ? QChar::surrogateToUcs4(name.at(0), name.at(1))
        : char32_t(name.at(0).unicode());
    return QChar::isLetter(first) && QChar::isUpper(first);
}

} // namespace

// These words are also spelled out in tokenRegex() and in personalNames(): a new kind must be
// added there and to allKinds(), or its placeholders would be neither reserved nor restored.
QString PersonalDetailMasker::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::person:
        return QStringLiteral("PERSON");
    case Kind::email:
        return QStringLiteral("EMAIL");
    case Kind::phone:
        return QStringLiteral("PHONE");
    }
    return {};
}

std::optional<PersonalDetailMasker::Kind> PersonalDetailMasker::kindFromRawValue(const QString& raw)
{
    for (Kind kind : allKinds())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QList<PersonalDetailMasker::Kind> PersonalDetailMasker::allKinds()
{
    return {Kind::person, Kind::email, Kind::phone};
}

QString PersonalDetailMasker::Token::text() const
{
    return u'[' + rawValue(kind) + u'_' + QString::number(index) + u']';
}

size_t qHash(const PersonalDetailMasker::Token& token, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(token.kind), token.index);
}

PersonalDetailMasker::PersonalDetailMasker(int regexTimeLimit)
    : m_timeLimit(regexTimeLimit)
{
}

const QString& PersonalDetailMasker::privacyNote()
{
    // mask() appends this after scanning the input for placeholders, so the samples in it do not
    // reserve number 1 of each kind.
    static const QString note = QStringLiteral(
        "Privacy note: some personal details in this request were replaced on the user's Mac with "
        "placeholders such as [PERSON_1], [EMAIL_1] and [PHONE_1]. Each placeholder stands for one "
        "real name, email address or phone number. Write a placeholder exactly as given, brackets "
        "included, wherever that person, address or number belongs. Never guess the real value and "
        "never invent a placeholder that was not given.");
    return note;
}

std::pair<QString, AIConversation> PersonalDetailMasker::mask(const QString& system,
                                                             const AIConversation& messages)
{
    // Index 0 is the system text and message i sits at i + 1; the steps below edit the list in
    // place and keep that order.
    QStringList texts{system};
    for (const AIMessage& message : messages)
        texts.append(message.text);

    // Placeholders already in the input keep their numbers out of reach.
    for (const QString& text : texts)
        for (const auto& match : allMatches(tokenRegex(), text, m_timeLimit))
            if (const auto found = tokenFrom(match, text))
                m_reserved.insert(*found);

    // Emails go first, while their text is intact: a name or digits inside an address could
    // otherwise be replaced on their own and break the address apart.
    for (QString& text : texts) {
        const auto emails = allMatches(emailRegex(), text, m_timeLimit);
        QString edited = text;
        for (auto it = emails.crbegin(); it != emails.crend(); ++it)
            edited.replace(it->start, it->end - it->start,
                           token(text.mid(it->start, it->end - it->start), Kind::email).text());
        text = std::move(edited);
    }

    for (QString& text : texts) {
        const auto phones = allMatches(phoneRegex(), text, m_timeLimit);
        QString edited = text;
        for (auto it = phones.crbegin(); it != phones.crend(); ++it) {
            const QString candidate = text.mid(it->start, it->end - it->start);
            if (isLikelyPhone(candidate, m_timeLimit))
                edited.replace(it->start, it->end - it->start, token(candidate, Kind::phone).text());
        }
        text = std::move(edited);
    }

    // Names are gathered from all texts before any is replaced, so a name known from a greeting in
    // one message is masked in the others too.
    QSet<QString> names;
    for (const QString& text : std::as_const(texts)) {
        if (!text.isEmpty())
            names.unite(personalNames(text, m_timeLimit));
        names.unite(salutationNames(text, m_timeLimit));
    }
    // The parts of a full name are names of their own: a lone surname elsewhere is masked too.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& name : QSet<QString>(names)) {
        const QStringList pieces = name.split(whitespace, Qt::SkipEmptyParts);
        if (pieces.size() >= 2)
            for (const QString& piece : pieces)
                if (isMaskableName(piece))
                    names.insert(piece);
    }
    QList<std::pair<qsizetype, QString>> ordered;
    // A full name that starts in lower case is dropped here while its capitalised parts stay: "de
    // Vries" goes, "Vries" is masked.
    for (const QString& name : std::as_const(names))
        if (isMaskableName(name))
            ordered.append({graphemeCount(name), name});
    // Longer names first, so a full name is replaced before its parts.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        // Equal lengths fall back to the text itself, so that the numbering does not depend on the
        // set's hash order.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [length, name] : ordered)
        for (QString& text : texts)
            text = replaceWholeWord(name, Kind::person, text);

    // Nothing handed out means nothing was replaced: the system text is then as it came.
    QString newSystem = texts.first();
    if (!m_valueForToken.isEmpty())
        newSystem = newSystem.isEmpty() ? privacyNote() : newSystem + QStringLiteral("\n\n") + privacyNote();

    AIConversation conversation;
    conversation.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        conversation.append(AIMessage{messages[i].role, texts[i + 1]});
    return {newSystem, conversation};
}

PersonalDetailMasker::Token PersonalDetailMasker::token(const QString& value, Kind kind)
{
    // The kind is part of the key, so one string met as two kinds gets two tokens; the null
    // character keeps kind and value apart.
    const QString key = rawValue(kind) + QChar(u'\0') + value;
    if (const auto found = m_tokenForValue.constFind(key); found != m_tokenForValue.cend())
        return *found;
    const auto next = m_nextIndex.find(kind);
    qint64 index = next != m_nextIndex.end() ? next->second : 1;
    // With [PERSON_1] already in the input, the first person gets 2 and the next search starts at
    // 3, so restore() leaves the user's own [PERSON_1] alone.
    while (m_reserved.contains(Token{kind, index}))
        ++index;
    m_nextIndex[kind] = index + 1;
    const Token result{kind, index};
    m_tokenForValue.insert(key, result);
    m_valueForToken.insert(result, value);
    return result;
}

QString PersonalDetailMasker::replaceWholeWord(const QString& word, Kind kind, const QString& text)
{
    if (!text.contains(word))
        return text;
    // The lookarounds stop "Ann" from matching in "Anna"; the underscore keeps "PERSON" out of
    // "PERSON_1".
    const IcuRegex regex(QStringLiteral("(?<![\\p{L}\\p{N}_])") + IcuRegex::escaped(word)
                         + QStringLiteral("(?![\\p{L}\\p{N}_])"));
    if (!regex.isValid())
        return text;
    const auto occurrences = allMatches(regex, text, m_timeLimit);
    if (occurrences.isEmpty())
        return text;
    const QString replacement = token(word, kind).text();
    QString edited = text;
    for (auto it = occurrences.crbegin(); it != occurrences.crend(); ++it) {
        // A name inside a placeholder-like text ("[PERSON_1]" when the name is "PERSON") stays.
        const qsizetype from = std::max<qsizetype>(0, it->start - kHeldBack);
        const qsizetype to = std::min<qsizetype>(text.size(), it->end + kHeldBack);
        const QString window = text.mid(from, to - from);
        const auto placeholders = allMatches(tokenRegex(), window, m_timeLimit);
        const bool insidePlaceholder =
            std::any_of(placeholders.cbegin(), placeholders.cend(), [&](const IcuRegex::Match& m) {
                return from + m.start < it->end && from + m.end > it->start;
            });
        if (!insidePlaceholder)
            edited.replace(it->start, it->end - it->start, replacement);
    }
    return edited;
}

QString PersonalDetailMasker::restore(const QString& text) const
{
    if (m_valueForToken.isEmpty() || text.isEmpty())
        return text;
    // A time-out only leaves placeholders in the answer; nothing private is exposed.
    const auto matches = tokenRegex().matches(text).found;
    // Values are put in by position from the original matches, so a restored value that looks like
    // a placeholder is not replaced in turn.
    QString edited = text;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const auto found = tokenFrom(*it, text);
        if (!found)
            continue;
        // A placeholder that was never handed out, whether the user's own or made up by the model,
        // stays as it is.
        if (const auto value = m_valueForToken.constFind(*found); value != m_valueForToken.cend())
            edited.replace(it->start, it->end - it->start, *value);
    }
    return edited;
}

PersonalDetailMasker::StreamRestorer::StreamRestorer(std::shared_ptr<PersonalDetailMasker> masker)
    : m_masker(std::move(masker))
{
}

QString PersonalDetailMasker::StreamRestorer::feed(const QString& piece)
{
    // Text comes out once more than 16 units are waiting. What is left in pending when the stream
    // ends is not returned by this method and still has to go through restore().
    pending += piece;
    const qsizetype length = pending.size();
    if (length <= kHeldBack)
        return {};
    // "Hi [PERSON_1] there now" has 23 units, so the cut is tried at 7, inside the placeholder;
    // safeCut() moves it to 3, "Hi " is returned and the rest waits.
    const qsizetype cut = safeCut(length - kHeldBack);
    if (cut <= 0)
        return {};
    const QString head = pending.left(cut);
    pending.remove(0, cut);
    return m_masker->restore(head);
}

qsizetype PersonalDetailMasker::StreamRestorer::safeCut(qsizetype cut) const
{
    const auto matches = tokenRegex().matches(pending).found;
    // Each correction can make an earlier check fail again, so the checks repeat until one round
    // leaves the cut alone. The cut never grows, which bounds the loop.
    for (;;) {
        const qsizetype before = cut;
        // A placeholder is never split; one that ends exactly at the cut is held back too.
        for (const auto& match : matches)
            if (match.start < cut && match.end >= cut)
                cut = match.start;
        if (cut <= 0)
            return 0;
        // Restoring the head and the tail separately sees an end and a start of text at the
        // cut, where the whole answer has a word running on ("xPERSON_1" or "PERSON_1x"):
        // a placeholder-like text would match there that the whole answer does not hold.
        const bool wholeStartsAtCut = std::any_of(matches.cbegin(), matches.cend(),
                                                  [cut](const auto& m) { return m.start == cut; });
        const bool wholeEndsAtCut = std::any_of(matches.cbegin(), matches.cend(),
                                                [cut](const auto& m) { return m.end == cut; });
        const QString tail = pending.mid(cut);
        const auto tailMatches = tokenRegex().matches(tail).found;
        const bool falseTail = !wholeStartsAtCut && !tailMatches.isEmpty() && tailMatches.first().start == 0;
        // A placeholder ending at the cut is at most 13 units long, so the last 16 units of the
        // head are enough to see it.
        const qsizetype windowStart = std::max<qsizetype>(0, cut - kHeldBack);
        const auto headMatches = tokenRegex().matches(pending.mid(windowStart, cut - windowStart)).found;
        const bool falseHead = !wholeEndsAtCut && !headMatches.isEmpty()
            && windowStart + headMatches.last().end == cut;
        // One step left takes the false match apart: the "x" of "xPERSON_1" joins the tail, or
        // "PERSON_1" in the head loses its digit.
        if (falseTail || falseHead)
            --cut;
        // Never split a surrogate pair or a character from its combining marks.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, pending);
        graphemes.setPosition(cut);
        if (!graphemes.isAtBoundary())
            cut = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
        if (cut <= 0)
            return 0;
        if (cut == before)
            return cut;
    }
}

} // namespace quorvane
