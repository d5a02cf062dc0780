// Feeds arbitrary text to the sent-date reader: it answers a valid instant or nothing, and
// never reads past the text.
#include "style/SentDate.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QDateTime> date = quorvane::parseSentDate(text); date && !date->isValid())
        std::abort();
    return 0;
}
