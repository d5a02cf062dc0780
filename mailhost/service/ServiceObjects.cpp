/*
 * Implements the slots that bus clients call to read mail, drive windows, run scripts and post
 * keys. Slots that touch mail go through gated with prompting on, so the first call may wait for
 * the user, while the element and key slots need a grant that already exists. Structured answers
 * are JSON text, and failures become named D-Bus errors. Element numbers tie the objects together:
 * a compose window's number from the control object also addresses it in the accessibility tree.
 * Scripts take their own path, because their answers arrive later through a callback.
 */
#include "mailhost/service/ServiceObjects.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/core/SummaryJson.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/Host.h"
#include "mailhost/ui/KeyInjector.h"
#include "mailhost/ui/MainWindow.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <nlohmann/json.hpp>

namespace quorvane::mailhost {

using nlohmann::json;

namespace {

// Compact JSON on one line. dump throws on invalid UTF-8, so strings put into the tree have to be
// UTF-8, as s() makes them.
QString text(const json& j) { return QString::fromStdString(j.dump()); }
std::string s(const QString& q) { return q.toStdString(); }

json strings(const QStringList& list)
{
    // Starting from an explicit array makes an empty list come out as [] and not null.
    json out = json::array();
    for (const QString& x : list)
        out.push_back(s(x));
    return out;
}

// One record's summary as a tree, for answers that add to it.
json summary(const MessageRecord& r)
{
    // Parses back the text that appendSummaryJson writes, so the field names are not listed a
    // second time here.
    QString text;
    appendSummaryJson(text, r);
    return json::parse(text.toStdString());
}

// Wraps a result as the first member of Outcome: "return {variant(x)}" leaves error empty and so
// means success. A delayed reply sends this variant as it is, so its type has to match the slot's
// declared return type; that is why element numbers and ids are cast to qulonglong or qlonglong
// before they get here.
template <typename T>
QVariant variant(const T& value)
{
    return QVariant::fromValue(value);
}

} // namespace

// ---- control ----------------------------------------------------------------

QString ControlObject::Accounts()
{
    // The closing toString only matters when gated answers at once. While the user is being asked,
    // gated returns an empty variant and the real reply is sent from its callback.
    return gated(ConsentStore::kAutomation, true, [this]() -> Outcome {
               json out = json::array();
               for (const Account& a : host()->store()->accounts())
                   out.push_back({{"id", s(a.id)}, {"name", s(a.name)}, {"fullName", s(a.fullName)},
                                  {"addresses", strings(a.addresses)}, {"maildir", s(a.maildir)}});
               return {variant(text(out))};
           })
        .toString();
}

QString ControlObject::Mailboxes(const QString& accountId)
{
    // accountId is copied into the lambda because the work may run after the slot's reference
    // arguments are gone. The other prompting slots capture their arguments the same way.
    return gated(ConsentStore::kAutomation, true, [this, accountId]() -> Outcome {
               // An unknown account is an error, so an empty array means that the account exists
               // but has no mailboxes.
               if (!host()->store()->account(accountId))
                   return Outcome::fail(QStringLiteral("NoSuchAccount"), QStringLiteral("No such account."));
               json out = json::array();
               for (const MailboxInfo& mb : host()->store()->mailboxes(accountId))
                   out.push_back({{"name", s(mb.name)}, {"total", mb.total}, {"unread", mb.unread}});
               return {variant(text(out))};
           })
        .toString();
}

QString ControlObject::Messages(const QString& accountId, const QString& mailbox)
{
    return gated(ConsentStore::kAutomation, true, [this, accountId, mailbox]() -> Outcome {
               // Written straight as text, a record at a time: a long mailbox builds no
               // document and keeps no decoded record.
               std::optional<SummaryListWriter> writer;
               // The first callback creates the writer from the record count, so it has to run
               // before the first record is added and before finish, even when the count is 0.
               host()->store()->visitMessages(
                   accountId, mailbox, [&](qsizetype count) { writer.emplace(count); },
                   [&](const MessageRecord& r) { writer->add(r); });
               return {variant(writer->finish())};
           })
        .toString();
}

QString ControlObject::Message(qlonglong id)
{
    // Takes two steps: the stored record supplies the summary fields, then the parsed message
    // supplies the body and attachment names. A missing record gives NoSuchMessage, while a
    // message that cannot be read or parsed gives Failed with the store's reason.
    return gated(ConsentStore::kAutomation, true, [this, id]() -> Outcome {
               const auto r = host()->store()->message(id);
               if (!r)
                   return Outcome::fail(QStringLiteral("NoSuchMessage"), QStringLiteral("No such message."));
               QString why;
               const auto read = host()->store()->readParsed(id, &why);
               if (!read)
                   return Outcome::fail(QStringLiteral("Failed"), why);
               const ParsedMessage& p = *read;
               json out = summary(*r);
               out["body"] = s(p.textBody);
               // The HTML itself is not sent; the flag only tells the caller that there is some.
               out["hasHtml"] = !p.htmlBody.isEmpty();
               out["attachments"] = strings(p.attachmentNames);
               return {variant(text(out))};
           })
        .toString();
}

QList<qlonglong> ControlObject::Selection()
{
    // The list is read back with value<>, which yields an empty list when gated returns no value.
    // On an error or a delayed reply that list is ignored, so a caller sees an empty list only for
    // an empty selection.
    return gated(ConsentStore::kAutomation, true, [this]() -> Outcome {
               return {variant(host()->selection()->ids())};
           })
        .value<QList<qlonglong>>();
}

void ControlObject::SetSelection(const QList<qlonglong>& ids)
{
    // Every id is checked before the selection is touched, so one bad id leaves it as it was. An
    // empty list passes the loop and requests an empty selection.
    gated(ConsentStore::kAutomation, true, [this, ids]() -> Outcome {
        QString account, mailbox;
        for (qlonglong id : ids) {
            const auto r = host()->store()->message(id);
            if (!r)
                return Outcome::fail(QStringLiteral("NoSuchMessage"), QStringLiteral("No message with id %1.").arg(id));
            // The first id sets the mailbox and later ones must match it. If id 5 lies in "INBOX"
            // and id 9 of the same account in "Archive", [5, 9] is refused at 9. The account is
            // compared too, since two accounts can have mailboxes of the same name.
            if (!account.isEmpty() && (r->accountId != account || r->mailbox != mailbox))
                return Outcome::fail(QStringLiteral("InvalidRequest"),
                                     QStringLiteral("A selection lies within one mailbox."));
            account = r->accountId;
            mailbox = r->mailbox;
        }
        host()->selection()->request(ids);
        return {};
    });
}

QString ControlObject::MessageRowGeometry(qlonglong id)
{
    // Without a main window, or when revealRow gives an empty rectangle, the object stays {} and
    // the call still succeeds. Callers have to test for the missing keys and not wait for an
    // error.
    return gated(ConsentStore::kAutomation, true, [this, id]() -> Outcome {
               json out = json::object();
               if (host()->mainWindow()) {
                   const QRect r = host()->mainWindow()->revealRow(id);
                   if (!r.isEmpty())
                       out = {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
               }
               return {variant(text(out))};
           })
        .toString();
}

qulonglong ControlObject::OpenReply(qlonglong id, bool replyAll)
{
    return gated(ConsentStore::kAutomation, true, [this, id, replyAll]() -> Outcome {
               QString error;
               ComposeWindow* w = host()->openReply(id, replyAll, &error);
               if (!w)
                   return Outcome::fail(QStringLiteral("NoSuchMessage"), error);
               // The number identifies the window in the accessibility tree. It is what SaveDraft
               // expects and what ComposeWindows lists under "element".
               return {variant(qulonglong(host()->accessibility()->elementFor(w)))};
           })
        .toULongLong();
}

qulonglong ControlObject::OpenNewMessage(const QStringList& to, const QString& subject, const QString& body)
{
    // Takes no message id, so there is no lookup that could fail before the window opens. The
    // answer is an element number, as in OpenReply.
    return gated(ConsentStore::kAutomation, true, [this, to, subject, body]() -> Outcome {
               ComposeWindow* w = host()->openNewMessage(to, subject, body);
               return {variant(qulonglong(host()->accessibility()->elementFor(w)))};
           })
        .toULongLong();
}

QString ControlObject::ComposeWindows()
{
    return gated(ConsentStore::kAutomation, true, [this]() -> Outcome {
               json out = json::array();
               for (ComposeWindow* w : host()->composeWindows()) {
                   const ComposeSessionMetadata m = w->metadata();
                   // The draftId key is present even when the window has no draft: it is null then
                   // and a number otherwise. The element number is looked up again for each call
                   // and not kept here.
                   out.push_back({{"element", host()->accessibility()->elementFor(w)},
                                  {"sessionID", s(m.sessionID)},
                                  {"contextID", s(m.contextID)},
                                  {"action", s(m.action)},
                                  {"subject", s(m.subject)},
                                  {"fromAddress", s(m.fromAddress)},
                                  {"toAddresses", strings(m.toAddresses)},
                                  {"ccAddresses", strings(m.ccAddresses)},
                                  {"bccAddresses", strings(m.bccAddresses)},
                                  {"originalSubject", s(m.originalSubject)},
                                  {"originalFromAddress", s(m.originalFromAddress)},
                                  {"messageId", s(w->messageId())},
                                  {"draftId", w->draftId() ? json(*w->draftId()) : json(nullptr)}});
               }
               return {variant(text(out))};
           })
        .toString();
}

qlonglong ControlObject::SaveDraft(qulonglong window)
{
    // Finds the window by comparing element numbers over the open compose windows. The number of
    // another kind of element, or of a window no longer in that list, therefore ends in
    // InvalidElement.
    return gated(ConsentStore::kAutomation, true, [this, window]() -> Outcome {
               for (ComposeWindow* w : host()->composeWindows()) {
                   if (host()->accessibility()->elementFor(w) != window)
                       continue;
                   QString error;
                   if (!w->saveDraft(&error))
                       return Outcome::fail(QStringLiteral("Failed"), error);
                   // Relies on a successful saveDraft leaving a draft id in the window; the
                   // optional is dereferenced without a test.
                   return {variant(qlonglong(*w->draftId()))};
               }
               return Outcome::fail(QStringLiteral("InvalidElement"), QStringLiteral("No such compose window."));
           })
        .toLongLong();
}

qlonglong ControlObject::MoveMessage(qlonglong id, const QString& mailbox)
{
    return gated(ConsentStore::kAutomation, true, [this, id, mailbox]() -> Outcome {
               QString error;
               const auto r = host()->store()->move(id, mailbox, &error);
               if (!r)
                   return Outcome::fail(QStringLiteral("Failed"), error);
               // The answer is the id of the record that move returns, and callers should use that
               // id from here on and not the one they passed in.
               return {variant(qlonglong(r->id))};
           })
        .toLongLong();
}

QString ControlObject::IndexingState()
{
    // Not mail content: open to every caller, so launchers can wait for readiness.
    const json out = {{"indexing", host()->store()->isIndexing()},
                      {"indexed", host()->store()->isIndexed()},
                      {"messages", host()->store()->messageCount()}};
    return text(out);
}

void ControlObject::Activate() { host()->windows()->activate(); }

bool ControlObject::Quit() { return host()->requestQuit(); }

bool ControlObject::IsFrontmost() { return host()->windows()->isFrontmost(); }

// Reports the caller's own decision as a word. It does not use gated because "undetermined" and
// "denied" are normal answers here, not errors. An undecided caller gets "undetermined" with
// askIfNeeded false; with true, the reply waits for the user and is "granted" or "denied".
QString ControlObject::AutomationConsent(bool askIfNeeded)
{
    const ClientIdentity client = m_service->clientOf(message());
    const ConsentDecision d = host()->consent()->decision(ConsentStore::kAutomation, client.id);
    auto word = [](ConsentDecision x) {
        return x == ConsentDecision::Granted ? QStringLiteral("granted")
               : x == ConsentDecision::Denied ? QStringLiteral("denied")
                                              : QStringLiteral("undetermined");
    };
    // A caller without a known executable is told "denied" even if nothing is stored, since it
    // would not be asked about either. Reporting "undetermined" would invite it to wait for a
    // question that does not come.
    if (d != ConsentDecision::Undetermined || !askIfNeeded || client.id.isEmpty())
        return client.id.isEmpty() ? word(ConsentDecision::Denied) : word(d);
    // From here the reply belongs to the callback, and the empty string returned below is not
    // sent.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection connection = this->connection();
    host()->consentGate()->request(ConsentStore::kAutomation, client, [call, connection](bool granted) mutable {
        connection.send(call.createReply(granted ? QStringLiteral("granted") : QStringLiteral("denied")));
    });
    return {};
}

// An empty service name passes the check and goes to reset unchanged; any other name has to be one
// of the two known services, so a misspelt one is reported and does not pass as a reset that did
// nothing.
void ControlObject::ResetConsent(const QString& service, const QString& client)
{
    // Forgetting decisions only takes rights away, so any caller may do it.
    if (!service.isEmpty() && service != ConsentStore::kAutomation && service != ConsentStore::kAccessibility)
        return replyError(QStringLiteral("InvalidRequest"), QStringLiteral("Unknown service \"%1\".").arg(service));
    host()->consent()->reset(service, client);
}

void ControlObject::PresetConsent(const QString& service, const QString& client, bool granted)
{
    // Granting over the bus would let any program grant itself: only test hosts allow it.
    if (!m_service->testControl())
        return replyError(QStringLiteral("NotPermitted"), QStringLiteral("Consent is decided by the user."));
    // Stricter than ResetConsent: an empty name is refused as well, because a decision is stored
    // for one particular service.
    if (service != ConsentStore::kAutomation && service != ConsentStore::kAccessibility)
        return replyError(QStringLiteral("InvalidRequest"), QStringLiteral("Unknown service \"%1\".").arg(service));
    host()->consent()->setDecision(service, client, granted);
}

// Panes go by the names of the consent services, so a new service needs its name added to this
// check before its pane can be opened from the bus.
void ControlObject::ShowSettings(const QString& pane)
{
    // Only opens the window: every change in it is the user's.
    if (pane != ConsentStore::kAutomation && pane != ConsentStore::kAccessibility)
        return replyError(QStringLiteral("InvalidRequest"), QStringLiteral("Unknown settings pane \"%1\".").arg(pane));
    host()->showPrivacySettings(pane);
}

// ---- scripts ----------------------------------------------------------------

QString ScriptsObject::Run(const QString& request, double budgetSeconds)
{
    // Hands every request to the consent gate and leaves the rest to the callback, so the slot
    // itself returns nothing useful. Three endings send the reply: a refusal, a budget used up
    // while waiting, or the result of the script. Each call must take exactly one of them.
    const ClientIdentity client = m_service->clientOf(message());
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection connection = this->connection();
    ScriptEndpoint* scripts = host()->scripts();
    // Shared by the script endpoint and the timeout below, so both build their replies alike. It
    // holds copies of the message and connection because it runs after the slot has returned.
    auto reply = [call, connection](const ScriptResult& result) mutable {
        // Indexed by the numeric value of ScriptResult::Kind, so the order has to follow that enum
        // and a new kind needs an entry here. Answer is handled before the lookup.
        static const char* names[] = {"", "InvalidRequest", "ScriptError", "Timeout"};
        if (result.kind == ScriptResult::Kind::Answer)
            connection.send(call.createReply(result.text));
        else
            connection.send(call.createErrorReply(MailHostService::kErrorPrefix + QLatin1String(names[int(result.kind)]),
                                                  result.text));
    };
    // The first request of a client asks the user; the budget runs from arrival.
    const auto arrived = std::chrono::steady_clock::now();
    host()->consentGate()->request(
        ConsentStore::kAutomation, client,
        [call, connection, scripts, request, budgetSeconds, reply, arrived](bool granted) mutable {
            if (!granted) {
                connection.send(call.createErrorReply(MailHostService::kErrorPrefix + QStringLiteral("NotAuthorized"),
                                                      QStringLiteral("Not authorized to send requests to the Mail Host.")));
                return;
            }
            // Time spent on the consent question counts against the budget: with 30 s allowed and
            // an answer after 12.5 s, the script gets 17.5 s. The steady clock keeps changes to
            // the system time out of this sum.
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count();
            const double left = budgetSeconds - waited;
            // Only a positive budget can run out here. If it has, the script is not started at
            // all, and the message names the full budget and not the remainder.
            if (budgetSeconds > 0 && left <= 0) {
                reply(ScriptResult{ScriptResult::Kind::Timeout,
                                   QStringLiteral("The request ran out of its time budget (%1 s).").arg(budgetSeconds, 0, 'g', 3)});
                return;
            }
            // A budget of zero or less is passed on unchanged, since subtracting the wait would
            // turn 0 into some arbitrary negative number.
            scripts->run(request, budgetSeconds > 0 ? left : budgetSeconds, reply);
        });
    return {};
}

QString ControlObject::Version() { return QCoreApplication::applicationVersion(); }

QStringList ScriptsObject::Families() { return host()->scripts()->families(); }

// ---- accessibility ----------------------------------------------------------

bool AccessibilityObject::IsTrusted(bool prompt)
{
    // The decision is read before the question is put, and the question's outcome is dropped by
    // the empty callback. A first call with prompt true thus returns false even if the user then
    // agrees; the caller has to call again to see the grant.
    const ClientIdentity client = m_service->clientOf(message());
    const ConsentDecision d = host()->consent()->decision(ConsentStore::kAccessibility, client.id);
    if (d == ConsentDecision::Undetermined && prompt && !client.id.isEmpty())
        host()->consentGate()->request(ConsentStore::kAccessibility, client, [](bool) {});
    return d == ConsentDecision::Granted; // like the desktop's own check, the answer is the current state
}

// Evaluates expr inside the gated work, so the tree is not touched for a caller without the grant.
// Capturing by reference is sound only because prompt is false and the work cannot outlive the
// slot. The value goes out as JSON text, so a string keeps its quotes: Inbox is returned as
// "Inbox" with the quotation marks.
#define AX_GATED(expr)                                                                                       \
    gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {                                            \
        const AxResult r = (expr);                                                                           \
        if (!r.ok())                                                                                         \
            return Outcome::fail(r.error, r.message);                                                        \
        return {variant(QString::fromStdString(r.value.dump()))};                                            \
    })

qulonglong AccessibilityObject::Application()
{
    // The number is a constant, yet asking for it needs the grant too, so an untrusted caller gets
    // NotTrusted here already.
    return gated(ConsentStore::kAccessibility, false, []() -> Outcome { return {variant(qulonglong(AxTree::kApplication))}; })
        .toULongLong();
}

QStringList AccessibilityObject::AttributeNames(qulonglong element)
{
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               // attributeNames returns a plain list with no room for an error, so existence is
               // tested first. An empty answer then means an element without attributes, not a
               // vanished one.
               if (!host()->accessibility()->exists(element))
                   return Outcome::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
               return {variant(host()->accessibility()->attributeNames(element))};
           })
        .toStringList();
}

