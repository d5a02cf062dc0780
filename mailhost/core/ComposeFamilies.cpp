/*
 * Registers the script families that open, find, raise and close compose windows. Each family is a
 * name with a function that takes JSON parameters and answers a short text, which callers use to
 * tell the outcomes apart. The window callbacks are shared by all families and are called only
 * inside onMainThread, while the store and the selection are read outside it. Windows are
 * identified by their subject, so the families that raise or close one act only when exactly one
 * window matches.
 */
#include "mailhost/core/ComposeFamilies.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptParams.h"
#include "mailhost/core/SelectionModel.h"

namespace quorvane::mailhost {

using nlohmann::json;

namespace {

// A missing key, a value that is not a boolean, or parameters that are not an object all count as
// false, so optional switches never make a request fail.
bool flag(const json& params, const char* key)
{
    return params.is_object() && params.contains(key) && params[key].is_boolean() && params[key].get<bool>();
}

using Access = std::shared_ptr<const ComposeWindowAccess>;

// Matches the whole subject, ignoring case. The list is filled by reference from within the
// main-thread call, so this relies on that call having finished before the list is returned.
QList<quintptr> windowsWithSubject(const Access& access, ScriptContext& context, const QString& subject)
{
    QList<quintptr> out;
    context.onMainThread([&] {
        for (const auto& [handle, s] : access->openWindows())
            if (s.compare(subject, Qt::CaseInsensitive) == 0)
                out << handle;
    });
    return out;
}

// One family as a name and a function of its parameters.
class Family : public ScriptFamily {
public:
    using Run = std::function<QString(const json&, ScriptContext&)>;
    Family(QString name, Run run) : m_name(std::move(name)), m_run(std::move(run)) {}
    QString name() const override { return m_name; }
    QString run(const json& params, ScriptContext& context) override { return m_run(params, context); }

private:
    QString m_name;
    Run m_run;
};

// The callback's result is carried out of the main-thread call in a local, and the failure is
// thrown only afterwards, in the script's own context.
QString openReply(const Access& access, ScriptContext& context, qint64 id, const json& params)
{
    bool opened = false;
    context.onMainThread([&] { opened = access->openReply(id, flag(params, "replyAll"), flag(params, "activate")); });
    if (!opened)
        throw ScriptFailure(QStringLiteral("Can't reply to message %1.").arg(id));
    return QStringLiteral("ok");
}

} // namespace

void addComposeFamilies(ScriptEndpoint& endpoint, ComposeWindowAccess windowAccess)
{
    // The families outlive this function, so each one holds a shared pointer to the callbacks
    // rather than a reference to the parameter.
    const Access access = std::make_shared<const ComposeWindowAccess>(std::move(windowAccess));
    auto add = [&](const char* name, Family::Run run) {
        endpoint.addFamily(std::make_unique<Family>(QString::fromLatin1(name), std::move(run)));
    };

    add("verifyPrewarmedReply", [access](const json& params, ScriptContext& context) {
        const QList<quintptr> found = windowsWithSubject(access, context, requiredText(params, "subject"));
        // The number of matches is part of the answer: no window gives "unverified0", two give
        // "unverified2".
        if (found.size() != 1)
            return QStringLiteral("unverified") + QString::number(found.size());
        context.onMainThread([&] { access->bringToFront(found.first()); });
        return QStringLiteral("ok");
    });

    add("replyToSelection", [access](const json& params, ScriptContext& context) {
        const QString wanted = requiredText(params, "id");
        const QList<qint64> selected = context.selection()->ids();
        if (selected.isEmpty())
            return QStringLiteral("no_selection");
        // Only the first selected message counts. Its Message-ID must equal the requested one, so
        // a selection that has moved on since the script looked gives "mismatch" instead of a
        // reply to another message.
        const auto record = context.store()->message(selected.first());
        if (!record || record->messageId != wanted)
            return QStringLiteral("mismatch");
        return openReply(access, context, record->id, params);
    });

    // The first match ends the search, so a message present in several accounts is answered from
    // the earliest account listed. Other mailboxes are not searched.
    add("replyByMessageId", [access](const json& params, ScriptContext& context) {
        const QString wanted = requiredText(params, "id");
        // The inboxes of all accounts, account by account, as "INBOX" and then "Inbox".
        for (const Account& account : context.store()->accounts())
            for (const char* box : {"INBOX", "Inbox"})
                for (const MessageRecord& m : context.store()->messages(account.id, QString::fromLatin1(box)))
                    if (m.messageId == wanted)
                        return openReply(access, context, m.id, params);
        return QStringLiteral("not_found");
    });

    add("countReplyWindows", [access](const json& params, ScriptContext& context) {
        return QString::number(windowsWithSubject(access, context, requiredText(params, "subject")).size());
    });

    add("closePrewarmedReply", [access](const json& params, ScriptContext& context) {
        const QList<quintptr> found = windowsWithSubject(access, context, requiredText(params, "subject"));
        // With several matches there is no telling which window is meant, and discarding the wrong
        // one could lose a user's text, so none is touched.
        if (found.size() != 1)
            return QStringLiteral("left_open");
        context.onMainThread([&] { access->discard(found.first()); });
        return QStringLiteral("closed");
    });

    // Recipients are optional: without a "to" list the draft opens with none. One entry that is
    // not text rejects the whole request before any window opens. Success is answered with an
    // empty text, not "ok".
    add("newDraft", [access](const json& params, ScriptContext& context) {
        QStringList to;
        if (params.is_object() && params.contains("to") && params["to"].is_array())
            for (const json& a : params["to"]) {
                if (!a.is_string())
                    throw ScriptFailure(QStringLiteral("parameter to must be a list of text"));
                to << QString::fromStdString(a.get<std::string>());
            }
        const QString subject = requiredText(params, "subject"), body = requiredText(params, "body");
        context.onMainThread([&] { access->openNewMessage(to, subject, body); });
        return QString();
    });
}

} // namespace quorvane::mailhost
