/*
 * Turns the body of one e-mail into a set of style figures: sentence length, punctuation and emoji
 * rates, greeting, sign-off, opening words, three-word phrases and a formality score. The
 * two-argument extract is the main path: it cuts off quoted replies first, then feeds the
 * remaining text to the word, sentence, line and marker helpers. The detect functions run the same
 * helpers singly on a text given by the caller. Word lists and the marker lists drawn from them
 * are static tables, built on first use and only read afterwards. Markers are stored in lower case
 * and compared as they stand, so the text must be lower-cased before a search.
 */
#include "style/StyleTokenizer.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <bitset>

using namespace Qt::StringLiterals;

namespace quorvane::StyleTokenizer {

namespace {

// Which pairs of neighbouring UTF-16 units (and which single units) a text holds, hashed
// into a small bit set: a marker with a pair the text lacks cannot occur in it, which settles
// most markers without a substring search. Collisions only let a search through.
class UnitPairs {
public:
    // Each unit is stored with 0xFFFF as its partner as well as with the unit before it, so single
    // units and pairs share one table. A previous of zero means that there is no unit before this
    // one yet.
    explicit UnitPairs(QStringView text)
    {
        char16_t previous = 0;
        for (const QChar c : text) {
            m_bits.set(slot(0xFFFF, c.unicode()));
            if (previous)
                m_bits.set(slot(previous, c.unicode()));
            previous = c.unicode();
        }
    }
    // False is a definite answer, true only means that a real search is needed. The marker must be
    // in the same case as the text given to the constructor. An empty marker skips the loop and
    // gives true.
    bool mayContain(QStringView marker) const
    {
        // A marker of one unit has no pair to test, so it is looked up under the 0xFFFF partner
        // that the constructor set for each unit.
        if (marker.size() == 1)
            return m_bits.test(slot(0xFFFF, marker.front().unicode()));
        for (qsizetype i = 1; i < marker.size(); ++i)
            if (!m_bits.test(slot(marker.at(i - 1).unicode(), marker.at(i).unicode())))
                return false;
        return true;
    }

private:
    // The different multipliers make the order count, so "ab" and "ba" normally land in different
    // slots. The mask 4095 keeps the result within the 4096 bits of m_bits; the two numbers have
    // to change together.
    static std::size_t slot(char16_t a, char16_t b) { return ((std::size_t(a) * 0x9E3779B1u) ^ (std::size_t(b) * 0x85EBCA6Bu)) >> 7 & 4095; }
    std::bitset<4096> m_bits;
};

// The per-language word lists, entries in lower case where the script has case.
std::map<QString, Lexicon> buildLexicons()
{
    // The keys must cover every code that languageCode can return, because chooseLexicon and
    // phrasesOf look them up with at(), which throws on a missing key. The lists in each entry are
    // matched to the members of Lexicon by position, so moving a member there could swap lists
    // without a compile error.
    std::map<QString, Lexicon> table;
    // English
    table[u"en"_s] = Lexicon{
        {u"good afternoon"_s, u"good morning"_s, u"hello"_s, u"greetings"_s, u"dear"_s, u"hi there"_s, u"howdy"_s, u"hey"_s, u"hi"_s},
        {u"best regards"_s, u"kind regards"_s, u"thank you"_s, u"talk soon"_s, u"sincerely"_s, u"respectfully"_s, u"warmly"_s, u"cheers"_s, u"thanks"_s, u"regards"_s, u"best"_s},
        {u"please find attached"_s, u"i look forward"_s, u"to whom it may concern"_s, u"dear sir"_s, u"dear madam"_s, u"respectfully"_s, u"sincerely"_s, u"kindly"_s},
        {u"hi there"_s, u"thanks!"_s, u"cheers"_s, u"hiya"_s, u"thx"_s, u"lol"_s, u"btw"_s, u"fyi"_s, u"howdy"_s, u"hey"_s},
        {u"the"_s, u"a"_s, u"an"_s, u"of"_s, u"to"_s, u"and"_s, u"but"_s, u"or"_s, u"is"_s, u"are"_s, u"was"_s, u"were"_s, u"i"_s, u"you"_s, u"we"_s, u"they"_s, u"it"_s},
    };
    // Norwegian Bokmål
    table[u"nb"_s] = Lexicon{
        {u"god morgen"_s, u"god ettermiddag"_s, u"god dag"_s, u"kjære"_s, u"hallo"_s, u"hei"_s},
        {u"med vennlig hilsen"_s, u"beste hilsen"_s, u"vennlig hilsen"_s, u"på forhånd takk"_s, u"takk skal du ha"_s, u"hilsen"_s, u"takk"_s},
        {u"med vennlig hilsen"_s, u"vennligst"_s, u"vedlagt følger"_s, u"ser frem til"_s, u"kjære"_s, u"på forhånd takk"_s},
        {u"snakkes"_s, u"tusen takk!"_s, u"klem"_s, u"mvh"_s, u"hei!"_s, u"takk!"_s},
        {u"og"_s, u"eller"_s, u"men"_s, u"det"_s, u"den"_s, u"en"_s, u"et"_s, u"av"_s, u"til"_s, u"for"_s, u"jeg"_s, u"du"_s, u"vi"_s, u"de"_s, u"er"_s, u"var"_s},
    };
    // German
    table[u"de"_s] = Lexicon{
        {u"sehr geehrte"_s, u"sehr geehrter"_s, u"guten morgen"_s, u"guten tag"_s, u"guten abend"_s, u"liebe"_s, u"lieber"_s, u"hallo"_s},
        {u"mit freundlichen grüßen"_s, u"freundliche grüße"_s, u"beste grüße"_s, u"vielen dank"_s, u"herzliche grüße"_s, u"liebe grüße"_s, u"danke"_s},
        {u"mit freundlichen grüßen"_s, u"anbei erhalten sie"_s, u"ich freue mich auf"_s, u"sehr geehrte"_s, u"sehr geehrter"_s, u"bitte beachten sie"_s},
        {u"liebe grüße"_s, u"bis bald"_s, u"danke!"_s, u"hallo!"_s, u"hey"_s, u"lg"_s},
        {u"der"_s, u"die"_s, u"das"_s, u"ein"_s, u"eine"_s, u"und"_s, u"oder"_s, u"aber"_s, u"ist"_s, u"sind"_s, u"war"_s, u"ich"_s, u"du"_s, u"wir"_s, u"sie"_s, u"zu"_s, u"von"_s},
    };
    // French
    table[u"fr"_s] = Lexicon{
        {u"bonjour"_s, u"bonsoir"_s, u"cher"_s, u"chère"_s, u"salut"_s},
        {u"cordialement"_s, u"bien cordialement"_s, u"sincères salutations"_s, u"bien à vous"_s, u"merci beaucoup"_s, u"à bientôt"_s, u"merci"_s},
        {u"veuillez trouver ci-joint"_s, u"je vous prie"_s, u"dans l’attente"_s, u"dans l'attente"_s, u"sincères salutations"_s, u"bien cordialement"_s},
        {u"à bientôt"_s, u"salut"_s, u"coucou"_s, u"merci!"_s, u"à plus"_s, u"bisous"_s},
        {u"le"_s, u"la"_s, u"les"_s, u"un"_s, u"une"_s, u"de"_s, u"du"_s, u"des"_s, u"et"_s, u"ou"_s, u"mais"_s, u"est"_s, u"sont"_s, u"je"_s, u"tu"_s, u"vous"_s, u"nous"_s},
    };
    // Spanish
    table[u"es"_s] = Lexicon{
        {u"buenos días"_s, u"buenas tardes"_s, u"buenas noches"_s, u"estimado"_s, u"estimada"_s, u"querido"_s, u"querida"_s, u"hola"_s},
        {u"atentamente"_s, u"un cordial saludo"_s, u"cordiales saludos"_s, u"muchas gracias"_s, u"un saludo"_s, u"hasta pronto"_s, u"gracias"_s},
        {u"adjunto encontrará"_s, u"quedo a la espera"_s, u"atentamente"_s, u"estimado"_s, u"estimada"_s, u"le agradecería"_s},
        {u"hasta pronto"_s, u"un abrazo"_s, u"hola!"_s, u"gracias!"_s, u"qué tal"_s, u"nos vemos"_s},
        {u"el"_s, u"la"_s, u"los"_s, u"las"_s, u"un"_s, u"una"_s, u"de"_s, u"del"_s, u"y"_s, u"o"_s, u"pero"_s, u"es"_s, u"son"_s, u"yo"_s, u"tú"_s, u"usted"_s, u"nosotros"_s},
    };
    // Japanese
    table[u"ja"_s] = Lexicon{
        {u"いつもお世話になっております"_s, u"お世話になっております"_s, u"おはようございます"_s, u"こんにちは"_s, u"こんばんは"_s},
        {u"よろしくお願いいたします"_s, u"何卒よろしくお願いいたします"_s, u"ありがとうございます"_s, u"それではまた"_s, u"よろしくお願いします"_s},
        {u"何卒よろしくお願いいたします"_s, u"よろしくお願いいたします"_s, u"お世話になっております"_s, u"恐れ入りますが"_s, u"ご確認ください"_s},
        {u"ありがとう！"_s, u"またね"_s, u"じゃあね"_s, u"どうも"_s, u"やあ"_s},
        {u"これ"_s, u"それ"_s, u"ため"_s, u"こと"_s, u"です"_s, u"ます"_s, u"いる"_s, u"ある"_s},
    };
    // Simplified Chinese
    table[u"zh-Hans"_s] = Lexicon{
        {u"尊敬的"_s, u"早上好"_s, u"下午好"_s, u"您好"_s, u"你好"_s},
        {u"此致敬礼"_s, u"顺祝商祺"_s, u"谢谢"_s, u"多谢"_s, u"祝好"_s, u"回头见"_s},
        {u"此致敬礼"_s, u"顺祝商祺"_s, u"烦请查收"_s, u"敬请"_s, u"尊敬的"_s, u"期待您的回复"_s},
        {u"回头见"_s, u"谢啦"_s, u"嗨"_s, u"你好！"_s, u"谢谢！"_s},
        {u"的"_s, u"了"_s, u"和"_s, u"或"_s, u"是"_s, u"在"_s, u"我"_s, u"你"_s, u"您"_s, u"我们"_s, u"他们"_s, u"这个"_s, u"那个"_s},
    };
    // Russian
    table[u"ru"_s] = Lexicon{
        {u"доброе утро"_s, u"добрый день"_s, u"добрый вечер"_s, u"уважаемый"_s, u"уважаемая"_s, u"здравствуйте"_s, u"привет"_s},
        {u"с уважением"_s, u"с наилучшими пожеланиями"_s, u"заранее благодарю"_s, u"всего доброго"_s, u"до встречи"_s, u"спасибо"_s},
        {u"с уважением"_s, u"прошу ознакомиться"_s, u"буду признателен"_s, u"буду признательна"_s, u"уважаемый"_s, u"уважаемая"_s},
        {u"до встречи"_s, u"обнимаю"_s, u"привет!"_s, u"спасибо!"_s, u"пока"_s},
        {u"и"_s, u"или"_s, u"но"_s, u"это"_s, u"тот"_s, u"в"_s, u"на"_s, u"к"_s, u"я"_s, u"ты"_s, u"вы"_s, u"мы"_s, u"они"_s, u"есть"_s, u"был"_s},
    };
    // Brazilian Portuguese
    table[u"pt-BR"_s] = Lexicon{
        {u"bom dia"_s, u"boa tarde"_s, u"boa noite"_s, u"prezado"_s, u"prezada"_s, u"querido"_s, u"querida"_s, u"olá"_s, u"oi"_s},
        {u"atenciosamente"_s, u"cordialmente"_s, u"muito obrigado"_s, u"muito obrigada"_s, u"um abraço"_s, u"até breve"_s, u"obrigado"_s, u"obrigada"_s},
        {u"atenciosamente"_s, u"segue em anexo"_s, u"fico no aguardo"_s, u"prezado"_s, u"prezada"_s, u"por gentileza"_s},
        {u"um abraço"_s, u"até mais"_s, u"oi!"_s, u"valeu"_s, u"obrigado!"_s, u"obrigada!"_s},
        {u"o"_s, u"a"_s, u"os"_s, u"as"_s, u"um"_s, u"uma"_s, u"de"_s, u"do"_s, u"da"_s, u"e"_s, u"ou"_s, u"mas"_s, u"é"_s, u"são"_s, u"eu"_s, u"você"_s, u"nós"_s},
    };
    // Arabic
    table[u"ar"_s] = Lexicon{
        {u"السلام عليكم"_s, u"صباح الخير"_s, u"مساء الخير"_s, u"عزيزي"_s, u"عزيزتي"_s, u"مرحباً"_s, u"مرحبا"_s},
        {u"مع خالص التحية"_s, u"وتفضلوا بقبول فائق الاحترام"_s, u"مع أطيب التحيات"_s, u"شكراً جزيلاً"_s, u"إلى اللقاء"_s, u"شكرا"_s},
        {u"وتفضلوا بقبول فائق الاحترام"_s, u"مع خالص التحية"_s, u"يرجى الاطلاع"_s, u"نرجو التكرم"_s, u"عزيزي"_s, u"عزيزتي"_s},
        {u"إلى اللقاء"_s, u"أراك لاحقاً"_s, u"شكرا!"_s, u"مرحبا!"_s, u"أهلا"_s},
        {u"و"_s, u"أو"_s, u"لكن"_s, u"من"_s, u"إلى"_s, u"في"_s, u"على"_s, u"أنا"_s, u"أنت"_s, u"نحن"_s, u"هم"_s, u"هذا"_s, u"هذه"_s, u"هو"_s, u"هي"_s},
    };
    // Italian
    table[u"it"_s] = Lexicon{
        {u"buongiorno"_s, u"buon pomeriggio"_s, u"buonasera"_s, u"gentile"_s, u"caro"_s, u"cara"_s, u"salve"_s, u"ciao"_s},
        {u"cordiali saluti"_s, u"distinti saluti"_s, u"un cordiale saluto"_s, u"grazie mille"_s, u"a presto"_s, u"un abbraccio"_s, u"grazie"_s},
        {u"cordiali saluti"_s, u"distinti saluti"_s, u"in allegato"_s, u"resto in attesa"_s, u"gentile"_s, u"la prego"_s},
        {u"un abbraccio"_s, u"a presto"_s, u"ciao!"_s, u"grazie!"_s, u"ci vediamo"_s},
        {u"il"_s, u"lo"_s, u"la"_s, u"i"_s, u"gli"_s, u"le"_s, u"un"_s, u"una"_s, u"di"_s, u"e"_s, u"o"_s, u"ma"_s, u"è"_s, u"sono"_s, u"io"_s, u"tu"_s, u"voi"_s, u"noi"_s},
    };
    // Dutch
    table[u"nl"_s] = Lexicon{
        {u"goedemorgen"_s, u"goedemiddag"_s, u"goedenavond"_s, u"geachte"_s, u"beste"_s, u"hallo"_s, u"hoi"_s},
        {u"met vriendelijke groet"_s, u"vriendelijke groeten"_s, u"hartelijke groet"_s, u"bij voorbaat dank"_s, u"tot snel"_s, u"bedankt"_s, u"groeten"_s},
        {u"met vriendelijke groet"_s, u"bijgevoegd vindt u"_s, u"ik zie uw reactie tegemoet"_s, u"geachte"_s, u"graag ontvang ik"_s},
        {u"tot snel"_s, u"groetjes"_s, u"hoi!"_s, u"bedankt!"_s, u"doei"_s},
        {u"de"_s, u"het"_s, u"een"_s, u"van"_s, u"naar"_s, u"en"_s, u"of"_s, u"maar"_s, u"is"_s, u"zijn"_s, u"was"_s, u"ik"_s, u"jij"_s, u"u"_s, u"wij"_s, u"zij"_s},
    };
    // Korean
    table[u"ko"_s] = Lexicon{
        {u"안녕하십니까"_s, u"안녕하세요"_s, u"좋은 아침입니다"_s, u"좋은 오후입니다"_s},
        {u"감사합니다"_s, u"잘 부탁드립니다"_s, u"좋은 하루 보내세요"_s, u"또 뵙겠습니다"_s, u"고맙습니다"_s},
        {u"잘 부탁드립니다"_s, u"확인 부탁드립니다"_s, u"감사합니다"_s, u"안녕하십니까"_s, u"검토해 주시기 바랍니다"_s},
        {u"또 봐요"_s, u"고마워요!"_s, u"안녕!"_s, u"고마워"_s, u"잘 지내"_s},
        {u"이"_s, u"가"_s, u"은"_s, u"는"_s, u"을"_s, u"를"_s, u"에"_s, u"의"_s, u"와"_s, u"과"_s, u"저"_s, u"나"_s, u"우리"_s, u"그"_s, u"것"_s},
    };
    // Polish
    table[u"pl"_s] = Lexicon{
        {u"dzień dobry"_s, u"dobry wieczór"_s, u"szanowny"_s, u"szanowna"_s, u"witam"_s, u"cześć"_s},
        {u"z poważaniem"_s, u"z wyrazami szacunku"_s, u"serdecznie pozdrawiam"_s, u"pozdrawiam"_s, u"z góry dziękuję"_s, u"do zobaczenia"_s, u"dziękuję"_s},
        {u"z poważaniem"_s, u"z wyrazami szacunku"_s, u"w załączeniu"_s, u"uprzejmie proszę"_s, u"szanowny"_s, u"szanowna"_s},
        {u"do zobaczenia"_s, u"uściski"_s, u"cześć!"_s, u"dzięki!"_s, u"pa"_s},
        {u"i"_s, u"lub"_s, u"ale"_s, u"to"_s, u"ten"_s, u"ta"_s, u"w"_s, u"na"_s, u"do"_s, u"z"_s, u"ja"_s, u"ty"_s, u"pan"_s, u"pani"_s, u"my"_s, u"oni"_s, u"jest"_s},
    };
    // Hindi
    table[u"hi"_s] = Lexicon{
        {u"सुप्रभात"_s, u"शुभ संध्या"_s, u"आदरणीय"_s, u"प्रिय"_s, u"नमस्कार"_s, u"नमस्ते"_s},
        {u"सादर"_s, u"सादर प्रणाम"_s, u"धन्यवाद"_s, u"शुभकामनाएँ"_s, u"फिर मिलेंगे"_s},
        {u"सादर"_s, u"कृपया संलग्न देखें"_s, u"आपके उत्तर की प्रतीक्षा"_s, u"आदरणीय"_s, u"कृपया"_s},
        {u"फिर मिलेंगे"_s, u"बहुत धन्यवाद!"_s, u"नमस्ते!"_s, u"अलविदा"_s},
        {u"और"_s, u"या"_s, u"लेकिन"_s, u"यह"_s, u"वह"_s, u"में"_s, u"पर"_s, u"को"_s, u"से"_s, u"मैं"_s, u"आप"_s, u"तुम"_s, u"हम"_s, u"वे"_s, u"है"_s, u"था"_s},
    };
    return table;
}

// Merges one list of all the languages, chosen by the member pointer. A marker shared by several
// languages, such as "hallo" in German, Norwegian and Dutch, is kept once, at its first place in
// code order.
QStringList orderedMarkers(QStringList Lexicon::*field)
{
    QStringList markers;
    QSet<QString> seen;
    for (const auto& [code, lexicon] : lexicons()) {
        for (const QString& marker : lexicon.*field) {
            if (!seen.contains(marker)) {
                seen.insert(marker);
                markers.append(marker);
            }
        }
    }
    // Longest first matters because markerAtLineStart returns the first match: for "hi there, all"
    // both "hi there" and "hi" fit, and the longer one has to be tried first. The stable sort
    // leaves markers of equal length in code and list order.
    std::stable_sort(markers.begin(), markers.end(), [](const QString& a, const QString& b) {
        return graphemeCount(a) > graphemeCount(b);
    });
    return markers;
}

// The index must lie inside the text. A surrogate without its partner is returned as its own
// value, so malformed text gives a number rather than an error. A caller that walks the text must
// step over the second unit of a pair itself, as hasLetter does.
char32_t scalarAt(QStringView text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

// Accepts any numeric type, which is wider than the decimal digit test in replyHeader.
// containsMarker uses it to decide whether a marker is joined to a longer word.
bool isLetterOrNumber(char32_t scalar)
{
    return TextAnalysis::isAlphabetic(scalar) || TextAnalysis::numericType(scalar) != TextAnalysis::NumericType::none;
}

// One scalar in the range is enough. The range takes in kana, Han ideographs and Hangul syllables,
// where a phrase may touch its neighbours without a space, so containsMarker drops its word edge
// test for such markers.
bool hasCjkScalar(const QString& text)
{
    for (const char32_t scalar : text.toUcs4())
        if (scalar >= 0x2E80 && scalar <= 0xD7AF)
            return true;
    return false;
}

// A marker at the start of a trimmed line: the line, lower-cased, begins with it and goes on
// with white space or punctuation, if at all. The result keeps the line's own capitalisation.
std::optional<QString> markerAtLineStart(const QString& line, const QString& lower, const QStringList& markers)
{
    for (const QString& marker : markers) {
        if (!lower.startsWith(marker))
            continue;
        // With equal sizes the marker is the whole line and there is no next character to read.
        // Otherwise "hi" is accepted in "hi, all" but not in "hire", where the next scalar is a
        // letter.
        if (lower.size() > marker.size()) {
            const char32_t next = scalarAt(lower, marker.size());
            if (!QChar::isSpace(next) && !TextAnalysis::isPunctuation(next))
                continue;
        }
        // The cut is made in characters, not UTF-16 units, because lower-casing can change the
        // number of units and an offset in lower need not fit line. "Best regards, all" with the
        // marker "best regards" gives its first 12 characters, "Best regards".
        return graphemePrefix(line, graphemeCount(marker));
    }
    return std::nullopt;
}

// Keeps the order of the lines. Dropping blank ones here is what lets signoffOf count back five
// lines with text and endsWithName take the last element as the last visible line.
QStringList nonEmptyTrimmedLines(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        QString trimmed = TextAnalysis::trimmed(line);
        if (!trimmed.isEmpty())
            kept.append(std::move(trimmed));
    }
    return kept;
}

// The pairs must have been built from this same text; with those of another text, a needle that is
// present could be skipped.
bool containsAny(const QString& text, const UnitPairs& pairs, const QStringList& needles)
{
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&](const QString& n) { return pairs.mayContain(n) && text.contains(n); });
}

