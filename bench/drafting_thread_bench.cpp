// The thread context that every reply prompt carries: the layers, participants and
// briefing of an ordinary 20 KB thread (four quoted generations, colleagues and
// counter-parties, addresses in signatures), and of a 100 KB body that holds the two
// hostile inputs of received mail (a tab and forty "> " pairs, which the attribution search
// must reject quickly, and a 40,000-character base64 run, which the address scan must not
// search from every position), bounded by the search limits.
#include <benchmark/benchmark.h>

#include "drafting/ThreadContext.h"

#include <cstdlib>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

const UserIdentity kIdentity{u"ana@northwind.example"_s,
                             {u"ana@northwind.example"_s, u"ana.silva@example.org"_s}, u"Ana Silva"_s};

struct Writer {
    QString name;
    QString address;
};

const QList<Writer> kWriters = {
    {u"Carl Diaz"_s, u"carl@northwind.example"_s},
    {u"Dee Lo"_s, u"dee@acme.test"_s},
    {u"Ana Silva"_s, u"ana@northwind.example"_s},
    {u"Femi Ade"_s, u"femi@acme.test"_s},
    {u"Gus Holm"_s, u"gus@northwind.example"_s},
};

const QStringList kSentences = {
    u"Thanks for sending the revised delivery schedule over this morning."_s,
    u"We went through the volumes with the warehouse team and the March figures look tight but doable."_s,
    u"Could you confirm whether the pallet count includes the returns from the Oslo site?"_s,
    u"Legal would like to see the liability clause again before we sign anything, see legal@acme.test."_s,
    u"If the price holds at 40 units we can commit to the first two quarters."_s,
    u"Let me know if a call on Thursday at 10:00 works for your side."_s,
};

QString paragraph(int seed, int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += kSentences[(seed + i) % kSentences.size()] + (i % 3 == 2 ? u"\n"_s : u" "_s);
    return text;
}

QString quoted(const QString& text, int depth)
{
    const QString prefix = QString(u"> "_s).repeated(depth);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = prefix + line;
    return lines.join(u'\n');
}

// About `bytes` of UTF-16 text: each generation answers the one before it, quoted once
// more, with an attribution line and a signature holding an address.
QString thread(qsizetype bytes)
{
    QString body;
    int depth = 0;
    while (body.size() * 2 < bytes) {
        const Writer& writer = kWriters[depth % kWriters.size()];
        QString message = paragraph(depth, 12) + u"\n\nBest regards,\n"_s + writer.name + u"\n"_s + writer.address
            + u" | +47 22 00 00 00\n"_s;
        if (depth > 0) {
            const QString attribution =
                u"On Mon, 2 Mar 2026 at 10:%1, "_s.arg(depth, 2, 10, QChar(u'0')) + writer.name + u" <"_s
                + writer.address + u"> wrote:\n"_s;
            message = quoted(attribution + message, depth - 1);
        }
        body += message + u"\n"_s;
        ++depth;
    }
    return body;
}

MailMessageRef messageWith(QString content)
{
    MailMessageRef m;
    m.sender = u"Carl Diaz <carl@northwind.example>"_s;
    m.senderAddress = u"carl@northwind.example"_s;
    m.recipients = {u"ana@northwind.example"_s, u"dee@acme.test"_s};
    m.content = std::move(content);
    return m;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "wrong result: %s\n", what);
        std::abort();
    }
}

void BM_ThreadContextAndBriefing20KB(benchmark::State& state)
{
    const MailMessageRef message = messageWith(thread(20 * 1024));
    for (auto _ : state) {
        const ThreadContext context = ThreadContextBuilder::build(message, kIdentity);
        const QString briefing = context.briefing();
        benchmark::DoNotOptimize(briefing);
        check(context.layers.size() >= 5, "every quoted generation is a layer");
        check(context.participants.size() == 6, "five writers and the legal address");
        check(briefing.contains(u"SENDER of the email you are replying to: Carl Diaz <carl@northwind.example>"_s),
              "the sender");
    }
    state.SetBytesProcessed(state.iterations() * message.content.size() * 2);
}
BENCHMARK(BM_ThreadContextAndBriefing20KB)->Unit(benchmark::kMillisecond);

void BM_ThreadContextHostile100KB(benchmark::State& state)
{
    QString hostileQuote = u"\t"_s;
    for (int i = 0; i < 40; ++i)
        hostileQuote += u"> "_s;
    QString base64;
    for (int i = 0; i < 40000 / 4; ++i)
        base64 += u"QmFz"_s;
    QString content = thread(30 * 1024) + hostileQuote + u"x\n"_s + base64 + u"\nreach me at late@ext.test\n"_s;
    while (content.size() * 2 < 100 * 1024)
        content += paragraph(int(content.size()), 6) + u"\n"_s;
    const MailMessageRef message = messageWith(content);
    for (auto _ : state) {
        const ThreadContext context = ThreadContextBuilder::build(message, kIdentity);
        const QString briefing = context.briefing();
        benchmark::DoNotOptimize(briefing);
        bool late = false;
        for (const Participant& p : context.participants)
            late = late || (p.email == u"late@ext.test"_s && p.firstSeenAtDepth == 99);
        check(late, "the address after the base64 run is found");
    }
    state.SetBytesProcessed(state.iterations() * message.content.size() * 2);
}
BENCHMARK(BM_ThreadContextHostile100KB)->Unit(benchmark::kMillisecond);

} // namespace
