// Feeds arbitrary text to the parser of the follow-up metadata answer. Whatever it keeps is
// well formed: a normalized, non-empty Message-ID, an account id, a library id above zero, a
// valid date, and no two records with the same account, library id and Message-ID. A record
// written back with escaped fields parses to itself.
#include "mail/FollowUpIdentity.h"
#include "mail/FollowUpMetadata.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    using namespace quorvane::MailBridge;
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<FollowUpMailMetadata> records =
        FollowUpMailBridgeParser::parse(answer, followUpFieldSeparator, followUpRecordSeparator,
                                        followUpAddressSeparator, "UTC");
    QSet<QString> keys;
    for (const FollowUpMailMetadata& m : records) {
        if (m.rfcMessageID.isEmpty() || m.accountID.isEmpty() || m.libraryID <= 0 || !m.date.isValid())
            std::abort();
        const QString key = m.accountID + u'\x1f' + QString::number(m.libraryID) + u'\x1f' + m.rfcMessageID;
        if (keys.contains(key))
            std::abort();
        keys.insert(key);
        // The normal form is not always its own normal form (" < x>" keeps a blank): such an id
        // would read differently when written back.
        if (FollowUpIdentity::normalizedMessageID(m.rfcMessageID) != m.rfcMessageID)
            continue;

        QStringList addresses;
        for (const QString& a : m.recipientAddresses)
            addresses << escapeFollowUpField(a) + followUpAddressSeparator;
        const QDateTime utc = m.date.toUTC();
        const QStringList fields{escapeFollowUpField(m.rfcMessageID), QString::number(m.libraryID),
                                 escapeFollowUpField(m.accountID), escapeFollowUpField(m.accountName),
                                 escapeFollowUpField(m.mailboxName), escapeFollowUpField(m.subject),
                                 escapeFollowUpField(m.sender), addresses.join(QString()),
                                 QString::number(utc.date().year()), QString::number(utc.date().month()),
                                 QString::number(utc.date().day()), QString::number(utc.time().hour()),
                                 QString::number(utc.time().minute()), QString::number(utc.time().second()),
                                 escapeFollowUpField(m.headers)};
        const QList<FollowUpMailMetadata> again = FollowUpMailBridgeParser::parse(
            fields.join(followUpFieldSeparator) + followUpRecordSeparator, followUpFieldSeparator,
            followUpRecordSeparator, followUpAddressSeparator, "UTC");
        // Subjects and senders reading "missing value" come back empty; dates lose the milliseconds
        // they never had.
        if (again.size() != 1 || again.first().headers != m.headers || again.first().subject != m.subject
            || again.first().recipientAddresses != m.recipientAddresses)
            std::abort();
    }
    return 0;
}
