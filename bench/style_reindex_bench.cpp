// A whole re-index of 2,000 sent messages from a harvest that is already in memory (no
// pacing): bodies of 1 to 4 KB in six languages with quoted replies and signatures, two
// accounts, 300 recipients, the commit included. Budget: 0.5 ms of CPU per message, and the
// main thread never held for more than one frame (it serves about 43 status hops).
#include "MainThreadStalls.h"

#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"

#include <QCoro/QCoroTask>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <ctime>
#include <sys/resource.h>

namespace {

using namespace quorvane;
using namespace std::chrono_literals;

constexpr int messageCount = 2000;

// The texts are UTF-8 and have to be read with QString::fromUtf8. The greeting holds a %1 for the
// name, and words is one string that gets split at its spaces.
struct Language {
    const char* greeting;
    const char* words;
    const char* closing;
    const char* wrote;
};

// generatedHarvest() picks an entry with i % 6, so that number has to follow the length of this
// table.
const Language languages[] = {
    {"Hi %1,", "thanks for the update I will look at the draft tomorrow morning and send my notes before the meeting "
               "could you share the figures from last quarter we should also invite the team",
     "Best regards,", "wrote:"},
    {"Hallo %1,", "danke für die Nachricht ich schaue mir den Entwurf morgen früh an und schicke dir meine Notizen "
                  "vor dem Termin kannst du die Zahlen vom letzten Quartal teilen",
     "Viele Grüße,", "schrieb:"},
    {"Bonjour %1,", "merci pour la mise à jour je regarde le projet demain matin et je t'envoie mes notes avant la "
                    "réunion peux-tu partager les chiffres du dernier trimestre",
     "Bien à vous,", "a écrit :"},
    {"Hola %1,", "gracias por la actualización revisaré el borrador mañana por la mañana y te enviaré mis notas antes "
                 "de la reunión puedes compartir las cifras del último trimestre",
     "Saludos,", "escribió:"},
    {"Ciao %1,", "grazie per l'aggiornamento guarderò la bozza domani mattina e ti manderò le mie note prima della "
                 "riunione puoi condividere i dati dell'ultimo trimestre",
     "Cordiali saluti,", "ha scritto:"},
    {"Olá %1,", "obrigado pela atualização vou ver o rascunho amanhã de manhã e envio as minhas notas antes da "
                "reunião podes partilhar os números do último trimestre",
     "Cumprimentos,", "escreveu:"},
};

// The list must hold no empty word, because the first letter is accessed without a check. A
// doubled space in a language's words would produce one when the string is split.
QString sentence(QRandomGenerator& random, const QStringList& words)
{
    QString text;
    const int length = 6 + random.bounded(14);
    for (int w = 0; w < length; ++w) {
        // This is a copy, so capitalising the first word leaves the shared list as it was.
        QString word = words[random.bounded(words.size())];
        if (w == 0)
            word[0] = word[0].toUpper();
        text += word;
        text += w + 1 < length ? QStringLiteral(" ") : (random.bounded(5) == 0 ? QStringLiteral("?") : QStringLiteral("."));
    }
    return text;
}

// The seed is fixed, so every run indexes the same mail. Own and quoted text together reach a
// target of 1,024 to 4,095 characters, and closing, signature and quote header come on top.
QList<MailMessageRef> generatedHarvest()
{
    QRandomGenerator random(29);
    QList<MailMessageRef> list;
    for (int i = 0; i < messageCount; ++i) {
        const Language& language = languages[i % 6];
        const QStringList words = QString::fromUtf8(language.words).split(u' ');
        const QString name = QStringLiteral("Person%1").arg(i % 300);
        const int target = 1024 + random.bounded(3072);
        QString own = QString::fromUtf8(language.greeting).arg(name) + QStringLiteral("\n\n");
        QString quoted;
        while (own.size() + quoted.size() < target) {
            own += sentence(random, words) + (random.bounded(4) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" "));
            // About one sentence in three is accompanied by a quoted line. Quotes are collected
            // apart and appended last, since in the finished mail they stand below the signature.
            if (random.bounded(3) == 0)
                quoted += QStringLiteral("> ") + sentence(random, words) + u'\n';
        }
        QString content = own.trimmed() + QStringLiteral("\n\n") + QString::fromUtf8(language.closing)
                          + QStringLiteral("\nDana Field\n");
        // Two thirds of the mails carry a signature block after the usual "-- " delimiter line. As
        // the language follows i % 6, the English and Spanish mails are the ones without it.
        if (i % 3 != 0)
            content += QStringLiteral("-- \nDana Field\nNorthwind Traders\n+1 555 0100\n");
        // The first arg() fills %1, the lowest marker, and the second call then fills %2 and %3
        // together. Without quoted lines the header is left out as well.
        if (!quoted.isEmpty())
            content += QStringLiteral("\nOn Mon, 3 Mar 2025 at 10:%1, %2 %3\n").arg(i % 60).arg(name, QString::fromUtf8(language.wrote))
                       + quoted;

        MailMessageRef m;
        m.id = QStringLiteral("sent-%1@northwind.example").arg(i);
        m.subject = QStringLiteral("Re: quarterly planning %1").arg(i % 400);
        m.senderAddress = QStringLiteral("dana@northwind.example");
        m.recipients = {name.toLower() + QStringLiteral("@partners.example")};
        if (i % 7 == 0)
            m.recipients << QStringLiteral("team@northwind.example");
        // Messages lie one hour apart: number 0 is sent on 1 January at 09:00 UTC and number 1999
        // on 25 March at 16:00.
        m.dateSent = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(i) * 3600).toString(Qt::ISODate);
        m.content = content;
        // Even numbers belong to one account and odd ones to the other, 1,000 each. The final
        // check expects two account profiles because of this.
        const bool work = i % 2 == 0;
        m.account = work ? QStringLiteral("Work") : QStringLiteral("Home");
        m.accountID = work ? QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B")
                           : QStringLiteral("0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F6A");
        m.mailboxName = QStringLiteral("Sent");
        m.libraryID = 10000 + i;
        m.hasLoadedContent = true;
        list << m;
    }
    return list;
}