// A verb alone is weak evidence, so an opener at the start or a digit anywhere must back it up.
// "on monday she wrote:" passes by its opener, "at 10:42 she wrote:" by its digits, and "she
// wrote: yes" fails. The openers are in lower case and compared at the very start, so a leading
// space or capital keeps them from matching.
bool replyHeader(const QString& line, const UnitPairs& pairs)
{
    if (!containsAny(line, pairs, attributionVerbs()))
        return false;
    // Lines of 400 characters or more are refused, so a long paragraph that happens to contain a
    // verb and a digit is not taken for a header. Counting comes after the verb test because few
    // lines get that far.
    if (graphemeCount(line) > 399)
        return false;
    for (const QString& opener : attributionOpeners())
        if (line.startsWith(opener))
            return true;
    for (const char32_t scalar : line.toUcs4())
        if (TextAnalysis::isDecimalDigit(scalar))
            return true;
    return false;
}

struct SentencePunctuation {
    qsizetype exclamations = 0;
    qsizetype questions = 0;
    qsizetype commas = 0;
};

// Counts, in one pass, the exclamation marks, question marks and commas (with their
// full-width and ideographic forms) that stand alone: a mark or joiner after the sign makes
// a different character.
SentencePunctuation countPunctuation(QStringView text)
{
    SentencePunctuation counts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Stays null only for units that the default branch skips with continue, which goes on to
        // the next loop step, so it is always set when the increment is reached.
        qsizetype* counter = nullptr;
        switch (text.at(i).unicode()) {
        case u'!':
        case u'\uFF01':
            counter = &counts.exclamations;
            break;
        case u'?':
        case u'\uFF1F':
            counter = &counts.questions;
            break;
        case u',':
        case u'\uFF0C':
        case u'\u3001':
            counter = &counts.commas;
            break;
        default:
            continue;
        }
        // Variation selectors are tested beside marks and the joiner. A sign at the very end has
        // nothing after it and counts, and "!!" adds two because the second sign is none of these.
        if (i + 1 < text.size()) {
            const char32_t next = scalarAt(text, i + 1);
            if (TextAnalysis::isMark(next) || next == 0x200D || (next >= 0xFE00 && next <= 0xFE0F))
                continue;
        }
        ++*counter;
    }
    return counts;
}

