// Inbox Reset end to end: the bridge's apply, verification, undo and reveal programs carried
// out by the real mail host on a private bus, over its sample mailbox.
#include "mail/InboxResetApply.h"
#include "mail/InboxResetScan.h"
#include "mail/InboxResetUndo.h"
#include "mail/ScriptRunner.h"

#include "MailHostTest.h"
#include "foundation/Localization.h"
#include "platform/MailHostBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using nlohmann::json;
using Action = InboxResetAction;
using Failure = InboxResetBackendFailure;
using Kind = InboxResetBackendError::Kind;

namespace {

// Runs the Inbox Reset programs against a running mail host and compares what the bridge reports
// with what the host itself shows. The fixture starts the host and waits for its index. A test
// then scans once and hands the scanned messages to apply, verification, undo or reveal, so those
// records are both the input and the expected state. One test takes a decision of each kind
// through apply, verification and undo, then compares a second scan with the first. The other
// changes Maildir files from outside and expects the old records to be refused. Helpers run the
// coroutines to their end and turn exceptions into values.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<Kind> error;
    QString other;
};

// Runs a task to its end and sorts the result into value, backend error or other text. The task is
// a parameter of the inner coroutine, so the coroutine's frame owns it across suspensions. The
// backend error is a std::exception too, so its handler has to stand first; otherwise its kind
// would be lost in the text.
template <typename T>
Outcome<T> await(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<Outcome<T>> {
        Outcome<T> outcome;
        try {
            T value = co_await std::move(t);
            outcome.value = std::move(value);
        } catch (const InboxResetBackendError& e) {
            outcome.error = e.kind();
        } catch (const std::exception& e) {
            outcome.other = QString::fromUtf8(e.what());
        }
        co_return outcome;
    }(std::move(task)));
}

// The reveal's error, or "ok" when it opened the message. (Every exception is caught inside:
// one that leaves the task never ends the wait.)
QString revealOutcome(const InboxResetMessage& message)
{
    return QCoro::waitFor([](InboxResetMessage m) -> QCoro::Task<QString> {
        QString outcome = QStringLiteral("ok");
        try {
            co_await MailBridge::openInboxResetMessageAsync(std::move(m));
        } catch (const std::exception& e) {
            // The exception's text is the result, so a test can compare names such as
            // InboxResetBackendError.messageChanged.
            outcome = QString::fromUtf8(e.what());
        }
        co_return outcome;
    }(message));
}

