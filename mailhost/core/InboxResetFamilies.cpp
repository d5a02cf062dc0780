/*
 * Carries out inbox decisions on stored messages, reports whether they took effect, takes them
 * back and shows a message on request. Each family decodes its parameters first and then works
 * through a MailView, which finds messages by account, mailbox, library id and Message-ID. Apply
 * and undo compare a message with what the scan saw before they change it, then read it back from
 * the store afterwards. Their outcome, like that of reconciliation, is a Row whose status word
 * starts pessimistic and is raised as the checks pass. Errors met while working on a message
 * become a status in its row.
 */
#include "mailhost/core/InboxResetFamilies.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScanFamilies.h"
#include "mailhost/core/ScriptParams.h"

#include <array>

namespace quorvane::mailhost {

namespace {

using nlohmann::json;

const QString kField = QStringLiteral("<<<|FIELD|>>>");
const QString kRecord = QStringLiteral("<<<|RECORD|>>>");
const QString kInbox = QStringLiteral("INBOX");
const QString kJunk = QStringLiteral("Junk");
const QString kTrash = QStringLiteral("Trash");
// The number a program's own "error" statement carries.
constexpr int kRaisedErrorNumber = -2700;

// An error the program raises: the enclosing handler turns it into its status word.
class Raised : public std::runtime_error {
public:
    explicit Raised(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Any exception gets the same number, so a message "x" becomes "[-2700] x". what() is read as
// UTF-8 because Raised stored it with toStdString.
QString detailOf(const std::exception& e)
{
    return QStringLiteral("[%1] %2").arg(kRaisedErrorNumber).arg(QString::fromUtf8(e.what()));
}

enum class Action { keep, archive, archiveAndMarkRead, markRead, junk, trash };

// The match is exact and case-sensitive. Callers run this while decoding, outside their
// per-message handlers, so an unknown action fails the whole request instead of giving one row a
// status.
Action actionOf(const json& params)
{
    static const std::array<std::pair<const char*, Action>, 6> names{{{"keep", Action::keep},
                                                                      {"archive", Action::archive},
                                                                      {"archiveAndMarkRead", Action::archiveAndMarkRead},
                                                                      {"markRead", Action::markRead},
                                                                      {"junk", Action::junk},
                                                                      {"trash", Action::trash}}};
    const QString text = requiredText(params, "action");
    for (const auto& [name, action] : names)
        if (text == QLatin1String(name))
            return action;
    throw ScriptFailure(QStringLiteral("unknown action %1").arg(text));
}

// archiveAndMarkRead counts as a move although it also changes a state. Undo uses this to choose
// between moving a message back and restoring it where it lies.
bool moves(Action a)
{
    return a == Action::archive || a == Action::archiveAndMarkRead || a == Action::junk || a == Action::trash;
}

// Where a message is: libraryID is compared with the store's record id and rfcMessageID with the
// record's messageId. Both are checked because an id alone does not prove that it is still the
// same message.
struct Locator {
    QString accountID;
    QString accountName;
    QString mailboxName;
    qint64 libraryID = 0;
    QString rfcMessageID;
    bool operator==(const Locator&) const = default;
};

// A message as the scan reported it.
struct Scanned {
    Locator at;
    // Subject, sender and dateSent form the identity that sameIdentity compares. The flags below
    // are compared case by case, depending on the action.
    QString subject;
    QString sender;
    // Year, month, day, hour, minute and second, in local time.
    std::array<int, 6> dateSent{};
    bool isRead = false;
    bool isFlagged = false;
    // Compared only by reconciliation, and only when the scan saw the message flagged.
    qint64 flagIndex = 0;
    bool isJunk = false;
    bool isDeleted = false;
};

Locator locatorOf(const json& j)
{
    return {requiredText(j, "accountID"), requiredText(j, "accountName"), requiredText(j, "mailboxName"),
            requiredInteger(j, "libraryID"), requiredText(j, "rfcMessageID")};
}

// Decodes one scanned message and refuses a malformed date here, so that later code can compare
// the six parts without checking them again.
Scanned scannedOf(const json& j)
{
    Scanned m;
    m.at = locatorOf(j);
    m.subject = requiredText(j, "subject");
    m.sender = requiredText(j, "sender");
    const json& date = requiredArray(j, "dateSent");
    if (date.size() != 6)
        throw ScriptFailure(QStringLiteral("dateSent needs six parts"));
    for (std::size_t i = 0; i < 6; ++i) {
        // The JSON type counts, not the value: 5 is accepted but 5.0 is a floating-point number
        // and is refused.
        if (!date[i].is_number_integer())
            throw ScriptFailure(QStringLiteral("dateSent needs six parts"));
        m.dateSent[i] = date[i].get<int>();
    }
    m.isRead = requiredBool(j, "isRead");
    m.isFlagged = requiredBool(j, "isFlagged");
    m.flagIndex = requiredInteger(j, "flagIndex");
    m.isJunk = requiredBool(j, "isJunk");
    m.isDeleted = requiredBool(j, "isDeleted");
    return m;
}

// One answer row: the original fields as passed in, the status word, the current fields
// (the original ones until a position is read from the store) and the failure detail.
struct Row {
    // Both positions start equal, so a row that fails early still reports a complete current
    // position, namely the one passed in.
    Row(const Locator& at, const QString& word) : original(at), status(word), current(at) {}
    Locator original;
    QString status;
    Locator current;
    QString detail;

    QString text() const
    {
        // Twelve fields in fixed order: five for the original position, the status, five for the
        // current position, and the detail. The detail is present even when empty, and each row
        // ends with kRecord, the last one included.
        return QStringList{original.accountID, original.accountName, original.mailboxName,
                           QString::number(original.libraryID), original.rfcMessageID, status,
                           current.accountID, current.accountName, current.mailboxName,
                           QString::number(current.libraryID), current.rfcMessageID, detail}
                   .join(kField)
            + kRecord;
    }
};

// A mailbox name is repeated across accounts (each may have its own INBOX), so a mailbox is
// identified by account id and name together.
struct Box {
    QString accountID;
    QString name;
};

// The mail program's objects as the Inbox Reset programs see them, over the host's store:
// accounts by id, the unified inbox's members (each account's INBOX), the junk and trash
// mailboxes' members, mailboxes by name, and messages looked up in one mailbox.
class MailView {
public:
    // The view does not own the store, which must outlive it. The families build a new view for
    // each run.
    explicit MailView(MailStore* store) : m_store(store) {}

    // Callers insist on exactly 1: with 0 the account is gone, and with 2 the id no longer says
    // which account is meant.
    int accountsWithId(const QString& id) const
    {
        int count = 0;
        for (const Account& a : m_store->accounts())
            count += a.id == id ? 1 : 0;
        return count;
    }

    // An unknown id gives an empty name rather than an error.
    QString accountName(const QString& id) const
    {
        const auto account = m_store->account(id);
        return account ? account->name : QString();
    }

    // Every account with this id that has a mailbox of this name.
    QList<Box> boxes(const QString& accountID, const QString& name) const
    {
        QList<Box> found;
        for (const Account& a : m_store->accounts()) {
            if (a.id != accountID)
                continue;
            // Names are compared exactly, including case, so "Inbox" does not find "INBOX".
            for (const MailboxInfo& box : m_store->mailboxes(a.id))
                if (box.name == name)
                    found << Box{a.id, box.name};
        }
        return found;
    }
    // Any name but INBOX gives an empty list, even if such a mailbox exists. A message scanned in
    // another mailbox is therefore never accepted as an inbox message.
    QList<Box> inboxBoxes(const QString& accountID, const QString& name) const
    {
        return name == kInbox ? boxes(accountID, name) : QList<Box>();
    }
    // The message's inbox mailbox, when its account and that mailbox are each found
    // exactly once.
    std::optional<Box> soleInbox(const Locator& at) const
    {
        if (accountsWithId(at.accountID) != 1)
            return std::nullopt;
        const QList<Box> found = inboxBoxes(at.accountID, at.mailboxName);
        return found.size() == 1 ? std::optional(found.first()) : std::nullopt;
    }
    // Gathers the matches for all the names instead of stopping at the first. If the names are
    // "Archive" and "Archives" and the account has both mailboxes, the list has two entries and
    // apply answers archive_ambiguous. A name listed twice also counts twice.
    QList<Box> archiveBoxes(const QString& accountID, const QStringList& names) const
    {
        QList<Box> found;
        for (const QString& name : names)
            found << boxes(accountID, name);
        return found;
    }
    // The action's destination mailboxes: its archive names, or its junk or trash mailbox.
    QList<Box> destinations(Action action, const QString& accountID, const QStringList& archiveNames) const
    {
        switch (action) {
        case Action::archive:
        case Action::archiveAndMarkRead:
            return archiveBoxes(accountID, archiveNames);
        case Action::junk:
            return boxes(accountID, kJunk);
        case Action::trash:
            return boxes(accountID, kTrash);
        // These actions stay in the inbox and have no destination. The empty list makes callers
        // that need exactly one mailbox stop.
        case Action::keep:
        case Action::markRead:
            break;
        }
        return {};
    }

    // "messages of box whose id is N": the message, looked up where its file is now.
    std::optional<MessageRecord> withId(const Box& box, qint64 id) const
    {
        // The store finds the message wherever it is, so the account and mailbox must be compared
        // here. A message that has left the box counts as not found.
        auto m = m_store->located(id);
        if (m && m->accountId == box.accountID && m->mailbox == box.name)
            return m;
        return std::nullopt;
    }
    // "messages of box whose message id is R".
    QList<MessageRecord> withMessageId(const Box& box, const QString& rfc) const
    {
        // The listing supplies candidates only. Each is looked up again by id and its Message-ID
        // compared once more, so an entry that has left the box or changed is dropped. Several
        // copies may share a Message-ID; all are returned, and callers that need one message must
        // check the size.
        QList<MessageRecord> found;
        for (const MessageRecord& r : m_store->messages(box.accountID, box.name))
            if (r.messageId == rfc)
                if (auto m = withId(box, r.id); m && m->messageId == rfc)
                    found << *m;
        return found;
    }

    // Same subject, sender and date sent to the second as the scan saw.
    bool sameIdentity(const MessageRecord& m, const Scanned& scanned) const
    {
        // The scan's parts are local time, so the stored date is converted before it is split. A
        // message sent at 09:07:02 local time on 5 March 2024 matches [2024, 3, 5, 9, 7, 2];
        // fractions of a second are ignored. A different time zone here than at the scan would
        // make the comparison fail.
        const QDateTime local = messageSentDate(m_store, m).toLocalTime();
        const std::array<int, 6> parts{local.date().year(), local.date().month(),  local.date().day(),
                                       local.time().hour(), local.time().minute(), local.time().second()};
        return m.subject == scanned.subject && m.from == scanned.sender && parts == scanned.dateSent;
    }

    // Built from the record itself, so it is as fresh as the record passed in. Pass the one read
    // back after a change, not the one from before it.
    Locator position(const MessageRecord& m) const
    {
        return {m.accountId, accountName(m.accountId), m.mailbox, m.id, m.messageId};
    }

    // Mail's move: the moved message, or an error raised.
    MessageRecord move(const MessageRecord& m, const Box& to) const
    {
        QString error;
        // Only the mailbox name goes to the store, not the box's account. reacquire checks
        // afterwards that the message arrived in the right account.
        const auto moved = m_store->move(m.id, to.name, &error);
        if (!moved)
            throw Raised(error);
        return *moved;
    }
    // Sets one state and reads it back from the store.
    MessageRecord setState(const MessageRecord& m, const StateChange& change) const
    {
        // m is a copy from before the change and does not show it. Callers must test the returned
        // record, which is what proves that the state was kept.
        QString error;
        if (!m_store->changeState(m.id, change, &error))
            throw Raised(error);
        const auto after = m_store->located(m.id);
        if (!after)
            throw Raised(QStringLiteral("The message is gone."));
        return *after;
    }

    // Finds a moved message at its exact destination, or raises: by its library id (which
    // the host keeps through moves), then, when allowed, by Message-ID inside the
    // destination only. Every candidate must show the scanned identity.
    MessageRecord reacquire(const MessageRecord& moved, const Box& destination, const Scanned& scanned,
                            const QString& accountID, const QString& rfc, bool allowReplyless) const
    {
        // The library id is tried first, but it counts only if account, mailbox, Message-ID and
        // scanned identity all agree.
        if (const auto direct = withId(destination, moved.id);
            direct && direct->accountId == accountID && direct->messageId == rfc && sameIdentity(*direct, scanned))
            return *direct;
        // Apply passes false and accepts the library id alone; undo passes true. The search by
        // Message-ID needs exactly one hit, because with two copies it cannot tell which one was
        // moved.
        if (allowReplyless) {
            const auto found = withMessageId(destination, rfc);
            if (found.size() == 1 && sameIdentity(found.first(), scanned))
                return found.first();
        }
        throw Raised(QStringLiteral("Mail did not expose the moved message at its exact destination"));
    }

private:
    MailStore* m_store;
};

// This and the two helpers below each set one member and leave the others at their defaults, so a
// change names a single state.
StateChange readChange(bool value)
{
    StateChange c;
    c.read = value;
    return c;
}
StateChange junkChange(bool value)
{
    StateChange c;
    c.junk = value;
    return c;
}
StateChange deletedChange(bool value)
{
    StateChange c;
    c.deleted = value;
    return c;
}

// ---- apply ----------------------------------------------------------------------------

class ApplyFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("inboxResetApply"); }
    QString run(const json& params, ScriptContext& context) override
    {
        // All decisions are decoded before the first message is touched. An unknown action in the
        // last decision thus fails the request while nothing has been moved yet.
        const QStringList archiveNames = textList(params, "archiveNames");
        QList<std::pair<Scanned, Action>> decisions;
        for (const json& d : requiredArray(params, "decisions"))
            decisions.emplaceBack(scannedOf(requiredObject(d, "message")), actionOf(d));
        const MailView mail(context.store());
        QString answer;
        // Rows follow the order of the decisions. block catches its own errors, so one failing
        // message does not stop the ones after it.
        for (const auto& [message, action] : decisions)
            answer += block(mail, message, action, archiveNames).text();
        return answer;
    }

private:
    // Checks that the message is still the one the scan saw and then lets body act. The status
    // narrows on the way: missing until the message is found in its inbox, changed if its
    // Message-ID differs, state_changed if identity or state differ.
    static Row block(const MailView& mail, const Scanned& m, Action action, const QStringList& archiveNames)
    {
        Row row(m.at, QStringLiteral("missing"));
        try {
            const auto source = mail.soleInbox(m.at);
            if (!source)
                return row;
            const auto target = mail.withId(*source, m.at.libraryID);
            if (!target)
                return row;
            if (target->messageId != m.at.rfcMessageID) {
                row.status = QStringLiteral("changed");
                return row;
            }
            bool stateMatches = mail.sameIdentity(*target, m);
            // Only the state that the action is about to set must be as scanned. A message read
            // since the scan can still be archived, but markRead on it answers state_changed if
            // the scan saw it unread.
            if (action == Action::junk)
                stateMatches = stateMatches && target->isJunk() == m.isJunk;
            if (action == Action::markRead || action == Action::archiveAndMarkRead)
                stateMatches = stateMatches && target->isRead() == m.isRead;
            if (!stateMatches) {
                row.status = QStringLiteral("state_changed");
                return row;
            }
            body(mail, row, m, action, *target, archiveNames);
        } catch (const std::exception& e) {
            // Reached by errors raised before body's own handler takes over, including a move that
            // succeeded but whose message could not be found again. "failed" therefore does not
            // prove that the message is still in the inbox.
            row.status = QStringLiteral("failed");
            row.detail = detailOf(e);
        }
        return row;
    }