// The first line that is not empty decides alone, so a greeting further down is not reported.
// Lines of length zero are passed over, while a line of white space ends the search without a
// result.
std::optional<QString> greetingOf(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QString trimmed = TextAnalysis::trimmed(line);
        if (trimmed.isEmpty())
            return std::nullopt;
        return markerAtLineStart(trimmed, TextAnalysis::lowerCased(trimmed), greetingMarkers());
    }
    return std::nullopt;
}

// From the non-empty trimmed lines.
std::optional<QString> signoffOf(const QStringList& lines)
{
    // Looks at the last five lines from top to bottom and returns the earliest match: with eight
    // lines it starts at index 3, and with fewer than five the max keeps it at 0. If "Thanks"
    // stands above "Best regards", the result is "Thanks".
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 5); i < lines.size(); ++i)
        if (auto found = markerAtLineStart(lines[i], TextAnalysis::lowerCased(lines[i]), signoffMarkers()))
            return found;
    return std::nullopt;
}

// From the non-empty trimmed lines.
bool endsWithName(const QStringList& lines)
{
    // Judges the last line alone: one to four words, the first beginning with a capital. Whether a
    // sign-off stands above it is not tested here.
    if (lines.isEmpty())
        return false;
    const QString& last = lines.back();
    // A bare "Cheers" is short and capitalised too, so a line that is itself a sign-off has to be
    // ruled out before the name test.
    if (detectSignoff(last))
        return false;
    const QStringList tokens = wordTokens(last);
    if (tokens.isEmpty() || tokens.size() > 4)
        return false;
    // A capital can only be a clue in a script that has case, so a last line without any cased
    // letter gives false.
    const QList<uint> scalars = tokens.join(QString()).toUcs4();
    if (std::none_of(scalars.cbegin(), scalars.cend(), [](uint s) { return TextAnalysis::isCased(s); }))
        return false;
    return QChar::category(scalarAt(tokens.front(), 0)) == QChar::Letter_Uppercase;
}