class InboxResetHost : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        startHost();
    }

    // Kept apart from SetUp because a test may stop the host, change files and start it again. It
    // returns only after indexing, so that later queries see the files as they are by then.
    void startHost()
    {
        host->start();
        host->waitUntilIndexed();
    }
    QString call(const QString& method, const QVariantList& arguments = {}) { return host->control(method, arguments); }

    // The first account's Inbox as the scan sees it, once the viewer shows it.
    InboxResetSnapshot scan()
    {
        // Declared outside the polling lambda so that the last attempt's result is still there for
        // the check and the return value.
        Outcome<InboxResetSnapshot> run;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                run = await(MailBridge::inboxResetSnapshotAsync(150, std::nullopt));
                // A backend error leaves both the value and the text empty, so the scan is tried
                // again until the ten seconds are up. A value ends the wait, and so does any other
                // exception, which would only repeat.
                return run.value.has_value() || !run.other.isEmpty();
            },
            10000));
        EXPECT_TRUE(run.value) << run.other.toStdString();
        // The expectation above does not end the function, so a failed scan gives an empty
        // snapshot here instead of reading an empty optional. The lookups by Message-ID then
        // report what they miss.
        return run.value.value_or(InboxResetSnapshot{});
    }
    static InboxResetMessage byId(const InboxResetSnapshot& snapshot, const char* messageId)
    {
        for (const InboxResetMessage& m : snapshot.messages)
            if (m.rfcMessageID == QLatin1String(messageId))
                return m;
        ADD_FAILURE() << "not scanned: " << messageId;
        return {};
    }

    // What the host itself shows for a message: its mailbox and flags.
    json hostView(const InboxResetMessage& m)
    {
        // The search goes by library ID alone, with the ID taken from the scan. It therefore finds
        // a message after a move only because the ID stays the same from mailbox to mailbox.
        for (const char* box : {"INBOX", "Archive", "Junk", "Trash", "Sent"})
            for (const json& found : json::parse(
                     call(QStringLiteral("Messages"), {m.accountID, QString::fromLatin1(box)}).toStdString()))
                if (found["id"] == m.libraryID)
                    return found;
        return json::object();
    }

    // The Maildir file of a message in the first account's root, found by its Message-ID.
    QString fileOf(const QString& messageId)
    {
        const QString root = host->firstSampleAccountRoot();
        EXPECT_FALSE(root.isEmpty());
        // The Hidden filter lets the walk enter Maildir folders such as .Archive, whose names
        // start with a dot.
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            // The angle brackets are part of the search text, so an ID cannot match inside a
            // longer one.
            if (f.open(QIODevice::ReadOnly) && f.read(64 * 1024).contains("<" + messageId.toUtf8() + ">"))
                return path;
        }
        ADD_FAILURE() << "no file for " << messageId.toStdString();
        return {};
    }
    // Moves a message's file into another Maildir folder of its account, as another program would.
    static void moveFile(const QString& path, const QString& folder)
    {
        // The path is either root/cur/file or root/.Folder/cur/file. The first step up leaves cur;
        // a name with a leading dot then means a subfolder, and one more step reaches the root.
        // For example, .Archive/cur/x with the folder .Sent becomes .Sent/cur/x. The account
        // root's own name must not start with a dot. The file name is kept, and with it the flags
        // that Maildir stores there.
        const QFileInfo info(path);
        QDir root = info.dir();
        root.cdUp();
        if (root.dirName().startsWith(u'.'))
            root.cdUp();
        ASSERT_TRUE(QFile::rename(path, root.filePath(folder + QStringLiteral("/cur/") + info.fileName())));
    }
};

