// Feeds arbitrary text to the Inbox Reset scope and scan parsers: they may refuse input
// only with InboxResetBackendError, and what they accept keeps its promises (no repeated
// locator, no more rows than the limit, valid dates, omittedCount never negative).
#include "mail/InboxResetScan.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    if (size < 1)
        return 0;
    const qint64 limit = qint64(data[0]) - 20; // below 1 and above 150 included
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        MailBridge::parseInboxResetMailboxScope(text);
    } catch (const InboxResetBackendError&) {
    }
    try {
        const auto snapshot = MailBridge::parseInboxResetSnapshot(text, limit);
        if (snapshot.omittedCount < 0 || snapshot.messages.size() > MailBridge::inboxResetScanMaximum)
            std::abort();
        QSet<InboxResetMessageLocator> seen;
        for (const auto& m : snapshot.messages) {
            if (!m.dateSent.isValid() || seen.contains(m.id()))
                std::abort();
            seen.insert(m.id());
        }
    } catch (const InboxResetBackendError&) {
    }
    return 0;
}