// Each marker adds at most one, however often it occurs, so repeating "thanks" does not raise the
// score. The units must come from the same lower-cased text, and they spare most markers the
// slower containsMarker.
qsizetype markerHits(const QStringList& markers, const QString& lower, const UnitPairs& units)
{
    qsizetype hits = 0;
    for (const QString& marker : markers)
        hits += units.mayContain(marker) && containsMarker(marker, lower) ? 1 : 0;
    return hits;
}

// The lexicon whose markers the lower-cased text hits most; the detected one keeps ties, and
// among the others the one earlier in code order.
const Lexicon& chooseLexicon(const QString& lower, const UnitPairs& units, const QString& detected)
{
    // Stop words are left out of the score. A phrase that stands in two lists counts in both:
    // "sincerely" is an English sign-off and a formal marker, so it adds 2.
    const auto score = [&](const Lexicon& lexicon) {
        qsizetype hits = 0;
        for (const QStringList* list : {&lexicon.formalMarkers, &lexicon.casualMarkers, &lexicon.greetings, &lexicon.signoffs})
            hits += markerHits(*list, lower, units);
        return hits;
    };
    const auto& table = lexicons();
    // The detected code must be a key of the table, which languageCode ensures. The pointer can be
    // handed out as a reference because the table lives until the program ends.
    const Lexicon* choice = &table.at(detected);
    qsizetype best = score(*choice);
    for (const auto& [code, lexicon] : table) {
        if (code == detected)
            continue;
        const qsizetype s = score(lexicon);
        if (s > best) {
            best = s;
            choice = &lexicon;
        }
    }
    return *choice;
}