    static void body(const MailView& mail, Row& row, const Scanned& m, Action action, const MessageRecord& target,
                     const QStringList& archiveNames)
    {
        // Keep changes nothing, so a request to apply it is answered as failed, without detail.
        if (action == Action::keep) {
            row.status = QStringLiteral("failed");
            return;
        }
        // Works in place: the row keeps its original position as the current one. Success needs
        // the record read back to be marked read and to keep its identity.
        if (action == Action::markRead) {
            const MessageRecord after = mail.setState(target, readChange(true));
            row.status = mail.sameIdentity(after, m) && after.isRead() ? QStringLiteral("ok") : QStringLiteral("failed");
            return;
        }
        // An archive has two separate refusals, none found and more than one found. Junk and trash
        // use one word for both. All of them return before the message is moved.
        const QList<Box> candidates = mail.destinations(action, m.at.accountID, archiveNames);
        if (action == Action::archive || action == Action::archiveAndMarkRead) {
            if (candidates.isEmpty()) {
                row.status = QStringLiteral("archive_unavailable");
                return;
            }
            if (candidates.size() > 1) {
                row.status = QStringLiteral("archive_ambiguous");
                return;
            }
        } else if (candidates.size() != 1 || candidates.first().accountID != m.at.accountID) {
            row.status = action == Action::junk ? QStringLiteral("junk_unavailable") : QStringLiteral("trash_unavailable");
            return;
        }
        const Box destination = candidates.first();
        const MessageRecord result = mail.move(target, destination);
        // Must run before the status changes: if the message cannot be found at the destination,
        // the exception goes to block and the row still shows the original position.
        MessageRecord moved = mail.reacquire(result, destination, m, m.at.accountID, m.at.rfcMessageID, false);
        // From here the message has provably left the inbox, so the inner handler turns errors
        // into moved_partial instead of failed. This word is replaced by ok or moved_partial
        // before the method returns.
        row.status = QStringLiteral("moved_unconfirmed");
        try {
            // The position first, so that a receipt still reaches a message whose flag fails.
            row.current = mail.position(moved);
            if (row.current.accountID != m.at.accountID)
                throw Raised(QStringLiteral("moved account changed"));
            if (row.current.mailboxName != destination.name)
                throw Raised(QStringLiteral("moved mailbox changed"));
            if (row.current.rfcMessageID != m.at.rfcMessageID)
                throw Raised(QStringLiteral("moved identity changed"));
            // The state is set after the move, on the record found at the destination, and tested
            // on the record read back. Plain archive and trash set no state of their own here.
            if (action == Action::junk) {
                moved = mail.setState(moved, junkChange(true));
                if (!moved.isJunk())
                    throw Raised(QStringLiteral("junk state did not persist"));
            } else if (action == Action::archiveAndMarkRead) {
                moved = mail.setState(moved, readChange(true));
                if (!moved.isRead())
                    throw Raised(QStringLiteral("read state did not persist"));
            }
            // Checked again on the latest record, because changing the state returned a new one
            // after the identity was last compared.
            bool post = mail.sameIdentity(moved, m);
            if (action == Action::junk)
                post = post && moved.isJunk();
            if (action == Action::archiveAndMarkRead)
                post = post && moved.isRead();
            if (!post)
                throw Raised(QStringLiteral("moved state changed"));
            row.status = QStringLiteral("ok");
        } catch (const std::exception& e) {
            row.status = QStringLiteral("moved_partial");
            // Junk and trash leave the detail empty, so their rows show moved_partial without a
            // reason.
            if (action == Action::archive || action == Action::archiveAndMarkRead)
                row.detail = detailOf(e);
        }
    }
};

// ---- source absence -------------------------------------------------------------------

class SourceAbsenceFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("inboxResetSourceAbsence"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const Scanned m = scannedOf(requiredObject(params, "message"));
        const MailView mail(context.store());
        // "unknown" means that the inbox itself could not be singled out, which says nothing about
        // the message. "absent" means that the inbox was found but the library id is not in it,
        // even if the message now lies in another mailbox.
        const auto source = mail.soleInbox(m.at);
        if (!source)
            return QStringLiteral("unknown");
        return mail.withId(*source, m.at.libraryID) ? QStringLiteral("present") : QStringLiteral("absent");
    }
};

// ---- reconciliation -------------------------------------------------------------------

class ReconcileFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("inboxResetReconcile"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const QStringList archiveNames = textList(params, "archiveNames");
        const Scanned m = scannedOf(requiredObject(params, "message"));
        const Action action = actionOf(params);
        const MailView mail(context.store());
        // look raises the status only when its checks pass, so each of its early returns answers
        // failed. The detail is filled only when something threw.
        Row row(m.at, QStringLiteral("failed"));
        try {
            look(mail, row, m, action, archiveNames);
        } catch (const std::exception& e) {
            row.status = QStringLiteral("failed");
            row.detail = detailOf(e);
        }
        return row.text();
    }

private:
    // Only looks: at the destination with exactly the expected state, or back home.
    static void look(const MailView& mail, Row& row, const Scanned& m, Action action, const QStringList& archiveNames)
    {
        // Searches by Message-ID, first in the inbox and then at the destination. Both outcomes
        // answer ok; the current mailbox in the row tells the caller whether the message was moved
        // or is at home.
        const auto source = mail.soleInbox(m.at);
        if (!source)
            return;
        const QList<MessageRecord> atHome = mail.withMessageId(*source, m.at.rfcMessageID);
        if (atHome.isEmpty()) {
            const QList<Box> destinations = mail.destinations(action, m.at.accountID, archiveNames);
            // Keep and markRead have no destination, so for them a message missing from the inbox
            // ends here as failed.
            if (destinations.size() != 1)
                return;
            const QList<MessageRecord> found = mail.withMessageId(destinations.first(), m.at.rfcMessageID);
            if (found.size() != 1)
                return;
            const MessageRecord& c = found.first();
            // The action's own state must have its new value and the others their scanned one. An
            // unread message must now be read after archiveAndMarkRead, but still unread after
            // plain archive.
            const bool expectRead = action == Action::archiveAndMarkRead ? true : m.isRead;
            const bool expectJunk = action == Action::junk ? true : m.isJunk;
            bool state = mail.sameIdentity(c, m) && c.isRead() == expectRead && c.isFlagged() == m.isFlagged;
            // Without a flag the index has no meaning and is not compared. With one, the scanned
            // index must be 0 to match.
            if (m.isFlagged)
                state = state && flagIndexOf(c) == m.flagIndex;
            state = state && c.isJunk() == expectJunk;
            // Moving to the trash may alter the deleted state, so that state is not compared for
            // trash.
            if (action != Action::trash)
                state = state && c.isDeleted() == m.isDeleted;
            const Locator at = mail.position(c);
            if (at.accountID == m.at.accountID && at.mailboxName == destinations.first().name && at.libraryID >= 0
                && at.rfcMessageID == m.at.rfcMessageID && state) {
                row.current = at;
                row.status = QStringLiteral("ok");
            }
            return;
        }
        // Two or more copies at home leave open which one was scanned, so the answer stays failed.
        if (atHome.size() != 1)
            return;
        const MessageRecord& c = atHome.first();
        // At home the property that the action would change must have its scanned value: for
        // markRead, a message scanned as unread must still be unread. Plain archive compares the
        // identity alone.
        bool restored = mail.sameIdentity(c, m);
        if (action == Action::archiveAndMarkRead || action == Action::markRead)
            restored = restored && c.isRead() == m.isRead;
        else if (action == Action::junk)
            restored = restored && c.isJunk() == m.isJunk;
        else if (action == Action::trash)
            restored = restored && c.isDeleted() == m.isDeleted;
        if (restored) {
            row.current = {m.at.accountID, mail.accountName(source->accountID), source->name, c.id, c.messageId};
            row.status = QStringLiteral("ok");
        }
    }

