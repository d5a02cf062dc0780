// Feeds arbitrary bytes to the server-sent-event reader and the chat-stream event parser.
//
// Input: the first byte picks how the rest is cut into reads (1 to 32 bytes each, varying),
// the rest is the stream. Checked on every input:
// - the events and the end marker do not depend on how the bytes were cut into reads;
// - they equal those of a plain reference reading (split at CR LF, CR, LF; "data: " lines);
// - for every payload, the one-pass event parser agrees with a reading of the whole JSON
//   document of the payload's text (content text, skip, or error with its message).
#include "providers/OpenAIStyleProviders.h"
#include "providers/ServerSentEvents.h"

#include <nlohmann/json.hpp>

#include <QByteArrayList>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

using nlohmann::json;
using quorvane::ChatStreamEvent;

struct Reading {
    QByteArrayList events;
    bool done = false;
    bool operator==(const Reading&) const = default;
};

Reading readInChunks(const QByteArray& stream, int seed)
{
    Reading reading;
    quorvane::SSEEventReader reader([&](QByteArrayView payload) { reading.events << payload.toByteArray(); });
    qsizetype at = 0;
    int step = seed;
    bool more = true;
    while (more && at < stream.size()) {
        step = (step * 7 + 3) % 32;
        const qsizetype size = std::min<qsizetype>(1 + step, stream.size() - at);
        more = reader.read(QByteArrayView(stream.constData() + at, size));
        at += size;
    }
    if (more)
        more = reader.finish();
    reading.done = !more;
    return reading;
}

Reading reference(const QByteArray& stream)
{
    Reading reading;
    QByteArray line;
    const auto take = [&]() {
        if (line.startsWith("data: ")) {
            const QByteArray payload = line.mid(6);
            if (payload == "[DONE]") {
                reading.done = true;
                return false;
            }
            reading.events << payload;
        }
        line.clear();
        return true;
    };
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == '\r' || c == '\n') {
            if (!take())
                return reading;
            if (c == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        take();
    return reading;
}

QString textOf(const json& j)
{
    const auto& s = j.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The event read from the whole document of the payload's text (bytes that are not UTF-8
// decoded as U+FFFD).
ChatStreamEvent documentReading(const QByteArray& payload)
{
    const QByteArray utf8 = QString::fromUtf8(payload).toUtf8();
    const json document = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return {};
    if (const auto error = document.find("error"); error != document.end() && !error->is_null()) {
        if (error->is_string())
            return {ChatStreamEvent::Kind::error, textOf(*error)};
        if (error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string())
                return {ChatStreamEvent::Kind::error, textOf(*message)};
        }
        return {ChatStreamEvent::Kind::error, QString::fromStdString(error->dump())};
    }
    const auto choices = document.find("choices");
    if (choices == document.end() || !choices->is_array() || choices->empty())
        return {};
    for (const json& choice : *choices) {
        if (!choice.is_object())
            return {};
    }
    const json& first = choices->front();
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object())
        return {};
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string())
        return {};
    return {ChatStreamEvent::Kind::content, textOf(*content)};
}

[[noreturn]] void fail(const char* what, const QByteArray& payload = {})
{
    std::fprintf(stderr, "mismatch: %s %s\n", what, payload.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int seed = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Reading fixed = readInChunks(stream, 31); // a fixed way of cutting, to compare with
    const Reading chunked = readInChunks(stream, seed);
    if (!(fixed == chunked))
        fail("reads");
    if (!(chunked == reference(stream)))
        fail("reference");

    for (const QByteArray& payload : chunked.events) {
        const ChatStreamEvent fast = quorvane::parseChatStreamEvent(payload);
        const ChatStreamEvent slow = documentReading(payload);
        if (fast.kind != slow.kind || fast.text != slow.text)
            fail("event", payload);
    }
    return 0;
}
