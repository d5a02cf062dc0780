// Feeds arbitrary text, as a received body, to the readers of received mail: the newest
// part, the thread context with its briefing, and the answer clean-up rules. They must
// accept anything, end within their search limits and keep their shapes.
#include "drafting/MessageBodyParser.h"
#include "drafting/ReplyTextRules.h"
#include "drafting/ThreadBudget.h"
#include "drafting/ThreadContext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString newest = MessageBodyParser::mostRecent(text);
    if (newest.size() > text.size())
        std::abort();
    if (MessageBodyParser::quotedHistoryStart(text) > text.size())
        std::abort();
    for (const qsizetype budget : {qsizetype(0), qsizetype(64), text.size() / 2}) {
        const ThreadBudget::Fitted fitted = ThreadBudget::fit(text, budget);
        if (fitted.text.size() > std::max(budget, ThreadBudget::marker.size() + 2)
            || (!fitted.shortened && fitted.text != text))
            std::abort();
    }

    MailMessageRef message;
    message.sender = text.left(80);
    message.senderAddress = text.left(40);
    message.recipients = text.left(200).split(u',');
    message.content = text;
    const UserIdentity identity{QStringLiteral("me@own.example"),
                                {QStringLiteral("me@own.example"), QStringLiteral("me@other.example")},
                                QStringLiteral("Me")};
    const ThreadContext context = ThreadContextBuilder::build(message, identity);
    if (context.layers.isEmpty() || context.layers.first().depth != 0)
        std::abort();
    for (qsizetype i = 1; i < context.participants.size(); ++i)
        if (context.participants[i - 1].email == context.participants[i].email)
            std::abort();
    if (!context.briefing().endsWith(QStringLiteral("=== END CONTEXT BRIEFING ===")))
        std::abort();

    const QString stripped = Actions::stripSignOff(text);
    if (!text.contains(stripped))
        std::abort();
    Actions::stripInlineMarkdown(text);
    return 0;
}
