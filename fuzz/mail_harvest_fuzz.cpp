// Feeds arbitrary text to the sent-mail parsers: the record, account and count parsers
// must accept anything without crashing, and escaping then unescaping any text gives it
// back unchanged.
#include "mail/SentMailHarvest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane::MailBridge;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const auto& m : parseSentRecords(text)) {
        if (m.libraryID && *m.libraryID < 0)
            std::abort();
        if (!m.hasLoadedContent)
            std::abort();
    }
    parseSentAccountDescriptors(text);
    parseSentMessageCounts(text);
    unescapeSentRecordField(text);
    if (unescapeSentRecordField(escapeSentRecordField(text)) != text)
        std::abort();
    return 0;
}
