// Feeds arbitrary bytes to the follow-up readers: followups.json as an array of follow-ups,
// and a raw header block for its thread references. A file that decodes holds only
// consistent records and reads back as itself once written; the thread references are
// stripped of brackets, non-empty, unique, sorted, and the same as the general header
// parser's reading of the two fields gives.
#include "followups/FollowUp.h"
#include "foundation/Json.h"
#include "mail/FollowUpIdentity.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QList<FollowUp> items = decodeFollowUps(bytes);
        for (const FollowUp& item : items) {
            if (item.id.isNull())
                std::abort();
            if (item.state == FollowUpState::waiting && !item.sentMessage)
                std::abort();
            if (item.trackingMode == FollowUpTrackingMode::reminderOnly
                && (item.pendingAnchor || item.sentMessage || item.replyReceipt
                    || item.state == FollowUpState::replied))
                std::abort();
        }
        if (decodeFollowUps(encodeFollowUps(items)) != items)
            std::abort();
    } catch (const JsonDecodeError&) {
    }

    const QString text = QString::fromUtf8(bytes);
    const QStringList ids = FollowUpIdentity::threadMessageIDs(text);
    // The quick reading of the two fields agrees with the general header parser.
    const QHash<QString, QStringList> fields = FollowUpIdentity::parsedHeaderFields(text);
    if (ids != FollowUpIdentity::messageIDsInThreadValues(fields.value(QStringLiteral("in-reply-to"))
                                                          + fields.value(QStringLiteral("references"))))
        std::abort();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (ids[i].isEmpty() || ids[i].startsWith(u'<'))
            std::abort();
        if (i > 0 && !FollowUpIdentity::lessByScalarValue(ids[i - 1], ids[i]))
            std::abort();
    }
    return 0;
}
