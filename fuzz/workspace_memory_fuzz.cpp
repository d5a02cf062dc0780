// Feeds arbitrary text to the relationship memory's tokenizer and excerpt: the stored bodies
// are sent mail, whatever it holds. The first line is the query, the rest the body. Tokens
// are never empty and never stop words; an excerpt has no line break and at most 420
// user-perceived characters besides its two cut marks.
#include "foundation/Graphemes.h"
#include "workspace/ConversationMemory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = text.indexOf(u'\n');
    const QString query = split < 0 ? text : text.left(split);
    const QString body = split < 0 ? QString() : text.mid(split + 1);
    const QStringList tokens = ConversationMemory::tokenize(query);
    for (const QString& token : tokens) {
        if (token.isEmpty() || ConversationMemory::isStopWord(token))
            std::abort();
    }
    (void)ConversationMemory::tokenize(body);
    const QString excerpt = ConversationMemory::excerpt(body, tokens);
    if (excerpt.contains(u'\n') || excerpt.contains(u'\r'))
        std::abort();
    if (graphemeCount(excerpt) > ConversationMemory::excerptLength + 2)
        std::abort();
    return 0;
}
