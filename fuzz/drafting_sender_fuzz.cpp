// Feeds arbitrary text to the sender profile as a stored date and a sent body: the date
// parser accepts only whole known forms, topics are repeated long words, at most five, and
// the word count matches the body.
#include "drafting/SenderIntelligence.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = text.indexOf(u'\n');
    const QString date = cut < 0 ? text : text.left(cut);
    const QString body = cut < 0 ? QString() : text.mid(cut + 1);
    (void)SenderIntelligence::parseDate(date);
    const QStringList topics = SenderIntelligence::topicsFromBodies({body, body});
    if (topics.size() > 5)
        std::abort();
    const std::optional<SenderProfile> profile = SenderIntelligence::profile(
        text, [&](const QString&) { return QList<SenderIntelligence::Sample>{{body, date}}; });
    if (!profile || profile->address != text || profile->totalSent != 1
        || profile->avgUserReplyLength != double(SenderIntelligence::wordCount(body)))
        std::abort();
    return 0;
}
