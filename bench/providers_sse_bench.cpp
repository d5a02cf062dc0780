// Reading a chat answer streamed as server-sent events: a recorded stream of 10,000 events
// goes from bytes, in network-sized reads, to the text chunks the consumer receives, and
// the text they make up is checked against the answer that was streamed. The line and
// payload layer is also measured alone, to show where the time goes.
//
// Allocations are counted by wrapping the C allocator, which Qt's strings and the C++
// operator new both reach.
#include <benchmark/benchmark.h>

#include "providers/OpenAIStyleProviders.h"
#include "providers/ServerSentEvents.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {
std::atomic<long> allocationCount{0};
} // namespace

extern "C" {
void* malloc(size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

namespace {

constexpr int eventCount = 10'000;
// About one TCP segment's payload per read.
constexpr qsizetype readSize = 1'400;

const char* const words[] = {"Thanks", " for", " the", " note", ",", " Ana", ".", " I", "'ll", " send",
                             " the", " draft", " by", " Friday", " \u2014", " caf\u00e9", "?", "\n\n", " Best"};

// The answer the recorded stream carries, one word per token event.
QString streamedAnswer()
{
    QString answer;
    for (int i = 0; i < eventCount - 2; ++i)
        answer += QString::fromUtf8(words[i % std::size(words)]);
    return answer;
}

// A stream as the chat-completions services send it: a role event, one event per token
// (ids, timestamps and nulls included), a finish event and the end marker.
QByteArray recordedStream()
{
    const auto chunk = [](nlohmann::json delta, nlohmann::json finish) {
        nlohmann::json event = {{"id", "chatcmpl-9xKq2"},
                                {"object", "chat.completion.chunk"},
                                {"created", 1733000000},
                                {"model", "gpt-5.4"},
                                {"system_fingerprint", nullptr},
                                {"choices", {{{"index", 0}, {"delta", delta}, {"logprobs", nullptr}, {"finish_reason", finish}}}}};
        return "data: " + event.dump() + "\n\n";
    };
    std::string bytes = chunk({{"role", "assistant"}, {"content", ""}}, nullptr);
    for (int i = 0; i < eventCount - 2; ++i)
        bytes += chunk({{"content", words[i % std::size(words)]}}, nullptr);
    bytes += chunk(nlohmann::json::object(), "stop");
    bytes += "data: [DONE]\n\n";
    return QByteArray::fromStdString(bytes);
}

std::vector<QByteArray> inReads(const QByteArray& stream)
{
    std::vector<QByteArray> reads;
    for (qsizetype at = 0; at < stream.size(); at += readSize)
        reads.push_back(stream.mid(at, readSize));
    return reads;
}

// Reads the recorded stream once per iteration with `readAll`, then reports events per
// second and allocations per event. The allocations are counted from the first iteration
// on, so that building the stream is left out.
template <typename ReadAll>
void measure(benchmark::State& state, ReadAll readAll)
{
    const QByteArray stream = recordedStream();
    const std::vector<QByteArray> reads = inReads(stream);
    long before = 0;
    bool first = true;
    for (auto _ : state) {
        if (first) {
            before = allocationCount.load();
            first = false;
        }
        readAll(reads);
    }
    const double events = double(state.iterations()) * eventCount;
    state.counters["events/s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
    state.counters["allocs/event"] = double(allocationCount.load() - before) / events;
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}

// Bytes to text chunks: lines, payloads, the JSON of each payload, the delta text.
void BM_StreamToTextChunks(benchmark::State& state)
{
    const QString expected = streamedAnswer();
    measure(state, [&state, &expected](const std::vector<QByteArray>& reads) {
        QString answer;
        int chunks = 0;
        quorvane::SSEEventReader reader([&](QByteArrayView payload) {
            quorvane::ChatStreamEvent event = quorvane::parseChatStreamEvent(payload);
            if (event.kind == quorvane::ChatStreamEvent::Kind::content) {
                answer += event.text;
                ++chunks;
            }
        });
        for (const QByteArray& read : reads) {
            if (!reader.read(read))
                break;
        }
        benchmark::DoNotOptimize(answer.size());
        if (chunks != eventCount - 1)
            state.SkipWithError("wrong number of chunks");
        else if (answer != expected)
            state.SkipWithError("the chunks do not make up the streamed answer");
    });
}
BENCHMARK(BM_StreamToTextChunks)->Unit(benchmark::kMillisecond);

// Bytes to payloads only: the line layer, no decoding.
void BM_StreamToPayloads(benchmark::State& state)
{
    measure(state, [&state](const std::vector<QByteArray>& reads) {
        qsizetype total = 0;
        int events = 0;
        quorvane::SSEEventReader reader([&](QByteArrayView payload) {
            total += payload.size();
            ++events;
        });
        for (const QByteArray& read : reads) {
            if (!reader.read(read))
                break;
        }
        benchmark::DoNotOptimize(total);
        if (events != eventCount) // the role, the tokens and the finish
            state.SkipWithError("wrong number of payloads");
    });
}
BENCHMARK(BM_StreamToPayloads)->Unit(benchmark::kMillisecond);

} // namespace
