#pragma once

// Reading a server-sent-event stream as it arrives: bytes are cut into lines (a line ends
// at LF, CR or CR LF, also when the two halves of a CR LF arrive in different reads), and
// every line that begins with "data: " is one event whose payload is the rest of the line.
// The payload "[DONE]" ends the stream. Every other line (event names, ids, comments,
// blank lines, "data:" without the blank) is ignored; data lines are never joined.

#include "foundation/Cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace quorvane {

// Cuts bytes into lines without their terminators.
class SSELineSplitter {
public:
    // Calls `onLine(QByteArrayView)` for each line completed by `bytes`, in order. The view
    // is valid only during the call. Stops at once and returns false when `onLine`
    // returns false.
    template <typename OnLine>
    bool feed(QByteArrayView bytes, OnLine&& onLine);

    // The end of the bytes: an unterminated last line is still a line.
    template <typename OnLine>
    bool finish(OnLine&& onLine);

private:
    QByteArray m_partial;
    // The previous read ended with CR: an LF at the start of the next one belongs to it.
    bool m_skipLineFeed = false;
};

enum class SSELineKind { ignored, payload, done };

struct SSELine {
    SSELineKind kind = SSELineKind::ignored;
    // The payload bytes (kind payload only), a view into the line.
    QByteArrayView payload;
};

SSELine classifySSELine(QByteArrayView line);

// Lines to payloads, with the cancellation checks of a stream read: before each line and
// after each delivery, a cancelled token throws CancelledError. A payload is handed over as
// the bytes that came (UTF-8 from a well-behaved server), valid only during the call: the
// event's reader decodes what it keeps, once.
class SSEEventReader {
public:
    using OnEvent = std::function<void(QByteArrayView payload)>;

    explicit SSEEventReader(OnEvent onEvent, CancellationToken token = {});

    // Reads more bytes, delivering each complete event synchronously. Returns false once
    // "[DONE]" has been read; the reader then reads nothing more.
    bool read(QByteArrayView bytes);
    // The byte stream has ended: the last unterminated line counts too.
    bool finish();
    bool isDone() const { return m_done; }

private:
    bool handleLine(QByteArrayView line);

    OnEvent m_onEvent;
    CancellationToken m_token;
    SSELineSplitter m_splitter;
    bool m_done = false;
};

template <typename OnLine>
bool SSELineSplitter::feed(QByteArrayView bytes, OnLine&& onLine)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    if (m_skipLineFeed && size > 0) {
        m_skipLineFeed = false;
        if (data[0] == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        bool keepGoing;
        if (m_partial.isEmpty()) {
            keepGoing = onLine(QByteArrayView(data + start, i - start));
        } else {
            m_partial.append(data + start, i - start);
            keepGoing = onLine(QByteArrayView(m_partial));
            m_partial.clear();
        }
        if (c == '\r') {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                m_skipLineFeed = true;
            }
        }
        start = i + 1;
        if (!keepGoing)
            return false;
    }
    if (start < size)
        m_partial.append(data + start, size - start);
    return true;
}

template <typename OnLine>
bool SSELineSplitter::finish(OnLine&& onLine)
{
    m_skipLineFeed = false;
    if (m_partial.isEmpty())
        return true;
    const QByteArray last = std::exchange(m_partial, QByteArray());
    return onLine(QByteArrayView(last));
}

} // namespace quorvane
