/*
 * Holds function words as constant arrays, one for each language, and hands them out through a
 * table of language codes and views. The tagger merges them into a single set, so a word in one
 * array loses its class in texts of every language, and repeats between arrays do no harm.
 * Matching is by whole word, after lower-casing and after turning the typographic apostrophe into
 * the straight one. Nothing else is folded: accents, spelling variants and inflected forms each
 * need their own entry. The literals are decoded as UTF-8, so the file must be saved and compiled
 * as such.
 */
#include "platform/text/wordnet/ClosedClassWords.h"

namespace quorvane::wordnet {

namespace {

// Contractions stand here whole, because the lookup does not split "don't" into parts. The check
// comes before WordNet, so "will", "can" and "mine" get no class although they are nouns too.
// Capitals are gone by then: "US" is looked up as "us" and "May" as "may", and both are dropped.
// An entry with a capital would never match.
constexpr const char* en[] = {
    // determiners
    "the", "a", "an", "this", "that", "these", "those", "each", "every", "some", "any", "no", "all", "both",
    "either", "neither", "another", "such", "what", "which", "whose", "my", "your", "his", "her", "its", "our",
    "their", "many", "much", "few", "several", "more", "most", "less", "least", "other",
    // pronouns
    "i", "me", "you", "he", "him", "she", "it", "we", "us", "they", "them", "mine", "yours", "hers", "ours",
    "theirs", "myself", "yourself", "himself", "herself", "itself", "ourselves", "yourselves", "themselves", "who",
    "whom", "whoever", "whatever", "something", "anything", "nothing", "everything", "someone", "anyone",
    "everyone", "somebody", "anybody", "everybody", "nobody",
    // prepositions
    "of", "to", "in", "on", "at", "by", "for", "with", "from", "about", "into", "onto", "over", "under", "above",
    "below", "between", "among", "through", "during", "before", "after", "since", "until", "till", "upon",
    "within", "without", "against", "toward", "towards", "across", "along", "around", "behind", "beside",
    "besides", "beyond", "despite", "except", "inside", "outside", "near", "off", "out", "up", "down", "via",
    "per", "than", "re",
    // conjunctions
    "and", "or", "but", "nor", "so", "yet", "if", "because", "although", "though", "while", "whereas", "unless",
    "whether", "as",
    // auxiliaries and modals
    "be", "am", "is", "are", "was", "were", "been", "being", "have", "has", "had", "having", "do", "does", "did",
    "will", "would", "shall", "should", "can", "could", "may", "might", "must", "ought", "won't", "can't",
    "cannot", "don't", "doesn't", "didn't", "isn't", "aren't", "wasn't", "weren't", "hasn't", "haven't",
    "hadn't", "wouldn't", "shouldn't", "couldn't", "mustn't", "i'm", "you're", "we're", "they're", "it's",
    "he's", "she's", "that's", "there's", "i've", "you've", "we've", "they've", "i'll", "you'll", "we'll",
    "they'll", "i'd", "you'd", "we'd", "they'd", "let's",
    // negations
    "not", "never", "none",
    // common adverbs
    "very", "too", "also", "just", "only", "now", "then", "here", "there", "when", "where", "why", "how", "again",
    "still", "already", "even", "ever", "soon", "well", "quite", "rather", "really", "always", "often",
    "sometimes",
};

// Several entries are English nouns too: "ham", "sin", "man" and "men". With "men" in the set,
// that plural never gets to the noun rule that would turn it into "man". Words shared with the
// English array, such as "for" and "under", land on the same set element.
constexpr const char* nb[] = {
    "en", "ei", "et", "den", "det", "de", "denne", "dette", "disse", "min", "mi", "mitt", "mine", "din", "di",
    "ditt", "dine", "sin", "si", "sitt", "sine", "hans", "hennes", "vår", "vårt", "våre", "deres", "noen", "noe",
    "ingen", "intet", "alle", "all", "alt", "hver", "hvert", "begge",
    "jeg", "meg", "du", "deg", "han", "ham", "hun", "henne", "vi", "oss", "dere", "dem", "seg", "selv", "man",
    "hvem", "hva", "hvilken", "hvilket", "hvilke", "som",
    "i", "på", "til", "fra", "med", "av", "for", "om", "over", "under", "etter", "før", "hos", "ved", "mot",
    "mellom", "gjennom", "uten", "blant", "bak", "foran", "langs", "innen", "siden", "rundt",
    "og", "eller", "men", "så", "at", "fordi", "hvis", "når", "da", "mens", "enn", "både", "verken", "enten",
    "er", "var", "vært", "være", "har", "hadde", "hatt", "ha", "blir", "ble", "blitt", "bli", "kan", "kunne",
    "skal", "skulle", "vil", "ville", "må", "måtte", "bør", "burde",
    "ikke", "aldri",
    "også", "bare", "nå", "her", "der", "hvor", "hvorfor", "hvordan", "veldig", "mye", "mer", "mest", "litt",
    "allerede", "igjen", "fortsatt", "snart", "alltid", "ofte",
};

// Articles, pronouns and verbs are spelled out form by form, since no rule reduces German endings.
// The match is on the form as written: "hat" is listed and gets no class, while "hats" is in no
// array and goes on to WordNet. Umlauts count, so "für" leaves the English "fur" alone.
constexpr const char* de[] = {
    "der", "die", "das", "den", "dem", "des", "ein", "eine", "einen", "einem", "einer", "eines", "kein", "keine",
    "keinen", "keinem", "keiner", "dieser", "diese", "dieses", "diesen", "diesem", "jeder", "jede", "jedes",
    "jeden", "jedem", "mein", "meine", "meinen", "meinem", "meiner", "dein", "deine", "sein", "seine", "seinen",
    "seinem", "seiner", "ihr", "ihre", "ihren", "ihrem", "ihrer", "unser", "unsere", "euer", "eure", "alle",
    "einige", "viele",
    "ich", "mich", "mir", "du", "dich", "dir", "er", "ihn", "ihm", "sie", "es", "wir", "uns", "euch", "ihnen",
    "sich", "man", "wer", "was", "wen", "wem", "welche", "welcher", "welches", "etwas", "nichts", "jemand",
    "niemand",
    "in", "im", "ins", "an", "am", "ans", "auf", "aus", "bei", "beim", "mit", "nach", "von", "vom", "zu", "zum",
    "zur", "für", "über", "unter", "vor", "hinter", "neben", "zwischen", "durch", "gegen", "ohne", "um", "bis",
    "seit", "während", "wegen", "trotz",
    "und", "oder", "aber", "denn", "sondern", "dass", "weil", "wenn", "ob", "als", "obwohl", "damit", "sowie",
    "bin", "bist", "ist", "sind", "seid", "war", "warst", "waren", "wart", "gewesen", "habe", "hast", "hat",
    "haben", "habt", "hatte", "hatten", "gehabt", "werde", "wirst", "wird", "werden", "werdet", "wurde",
    "wurden", "geworden", "kann", "kannst", "können", "könnte", "konnte", "muss", "musst", "müssen", "musste",
    "müsste", "soll", "sollst", "sollen", "sollte", "will", "willst", "wollen", "wollte", "darf", "dürfen",
    "durfte", "mag", "möchte", "möchten",
    "nicht", "nie", "niemals",
    "auch", "nur", "noch", "schon", "sehr", "hier", "da", "dort", "jetzt", "dann", "immer", "wieder", "so",
    "mehr", "bitte", "gern", "gerne", "ja", "nein", "doch", "mal",
};

// Elided forms keep their apostrophe and match only as a whole token: "l'" does not match the
// start of "l'heure". The apostrophe must be the straight one, because the tagger converts the
// typographic one before the lookup. "car" and "ton" also take the class from the English nouns,
// and "ai" does so for "AI".
constexpr const char* fr[] = {
    "le", "la", "les", "l'", "un", "une", "des", "du", "de", "d'", "au", "aux", "ce", "cet", "cette", "ces",
    "mon", "ma", "mes", "ton", "ta", "tes", "son", "sa", "ses", "notre", "nos", "votre", "vos", "leur", "leurs",
    "quel", "quelle", "quels", "quelles", "chaque", "tout", "toute", "tous", "toutes", "aucun", "aucune",
    "plusieurs", "quelques",
    "je", "j'", "me", "m'", "moi", "tu", "te", "t'", "toi", "il", "elle", "on", "nous", "vous", "ils", "elles",
    "lui", "eux", "se", "s'", "y", "en", "qui", "que", "qu'", "quoi", "dont", "où", "ceci", "cela", "ça",
    "celui", "celle", "ceux", "celles", "rien",
    "à", "dans", "par", "pour", "sur", "sous", "avec", "sans", "chez", "entre", "vers", "contre", "depuis",
    "pendant", "avant", "après", "selon", "malgré",
    "et", "ou", "mais", "donc", "or", "ni", "car", "si", "quand", "comme", "lorsque", "puisque", "parce",
    "suis", "es", "est", "sommes", "êtes", "sont", "était", "étaient", "été", "être", "ai", "as", "a", "avons",
    "avez", "ont", "avait", "avaient", "eu", "avoir", "sera", "seront", "serait", "aura", "peut", "peux",
    "pouvez", "pouvons", "peuvent", "pourrait", "pourriez", "doit", "dois", "devez", "devons", "doivent",
    "devrait", "faut", "veux", "veut", "voulez", "voudrais",
    "ne", "n'", "pas", "jamais", "plus", "non",
    "aussi", "très", "bien", "encore", "déjà", "toujours", "ici", "là", "maintenant", "alors", "souvent", "trop",
    "peu", "beaucoup",
};

constexpr const char* es[] = {
    "el", "la", "los", "las", "lo", "un", "una", "unos", "unas", "este", "esta", "estos", "estas", "ese", "esa",
    "esos", "esas", "aquel", "aquella", "mi", "mis", "tu", "tus", "su", "sus", "nuestro", "nuestra", "nuestros",
    "nuestras", "vuestro", "cada", "todo", "toda", "todos", "todas", "algún", "alguno", "alguna", "ningún",
    "ninguno", "ninguna", "otro", "otra", "otros", "otras",
    "yo", "me", "mí", "tú", "te", "ti", "él", "ella", "usted", "nosotros", "nosotras", "vosotros", "ellos",
    "ellas", "ustedes", "se", "le", "les", "nos", "os", "que", "qué", "quien", "quién", "quienes", "cual",
    "cuál", "algo", "nada", "alguien", "nadie",
    "a", "al", "de", "del", "en", "con", "por", "para", "sin", "sobre", "entre", "hasta", "desde", "hacia",
    "según", "contra", "tras", "durante", "ante", "bajo",
    "y", "e", "o", "u", "pero", "sino", "porque", "aunque", "si", "cuando", "como", "mientras", "ni", "pues",
    "es", "son", "era", "eran", "fue", "fueron", "ser", "sido", "soy", "eres", "somos", "está", "están", "estoy",
    "estás", "estamos", "estar", "estado", "he", "has", "ha", "hemos", "han", "había", "haber", "hay", "puede",
    "pueden", "puedo", "podemos", "podría", "debe", "deben", "debo", "debería", "quiero", "quiere",
    "no", "nunca", "jamás", "tampoco",
    "también", "muy", "ya", "aquí", "allí", "ahora", "luego", "siempre", "más", "menos", "bien", "mucho", "poco",
    "todavía", "aún",
};

// Lower-casing leaves these scripts unchanged. Kanji and kana spellings are separate strings,
// which is why both 私 and わたし appear, and する, します and した each need an entry. A particle such as は
// matches only when the word division hands it over as a word of its own.
constexpr const char* ja[] = {
    "の", "は", "が", "を", "に", "で", "と", "も", "へ", "や", "か", "から", "まで", "より", "ね", "よ", "な",
    "て", "た", "です", "ます", "でした", "ました", "ません", "だ", "ない", "これ", "それ", "あれ", "この",
    "その", "あの", "ここ", "そこ", "あそこ", "私", "わたし", "僕", "彼", "彼女", "私たち", "あなた", "そして",
    "しかし", "でも", "また", "および", "または", "する", "します", "した", "いる", "います", "ある", "あります",
    "なる", "こと", "もの",
};

// The characters are the Simplified ones, as the code zh-Hans says. An entry does not cover longer
// words that begin with it, so 或 and 或者, 没 and 没有, 这 and 这个 are all listed.
constexpr const char* zhHans[] = {
    "的", "了", "和", "与", "及", "或", "或者", "是", "在", "有", "我", "你", "您", "他", "她", "它", "我们",
    "你们", "他们", "她们", "这", "那", "这个", "那个", "这些", "那些", "不", "没", "没有", "也", "都", "就",
    "还", "很", "但", "但是", "因为", "所以", "如果", "会", "能", "要", "可以", "应该", "把", "被", "给", "从",
    "到", "对", "向", "吗", "呢", "吧", "啊", "个",
};

// Some words with ё are listed both ways, as "её" and "ее", "ещё" and "еще", because the two
// letters are different characters to the set. The one-letter words "а", "о", "с" and "у" are
// Cyrillic: retyped with the Latin letters that look the same, they would no longer match Russian
// text.
constexpr const char* ru[] = {
    "и", "а", "но", "или", "да", "что", "чтобы", "если", "когда", "как", "потому", "хотя", "ни",
    "я", "меня", "мне", "мной", "ты", "тебя", "тебе", "он", "его", "ему", "им", "она", "её", "ее", "ей", "оно",
    "мы", "нас", "нам", "вы", "вас", "вам", "они", "их", "ими", "себя", "себе", "кто", "это", "этот", "эта",
    "эти", "тот", "та", "те", "то", "мой", "моя", "моё", "мои", "твой", "твоя", "свой", "своя", "наш", "наша",
    "наши", "ваш", "ваша", "ваши", "весь", "вся", "всё", "все", "каждый", "какой", "который", "которая",
    "которые",
    "в", "во", "на", "с", "со", "к", "ко", "по", "о", "об", "от", "до", "из", "у", "за", "для", "без", "под",
    "над", "при", "про", "через", "между", "после", "перед",
    "быть", "был", "была", "было", "были", "будет", "будут", "буду", "есть", "может", "могу", "можно", "нужно",
    "надо", "должен", "должна",
    "не", "нет", "никогда",
    "также", "тоже", "уже", "ещё", "еще", "очень", "здесь", "там", "сейчас", "теперь", "потом", "всегда",
    "только", "так", "же", "ли", "бы",
};

// Prepositions fused with articles, such as "do", "na" and "pelo", are entries like any other. The
// grouping means nothing to the code: "nos" stands among the pronouns, yet the same entry also
// catches the fused form of "em" and "os".
constexpr const char* ptBR[] = {
    "o", "a", "os", "as", "um", "uma", "uns", "umas", "este", "esta", "estes", "estas", "esse", "essa", "esses",
    "essas", "aquele", "aquela", "isto", "isso", "aquilo", "meu", "minha", "meus", "minhas", "teu", "tua", "seu",
    "sua", "seus", "suas", "nosso", "nossa", "nossos", "nossas", "cada", "todo", "toda", "todos", "todas",
    "algum", "alguma", "nenhum", "nenhuma", "outro", "outra",
    "eu", "me", "mim", "comigo", "tu", "te", "ti", "você", "vocês", "ele", "ela", "eles", "elas", "nós", "nos",
    "vos", "se", "lhe", "lhes", "que", "quem", "qual", "quais", "algo", "nada", "alguém", "ninguém",
    "de", "do", "da", "dos", "das", "em", "no", "na", "nas", "por", "pelo", "pela", "pelos", "pelas", "para",
    "pra", "com", "sem", "sobre", "entre", "até", "desde", "após", "contra", "ao", "aos", "à", "às", "num",
    "numa",
    "e", "ou", "mas", "porém", "porque", "embora", "enquanto", "pois", "nem", "quando", "como",
    "é", "são", "era", "eram", "foi", "foram", "ser", "sido", "sou", "somos", "está", "estão", "estou",
    "estamos", "estava", "estar", "tem", "têm", "tenho", "temos", "tinha", "ter", "tido", "há", "havia",
    "haver", "pode", "podem", "posso", "podemos", "poderia", "deve", "devem", "devo", "deveria", "vai", "vão",
    "vou", "vamos", "quero", "quer",
    "não", "nunca", "jamais",
    "também", "muito", "já", "aqui", "ali", "lá", "agora", "depois", "sempre", "mais", "menos", "bem", "ainda",
    "só", "apenas",
};

// Some spellings without the hamza stand beside the full ones, as "أو" and "او", "أنا" and "انا",
// since the lookup does not fold them together. The one-letter "و" matches only as a separate
// word, not when it is written onto the front of another.
constexpr const char* ar[] = {
    "في", "من", "على", "إلى", "الى", "عن", "مع", "حتى", "منذ", "بين", "عند", "و", "أو", "او", "ثم", "لكن",
    "بل", "أن", "إن", "ان", "هذا", "هذه", "ذلك", "تلك", "هؤلاء", "الذي", "التي", "الذين", "هو", "هي", "هم",
    "هن", "أنا", "انا", "نحن", "أنت", "انت", "أنتم", "كان", "كانت", "يكون", "قد", "لقد", "سوف", "لا", "لم",
    "لن", "ليس", "ما", "كل", "بعض", "أي", "هنا", "هناك", "الآن", "جدا", "أيضا", "فقط",
};

// Gender and number forms are listed one by one, as "questo", "questa", "questi" and "queste". The
// elided "l'" matches in Italian text through the French entry, because all arrays share one set.
// "come" and "solo" are English words too and get no class in any text.
constexpr const char* it[] = {
    "il", "lo", "la", "i", "gli", "le", "un", "uno", "una", "del", "dello", "della", "dei", "degli", "delle",
    "al", "allo", "alla", "ai", "agli", "alle", "dal", "dalla", "nel", "nella", "nei", "sul", "sulla", "questo",
    "questa", "questi", "queste", "quello", "quella", "quelli", "quelle", "mio", "mia", "miei", "mie", "tuo",
    "tua", "suo", "sua", "suoi", "sue", "nostro", "nostra", "vostro", "vostra", "loro", "ogni", "tutto", "tutta",
    "tutti", "tutte", "alcuni", "alcune", "nessun", "nessuno", "nessuna",
    "io", "me", "mi", "tu", "te", "ti", "lui", "lei", "noi", "ci", "voi", "vi", "si", "ne", "che", "chi", "cosa",
    "quale", "qualcosa", "niente", "nulla", "qualcuno",
    "di", "a", "da", "in", "con", "su", "per", "tra", "fra", "senza", "verso", "dopo", "prima", "durante",
    "sopra", "sotto", "contro",
    "e", "ed", "o", "oppure", "ma", "però", "perché", "se", "quando", "come", "mentre", "né", "quindi",
    "dunque",
    "è", "sono", "sei", "siamo", "siete", "era", "erano", "stato", "stata", "essere", "ho", "hai", "ha",
    "abbiamo", "avete", "hanno", "avere", "aveva", "avuto", "può", "possono", "posso", "potrebbe", "deve",
    "devono", "devo", "dovrebbe", "vuole", "voglio",
    "non", "mai",
    "molto", "più", "meno", "già", "ancora", "sempre", "qui", "qua", "lì", "là", "ora", "adesso", "poi", "bene",
    "anche", "solo",
};

// "word", "want" and "van" are everyday English words as well, and this array is what keeps them
// from getting a class. Adding or removing such an entry changes the tags, and with them the topic
// keys derived from them.
constexpr const char* nl[] = {
    "de", "het", "een", "deze", "dit", "die", "dat", "mijn", "jouw", "je", "zijn", "haar", "ons", "onze", "uw",
    "hun", "elke", "elk", "alle", "geen", "sommige",
    "ik", "mij", "me", "jij", "jou", "hij", "hem", "zij", "ze", "wij", "we", "u", "jullie", "zich", "wie",
    "wat", "welke", "iets", "niets", "iemand", "niemand",
    "van", "in", "op", "aan", "met", "voor", "bij", "naar", "uit", "over", "onder", "door", "tot", "om",
    "tegen", "tussen", "zonder", "na", "sinds", "tijdens", "achter", "naast",
    "en", "of", "maar", "want", "dus", "omdat", "als", "dan", "toen", "wanneer", "terwijl", "hoewel",
    "is", "ben", "bent", "was", "waren", "geweest", "heb", "hebt", "heeft", "hebben", "had", "hadden", "gehad",
    "word", "wordt", "worden", "werd", "werden", "kan", "kunt", "kunnen", "kon", "konden", "zal", "zult",
    "zullen", "zou", "zouden", "moet", "moeten", "moest", "wil", "wilt", "willen", "wilde", "mag", "mogen",
    "niet", "nooit",
    "ook", "nog", "al", "er", "hier", "daar", "nu", "zeer", "heel", "erg", "wel", "meer", "alleen", "weer",
    "altijd",
};

// Particles such as 은, 는 and 을 match only when the word division separates them from their noun; a
// noun with its particle still attached is a different string. Dictionary and polite forms are
// both given, as 하다 and 합니다.
constexpr const char* ko[] = {
    "은", "는", "이", "가", "을", "를", "의", "에", "에서", "에게", "와", "과", "도", "로", "으로", "만",
    "그리고", "그러나", "하지만", "또는", "및", "그래서", "저", "나", "너", "우리", "저희", "그", "그녀", "그들",
    "이것", "그것", "저것", "것", "수", "안", "못", "아니", "않다", "있다", "없다", "하다", "합니다", "입니다",
    "있습니다", "없습니다", "매우", "아주", "또", "이미", "다시", "지금", "여기", "거기",
};

// "go", "one" and "ten" come into the set through this array, not the English one. "ale" and "pod"
// are English nouns that lose their class here, while "to", "do" and "my" merely repeat English
// entries.
constexpr const char* pl[] = {
    "i", "a", "ale", "lub", "albo", "oraz", "czy", "że", "żeby", "bo", "ponieważ", "jeśli", "jeżeli", "gdy",
    "kiedy", "jak", "też", "także",
    "ja", "mnie", "mi", "ty", "ciebie", "cię", "ci", "on", "jego", "go", "mu", "ona", "jej", "ją", "ono", "my",
    "nas", "nam", "wy", "was", "wam", "oni", "one", "ich", "im", "się", "siebie", "kto", "co", "ten", "ta",
    "to", "te", "tamten", "mój", "moja", "moje", "twój", "twoja", "nasz", "nasza", "nasze", "wasz", "wasza",
    "swój", "swoja", "każdy", "każda", "wszystko", "wszyscy", "który", "która", "które",
    "w", "we", "z", "ze", "na", "do", "od", "o", "po", "za", "przez", "dla", "bez", "pod", "nad", "przed",
    "przy", "między", "u", "ku",
    "jest", "są", "był", "była", "było", "byli", "być", "będzie", "będą", "jestem", "jesteś", "jesteśmy",
    "może", "mogę", "można", "musi", "muszę", "trzeba", "należy",
    "nie", "nigdy", "ani",
    "już", "jeszcze", "bardzo", "tu", "tutaj", "tam", "teraz", "potem", "zawsze", "tylko", "więcej",
};

// Forms that agree in gender and number, such as सकता, सकती and सकते, each have an entry. Vowel
// signs take part in the comparison, so a different sign makes a different word: कि and की are
// both listed.
constexpr const char* hi[] = {
    "का", "की", "के", "को", "में", "पर", "से", "तक", "ने", "और", "या", "लेकिन", "परंतु", "कि", "अगर", "यदि",
    "तो", "भी", "ही", "यह", "वह", "ये", "वे", "मैं", "मुझे", "मेरा", "मेरी", "मेरे", "हम", "हमें", "हमारा",
    "हमारी", "आप", "आपका", "आपकी", "आपके", "तुम", "तुम्हारा", "उसका", "उसकी", "उनका", "उनकी", "इस", "उस",
    "इन", "उन", "है", "हैं", "था", "थी", "थे", "हो", "होगा", "होगी", "गया", "गई", "सकता", "सकती", "सकते",
    "चाहिए", "नहीं", "न", "मत", "बहुत", "अब", "यहाँ", "वहाँ", "एक",
};

// Each view takes its length from its array, so adding a word needs no count to be updated. A new
// language needs both an array and a row here; without the row its words would not reach the
// tagger. The tagger reads only the words, so neither the code nor the row order affects tagging.
constexpr ClosedClassList lists[] = {
    {"en", en}, {"nb", nb}, {"de", de}, {"fr", fr}, {"es", es}, {"ja", ja}, {"zh-Hans", zhHans}, {"ru", ru},
    {"pt-BR", ptBR}, {"ar", ar}, {"it", it}, {"nl", nl}, {"ko", ko}, {"pl", pl}, {"hi", hi},
};

} // namespace

// The returned view and the strings behind it have static storage: they stay valid for the whole
// run, and callers own nothing. As the table is constexpr, the function can also be called while
// other static objects are being initialised.
std::span<const ClosedClassList> closedClassLists()
{
    return lists;
}

} // namespace quorvane::wordnet