// Decides whether words are joined with nothing or with a space in openers and phrases. It expects
// codes as languageCode returns them, where the Chinese variants have already become "zh-Hans".
// Korean is absent because it writes spaces between words.
bool runsTogether(const QString& code)
{
    return code == u"ja"_s || code == u"zh-Hans"_s;
}

// The opener of a text already stripped of quotes and divided into sentences.
std::optional<QString> openerOf(const QStringList& sentences)
{
    // A sentence that begins with a greeting is passed over whole, including what follows the
    // greeting in it. The first other sentence decides: if it holds no words the result is empty,
    // and later sentences are not tried.
    for (const QString& sentence : sentences) {
        if (detectGreeting(sentence))
            continue;
        const QStringList tokens = wordTokens(sentence);
        if (tokens.isEmpty())
            return std::nullopt;
        // Takes at most four words, and mid copes with fewer: "Could you please send the file?"
        // becomes "could you please send". The language is asked for this sentence alone, so the
        // separator suits it even in a text of mixed languages.
        const QString joined = tokens.mid(0, 4).join(runsTogether(languageCode(sentence)) ? QString() : u" "_s);
        return TextAnalysis::lowerCased(joined);
    }
    return std::nullopt;
}

// Root lower-casing, with the common all-ASCII token done without ICU (same result).
QString lowerToken(const QString& token)
{
    const bool ascii = std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? token.toLower() : TextAnalysis::lowerCased(token);
}

