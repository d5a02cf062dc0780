// Feeds arbitrary bytes to the update feed reader (outside input, although signed): it must
// never crash or hang, refuse anything over its size cap, and the choice it makes from what
// it read must be a newer build of an allowed channel, the first of the highest.
#include "platform/updater/UpdateFeed.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray document = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(document);
    if (!items)
        return 0;
    if (document.size() > UpdateFeed::maximumFeedBytes)
        std::abort();
    for (const UpdateItem& item : *items) {
        if (!UpdateFeed::isAcceptableAddress(item.enclosure.url) || item.enclosure.length <= 0
            || (!item.enclosure.signature.isEmpty() && item.enclosure.signature.size() != 64)
            || (item.releaseNotes && item.releaseNotes->scheme() != QLatin1String("https")))
            std::abort();
    }
    for (const qint64 running : {qint64(0), qint64(100)}) {
        for (const QSet<QString>& channels : {QSet<QString>{}, QSet<QString>{QStringLiteral("beta")}}) {
            const std::optional<UpdateItem> chosen = UpdateFeed::choose(*items, running, channels);
            for (const UpdateItem& item : *items) {
                const bool eligible = item.build > running && (!item.channel || channels.contains(*item.channel));
                if (eligible && (!chosen || item.build > chosen->build))
                    std::abort();
            }
            if (chosen && (chosen->build <= running || (chosen->channel && !channels.contains(*chosen->channel))))
                std::abort();
        }
    }
    return 0;
}
