/*
 * Turns stream bytes into payload callbacks. read() and finish() feed the line splitter, which
 * hands each line to handleLine() to be classified and delivered before the call returns. Once
 * m_done is set, both return false without touching the splitter.
 */
#include "providers/ServerSentEvents.h"

namespace quorvane {

SSELine classifySSELine(QByteArrayView line)
{
    static constexpr QByteArrayView dataPrefix("data: ");
    static constexpr QByteArrayView doneMarker("[DONE]");
    if (!line.startsWith(dataPrefix))
        return {};
    const QByteArrayView payload = line.sliced(dataPrefix.size());
    // Only an exact match ends the stream; "data: [DONE] " with a trailing blank is an ordinary
    // payload.
    if (payload == doneMarker)
        return {SSELineKind::done, {}};
    return {SSELineKind::payload, payload};
}

SSEEventReader::SSEEventReader(OnEvent onEvent, CancellationToken token)
    : m_onEvent(std::move(onEvent))
    , m_token(std::move(token))
{
}

bool SSEEventReader::read(QByteArrayView bytes)
{
    if (m_done)
        return false;
    return m_splitter.feed(bytes, [this](QByteArrayView line) { return handleLine(line); });
}

bool SSEEventReader::finish()
{
    if (m_done)
        return false;
    return m_splitter.finish([this](QByteArrayView line) { return handleLine(line); });
}

bool SSEEventReader::handleLine(QByteArrayView line)
{
    m_token.throwIfCancelled();
    const SSELine classified = classifySSELine(line);
    switch (classified.kind) {
    case SSELineKind::ignored:
        return true;
    case SSELineKind::done:
        m_done = true;
        // Returning false stops the splitter at once, so lines after the marker in the same read
        // are not delivered.
        return false;
    case SSELineKind::payload:
        m_onEvent(classified.payload);
        m_token.throwIfCancelled();
        return true;
    }
    return true;
}

} // namespace quorvane
