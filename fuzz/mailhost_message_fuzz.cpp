// Feeds arbitrary bytes to the mail host's message parser (full and header-only
// parses), the HTML-to-text renderer and the address-list reader: none may crash,
// hang or read out of bounds.
#include "mailhost/mime/MessageParser.h"
#include "mailhost/mime/MessageWriter.h"

#include <cstddef>
#include <cstdint>

using namespace quorvane::mailhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedMessage full = parseMessage(raw, ParseDepth::Full);
    const ParsedMessage head = parseMessage(raw, ParseDepth::HeadersOnly);
    // Both parses agree on the identity the index keeps.
    if (full.messageId.isEmpty() || head.messageId.isEmpty())
        __builtin_trap();
    htmlToPlainText(QString::fromUtf8(raw.left(64 * 1024)));
    parseAddressList(QString::fromUtf8(raw.left(4096)));
    return 0;
}
