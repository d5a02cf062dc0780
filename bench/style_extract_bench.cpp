// Style learning's per-message cost at re-index: the signature split and the measuring of
// 2,000 generated sent bodies (1-4 KB, six languages, with quoted history and signatures),
// and the prompt rendering of a profile whose phrase map has grown to 200,000 entries.
#include <benchmark/benchmark.h>

#include "style/SignatureDetector.h"
#include "style/StyleTokenizer.h"

#include <cstdlib>
#include <random>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// One language's building blocks for sentBody(): the sentences are cycled through for both the
// writer's own text and the quoted history, and quoteHeader is the line that introduces that
// history.
struct Language {
    QString greeting;
    QStringList sentences;
    QString closing;
    QString quoteHeader;
};

// The list is built once and lives until the process ends, so sentBody() can hold a reference into
// it.
const QList<Language>& languages()
{
    static const QList<Language> list = {
        {u"Hi Anna,"_s,
         {u"Thanks for the notes from Tuesday's meeting."_s,
          u"I went through the budget and the figures for the second quarter look right to me."_s,
          u"Could you check the travel costs with Lars before Friday?"_s,
          u"If everything is fine, I'll send the summary to the whole team on Monday morning!"_s},
         u"Best regards,"_s, u"On Tue, 4 Mar 2025 at 10:12, Anna Berg <anna@example.com> wrote:"_s},
        {u"Hallo Jens,"_s,
         {u"Vielen Dank für die Unterlagen von gestern."_s,
          u"Ich habe mir das Budget angesehen und die Zahlen für das zweite Quartal stimmen."_s,
          u"Kannst du die Reisekosten bis Freitag mit Lars prüfen?"_s,
          u"Wenn alles passt, schicke ich die Zusammenfassung am Montag an das ganze Team."_s},
         u"Viele Grüße,"_s, u"Am 04.03.2025 um 10:12 schrieb Jens Weber <jens@example.com>:"_s},
        {u"Bonjour Claire,"_s,
         {u"Merci pour les notes de la réunion de mardi."_s,
          u"J'ai regardé le budget et les chiffres du deuxième trimestre me semblent justes."_s,
          u"Pourrais-tu vérifier les frais de déplacement avec Lars avant vendredi ?"_s,
          u"Si tout va bien, j'enverrai le résumé à toute l'équipe lundi matin."_s},
         u"Cordialement,"_s, u"Le mar. 4 mars 2025 à 10:12, Claire Martin a écrit :"_s},
        {u"Hola Lucía,"_s,
         {u"Gracias por las notas de la reunión del martes."_s,
          u"He revisado el presupuesto y las cifras del segundo trimestre me parecen correctas."_s,
          u"¿Podrías comprobar los gastos de viaje con Lars antes del viernes?"_s,
          u"Si todo está bien, enviaré el resumen a todo el equipo el lunes por la mañana."_s},
         u"Un saludo,"_s, u"El mar, 4 mar 2025 a las 10:12, Lucía Gómez escribió:"_s},
        {u"お世話になっております。"_s,
         {u"火曜日の会議の議事録をありがとうございます。"_s,
          u"予算を確認しましたが、第二四半期の数字は正しいと思います。"_s,
          u"金曜日までに出張費をラースさんと確認していただけますか？"_s,
          u"問題がなければ、月曜日の朝にチーム全体に概要を送ります。"_s},
         u"よろしくお願いいたします"_s, u"2025年3月4日(火) 10:12 山田太郎 <yamada@example.com>:"_s},
        {u"Hei Ola,"_s,
         {u"Takk for notatene fra møtet på tirsdag."_s,
          u"Jeg har gått gjennom budsjettet, og tallene for andre kvartal ser riktige ut."_s,
          u"Kan du sjekke reisekostnadene med Lars før fredag?"_s,
          u"Hvis alt er i orden, sender jeg sammendraget til hele teamet mandag morgen."_s},
         u"Med vennlig hilsen"_s, u"tir. 4. mar. 2025 kl. 10:12 skrev Ola Nordmann <ola@example.com>:"_s},
    };
    return list;
}