// Lets phrasesOf drop tokens made only of digits or signs. Combining marks count as letters here.
bool hasLetter(const QString& token)
{
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char32_t scalar = scalarAt(token, i);
        // A scalar above 0xFFFF takes two units, so the second is skipped; otherwise it would be
        // read again as a lone surrogate.
        if (scalar > 0xFFFF)
            ++i;
        if (TextAnalysis::isLetter(scalar) || TextAnalysis::isMark(scalar))
            return true;
    }
    return false;
}

// The phrases of a text already divided into words, with the stop words of `code`'s lexicon.
QStringList phrasesOf(const QString& code, const QStringList& words)
{
    // The code must be a key of the table. Tokens without letters are removed before the windows
    // are formed, so their neighbours become adjacent: "send 3 files today" yields "send files
    // today".
    const Lexicon& lexicon = lexicons().at(code);
    QStringList tokens;
    tokens.reserve(words.size());
    for (const QString& word : words) {
        QString lower = lowerToken(word);
        if (hasLetter(lower))
            tokens.append(std::move(lower));
    }
    QStringList phrases;
    // A window needs three words. The early return also keeps the size passed to reserve below
    // from going negative.
    if (tokens.size() < 3)
        return phrases;
    // Worked out once per token, because a token takes part in up to three windows.
    QList<bool> stop(tokens.size());
    for (qsizetype i = 0; i < tokens.size(); ++i)
        stop[i] = lexicon.stopWords.contains(tokens[i]);
    const QString separator = runsTogether(code) ? QString() : u" "_s;
    phrases.reserve(tokens.size() - 2);
    for (qsizetype i = 0; i + 2 < tokens.size(); ++i) {
        // At most one of the three may be a stop word. In "it is the report" both windows fail,
        // with three and two stop words, while "send the report" passes with one. The windows
        // overlap and repeated phrases stay in the list, so the caller can count them.
        if (int(stop[i]) + int(stop[i + 1]) + int(stop[i + 2]) <= 1) {
            QString phrase;
            phrase.reserve(tokens[i].size() + tokens[i + 1].size() + tokens[i + 2].size() + 2 * separator.size());
            phrase.append(tokens[i]).append(separator).append(tokens[i + 1]).append(separator).append(tokens[i + 2]);
            phrases.append(std::move(phrase));
        }
    }
    return phrases;
}

} // namespace

// Compared with lower-cased lines and found anywhere in them, so new entries must be in lower
// case. French is listed with both the curly and the straight apostrophe because nothing here
// unifies the two.
const QStringList& originalMessageMarkers()
{
    static const QStringList list = {
        u"-----original message-----"_s, u"opprinnelig melding"_s, u"ursprüngliche nachricht"_s, u"message d’origine"_s,
        u"message d'origine"_s, u"message original"_s, u"mensaje original"_s, u"元のメッセージ"_s,
        u"原始邮件"_s, u"原始郵件"_s, u"исходное сообщение"_s, u"mensagem original"_s,
        u"الرسالة الأصلية"_s, u"messaggio originale"_s, u"oorspronkelijk bericht"_s, u"원본 메시지"_s,
        u"wiadomość oryginalna"_s, u"मूल संदेश"_s,
    };
    return list;
}

// A hit ends the text kept by stripQuotedReplies, so an entry should be a phrase that is unlikely
// in ordinary prose. The order is free, since containsAny only asks whether any entry occurs.
const QStringList& forwardedMessageMarkers()
{
    static const QStringList list = {
        u"begin forwarded message"_s, u"forwarded message"_s, u"---------- forwarded message"_s, u"videresendt melding"_s,
        u"vidarebefordrat"_s, u"weitergeleitet"_s, u"message transféré"_s, u"mensaje reenviado"_s,
        u"messaggio inoltrato"_s, u"doorgestuurd bericht"_s, u"przekazywanej wiadomości"_s, u"przekazywana wiadomość"_s,
        u"пересылаемое сообщение"_s, u"пересылаемого сообщения"_s, u"переслано"_s, u"mensagem encaminhada"_s,
        u"mensagem reencaminhada"_s, u"転送されたメッセージ"_s, u"转发的邮件"_s, u"轉寄的郵件"_s,
        u"轉發的郵件"_s, u"전달된 메시지"_s, u"الرسالة المعاد توجيهها"_s, u"رسالة معاد توجيهها"_s,
        u"अग्रेषित संदेश"_s,
    };
    return list;
}

// Found as plain substrings without a word edge test, so "schrieb" also hits inside "beschrieb";
// replyHeader therefore asks for an opener or a digit as well. Entries without a colon match
// whether or not one follows.
const QStringList& attributionVerbs()
{
    static const QStringList list = {
        u"wrote:"_s, u"skrev"_s, u"schrieb"_s, u"a écrit"_s,
        u"escribió:"_s, u"escreveu:"_s, u"ha scritto:"_s, u"schreef"_s,
        u"napisał"_s, u"napisała"_s, u"написал"_s, u"написала"_s,
        u"書きました"_s, u"写道："_s, u"寫道："_s, u"작성:"_s,
        u"كتب:"_s, u"ने लिखा:"_s,
    };
    return list;
}