    // The host has one flag colour: index 0 while flagged.
    static qint64 flagIndexOf(const MessageRecord& m) { return m.isFlagged() ? 0 : -1; }
};

// ---- undo -----------------------------------------------------------------------------

struct UndoItem {
    // The message as scanned before apply. It supplies both the mailbox to return to and the state
    // to restore.
    Scanned home;
    // The recorded position to start from; it may be out of date when positionUnproven is set.
    Locator current;
    Action action = Action::keep;
    // Allows find to search the move's destination as well. It has no effect on markRead, which
    // does not move.
    bool positionUnproven = false;
    // Allows a message that still has its original state to pass, since the state change may not
    // have happened.
    bool applyUnproven = false;
};

class UndoFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("inboxResetUndo"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const QStringList archiveNames = textList(params, "archiveNames");
        QList<UndoItem> items;
        // As in apply, all items are decoded before the first one is acted on.
        for (const json& j : requiredArray(params, "items"))
            items.append(UndoItem{scannedOf(requiredObject(j, "originalMessage")), locatorOf(requiredObject(j, "current")),
                          actionOf(j), requiredBool(j, "positionUnproven"), requiredBool(j, "applyUnproven")});
        const MailView mail(context.store());
        QString answer;
        for (const UndoItem& item : items) {
            // The row's original columns hold the item's recorded current position here, not the
            // inbox position from the scan.
            Row row(item.current, QStringLiteral("missing"));
            try {
                block(mail, row, item, archiveNames);
            } catch (const std::exception& e) {
                row.status = QStringLiteral("failed");
                row.detail = detailOf(e);
            }
            answer += row.text();
        }
        return answer;
    }