// User and system time of all threads together, so work done on worker threads is included.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This clock belongs to the calling thread. Two readings can be subtracted only if the same thread
// took both.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_ReindexTwoThousandSentMessages(benchmark::State& state)
{
    const QList<MailMessageRef> harvest = generatedHarvest();
    LongestStalls stalls;
    double cpu = 0;
    double workerCpu = 0;
    double commitCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each run gets an empty directory of its own, so it finds no samples from the run before
        // and has to learn all 2,000 messages.
        QTemporaryDir dir;
        VoicePreferencesStore prefs(dir.filePath(QStringLiteral("voice_preferences.json")));
        StyleIndexerStatus status;
        // The indexer's callbacks set these three marks and the main thread reads them after the
        // run, hence the atomics. Their differences are meaningful only while all three callbacks
        // run on one thread.
        std::atomic<double> loopStart{0};
        std::atomic<double> commitStart{0};
        std::atomic<double> end{0};
        StyleIndexer::Options options;
        options.dataDirectory = dir.filePath(QStringLiteral("Quorvane"));
        options.mailIsRunning = [] { return true; };
        // The loader hands over the ready harvest, so the worker's clock starts where reading mail
        // would otherwise end.
        options.sentMessagesLoader = [&](qint64, const std::optional<QString>&, const CancellationToken&) {
            loopStart = threadCpuSeconds();
            return harvest;
        };
        options.indexFromAccount = [] { return QString(); };
        options.configuredSignature = [] { return QString(); };
        options.status = &status;
        // The checkpoint after the signature step is taken as the start of the commit, and
        // afterCommit marks its end.
        options.beforeCancellationCheck = [&](int checkpoint) {
            if (checkpoint == StyleIndexer::afterSignature)
                commitStart = threadCpuSeconds();
        };
        options.afterCommit = [&] { end = threadCpuSeconds(); };
        StyleIndexer indexer(prefs, std::move(options));
        state.ResumeTiming();

        const double before = processCpuSeconds();
        // The probe starts after the setup and is read as soon as the wait ends, so neither the
        // setup nor the checks count as a stall.
        quorvane::test::MainThreadProbe probe;
        bool finished = false;
        std::exception_ptr error;
        // The lambda has a name because the coroutine uses its captures after the first
        // suspension, so the closure must outlive the call.
        auto run = [&]() -> QCoro::Task<> {
            try {
                QCoro::Task<StyleIndexer::ReindexOutcome> reindexing = indexer.reindex(messageCount, true, {});
                co_await std::move(reindexing);
            } catch (...) {
                // A failure is kept for the check below. As finished is set on this path too, an
                // exception ends the wait at once instead of letting it run for 120 seconds.
                error = std::current_exception();
            }
            finished = true;
        };
        run();
        // The main thread has to keep its event loop turning here, because the re-index sends its
        // status updates through it and the coroutine resumes on it.
        quorvane::test::runEventLoopUntil([&] { return finished; }, 120s);
        stalls.add(probe);
        cpu += processCpuSeconds() - before;
        workerCpu += end - loopStart;
        commitCpu += end - commitStart;
        ++runs;

        state.PauseTiming();
        if (!finished || error || indexer.globalProfile().sampleCount != messageCount
            || indexer.store().allSamples().size() != messageCount || indexer.perAccountProfile().size() != 2)
            state.SkipWithError("the re-index did not learn every message");
        state.ResumeTiming();
    }
    // The sums cover all runs: 3 seconds of CPU over three runs is 1,000 ms a run, or 0.5 ms for
    // each of 2,000 messages, just at the budget.
    state.counters["cpu_ms_per_message"] = runs ? cpu * 1000.0 / runs / messageCount : 0;
    state.counters["commit_share_of_worker_cpu"] = workerCpu > 0 ? commitCpu / workerCpu : 0;
    state.counters["commit_cpu_ms"] = runs ? commitCpu * 1000.0 / runs : 0;
    stalls.reportAgainstOneFrame(state);
}
// Wall time is the measure because the work runs on a worker, which the main thread's CPU time
// would miss.
BENCHMARK(BM_ReindexTwoThousandSentMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
