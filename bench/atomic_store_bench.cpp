// Saving a JSON store the way the stores do: encode every record, then replace the file
// atomically (temporary file, flush, rename).
#include <benchmark/benchmark.h>

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"

#include <QTemporaryDir>

#include <vector>

namespace {

// Builds 500 synthetic records before the timed loop and measures two things over them: encoding
// alone, and encoding followed by replacing one file, so the gap between the two figures is what
// the file step costs. The vector becomes JSON through to_json, which the JSON library finds by
// argument-dependent lookup, so that function must stay in the namespace of Record. The file lives
// in a temporary directory that is removed when the benchmark function returns.
struct Record {
    QUuid id;
    QDateTime date;
    QString provider;
    QString model;
    int inputTokens = 0;
    int outputTokens = 0;
    double cost = 0;
    std::optional<QString> note;
};

void to_json(nlohmann::json& j, const Record& r)
{
    j["id"] = r.id;
    j["date"] = r.date;
    j["provider"] = r.provider;
    j["model"] = r.model;
    j["inputTokens"] = r.inputTokens;
    j["outputTokens"] = r.outputTokens;
    j["cost"] = r.cost;
    quorvane::putOptional(j, "note", r.note);
}

std::vector<Record> makeRecords(int count)
{
    std::vector<Record> records;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        Record r;
        r.id = QUuid::createUuid();
        // Steps of 61.237 s vary the seconds and the milliseconds of the dates: record 2 lies
        // 122.474 s after the start.
        r.date = start.addMSecs(i * 61'237LL);
        r.provider = i % 2 ? QStringLiteral("claude") : QStringLiteral("openAI");
        r.model = QStringLiteral("model-%1/large").arg(i % 7);
        r.inputTokens = 800 + i;
        r.outputTokens = 200 + i % 50;
        r.cost = 0.000125 * i;
        // Indices 0, 3, up to 498 carry a note, 167 of the 500, so both states of the optional are
        // encoded.
        if (i % 3 == 0)
            r.note = QStringLiteral("reply drafted for thread %1").arg(i);
        records.push_back(r);
    }
    return records;
}

void BM_AtomicStoreWrite(benchmark::State& state)
{
    const auto records = makeRecords(500);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.json"));
    // The registered argument arrives here: 0 writes without the durable option, 1 with it.
    const quorvane::AtomicWriteOptions options{.ownerOnly = true, .durable = state.range(0) != 0};
    for (auto _ : state) {
        const QByteArray bytes = quorvane::encodeJson(records);
        quorvane::writeFileAtomically(path, bytes, options);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_AtomicStoreWrite)->Arg(0)->Arg(1)->ArgName("durable")->Unit(benchmark::kMillisecond);

void BM_EncodeStore(benchmark::State& state)
{
    const auto records = makeRecords(500);
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvane::encodeJson(records));
}
BENCHMARK(BM_EncodeStore)->Unit(benchmark::kMillisecond);

} // namespace