TEST_F(InboxResetHost, EveryActionIsAppliedProvenAndUndone)
{
    const InboxResetSnapshot before = scan();
    const QList<InboxResetDecision> decisions = {
        {byId(before, "offsite-1@northwind.example"), Action::keep},
        {byId(before, "offsite-3@northwind.example"), Action::markRead},
        {byId(before, "inv-4471@supplier.example"), Action::archive},
        {byId(before, "cw-212@cloudweekly.example"), Action::archiveAndMarkRead},
        {byId(before, "reunion-jeudi@northwind.example"), Action::junk},
        {byId(before, "gijiroku-0516@partner.example"), Action::trash},
    };
    // These two states give the later checks their meaning: marking an already read message would
    // prove nothing, and the archived message needs a flag to show that a move keeps it.
    ASSERT_FALSE(decisions[1].message.isRead);
    ASSERT_TRUE(decisions[2].message.isFlagged);

    // Reveal opens the scanned message in the host's window (and nothing that differs). The
    // viewer marks what it shows read: the kept message is read already.
    ASSERT_TRUE(decisions[0].message.isRead);
    EXPECT_EQ(revealOutcome(decisions[0].message), u"ok"_qs);
    QDBusMessage selection = host->bus().call(QDBusMessage::createMethodCall(
        mailhostbus::service, mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("Selection")));
    ASSERT_EQ(selection.arguments().size(), 1);
    EXPECT_EQ(qdbus_cast<QList<qlonglong>>(selection.arguments().first()), QList<qlonglong>({decisions[0].message.libraryID}));
    // Only the subject differs. The library ID and Message-ID still lead to the message, so the
    // refusal shows that reveal compares the content as well.
    InboxResetMessage renamed = decisions[1].message;
    renamed.subject += u" (edited)"_qs;
    EXPECT_EQ(revealOutcome(renamed), u"InboxResetBackendError.messageChanged"_qs);

    // One decision per call, as the engine sends them.
    const QList<std::pair<Action, QString>> destinations = {{Action::archive, u"Archive"_qs},
                                                            {Action::archiveAndMarkRead, u"Archive"_qs},
                                                            {Action::junk, u"Junk"_qs},
                                                            {Action::trash, u"Trash"_qs}};
    QList<InboxResetUndoItem> items;
    for (const InboxResetDecision& d : decisions) {
        const auto applied = await(MailBridge::applyInboxResetBatchAsync({d}));
        ASSERT_TRUE(applied.value && applied.value->size() == 1) << applied.other.toStdString();
        const InboxResetBackendMutation& m = applied.value->first();
        EXPECT_EQ(m.originalLocator, d.message.id());
        const std::string action = inboxResetActionText(d.action).toStdString();
        // A keep has no change to prove, so its row comes back uncertain while the host still
        // shows the message in the Inbox. It is not added to the items, so verification and undo
        // see the other five only.
        if (d.action == Action::keep) {
            EXPECT_EQ(m.failure, Failure::mutationUncertain);
            EXPECT_EQ(hostView(d.message)["mailbox"], "INBOX");
            continue;
        }
        ASSERT_TRUE(m.succeeded()) << action << " " << m.failureDetail.value_or(QString()).toStdString();
        ASSERT_TRUE(m.currentLocator);
        // Mark-read has no entry among the destinations, so its expected mailbox stays the one it
        // was scanned in.
        QString expectedBox = d.message.mailboxName;
        for (const auto& [a, box] : destinations)
            if (a == d.action)
                expectedBox = box;
        EXPECT_EQ(m.currentLocator->mailboxName, expectedBox) << action;
        // The host's own view proves the move and the marks.
        const json view = hostView(d.message);
        EXPECT_EQ(view["mailbox"], expectedBox.toStdString()) << action;
        // The two marking actions must end in read; the others must keep the state from the scan.
        EXPECT_EQ(view["read"], d.action == Action::markRead || d.action == Action::archiveAndMarkRead
                                    ? true
                                    : d.message.isRead)
            << action;
        EXPECT_EQ(view["junk"], d.action == Action::junk) << action;
        EXPECT_EQ(view["flagged"], d.message.isFlagged) << action;
        items << InboxResetUndoItem{d.message, *m.currentLocator, d.action, false, std::nullopt};
    }

    // Verification proves each move where the apply said it went.
    for (const InboxResetUndoItem& item : items) {
        const auto verified = QCoro::waitFor(MailBridge::verifyInboxResetMovesAsync({item}));
        ASSERT_EQ(verified.size(), 1);
        // A mark-read has no new position to prove, so verification calls it uncertain although
        // its apply succeeded.
        if (!inboxResetActionMoves(item.action)) {
            EXPECT_EQ(verified.first().failure, Failure::mutationUncertain);
            continue;
        }
        EXPECT_EQ(verified.first(), (InboxResetBackendMutation{item.originalMessage.id(), item.currentLocator,
                                                               std::nullopt, std::nullopt}));
    }

    // Undo: each row names the item's current locator and ends home.
    for (const InboxResetUndoItem& item : items) {
        const auto undone = await(MailBridge::undoInboxResetBatchAsync({item}));
        ASSERT_TRUE(undone.value && undone.value->size() == 1) << undone.other.toStdString();
        const InboxResetBackendMutation& m = undone.value->first();
        const std::string action = inboxResetActionText(item.action).toStdString();
        EXPECT_TRUE(m.succeeded()) << action << " " << m.failureDetail.value_or(QString()).toStdString();
        // The undo's row is named from where the message was before the undo. An archived message
        // has its Archive locator as the original here and its Inbox locator as the current one.
        EXPECT_EQ(m.originalLocator, item.currentLocator) << action;
        EXPECT_EQ(m.currentLocator, std::optional(item.originalMessage.id())) << action;
    }

    // Every message is back in its mailbox, with its read, flagged and junk state.
    const InboxResetSnapshot after = scan();
    for (const InboxResetDecision& d : decisions)
        EXPECT_EQ(byId(after, d.message.rfcMessageID.toLatin1().constData()), d.message)
            << d.message.rfcMessageID.toStdString();
}