private:
    struct Found {
        std::optional<MessageRecord> target;
        // The target already lies in the mailbox it should return to, so no move is needed.
        bool alreadyOriginal = false;
        // The target was found at home by Message-ID, not by library id at its recorded position.
        bool reconciledOriginalFallback = false;
        // Set when home holds any copy with this Message-ID, or when home is ambiguous. The
        // destination is then not searched, so that a second copy is not moved on top of the
        // first.
        bool recoveryBlocksDestination = false;
        // The single destination has no copy left, which shows that the message at home is not one
        // of two.
        bool fallbackDestinationClear = false;
    };

    // Where the message may be: its recorded position, home (an earlier undo whose answer
    // was lost), or, for an unproven position, the move's destination.
    static Found find(const MailView& mail, Row& row, const UndoItem& item, const QStringList& archiveNames)
    {
        // For example, an archived message is still recorded as INBOX with an unproven position.
        // Its library id is no longer in INBOX and no copy is there by Message-ID, so the single
        // archive mailbox is searched; one hit with the scanned identity becomes the target, and
        // row.current then names the archive.
        const Locator& at = item.current;
        const Scanned& home = item.home;
        const bool isMove = moves(item.action);
        const bool unproven = isMove && item.positionUnproven;
        Found f;
        QList<Box> currentBoxes = mail.boxes(at.accountID, at.mailboxName);
        if (currentBoxes.isEmpty()) {
            if (item.action == Action::markRead)
                currentBoxes = mail.inboxBoxes(at.accountID, at.mailboxName);
            else if (item.action == Action::junk || item.action == Action::trash) {
                const QString root = item.action == Action::junk ? kJunk : kTrash;
                currentBoxes = at.mailboxName == root ? mail.boxes(at.accountID, root) : QList<Box>();
            }
        }
        if (currentBoxes.size() == 1) {
            if (auto m = mail.withId(currentBoxes.first(), at.libraryID)) {
                f.target = m;
                // True for markRead in the usual case, as its message never left the inbox.
                f.alreadyOriginal = row.current.mailboxName == home.at.mailboxName;
            }
        }
        if (isMove && !f.target) {
            const QList<Box> homeBoxes = mail.inboxBoxes(home.at.accountID, home.at.mailboxName);
            if (homeBoxes.size() > 1) {
                f.recoveryBlocksDestination = true;
            } else if (homeBoxes.size() == 1) {
                const QList<MessageRecord> found = mail.withMessageId(homeBoxes.first(), at.rfcMessageID);
                // Even a copy with a different identity blocks the destination search, though it
                // is not accepted as the target.
                if (!found.isEmpty())
                    f.recoveryBlocksDestination = true;
                if (found.size() == 1 && mail.sameIdentity(found.first(), home)) {
                    f.target = found.first();
                    f.alreadyOriginal = true;
                    f.reconciledOriginalFallback = true;
                    // The row must follow the target to where it was really found, since the
                    // recorded position was wrong.
                    row.current.libraryID = found.first().id;
                    row.current.mailboxName = homeBoxes.first().name;
                    row.current.rfcMessageID = found.first().messageId;
                }
            }
        }
        // A proven position ends the search here: the destination is looked at only when the
        // move's result was in doubt.
        if (!unproven)
            return f;
        if (f.reconciledOriginalFallback) {
            const QList<Box> destinations = mail.destinations(item.action, at.accountID, archiveNames);
            f.fallbackDestinationClear =
                destinations.size() == 1 && mail.withMessageId(destinations.first(), at.rfcMessageID).isEmpty();
        }
        if (!f.target && !f.recoveryBlocksDestination) {
            const QList<Box> destinations = mail.destinations(item.action, at.accountID, archiveNames);
            if (destinations.size() == 1) {
                const QList<MessageRecord> found = mail.withMessageId(destinations.first(), at.rfcMessageID);
                if (found.size() == 1 && mail.sameIdentity(found.first(), home)) {
                    f.target = found.first();
                    f.alreadyOriginal = false;
                    row.current.libraryID = found.first().id;
                    row.current.mailboxName = destinations.first().name;
                    row.current.rfcMessageID = found.first().messageId;
                }
            }
        }
        return f;
    }

    // The property the action changed, and its original value.
    static std::optional<std::pair<StateChange, bool>> restoredState(Action action, const Scanned& home)
    {
        switch (action) {
        case Action::archiveAndMarkRead:
        case Action::markRead:
            return std::pair{readChange(home.isRead), home.isRead};
        case Action::junk:
            return std::pair{junkChange(home.isJunk), home.isJunk};
        case Action::trash:
            return std::pair{deletedChange(home.isDeleted), home.isDeleted};
        case Action::archive:
        case Action::keep:
            break;
        }
        return std::nullopt;
    }

    // Read is the fallback for the other actions, so use this only where restoredState returned a
    // value.
    static bool propertyOf(Action action, const MessageRecord& m)
    {
        if (action == Action::junk)
            return m.isJunk();
        if (action == Action::trash)
            return m.isDeleted();
        return m.isRead();
    }

    // Sets the original value even if the message already has it, then tests the record read back.
    // Throws when the state did not hold or the identity differs, so a returned record is a
    // restored one.
    static MessageRecord restoreState(const MailView& mail, const UndoItem& item, MessageRecord target)
    {
        const auto state = restoredState(item.action, item.home);
        if (state)
            target = mail.setState(target, state->first);
        bool restored = mail.sameIdentity(target, item.home);
        if (state)
            restored = restored && propertyOf(item.action, target) == state->second;
        if (!restored)
            throw Raised(QStringLiteral("message state did not restore"));
        return target;
    }

    // For messages that need no move. Since nothing was moved, an error here is failed rather than
    // moved_partial.
    static void tryRestore(const MailView& mail, Row& row, const UndoItem& item, const MessageRecord& target)
    {
        try {
            restoreState(mail, item, target);
            row.status = QStringLiteral("ok");
        } catch (const std::exception& e) {
            row.status = QStringLiteral("failed");
            row.detail = detailOf(e);
        }
    }

    static void checkHome(const MailView& mail, Row& row, const Scanned& home, const MessageRecord& m,
                          const QString& suffix)
    {
        // Stored before the checks, so that a row whose check fails still tells where the message
        // now is.
        row.current = mail.position(m);
        if (row.current.accountID != home.at.accountID)
            throw Raised(QStringLiteral("restored account changed") + suffix);
        if (row.current.mailboxName != home.at.mailboxName)
            throw Raised(QStringLiteral("restored mailbox changed") + suffix);
        if (row.current.rfcMessageID != home.at.rfcMessageID)
            throw Raised(QStringLiteral("restored identity changed") + suffix);
    }

    static void block(const MailView& mail, Row& row, const UndoItem& item, const QStringList& archiveNames)
    {
        // Each return before a status is set leaves the row at "missing", the word run gave it.
        if (mail.accountsWithId(item.current.accountID) != 1)
            return;
        const Found f = find(mail, row, item, archiveNames);
        if (!f.target)
            return;
        const MessageRecord& target = *f.target;
        const Scanned& home = item.home;
        if (target.messageId != item.current.rfcMessageID) {
            row.status = QStringLiteral("changed");
            return;
        }
        // The message must still look the way apply left it, otherwise a later change by the user
        // would be overwritten. If archiveAndMarkRead marked it read and it is now unread in the
        // archive, the answer is state_changed, unless applyUnproven is set and it was unread at
        // the scan.
        bool stateMatches = mail.sameIdentity(target, home);
        bool originalStateMatches = stateMatches;
        if (item.action == Action::archiveAndMarkRead || item.action == Action::markRead)
            stateMatches = stateMatches && (target.isRead() || (item.applyUnproven && target.isRead() == home.isRead));
        else if (item.action == Action::junk)
            stateMatches = stateMatches && (target.isJunk() || (item.applyUnproven && target.isJunk() == home.isJunk));
        if (const auto state = restoredState(item.action, home))
            originalStateMatches = originalStateMatches && propertyOf(item.action, target) == state->second;
        // A message at home in its original state has already been undone, so repeating the undo
        // must not be refused.
        if (f.alreadyOriginal && originalStateMatches)
            stateMatches = true;
        if (!stateMatches) {
            row.status = QStringLiteral("state_changed");
            return;
        }
        // These actions never left the mailbox, so restoring the state is the whole undo.
        if (!moves(item.action)) {
            tryRestore(mail, row, item, target);
            return;
        }
        // Checked before anything is moved: the way back needs exactly one inbox in the original
        // account.
        const QList<Box> originalBoxes = mail.inboxBoxes(home.at.accountID, home.at.mailboxName);
        if (originalBoxes.size() != 1) {
            row.status = QStringLiteral("original_mailbox_unavailable");
            return;
        }
        // Nothing is changed in this case. An earlier undo brought the message home, so it is
        // enough that its state is the original one and, for an unproven position, that no copy
        // remains at the destination.
        if (f.alreadyOriginal && f.reconciledOriginalFallback) {
            const bool clear = !item.positionUnproven || f.fallbackDestinationClear;
            row.status = originalStateMatches && clear ? QStringLiteral("ok") : QStringLiteral("state_changed");
            return;
        }
        // Found at home by its library id: the move is already undone and only the state is left
        // to restore.
        if (f.alreadyOriginal) {
            tryRestore(mail, row, item, target);
            return;
        }
        // An exception from either of these two calls reaches run and gives failed. Once the
        // message has been found at home, the handler below answers moved_partial instead.
        const MessageRecord result = mail.move(target, originalBoxes.first());
        const MessageRecord restored = mail.reacquire(result, originalBoxes.first(), home, item.current.accountID,
                                                      item.current.rfcMessageID, true);
        row.status = QStringLiteral("moved_unconfirmed");
        try {
            // The position is checked once after the move and again after the state change,
            // because restoreState returns a newly read record. The suffix in the error text tells
            // the two checks apart.
            checkHome(mail, row, home, restored, QString());
            const MessageRecord after = restoreState(mail, item, restored);
            checkHome(mail, row, home, after, QStringLiteral(" after state restore"));
            row.status = QStringLiteral("ok");
        } catch (const std::exception& e) {
            row.status = QStringLiteral("moved_partial");
            row.detail = detailOf(e);
        }
    }
};

