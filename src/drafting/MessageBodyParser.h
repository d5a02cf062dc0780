#pragma once

#include <QString>

namespace quorvane::MessageBodyParser {

// The newest part of a received body: the text above the first quoted line (">") or
// quote header (attribution, forward header, "original message" separator, a header block
// line, an underscore rule), without the blank lines before it, trimmed. The empty text
// when the body begins with a quote; the whole body trimmed when nothing is quoted.
// Pure; any thread.
QString mostRecent(const QString& body);

// Where the quoted history starts: the offset of the first quoted line or quote header (the
// same lines mostRecent() stops at); -1 when nothing is quoted.
qsizetype quotedHistoryStart(const QString& body);

} // namespace quorvane::MessageBodyParser
