// The unsubscribe link search over one shown message: a 200 KB newsletter body whose link
// sits at its end (the whole body is searched), and a crafted 100 KB body of "http://"
// without white space after one keyword, which must end within the search's limit and
// find nothing.
// Target: ≤ 2 ms for the newsletter.
#include "drafting/UnsubscribeHelper.h"

#include <benchmark/benchmark.h>

namespace quorvane {
namespace {

QString newsletter()
{
    const QString paragraph = QStringLiteral(
        "This week in the garden club: the spring plant swap moves to the north hall, volunteers "
        "for the seed library meet on Tuesday, and the photo contest closes on Friday. Read the "
        "full story at https://club.example.org/news/2026/spring-swap?ref=letter and reply with "
        "your questions. Thanks to everyone who helped last month!\n\n");
    QString body;
    while (body.size() < 200 * 1024)
        body += paragraph;
    body += QStringLiteral("To stop these letters: https://club.example.org/email-preferences?u=8812&t=ab.\n");
    return body;
}

void BM_UnsubscribeNewsletter(benchmark::State& state)
{
    const QString body = newsletter();
    for (auto _ : state) {
        const std::optional<UnsubscribeAction> found = UnsubscribeHelper::detectFromBody(body);
        if (!found || found->url.path() != u"/email-preferences") {
            state.SkipWithError("the link was not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size() * 2);
}
BENCHMARK(BM_UnsubscribeNewsletter)->Unit(benchmark::kMillisecond);

void BM_UnsubscribeCrafted(benchmark::State& state)
{
    QString body = QStringLiteral("unsubscribe");
    while (body.size() < 100 * 1024)
        body += QStringLiteral("http://");
    for (auto _ : state) {
        if (UnsubscribeHelper::detectFromBody(body)) {
            state.SkipWithError("a crafted body showed a link");
            break;
        }
    }
}
BENCHMARK(BM_UnsubscribeCrafted)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvane
