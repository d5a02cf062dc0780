/*
 * Answers a client's requests about mail messages, each family turning JSON parameters into a text
 * reply. A request reaches the family's run, which reads parameters through the helpers, finds a
 * message through the selection or in the shared MailStore, and compares it with what the client
 * recorded. Mismatches come back as status words such as missing or changed, while bad parameters
 * and unreadable bodies are thrown as ScriptFailure. Replies with several fields are joined with a
 * marker. The spam rule looks at no message and goes to the RuleStore.
 */
#include "mailhost/core/MessageFamilies.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/RuleStore.h"
#include "mailhost/core/ScriptParams.h"
#include "mailhost/core/SelectionModel.h"

#include <QLocale>

namespace quorvane::mailhost {

using nlohmann::json;

namespace {

const QString kSeparator = QStringLiteral("<<<|FIELD|>>>");
const QString kRecordSep = QStringLiteral("<<<|RECORD|>>>");
const QString kEscape = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");
const QString kJunkMailbox = QStringLiteral("Junk");

// Reads a text parameter. A missing or null value gives an empty string, so callers cannot tell it
// from an empty one; a value of another type, or parameters that are no object, throw
// ScriptFailure.
QString text(const json& params, const char* key)
{
    if (!params.is_object())
        throw ScriptFailure(QStringLiteral("the request has no parameters"));
    const auto it = params.find(key);
    if (it == params.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw ScriptFailure(QStringLiteral("parameter %1 must be text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Keeps apart what text() merges: a missing or null key gives nullopt, while an empty string
// counts as given.
std::optional<QString> optionalText(const json& params, const char* key)
{
    if (!params.is_object() || !params.contains(key) || params[key].is_null())
        return std::nullopt;
    return text(params, key);
}

bool hasMailbox(MailStore* store, const QString& accountId, const QString& name)
{
    for (const MailboxInfo& box : store->mailboxes(accountId))
        if (box.name == name)
            return true;
    return false;
}

QString accountName(MailStore* store, const QString& accountId)
{
    const auto account = store->account(accountId);
    return account ? account->name : QString();
}

// Counts instead of stopping at the first match, so that callers about to move mail can refuse an
// id shared by two accounts.
int accountsWithId(MailStore* store, const QString& accountId)
{
    int count = 0;
    for (const Account& a : store->accounts())
        count += a.id == accountId ? 1 : 0;
    return count;
}

// The account's archive mailboxes among the names, in the names' order.
QStringList archiveMailboxes(MailStore* store, const QString& accountId, const QStringList& names)
{
    QStringList found;
    // Names without a mailbox and repeated names drop out: when only Archive exists, the names
    // Archive, Archive and Old give one entry, so a repeat is not taken for an ambiguous choice.
    for (const QString& name : names)
        if (hasMailbox(store, accountId, name) && !found.contains(name))
            found << name;
    return found;
}

class IdentityFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("selectedMessageIdentity"); }
    QString run(const json&, ScriptContext& context) override
    {
        const QList<qint64> ids = context.selection()->ids();
        if (ids.isEmpty())
            return {};
        QString msgId, accId, accName, mbName, libId;
        // When the selected message cannot be located, the strings stay empty and the answer still
        // has five fields, that is four markers in a row; only an empty selection gives an empty
        // answer.
        if (const auto m = context.store()->located(ids.first())) {
            msgId = m->messageId;
            libId = QString::number(m->id);
            mbName = m->mailbox;
            accName = accountName(context.store(), m->accountId);
            accId = m->accountId;
        }
        return QStringList{escapeAnswerField(msgId), escapeAnswerField(accId), escapeAnswerField(accName),
                           escapeAnswerField(mbName), libId}
            .join(kSeparator);
    }
};

// Describes the first selected message in nine fields. Unlike the identity family it throws when
// the message is not found or cannot be parsed, so that no partly filled answer goes out.
class MetadataFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("selectedMessageMetadata"); }
    QString run(const json&, ScriptContext& context) override
    {
        const QList<qint64> ids = context.selection()->ids();
        if (ids.isEmpty())
            return {};
        const auto m = context.store()->located(ids.first());
        if (!m)
            throw ScriptFailure(QStringLiteral("Can't get message %1.").arg(ids.first()));
        QString why;
        const auto parsed = context.store()->readParsed(m->id, &why);
        if (!parsed)
            throw ScriptFailure(why);
        // A comma follows each address, the last one included: two recipients a and b give "a,b,".
        QString rcps;
        for (const MailAddress& to : parsed->to)
            rcps += to.address + u',';
        const QString dt = QLocale().toString(m->date(), QLocale::LongFormat);
        return QStringList{escapeAnswerField(m->messageId),
                           escapeAnswerField(m->subject),
                           escapeAnswerField(m->from),
                           escapeAnswerField(rcps),
                           escapeAnswerField(dt),
                           escapeAnswerField(accountName(context.store(), m->accountId)),
                           escapeAnswerField(m->accountId),
                           escapeAnswerField(m->mailbox),
                           QString::number(m->id)}
            .join(kSeparator);
    }
};

// Fetches the body of the message the client captured earlier. The selected message is tried
// first, then the library id; the result is the Message-ID, a marker and the text body, or a
// status word when the message cannot be matched.
class HydrateFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("hydrateMessage"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const qint64 library = requiredInteger(params, "libraryId");
        const QString id = text(params, "id");
        const QString accountId = text(params, "accountId");
        const QString account = text(params, "account");
        const QString mailbox = text(params, "mailbox");
        const QString subject = text(params, "subject");
        const QString sender = text(params, "sender");

        // An empty mailbox puts no limit on the place. The account id decides when given, and the
        // account name counts only without it.
        const auto inCapturedPlace = [&](const MessageRecord& m) {
            if (!mailbox.isEmpty() && m.mailbox != mailbox)
                return false;
            if (!accountId.isEmpty())
                return m.accountId == accountId;
            if (!account.isEmpty())
                return accountName(store, m.accountId) == account;
            return true;
        };

        std::optional<MessageRecord> target;
        // The selected message, when it is still the captured one.
        const QList<qint64> ids = context.selection()->ids();
        if (!ids.isEmpty()) {
            if (const auto selected = store->located(ids.first())) {
                // With a negative library id the place is not compared, and the match rests on
                // Message-ID, subject and sender together.
                const bool matches = library >= 0
                    ? selected->id == library && inCapturedPlace(*selected)
                    : selected->messageId == id && selected->subject == subject && selected->from == sender;
                // In the library branch the Message-ID is compared only here. A selected message
                // with the right library id but another Message-ID is passed over, and the lookup
                // below can then answer identity_mismatch if a mailbox was given.
                if (matches && selected->messageId == id)
                    target = selected;
            }
        }
        // Otherwise only the captured mailbox of the captured account is looked at.
        if (!target && library >= 0 && !mailbox.isEmpty()) {
            // The Message-ID for refind comes from the store's own record, not from the request,
            // so a message whose id differs can still be found and reported as identity_mismatch
            // instead of not_found.
            if (const auto known = store->message(library)) {
                if (const auto m = store->refind(library, known->messageId); m && inCapturedPlace(*m))
                    target = m;
            }
        }
        if (!target)
            return QStringLiteral("not_found");
        if (target->messageId != id)
            return QStringLiteral("identity_mismatch");
        // A body that cannot be read is an error, never an empty body the client would keep.
        QString why;
        const auto parsed = store->readParsed(target->id, &why);
        if (!parsed)
            throw ScriptFailure(why);
        return target->messageId + kSeparator + parsed->textBody;
    }
};

// Moves a message to the account's one archive mailbox. The first check that fails decides the
// status word, and the move comes after all of them.
class ArchiveFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("archiveOriginal"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QString accountId = text(params, "accountId");
        const QString mailbox = text(params, "mailbox");
        const qint64 library = requiredInteger(params, "libraryId");
        const QString id = text(params, "id");
        const QStringList names = textList(params, "archiveNames");

        if (accountsWithId(store, accountId) != 1 || !hasMailbox(store, accountId, mailbox))
            return QStringLiteral("missing");
        const auto known = store->message(library);
        if (!known)
            return QStringLiteral("missing");
        const auto m = store->refind(library, known->messageId);
        if (!m || m->accountId != accountId || m->mailbox != mailbox)
            return QStringLiteral("missing");
        if (m->messageId != id || m->subject != text(params, "subject") || m->from != text(params, "sender"))
            return QStringLiteral("changed");
        const QString source = m->mailbox;
        const QStringList archives = archiveMailboxes(store, accountId, names);
        if (archives.isEmpty())
            return QStringLiteral("archive_unavailable");
        if (archives.size() > 1)
            return QStringLiteral("archive_ambiguous");
        QString error;
        if (!store->move(m->id, archives.first(), &error))
            throw ScriptFailure(error);
        // The mailbox it left follows the word directly, without a marker: a message from INBOX
        // answers "okINBOX".
        return QStringLiteral("ok") + source;
    }
};

// Undoes an archive move. No library id is read from the request, so the message is looked up by
// Message-ID in the archive mailbox; target names where it goes back.
class UnarchiveFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("unarchiveOriginal"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QString accountId = text(params, "accountId");
        const QString id = text(params, "id");
        const QString target = text(params, "target");
        if (accountsWithId(store, accountId) != 1)
            return QStringLiteral("missing");
        const QStringList archives = archiveMailboxes(store, accountId, textList(params, "archiveNames"));
        if (archives.isEmpty())
            return QStringLiteral("archive_unavailable");
        if (archives.size() > 1)
            return QStringLiteral("archive_ambiguous");
        QList<MessageRecord> found;
        for (const MessageRecord& m : store->messages(accountId, archives.first()))
            if (m.messageId == id)
                found << m;
        // Two copies with the same Message-ID are answered like none, because either could be the
        // one meant.
        if (found.size() != 1)
            return QStringLiteral("missing");
        // Re-read by library id and Message-ID: the index may lag a move on disk.
        const auto m = store->refind(found.first().id, id);
        if (!m || m->accountId != accountId || m->mailbox != archives.first())
            return QStringLiteral("missing");
        if (m->subject != text(params, "subject") || m->from != text(params, "sender"))
            return QStringLiteral("changed");
        // Checked last, so home_unavailable tells the client that the message was found unchanged
        // and only its destination is absent.
        if (target.isEmpty() || !hasMailbox(store, accountId, target))
            return QStringLiteral("home_unavailable");
        QString error;
        if (!store->move(m->id, target, &error))
            throw ScriptFailure(error);
        return QStringLiteral("ok");
    }
};

// Marks the selected message as junk and moves it to Junk where the account has such a mailbox. It
// acts only on a selection of exactly one message that matches the request in all six values.
class JunkFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("markSelectedAsJunk"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QList<qint64> ids = context.selection()->ids();
        if (ids.size() != 1)
            return QStringLiteral("changed");
        const auto m = store->located(ids.first());
        if (!m)
            return QStringLiteral("failed");
        if (m->id != requiredInteger(params, "libraryId") || m->messageId != text(params, "id")
            || m->accountId != text(params, "accountId") || m->mailbox != text(params, "mailbox")
            || m->subject != text(params, "subject") || m->from != text(params, "sender"))
            return QStringLiteral("changed");
        StateChange change;
        change.junk = true;
        if (!store->changeState(m->id, change))
            return QStringLiteral("failed");
        // A failed move still leaves the junk mark, which is what counts.
        if (hasMailbox(store, m->accountId, kJunkMailbox))
            store->move(m->id, kJunkMailbox);
        // The outcome is read back from the store instead of taken from the calls above. The
        // library id still fits after the move because it is stable across moves.
        const auto after = store->refind(m->id, m->messageId);
        return after && after->isJunk() ? QStringLiteral("ok") : QStringLiteral("failed");
    }
};

class SpamRuleFamily : public ScriptFamily {
public:
    explicit SpamRuleFamily(std::shared_ptr<RuleStore> rules) : m_rules(std::move(rules)) {}
    QString name() const override { return QStringLiteral("spamRule"); }
    QString run(const json& params, ScriptContext&) override
    {
        MailRule rule;
        rule.name = text(params, "ruleName");
        rule.enabled = true;
        rule.conditions = {{QStringLiteral("From"), QStringLiteral("does contain value"), text(params, "senderAddress")}};
        rule.shouldMoveMessage = true;
        rule.moveMessage = kJunkMailbox;
        rule.shouldMarkAsRead = true;
        QString error;
        if (!m_rules->add(rule, &error))
            throw ScriptFailure(error);
        return {};
    }

private:
    std::shared_ptr<RuleStore> m_rules;
};

class OpenMatchFamily : public ScriptFamily {
public:
    explicit OpenMatchFamily(std::function<void(qint64)> show) : m_show(std::move(show)) {}
    QString name() const override { return QStringLiteral("openMemoryMatch"); }
    QString run(const json& params, ScriptContext& context) override
    {
        MailStore* store = context.store();
        const QString accountId = text(params, "accountId");
        const QString mailbox = text(params, "mailbox");
        const qint64 library = requiredInteger(params, "libraryId");
        // Two accounts with the same id are accepted here, unlike in the archive families, as the
        // message is only shown and not moved.
        if (accountsWithId(store, accountId) == 0 || !hasMailbox(store, accountId, mailbox))
            return QStringLiteral("missing");
        const auto known = store->message(library);
        const auto m = known ? store->refind(library, known->messageId) : std::nullopt;
        if (!m || m->accountId != accountId || m->mailbox != mailbox)
            return QStringLiteral("missing");
        if (m->messageId != text(params, "messageId"))
            return QStringLiteral("changed");
        // A given empty subject must match too: "" against a message titled "Lunch" answers
        // changed, while no subject skips the test.
        if (const auto subject = optionalText(params, "subject"); subject && m->subject != *subject)
            return QStringLiteral("changed");
        // The id is copied for the lambda, since m ends with this call. The lambda also holds
        // this, so the family must live until it has run.
        const qint64 id = m->id;
        context.onMainThread([this, id] { m_show(id); });
        return QStringLiteral("ok");
    }

private:
    std::function<void(qint64)> m_show;
};

} // namespace

QString escapeAnswerField(const QString& text)
{
    QString out = text;
    // The escape marker must be replaced first. Done last, it would also rewrite the escapes just
    // written for the other two: a field marker would become escape, E, F instead of escape, F.
    out.replace(kEscape, kEscape + u'E');
    out.replace(kSeparator, kEscape + u'F');
    out.replace(kRecordSep, kEscape + u'R');
    return out;
}

void addMessageFamilies(ScriptEndpoint& endpoint, std::shared_ptr<RuleStore> rules,
                        std::function<void(qint64 id)> showMessage)
{
    endpoint.addFamily(std::make_unique<IdentityFamily>());
    endpoint.addFamily(std::make_unique<MetadataFamily>());
    endpoint.addFamily(std::make_unique<HydrateFamily>());
    endpoint.addFamily(std::make_unique<ArchiveFamily>());
    endpoint.addFamily(std::make_unique<UnarchiveFamily>());
    endpoint.addFamily(std::make_unique<JunkFamily>());
    endpoint.addFamily(std::make_unique<SpamRuleFamily>(std::move(rules)));
    endpoint.addFamily(std::make_unique<OpenMatchFamily>(std::move(showMessage)));
}

} // namespace quorvane::mailhost
