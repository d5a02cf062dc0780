/*
 * Lets a calling program find each account's sent mailbox, count its messages and fetch them in
 * numbered batches. The account and count families share one search, which tries the usual names
 * before the caller's own list. The batch family takes an account id and mailbox name, checks that
 * each still matches exactly one, and only then reads messages. Results are text with field and
 * record markers, and the batch escapes each value taken from a message or account.
 */
#include "mailhost/core/HarvestFamilies.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptParams.h"

#include <QLocale>

namespace quorvane::mailhost {

namespace {

using nlohmann::json;

const QString kField = QStringLiteral("<<<|FIELD|>>>");
const QString kRecord = QStringLiteral("<<<|RECORD|>>>");
const QString kEscape = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");
// Returned as the whole batch result, not raised as a failure, when the account or mailbox no
// longer matches exactly one.
const QString kScopeChanged = QStringLiteral("__QUORVANE_SENT_SCOPE_CHANGED__");
const QString kLayout = QStringLiteral("__QUORVANE_SENT_V2_ESCAPED__");
// The order is the order of preference in findSent.
const QStringList kProbes = {QStringLiteral("Sent Items"), QStringLiteral("Sent"), QStringLiteral("Sent Messages")};

// Script text comparison ignores case.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The sent names the calling program carries in its handler.
QStringList sentNames(const json& params)
{
    // A missing or malformed list gives no names and no error; findSent then has just its fixed
    // names to go by. Entries that are not strings are skipped.
    QStringList names;
    if (params.is_object() && params.contains("sentNames") && params["sentNames"].is_array())
        for (const auto& n : params["sentNames"])
            if (n.is_string())
                names << QString::fromStdString(n.get<std::string>());
    return names;
}

// Matches the whole name or its last part after '/' or '.'. With "Sent" listed, "INBOX.Sent" and
// "Mail/Sent" match, but "Sent.Old" does not, as its last part is "Old".
bool isSent(const QString& candidate, const QStringList& names)
{
    auto listed = [&](const QString& n) {
        for (const QString& s : names)
            if (same(s, n))
                return true;
        return false;
    };
    if (listed(candidate))
        return true;
    for (QChar sep : {u'/', u'.'}) {
        const QStringList parts = candidate.split(sep);
        if (parts.size() > 1 && listed(parts.last()))
            return true;
    }
    return false;
}

QStringList mailboxNames(MailStore* store, const QString& accountId)
{
    QStringList names;
    for (const auto& info : store->mailboxes(accountId))
        names << info.name;
    return names;
}

// The sent mailbox as the program finds it: canonical names first, then the list.
QString findSent(MailStore* store, const QString& accountId, const QStringList& names)
{
    const QStringList all = mailboxNames(store, accountId);
    // The fixed names form the outer loop, so they decide and not the store's order: with "Sent"
    // listed before "Sent Items", "Sent Items" is still chosen. Whole names alone count in this
    // pass, and the result keeps the store's spelling.
    for (const QString& probe : kProbes)
        for (const QString& name : all)
            if (same(name, probe))
                return name;
    for (const QString& name : all)
        if (isSent(name, names))
            return name;
    return {};
}

// The mail program's own date text.
QString dateText(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // The C locale keeps day and month names in English whatever the system's language. The quotes
    // around "at" stop its letters from being read as format codes.
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("dddd, d MMMM yyyy 'at' HH:mm:ss"));
}

// The message's first From address is preferred; the sender in the record stands in when the
// message names none.
QString senderText(const ParsedMessage& parsed, const MessageRecord& record)
{
    if (!parsed.from.isEmpty())
        return parsed.from.first().display();
    return record.from;
}

class SentAccountsFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("sentAccounts"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const QStringList names = sentNames(params);
        QString out;
        // An account with no sent mailbox still gets its record, with the last field empty.
        for (const Account& acc : context.store()->accounts())
            out += acc.id + kField + acc.name + kField + findSent(context.store(), acc.id, names) + kRecord;
        return out;
    }
};

class SentCountsFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("sentCounts"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const QStringList names = sentNames(params);
        QString out;
        for (const Account& acc : context.store()->accounts()) {
            QString mailbox = QStringLiteral("(none found)");
            // -1 tells an account without a sent mailbox from one whose sent mailbox is empty,
            // which gives 0.
            qint64 count = -1;
            const QString found = findSent(context.store(), acc.id, names);
            if (!found.isEmpty()) {
                mailbox = found;
                count = context.store()->messages(acc.id, found).size();
            }
            out += acc.name + kField + mailbox + kField + QString::number(count) + kRecord;
        }
        return out;
    }
};

class SentBatchFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("sentBatch"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QString accountID = requiredText(params, "accountID");
        const QString target = requiredText(params, "mailboxName");
        // Both indexes start at 1 and are inclusive, and 1 is meant as the newest message whatever
        // order the store lists them in.
        qint64 first = requiredInteger(params, "firstIndex");
        qint64 last = requiredInteger(params, "lastIndex");

        QList<Account> matched;
        for (const Account& acc : store->accounts())
            if (same(acc.id, accountID))
                matched << acc;
        // Ids compare ignoring case, so none or several can match; either way the batch gives up
        // and does not pick one.
        if (matched.size() != 1)
            return kScopeChanged;
        const Account acc = matched.front();
        // Mailbox names that differ only in case, such as "Sent" and "SENT", both land here and
        // make the target ambiguous.
        QStringList bound;
        for (const QString& n : mailboxNames(store, acc.id))
            if (same(n, target))
                bound << n;
        // The host lists every folder, so a name it does not list cannot be reached either.
        if (bound.size() != 1)
            return kScopeChanged;
        const QString mailbox = bound.front();
        const QList<MessageRecord> messages = store->messages(acc.id, mailbox);
        const qint64 count = messages.size();
        // The list's direction is judged from its two ends. With fewer than two messages, or an
        // end without a valid date, it is taken as newest first.
        bool oldestFirst = false;
        if (count > 1 && messages.first().date().isValid() && messages.last().date().isValid())
            oldestFirst = messages.first().date() < messages.last().date();
        // A range past the end is cut to what exists, and one that starts past the end gives an
        // empty result, not an error.
        last = std::min(last, count);
        QString out;
        for (qint64 i = std::max<qint64>(first, 1); i <= last; ++i) {
            if (context.cancelled())
                throw ScriptFailure(QStringLiteral("cancelled"));
            // For a list held oldest first the count runs backwards: with 10 messages, i = 1 gives
            // index 10, which is messages[9], and i = 10 gives messages[0].
            const qint64 index = oldestFirst ? count - i + 1 : i;
            const MessageRecord& record = messages[index - 1];
            // A file moved behind the host's back is followed; one that cannot be read
            // fails the batch rather than passing as an empty body.
            QString why = QStringLiteral("No such message.");
            // The preset reason stays when the message cannot be located; a failed read can
            // replace it with its own.
            const auto read = store->located(record.id) ? store->readParsed(record.id, &why) : std::nullopt;
            if (!read)
                throw ScriptFailure(why);
            const ParsedMessage& parsed = *read;
            QString recipients;
            // Each address is followed by a comma, the last one too.
            for (const MailAddress& to : parsed.to)
                recipients += to.address + u',';
            const QStringList fields = {record.messageId, parsed.subject.isEmpty() ? record.subject : parsed.subject,
                                        recipients,      dateText(record.date()),
                                        acc.id,          acc.name,
                                        mailbox,         QString::number(record.id)};
            QStringList escaped;
            for (const QString& f : fields)
                escaped << escapeSentField(f);
            // The first eight fields are followed by the layout marker in ninth place, then sender
            // and body. The marker is added as it is because the reader looks for that exact text.
            escaped << kLayout << escapeSentField(senderText(parsed, record)) << escapeSentField(parsed.textBody);
            out += escaped.join(kField) + kRecord;
        }
        return out;
    }
};

} // namespace

QString escapeSentField(const QString& text)
{
    QString out = text;
    // The escape marker goes first so that those added below are not escaped again. A field marker
    // becomes escape + F, while text that already held escape + F becomes escape + E + F, so the
    // two stay distinct.
    out.replace(kEscape, kEscape + u'E');
    out.replace(kField, kEscape + u'F');
    out.replace(kRecord, kEscape + u'R');
    return out;
}

void addHarvestFamilies(ScriptEndpoint& endpoint)
{
    endpoint.addFamily(std::make_unique<SentAccountsFamily>());
    endpoint.addFamily(std::make_unique<SentBatchFamily>());
    endpoint.addFamily(std::make_unique<SentCountsFamily>());
}

} // namespace quorvane::mailhost
