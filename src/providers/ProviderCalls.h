#pragma once

// What the providers that speak HTTP share around one call: the request they prepare
// (afresh for every call, key and model included), the reading of one stream event, and
// the task that feeds a text stream from a server-sent-event answer.

#include "providers/AIError.h"
#include "providers/AITextStream.h"
#include "providers/HTTP.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>

namespace quorvane {

// What one stream event payload carries for the conversation.
struct ChatStreamEvent {
    enum class Kind {
        // Anything that is not a text delta (role-only or finish deltas, not JSON, ...).
        skip,
        // The next chunk of the answer, in `text` (possibly empty).
        content,
        // The service reported a failure inside the stream; `text` is its message.
        error,
    };
    Kind kind = Kind::skip;
    QString text;
};

// One request to a model server, ready to send. Its headers may hold an API key: it is
// never logged.
struct ProviderRequest {
    QUrl url;
    HTTPHeaders headers;
    nlohmann::json body;
    bool loopbackOnly = false;
};

// Builds the request of one call (reading the key may fail, or suspend).
using PrepareRequest = std::function<QCoro::Task<ProviderRequest>(CancellationToken)>;
// Reads one event's payload bytes as they came.
using ParseStreamEvent = ChatStreamEvent (*)(QByteArrayView payload);

// Prepares the request, posts it and hands the text of each event to `writer` at once, in
// order. The stream ends normally when the events end or the writer's token is cancelled;
// an error event ends it with AIError::providerUnavailable, and any other failure (a
// missing key, offline, an HTTP status, the transport) with that failure.
QCoro::Task<> feedEventStream(AITextStreamWriter writer, PrepareRequest prepare, ParseStreamEvent parse);

using ParseAnswer = QString (*)(const QByteArray& answer);

// A whole completion: prepares the request, posts it (following redirects, except on
// loopback) and reads the body of the 2xx answer with `parse`. Every failure ends the call
// unchanged.
QCoro::Task<QString> completeWith(PrepareRequest prepare, ParseAnswer parse, CancellationToken token);

// The readable part of an error value reported inside a stream: its "message" string,
// else the value itself when it is a string, else its JSON text.
QString streamErrorMessage(const nlohmann::json& error);

// A JSON string as text.
QString jsonText(const nlohmann::json& string);

// The bytes as their decoded text would be encoded again: each sequence that is not UTF-8
// becomes U+FFFD. Payloads are read as they came; only one that does not read as JSON
// is read again this way, as the text a user would have been shown.
QByteArray wellFormedUtf8(QByteArrayView bytes);

// The JSON document of an event's payload, or a discarded value when it is none (read
// again as wellFormedUtf8 when the bytes as they came are not JSON).
nlohmann::json parseEventPayload(QByteArrayView payload);

// The "text" strings of an array's objects, in order, joined by one line feed. Elements
// without a "text" string add nothing, not even a line feed.
QString joinedTexts(const nlohmann::json& objects);

// An array whose elements are all objects (an empty one too).
bool isArrayOfObjects(const nlohmann::json& value);

} // namespace quorvane