TEST_F(InboxResetHost, MessagesChangedBehindTheBackAreNeverMoved)
{
    // Scanned before the changes, so these records describe messages that are later elsewhere or
    // different.
    const InboxResetSnapshot snapshot = scan();
    const InboxResetMessage moved = byId(snapshot, "offsite-3@northwind.example");
    const InboxResetMessage rewritten = byId(snapshot, "inv-4471@supplier.example");
    const InboxResetMessage archived = byId(snapshot, "cw-212@cloudweekly.example");

    // While the host is closed another program moves one message and rewrites another's
    // Message-ID in place.
    host->stop();
    moveFile(fileOf(moved.rfcMessageID), QStringLiteral(".Archive"));
    const QString path = fileOf(rewritten.rfcMessageID);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray raw = file.readAll();
    file.close();
    // The file stays in place under the same name, so the old library ID still finds it in the
    // Inbox, but with another Message-ID. That is the changedIdentity case, as opposed to a
    // missing message.
    raw.replace("<" + rewritten.rfcMessageID.toUtf8() + ">", "<replaced@supplier.example>");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(raw);
    // Closing writes the buffered data out before the host starts and indexes the file.
    file.close();
    startHost();

    // One moving and one non-moving action, as both have to check the message's identity before
    // they touch it.
    for (Action action : {Action::trash, Action::markRead}) {
        auto applied = await(MailBridge::applyInboxResetBatchAsync({{moved, action}}));
        ASSERT_TRUE(applied.value && applied.value->size() == 1) << applied.other.toStdString();
        // The host still knows this library ID, but in Archive. The apply looks in the recorded
        // mailbox only, so the message counts as missing there.
        EXPECT_EQ(applied.value->first().failure, Failure::messageMissing);
        applied = await(MailBridge::applyInboxResetBatchAsync({{rewritten, action}}));
        ASSERT_TRUE(applied.value && applied.value->size() == 1) << applied.other.toStdString();
        EXPECT_EQ(applied.value->first().failure, Failure::changedIdentity);
    }
    EXPECT_EQ(hostView(moved)["mailbox"], "Archive");
    // Still unread: the refused mark-read did not follow the message into Archive.
    EXPECT_EQ(hostView(moved)["read"], false);
    EXPECT_EQ(hostView(rewritten)["mailbox"], "INBOX");
    EXPECT_EQ(revealOutcome(moved), u"InboxResetBackendError.messageMissing"_qs);
    EXPECT_EQ(revealOutcome(rewritten), u"InboxResetBackendError.messageChanged"_qs);

    // Archived by Quorvane, then moved on by someone else: the undo finds it nowhere.
    const auto applied = await(MailBridge::applyInboxResetBatchAsync({{archived, Action::archive}}));
    ASSERT_TRUE(applied.value && applied.value->first().succeeded());
    // The item records Archive as the current position, which stops being true with the next line.
    const InboxResetUndoItem item{archived, *applied.value->first().currentLocator, Action::archive, false, std::nullopt};
    moveFile(fileOf(archived.rfcMessageID), QStringLiteral(".Sent"));
    const auto undone = await(MailBridge::undoInboxResetBatchAsync({item}));
    ASSERT_TRUE(undone.value && undone.value->size() == 1) << undone.other.toStdString();
    EXPECT_EQ(undone.value->first().failure, Failure::messageMissing);
    EXPECT_EQ(hostView(archived)["mailbox"], "Sent");
    // Verification gives no reason of its own: a position it cannot prove is uncertain, where the
    // undo says missing.
    EXPECT_EQ(QCoro::waitFor(MailBridge::verifyInboxResetMovesAsync({item})).first().failure, Failure::mutationUncertain);
}

} // namespace