// ---- reveal ---------------------------------------------------------------------------

class RevealFamily : public ScriptFamily {
public:
    explicit RevealFamily(std::function<void(qint64)> show) : m_show(std::move(show)) {}
    QString name() const override { return QStringLiteral("inboxResetReveal"); }
    QString run(const json& params, ScriptContext& context) override
    {
        const Scanned m = scannedOf(requiredObject(params, "message"));
        const MailView mail(context.store());
        const auto inbox = mail.soleInbox(m.at);
        // Both a missing inbox and a missing message answer "missing"; a message that is there but
        // differs from the scan answers "changed". Nothing is shown in these cases.
        if (!inbox)
            return QStringLiteral("missing");
        const auto found = mail.withId(*inbox, m.at.libraryID);
        if (!found)
            return QStringLiteral("missing");
        if (found->messageId != m.at.rfcMessageID || !mail.sameIdentity(*found, m))
            return QStringLiteral("changed");
        const qint64 id = found->id;
        // The id is captured by value because the record is local to this call, while this is
        // captured as a pointer, so the family must still exist when the callback runs. m_show
        // must hold a callable.
        context.onMainThread([this, id] { m_show(id); });
        return QStringLiteral("ok");
    }

private:
    std::function<void(qint64)> m_show;
};

} // namespace

// The endpoint takes ownership of the families. showMessage is moved into the reveal family, the
// only one that needs it, and receives the message's library id.
void addInboxResetFamilies(ScriptEndpoint& endpoint, std::function<void(qint64 id)> showMessage)
{
    endpoint.addFamily(std::make_unique<ApplyFamily>());
    endpoint.addFamily(std::make_unique<SourceAbsenceFamily>());
    endpoint.addFamily(std::make_unique<ReconcileFamily>());
    endpoint.addFamily(std::make_unique<UndoFamily>());
    endpoint.addFamily(std::make_unique<RevealFamily>(std::move(showMessage)));
}

} // namespace quorvane::mailhost