// Tested only at the start of the line. The trailing space is part of an entry and keeps "on "
// from matching "once"; the entries without one belong to scripts where the next character may
// follow directly.
const QStringList& attributionOpeners()
{
    static const QStringList list = {
        u"on "_s, u"på "_s, u"am "_s, u"le "_s,
        u"el "_s, u"em "_s, u"no dia "_s, u"il "_s,
        u"op "_s, u"w dniu "_s, u"в "_s, u"في "_s,
        u"在"_s, u"于"_s, u"於"_s, u"날짜"_s,
        u"दिनांक"_s,
    };
    return list;
}

// Built on the first call and never changed, so references into it stay valid until the program
// ends. The map sorts by code, and that order settles ties in chooseLexicon and orderedMarkers.
const std::map<QString, Lexicon>& lexicons()
{
    static const std::map<QString, Lexicon> table = buildLexicons();
    return table;
}

// Holds the greetings of all languages together, so a greeting is found without knowing the
// language of the text. The order is the longest-first one that markerAtLineStart relies on.
const QStringList& greetingMarkers()
{
    static const QStringList markers = orderedMarkers(&Lexicon::greetings);
    return markers;
}

// Sorted in the same way, so that "grazie mille" is tried before "grazie".
const QStringList& signoffMarkers()
{
    static const QStringList markers = orderedMarkers(&Lexicon::signoffs);
    return markers;
}

// Always returns a key of the lexicon table, which lets callers use at() without a check. Text
// without a recognised language, and languages without a lexicon, fall back to English: "sv" gives
// "en".
QString languageCode(const QString& text)
{
    // 4,000 UTF-16 units hold at most 4,000 characters: no need to count them.
    const std::optional<QString> dominant =
        LanguageRecognizer::dominant(text.size() <= 4000 ? text : graphemePrefix(text, 4000));
    if (!dominant)
        return u"en"_s;
    // Lower-casing lets one spelling per tag be compared. The grouped variants are then returned
    // in the exact case of the table keys, such as "pt-BR" and "zh-Hans".
    const QString code = TextAnalysis::lowerCased(*dominant);
    if (code == u"no"_s || code == u"nb"_s || code == u"nn"_s)
        return u"nb"_s;
    if (code == u"pt"_s || code == u"pt-br"_s || code == u"pt-pt"_s)
        return u"pt-BR"_s;
    if (code == u"zh"_s || code == u"zh-hans"_s || code == u"zh-hant"_s)
        return u"zh-Hans"_s;
    static const QSet<QString> own = {u"en"_s, u"de"_s, u"fr"_s, u"es"_s, u"ja"_s, u"ru"_s,
                                      u"ar"_s, u"it"_s, u"nl"_s, u"ko"_s, u"pl"_s, u"hi"_s};
    return own.contains(code) ? code : u"en"_s;
}

// Finds the marker as a separate word: "hi" is refused in "this" and "thanks" in "thanksgiving",
// but "thanks," is accepted. Nothing is case-folded here, so both arguments must already be in the
// same case.
bool containsMarker(const QString& marker, const QString& text)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return false;
    if (hasCjkScalar(marker))
        return true;
    // A line feed always ends a character, so the boundaries before the occurrence are
    // found from the start of its line rather than from the start of a long text. Right
    // after a line break the character before is that break.
    const qsizetype line = at > 0 ? text.lastIndexOf(u'\n', at - 1) + 1 : 0;
    if (at > line) {
        // The first scalar of the character just before the occurrence.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + line, at - line);
        // The finder sees only the text from the line start to the occurrence, so one step back
        // from its end gives the start of the character before. For a letter with combining marks
        // that is the letter itself, not its last mark.
        finder.setPosition(at - line);
        const qsizetype before = finder.toPreviousBoundary();
        // The boundary is relative to the start of the line, so line is added back to get an index
        // into the whole text.
        if (before >= 0 && isLetterOrNumber(scalarAt(text, line + before)))
            return false;
    }
    const qsizetype after = at + marker.size();
    return after >= text.size() || !isLetterOrNumber(scalarAt(text, after));
}

// The language is recognised from the text as written, while the markers are counted in its
// lower-cased copy. The returned reference points into the static table.
const Lexicon& lexiconForText(const QString& text)
{
    const QString lower = TextAnalysis::lowerCased(text);
    return chooseLexicon(lower, UnitPairs(lower), languageCode(text));
}

// Keeps the words in text order, with their capitals and repeats. endsWithName needs the capitals,
// so lower-casing is left to the later steps.
QStringList wordTokens(const QString& text)
{
    QStringList tokens;
    if (text.isEmpty())
        return tokens;
    // The word segments come trimmed and never empty.
    QList<TextAnalysis::WordToken> words = TextAnalysis::words(text);
    tokens.reserve(words.size());
    for (TextAnalysis::WordToken& token : words)
        tokens.append(std::move(token.text));
    return tokens;
}

// Pieces that are empty after trimming are dropped, which matters because extract divides by the
// size of this list.
QStringList sentenceSplit(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList sentences;
    for (const QString& sentence : TextAnalysis::sentences(text)) {
        QString trimmed = TextAnalysis::trimmed(sentence);
        if (!trimmed.isEmpty())
            sentences.append(std::move(trimmed));
    }
    return sentences;
}

// The line is compared as given, neither trimmed nor lower-cased here, while stripQuotedReplies
// passes a line prepared in both ways to the same test.
bool looksLikeReplyHeader(const QString& line)
{
    return replyHeader(line, UnitPairs(line));
}