QString AccessibilityObject::AttributeValue(qulonglong element, const QString& attribute)
{
    return AX_GATED(host()->accessibility()->attribute(element, attribute)).toString();
}

bool AccessibilityObject::IsAttributeSettable(qulonglong element, const QString& attribute)
{
    // Does not use AX_GATED because the answer is a D-Bus boolean and not JSON text. get<bool>
    // throws on any other JSON type, so a successful isSettable has to deliver a boolean.
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               const AxResult r = host()->accessibility()->isSettable(element, attribute);
               if (!r.ok())
                   return Outcome::fail(r.error, r.message);
               return {variant(r.value.get<bool>())};
           })
        .toBool();
}

void AccessibilityObject::SetAttributeValue(qulonglong element, const QString& attribute, const QString& value)
{
    // value is JSON text, so a string must arrive with its quotes: "hello" in quotes is accepted
    // and a bare hello is an IllegalArgument, while 12 and true are taken as a number and a
    // boolean. Parsing happens after the trust check, so an untrusted caller learns nothing about
    // its value.
    gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
        json parsed;
        try {
            // The named array keeps the UTF-8 bytes alive while parse reads through the two
            // pointers.
            const QByteArray bytes = value.toUtf8();
            parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        } catch (const std::exception&) {
            return Outcome::fail(QStringLiteral("IllegalArgument"), QStringLiteral("The value is not valid JSON."));
        }
        const AxResult r = host()->accessibility()->setAttribute(element, attribute, parsed);
        if (!r.ok())
            return Outcome::fail(r.error, r.message);
        return {};
    });
}

