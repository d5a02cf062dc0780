/*
 * Answers requests for recent sent or received messages with one marked-up text. A single family
 * class serves both; its flag chooses the mailboxes and which date counts. For each wanted account
 * it picks the mailboxes, sorts their messages newest first, and turns the first few into records,
 * reading each message's file for recipients, subject and headers. Values that could hold a marker
 * are escaped, so the reader can split on the markers without mistaking message text for
 * structure.
 */
#include "mailhost/core/FollowUpFamilies.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptParams.h"
#include "mailhost/mime/HeaderText.h"
#include "mailhost/mime/Maildir.h"
#include "mailhost/mime/MessageParser.h"

#include <QTimeZone>

#include <algorithm>

namespace quorvane::mailhost {

namespace {

using nlohmann::json;

// kField stands between fields, while kRecord and kAddress close each record and each recipient,
// the last one included.
const QString kField = QStringLiteral("<<<|WAITING_ON_FIELD|>>>");
const QString kRecord = QStringLiteral("<<<|WAITING_ON_RECORD|>>>");
const QString kAddress = QStringLiteral("<<<|WAITING_ON_ADDRESS|>>>");
const QString kEscape = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");
const QString kMissing = QStringLiteral("missing value");

// The program's comparisons ("is", "ends with", "contains") ignore case.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool endsWith(const QString& text, const QString& end) { return text.endsWith(end, Qt::CaseInsensitive); }

// The suffix tests include the slash: "[Gmail]/Sent Mail" matches, while "Unsent" does not.
bool isSentName(const QString& name)
{
    return same(name, QStringLiteral("Sent")) || same(name, QStringLiteral("Sent Messages"))
        || same(name, QStringLiteral("Sent Items")) || endsWith(name, QStringLiteral("/Sent Mail"))
        || endsWith(name, QStringLiteral("/Sent"));
}

bool isArchiveName(const QString& name)
{
    return same(name, QStringLiteral("Archive")) || same(name, QStringLiteral("All Mail"))
        || endsWith(name, QStringLiteral("/Archive")) || endsWith(name, QStringLiteral("/All Mail"));
}

// The first match in the store's order wins; an empty string means the account has no such
// mailbox.
QString firstMailbox(MailStore* store, const QString& accountID, bool (*matches)(const QString&))
{
    for (const MailboxInfo& info : store->mailboxes(accountID))
        if (matches(info.name))
            return info.name;
    return {};
}

// When the message reached its Maildir: the delivery time at the front of its unique name.
std::optional<QDateTime> arrivalTime(const MessageRecord& record)
{
    bool ok = false;
    // The text before the first dot must be a positive whole number: "1700000000.M1P2.host" gives
    // 1700000000 seconds, while "abc.host" gives no time.
    const qint64 seconds = record.unique.section(u'.', 0, 0).toLongLong(&ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

struct Dated {
    MessageRecord record;
    QDateTime date;
};

// Newest first by the date the program reads; messages without one are left out.
QList<Dated> newestFirst(const QList<MessageRecord>& messages, bool received)
{
    QList<Dated> dated;
    for (const MessageRecord& record : messages) {
        // For received messages the delivery time counts first, and the record's own date stands
        // in when the name gives none. For sent messages the record's date is the sole source.
        std::optional<QDateTime> date = received ? arrivalTime(record) : std::nullopt;
        if (!date && record.date().isValid())
            date = record.date();
        if (date)
            dated.append({record, *date});
    }
    // Equal dates, as with two deliveries in the same second, fall back to the records' own dates
    // and then to the higher id.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        if (a.date != b.date)
            return a.date > b.date;
        const QDateTime ad = a.record.date();
        const QDateTime bd = b.record.date();
        if (ad.isValid() && bd.isValid() && ad != bd)
            return ad > bd;
        return a.record.id > b.record.id;
    });
    return dated;
}

QString orMissing(const QString& text)
{
    return text.isEmpty() ? kMissing : text;
}

// Builds one record whose fields are told apart by position alone, so their order and number must
// stay as they are. When the file cannot be read the record is still given, with no recipients, an
// empty header text and the subject the store holds.
QString recordFor(MailStore* store, const Account& account, const QString& mailbox, const Dated& message)
{
    const MessageRecord& record = message.record;
    // One read of the file; only its header block is parsed.
    const std::optional<QByteArray> raw = store->readRaw(record.id);
    const std::optional<ParsedMessage> parsed =
        raw ? std::optional(parseMessage(*raw, ParseDepth::HeadersOnly)) : std::nullopt;
    QString recipients;
    if (parsed) {
        // To comes before Cc. Each address is escaped here and then closed with a real marker, so
        // the finished list must not be escaped again below: that would turn the markers into
        // text.
        for (const QList<MailAddress>* list : {&parsed->to, &parsed->cc})
            for (const MailAddress& address : *list)
                recipients += escapeFollowUpField(address.address) + kAddress;
    }
    // The date parts are sent in the host's local time, though arrival times are held in UTC.
    const QDateTime local = message.date.toLocalTime();
    const QStringList fields{
        escapeFollowUpField(orMissing(record.messageId)),
        QString::number(record.id),
        escapeFollowUpField(account.id),
        escapeFollowUpField(account.name),
        escapeFollowUpField(mailbox),
        escapeFollowUpField(orMissing(parsed && !parsed->subject.isEmpty() ? parsed->subject : record.subject)),
        escapeFollowUpField(orMissing(record.from)),
        recipients,
        QString::number(local.date().year()),
        QString::number(local.date().month()),
        QString::number(local.date().day()),
        QString::number(local.time().hour()),
        QString::number(local.time().minute()),
        QString::number(local.time().second()),
        escapeFollowUpField(raw ? rawHeaderText(*raw) : QString()),
    };
    return fields.join(kField) + kRecord;
}

class FollowUpMetadataFamily : public ScriptFamily {
public:
    explicit FollowUpMetadataFamily(bool received)
        : m_received(received)
    {
    }
    QString name() const override
    {
        return m_received ? QStringLiteral("followUpReceivedMetadata") : QStringLiteral("followUpSentMetadata");
    }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QStringList wanted = textList(params, "accountIDs");
        // The limit is held to 1 to 60 and counts per mailbox, not per request: two accounts with
        // inbox and archive at 60 can give 240 records.
        const int limit = int(std::clamp<qint64>(requiredInteger(params, "limit"), 1, 60));
        QString out;
        for (const Account& account : store->accounts()) {
            // Accounts come in the store's order, not the caller's, and a requested id that
            // matches no account is passed over without an error.
            if (!std::any_of(wanted.begin(), wanted.end(), [&](const QString& id) { return same(id, account.id); }))
                continue;
            // The list stays empty when a sent request finds no sent mailbox; that account then
            // adds nothing.
            QStringList boxes;
            if (m_received) {
                // The unified inbox's mailbox of this account, then its archive.
                boxes << QStringLiteral("INBOX");
                if (const QString archive = firstMailbox(store, account.id, isArchiveName); !archive.isEmpty())
                    boxes << archive;
            } else if (const QString sent = firstMailbox(store, account.id, isSentName); !sent.isEmpty()) {
                boxes << sent;
            }
            for (const QString& box : boxes) {
                const QList<Dated> messages = newestFirst(store->messages(account.id, box), m_received);
                for (qsizetype i = 0; i < std::min<qsizetype>(limit, messages.size()); ++i) {
                    // Checked before each message because each one costs a file read. Cancelling
                    // drops the records gathered so far.
                    if (context.cancelled())
                        throw ScriptFailure(QStringLiteral("cancelled"));
                    out += recordFor(store, account, box, messages[i]);
                }
            }
        }
        return out;
    }

private:
    bool m_received;
};

} // namespace

QString escapeFollowUpField(const QString& text)
{
    QString out = text;
    // The escape marker must be replaced first. Done later, it would also hit the escape markers
    // put in by the other replacements: a field marker would become escape + E + F, which reads
    // back as an escape marker and a plain F.
    out.replace(kEscape, kEscape + u'E');
    out.replace(kField, kEscape + u'F');
    out.replace(kRecord, kEscape + u'R');
    out.replace(kAddress, kEscape + u'A');
    return out;
}

void addFollowUpFamilies(ScriptEndpoint& endpoint)
{
    // False makes the sent family, true the received one.
    endpoint.addFamily(std::make_unique<FollowUpMetadataFamily>(false));
    endpoint.addFamily(std::make_unique<FollowUpMetadataFamily>(true));
}

} // namespace quorvane::mailhost
