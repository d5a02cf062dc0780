/*
 * Carries one call to a model server over HTTP and reads what comes back. Both entry points await
 * the prepare callback first, then move the request's parts into the HTTP layer together with the
 * cancellation token. The streaming path turns each event payload into a call on the writer, while
 * the other path parses a single answer. The JSON helpers decode payloads, replace malformed UTF-8
 * and extract text.
 */
#include "providers/ProviderCalls.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"

#include <algorithm>

namespace quorvane {

using nlohmann::json;

namespace {
constexpr qsizetype errorCharactersShown = 240;
}

QCoro::Task<> feedEventStream(AITextStreamWriter writer, PrepareRequest prepare, ParseStreamEvent parse)
{
    const CancellationToken token = writer.token();
    try {
        ProviderRequest request = co_await prepare(token);
        // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
        QCoro::Task<> streaming = HTTP::postSSE(
            std::move(request.url), std::move(request.headers), std::move(request.body), request.loopbackOnly,
            [&writer, parse](QByteArrayView payload) {
                // The lambda holds the writer by reference, which works because the writer lives
                // in this coroutine's frame and the stream is awaited below before the frame ends.
                ChatStreamEvent event = parse(payload);
                switch (event.kind) {
                case ChatStreamEvent::Kind::skip:
                    return;
                case ChatStreamEvent::Kind::content:
                    writer.yield(std::move(event.text));
                    return;
                case ChatStreamEvent::Kind::error:
                    // A failure reported inside a successful stream is a failure, not the
                    // end of a shorter answer.
                    throw AIError::providerUnavailable(
                        trFormat("error.provider_stream", graphemePrefix(event.text, errorCharactersShown)));
                }
            },
            token);
        co_await std::move(streaming);
        writer.finish();
    } catch (...) {
        // Failures from preparing, posting, parsing or an error event all arrive here, so the
        // writer is ended on these paths too.
        writer.endAfter(std::current_exception());
    }
}

QCoro::Task<QString> completeWith(PrepareRequest prepare, ParseAnswer parse, CancellationToken token)
{
    ProviderRequest request = co_await prepare(token);
    const QByteArray answer = co_await HTTP::postJSON(std::move(request.url), std::move(request.headers),
                                                      std::move(request.body), /*followsRedirects=*/true,
                                                      request.loopbackOnly, token);
    co_return parse(answer);
}

QString jsonText(const json& string)
{
    // Throws a type error unless the value is a string, so callers check is_string() first. The
    // explicit size keeps embedded NUL characters.
    const auto& utf8 = string.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QByteArray wellFormedUtf8(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).toUtf8();
}

json parseEventPayload(QByteArrayView payload)
{
    json document = json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_discarded())
        return document;
    const QByteArray repaired = wellFormedUtf8(payload);
    // Unchanged bytes would fail to parse again, so the discarded value is returned as it is.
    if (repaired == payload)
        return document;
    return json::parse(repaired.begin(), repaired.end(), nullptr, /*allow_exceptions=*/false);
}

QString streamErrorMessage(const json& error)
{
    if (error.is_string())
        return jsonText(error);
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string())
            return jsonText(*message);
    }
    // Reached by numbers, arrays and objects without a string "message": {"code":429} is shown as
    // that same JSON text.
    return QString::fromStdString(error.dump());
}

QString joinedTexts(const json& objects)
{
    QString joined;
    bool first = true;
    for (const json& element : objects) {
        const auto text = element.find("text");
        if (text == element.end() || !text->is_string())
            continue;
        // A flag, not joined.isEmpty(), decides on the separator, so an empty first text still
        // counts: "" and "b" give a line feed followed by "b".
        if (!first)
            joined += QLatin1Char('\n');
        joined += jsonText(*text);
        first = false;
    }
    return joined;
}

bool isArrayOfObjects(const json& value)
{
    // The array test comes first because iterating a JSON object would visit its member values.
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_object(); });
}

} // namespace quorvane