QStringList AccessibilityObject::ParameterizedAttributeNames(qulonglong element)
{
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               // Same order as in AttributeNames: a missing element is an error, an element
               // without such attributes an empty list.
               if (!host()->accessibility()->exists(element))
                   return Outcome::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
               return {variant(host()->accessibility()->parameterizedAttributeNames(element))};
           })
        .toStringList();
}

QString AccessibilityObject::ParameterizedAttributeValue(qulonglong element, const QString& attribute,
                                                         const QString& parameter)
{
    // Both directions are JSON: the parameter follows the quoting rule of SetAttributeValue and
    // the result is dumped as in AX_GATED. The macro does not fit, because the parameter has to be
    // parsed first and a parse failure needs its own error.
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               json parsed;
               try {
                   const QByteArray bytes = parameter.toUtf8();
                   parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size());
               } catch (const std::exception&) {
                   return Outcome::fail(QStringLiteral("IllegalArgument"), QStringLiteral("The parameter is not valid JSON."));
               }
               const AxResult r = host()->accessibility()->parameterizedAttribute(element, attribute, parsed);
               if (!r.ok())
                   return Outcome::fail(r.error, r.message);
               return {variant(QString::fromStdString(r.value.dump()))};
           })
        .toString();
}

QStringList AccessibilityObject::ActionNames(qulonglong element)
{
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               // Needed for the same reason as in AttributeNames, so that an empty list can be
               // read as "no actions".
               if (!host()->accessibility()->exists(element))
                   return Outcome::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
               return {variant(host()->accessibility()->actionNames(element))};
           })
        .toStringList();
}

void AccessibilityObject::PerformAction(qulonglong element, const QString& action)
{
    // Success carries no value, so the caller gets either an empty reply or the error name and
    // text that the tree supplied.
    gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
        const AxResult r = host()->accessibility()->performAction(element, action);
        if (!r.ok())
            return Outcome::fail(r.error, r.message);
        return {};
    });
}

// ---- keys -------------------------------------------------------------------

bool KeysObject::Post(int key, int modifiers)
{
    // Posting keys needs the accessibility grant, so a client that is trusted for the element tree
    // can post keys as well, and one without it is refused without a question.
    return gated(ConsentStore::kAccessibility, false, [&]() -> Outcome {
               // 0, negative numbers and anything above 0x01ffffff are refused before the injector
               // sees them. A false from post is different: it goes back as an ordinary answer,
               // not as an error.
               if (key <= 0 || key > 0x01ffffff)
                   return Outcome::fail(QStringLiteral("IllegalArgument"), QStringLiteral("No such key."));
               return {variant(host()->keys()->post(key, modifiers))};
           })
        .toBool();
}

} // namespace quorvane::mailhost