// Message index picks the language by remainder, so 0, 6 and 12 are all English. The index also
// sets the first sentence, so 0 opens with the first one and 6 with the third.
QString sentBody(std::mt19937& random, int index)
{
    const Language& language = languages()[index % languages().size()];
    // The target is in bytes. QString counts UTF-16 units of two bytes each, hence the doubled
    // sizes in the loops below.
    const int target = std::uniform_int_distribution(1024, 4096)(random);
    QString body = language.greeting + u"\n\n"_s;
    int sentence = index;
    // The writer's own text takes about 60 percent of the target: for 2,000 bytes it grows to at
    // least 600 units, and the quoted part then fills up to 1,000.
    while (body.size() * 2 < target * 6 / 10) {
        body += language.sentences[sentence++ % language.sentences.size()];
        // The counter has already moved on here, so for index 0 the paragraph breaks fall after
        // the third, sixth and ninth sentence.
        body += (sentence % 3 == 0) ? u"\n\n"_s : u" "_s;
    }
    body += u"\n\n"_s + language.closing + u"\nKari Nordmann\nACME Corp \u00B7 +47 123 45 678"_s;
    // Every fifth body has an emoji at the end of its phone line. It lies outside the basic plane
    // and so takes two QChars, a surrogate pair.
    if (index % 5 == 0)
        body += u" \U0001F44D"_s;
    body += u"\n\n"_s + language.quoteHeader + u"\n"_s;
    // If the text already exceeds the target here, the header stands without a quoted line beneath
    // it.
    while (body.size() * 2 < target) {
        body += u"> "_s + language.sentences[sentence++ % language.sentences.size()] + u"\n"_s;
    }
    return body;
}

void BM_SplitAndExtract(benchmark::State& state)
{
    // On glibc, freeing a mapped block this large raises the size from which malloc maps memory
    // separately. Later buffers below 4 MiB are then reused from the heap rather than mapped and
    // unmapped each time, which would add page faults to the timings. The volatile pointer keeps
    // the compiler from dropping the unused pair.
    void* volatile large = std::malloc(4 << 20);
    std::free(large);
    // The fixed seed gives the same bodies in each run, and they are all generated before timing
    // starts.
    std::mt19937 random(7);
    QStringList bodies;
    for (int i = 0; i < 2000; ++i)
        bodies.append(sentBody(random, i));
    std::size_t next = 0;
    qint64 signatures = 0;
    for (auto _ : state) {
        const QString& body = bodies[next++ % bodies.size()];
        const SignatureDetector::Split split = SignatureDetector::splitWith(body, QString(), std::nullopt);
        // Only the body half of the split is measured for style, so a signature that was
        // recognised does not count towards the profile.
        const StyleProfile profile = StyleTokenizer::extract(split.body);
        // One body must give exactly one sample with at least ten words, in Japanese too, where no
        // spaces separate the words. This catches a split that throws away the text.
        if (profile.sampleCount != 1 || profile.avgWordsPerEmail < 10) {
            state.SkipWithError("unexpected profile");
            break;
        }
        signatures += split.signature.isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(profile);
    }
    // The counter is the share of bodies in which a signature was found: 1,900 of 2,000 would show
    // as 0.95.
    state.counters["signed"] = benchmark::Counter(double(signatures) / double(state.iterations()));
}
// The iteration count equals the number of bodies, so each one is measured exactly once. Keep the
// two numbers in step, or some bodies weigh more than others.
BENCHMARK(BM_SplitAndExtract)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PromptDescriptionOfLargeProfile(benchmark::State& state)
{
    StyleProfile profile;
    profile.sampleCount = 5000;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> count(1, 40);
    profile.phraseTokens.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        profile.phraseTokens.insert(u"phrase number %1"_s.arg(i), count(random));
    // The filler phrases have counts of 1 to 40, so a count of 1,000 makes this one the clear
    // leader. The check in the loop can therefore expect it directly after the heading, whatever
    // the map's order.
    profile.phraseTokens.insert(u"thanks for the"_s, 1000);
    for (int i = 0; i < 50; ++i)
        profile.greetings.insert(u"Hi %1"_s.arg(i), i);
    for (auto _ : state) {
        const QString text = profile.promptDescription(u"global"_s);
        if (!text.contains(u"Recurring phrases: \"thanks for the\""_s)) {
            state.SkipWithError("unexpected prompt");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PromptDescriptionOfLargeProfile)->Unit(benchmark::kMillisecond);

} // namespace