// Lines starting with ">" are dropped one by one, so answers written between quoted lines survive.
// A message marker or a reply header instead ends the loop, and everything from that line down is
// lost.
QString stripQuotedReplies(const QString& text)
{
    QStringList kept;
    for (const QString& line : TextAnalysis::lines(text)) {
        const QString trimmed = TextAnalysis::trimmed(line);
        // This test comes before the header tests so that a header inside a quote is merely
        // skipped and does not cut off the text below it.
        if (trimmed.startsWith(u'>'))
            continue;
        const QString lower = TextAnalysis::lowerCased(trimmed);
        const UnitPairs pairs(lower);
        if (containsAny(lower, pairs, originalMessageMarkers()) || containsAny(lower, pairs, forwardedMessageMarkers())
            || replyHeader(lower, pairs))
            break;
        // The line is kept as it was; the trimmed and lower-cased copies serve only the tests.
        kept.append(line);
    }
    return kept.join(u'\n');
}

std::optional<QString> detectGreeting(const QString& text)
{
    return greetingOf(TextAnalysis::lines(text));
}

std::optional<QString> detectSignoff(const QString& text)
{
    return signoffOf(nonEmptyTrimmedLines(TextAnalysis::lines(text)));
}

// Quotes are removed before the split so that words from the other side's message cannot become
// the opener.
std::optional<QString> detectOpener(const QString& text)
{
    return openerOf(sentenceSplit(stripQuotedReplies(text)));
}

// Works on the text as given, without removing quoted replies, unlike extract. Phrases come back
// in text order with repeats.
QStringList extractRecurringPhrases(const QString& text)
{
    return phrasesOf(languageCode(text), wordTokens(text));
}

bool signoffEndsWithName(const QString& text)
{
    return endsWithName(nonEmptyTrimmedLines(TextAnalysis::lines(text)));
}

// Folds the phrase list of the other overload into counts: a phrase listed twice ends up with the
// value 2.
StyleProfile extract(const QString& body)
{
    QStringList phrases;
    StyleProfile profile = extract(body, phrases);
    profile.phraseTokens.reserve(phrases.size());
    for (const QString& phrase : std::as_const(phrases))
        profile.phraseTokens[phrase] += 1;
    return profile;
}

// The phrase list is an output that replaces whatever the caller had in it. The returned profile
// has its phraseTokens left unset here; the one-argument form fills them.
StyleProfile extract(const QString& body, QStringList& phrases)
{
    const QString text = stripQuotedReplies(body);
    const QStringList words = wordTokens(text);
    const auto wordCount = static_cast<double>(words.size());

    // Line breaks are unified first because a paragraph break is looked for as two line feeds in a
    // row, which "\r\n\r\n" does not contain. Pieces without visible text add nothing, so four
    // line feeds between two blocks still give two paragraphs.
    QString unified = text;
    unified.replace(u"\r\n"_s, u"\n"_s);
    qsizetype paragraphs = 0;
    for (const QString& piece : unified.split(u"\n\n"_s))
        paragraphs += TextAnalysis::trimmed(piece).isEmpty() ? 0 : 1;

    const QStringList sentenceList = sentenceSplit(text);
    const auto sentences = static_cast<double>(sentenceList.size());
    const SentencePunctuation punctuation = countPunctuation(text);
    const auto exclamations = static_cast<double>(punctuation.exclamations);
    const auto questions = static_cast<double>(punctuation.questions);
    const auto commas = static_cast<double>(punctuation.commas);
    const auto emoji = static_cast<double>(TextAnalysis::emojiScalarCount(text));

    StyleProfile profile;
    // Without sentences the four figures keep the defaults of StyleProfile, which avoids a
    // division by zero. Otherwise 12 words and 3 commas in 3 sentences give a length of 4 and a
    // comma rate of 1.
    if (sentences > 0) {
        profile.avgSentenceLength = wordCount / sentences;
        profile.commaPerSentence = commas / sentences;
        profile.exclamationRate = exclamations / sentences;
        profile.questionRate = questions / sentences;
    }
    // The lines are cut once for the greeting, the sign-off and the name below it.
    const QStringList lines = TextAnalysis::lines(text);
    const QStringList filledLines = nonEmptyTrimmedLines(lines);
    if (auto greeting = greetingOf(lines))
        profile.greetings.insert(*greeting, 1);
    if (auto signoff = signoffOf(filledLines))
        profile.signoffs.insert(*signoff, 1);
    // The text is stripped already, and stripping again changes nothing.
    if (auto opener = openerOf(sentenceList))
        profile.openings.insert(*opener, 1);

    const QString code = languageCode(text);
    const QString lower = TextAnalysis::lowerCased(text);
    const UnitPairs units(lower);
    // The lexicon chosen by marker hits serves only the formality score and may belong to another
    // language than code. The phrases further down use the stop words of the detected language.
    const Lexicon& lexicon = chooseLexicon(lower, units, code);
    const qsizetype formal = markerHits(lexicon.formalMarkers, lower, units);
    const qsizetype casual = markerHits(lexicon.casualMarkers, lower, units);
    // The share of formal hits among all hits: 3 formal and 1 casual give 0.75. With no hits at
    // all the score is the neutral 0.5, which also avoids dividing zero by zero.
    profile.formalityScore = formal + casual == 0 ? 0.5 : static_cast<double>(formal) / static_cast<double>(formal + casual);

    phrases = phrasesOf(code, words);
    // Emoji per word, set to 0 when there are no words to divide by.
    profile.emojiRate = wordCount > 0 ? emoji / wordCount : 0;
    profile.avgWordsPerEmail = wordCount;
    profile.avgParagraphCount = static_cast<double>(paragraphs);
    profile.firstNameOnSignoff = endsWithName(filledLines);
    // The profile stands for a single body, so avgWordsPerEmail and avgParagraphCount are simply
    // that body's own counts.
    profile.sampleCount = 1;
    return profile;
}

} // namespace quorvane::StyleTokenizer
