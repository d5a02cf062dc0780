/*
 * Runs the mail store on real Maildir folders in a temporary directory and checks above all that a
 * message keeps its library id whatever happens to its file. The fixture writes the sample
 * mailbox, and openStore() returns a store that has finished indexing it. Mail and data folders
 * outlive the store, so letting one go and opening another plays a restart. Tests that count the
 * folders read must call settleFolders() before the first store opens. Others replace or damage
 * the saved index between two stores and compare ids before and after; BlockIndexWriter supplies
 * an index in an earlier form.
 */
#include "HostileMessages.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/mime/Maildir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quorvane::mailhost;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts from a freshly written
// mailbox and an empty data folder. A store opened in a test is a local of that test and is gone
// before the directory is removed.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        // writeSampleMailbox() has filled the config by now; these are copies for short access to
        // its two accounts.
        work = config.accounts[0];
        home = config.accounts[1];
    }
    std::unique_ptr<MailStore> openStore()
    {
        // The data folder is the same on each call, so a second store finds the index the first
        // one saved.
        auto store = std::make_unique<MailStore>(config, dir.path() + QStringLiteral("/data"));
        store->startIndexing();
        store->waitForIndexing();
        return store;
    }
    qint64 idOf(MailStore& store, const QString& messageId)
    {
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : store.mailboxes(a.id))
                for (const MessageRecord& r : store.messages(a.id, mb.name))
                    if (r.messageId == messageId)
                        return r.id;
        // Zero stands for "not found"; the ids the store hands out are expected to be greater.
        return 0;
    }
    // Every message's id by Message-ID, across accounts and mailboxes.
    QHash<QString, qint64> idsByMessageId(MailStore& store)
    {
        // Messages that share a Message-ID fall onto one entry and the last one read wins, so the
        // size counts distinct Message-IDs, not files.
        QHash<QString, qint64> ids;
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : store.mailboxes(a.id))
                for (const MessageRecord& r : store.messages(a.id, mb.name))
                    ids.insert(r.messageId, r.id);
        return ids;
    }
    // Dates the folders' cur/ and new/ an hour back, as for mail that has sat a while
    // (times of the last moments are not trusted: a change in the same tick hides).
    void settleFolders()
    {
        const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        // Hidden is needed because mailbox folders start with a dot, as in .Archive; without it
        // just the inbox's own cur/ and new/ would be found.
        QDirIterator it(dir.path() + QStringLiteral("/mail"), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("/cur")) || path.endsWith(QLatin1String("/new"))) {
                // A failed assertion leaves this helper but not the calling test, which then goes
                // on with folders still dated now.
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
            }
        }
    }
    QString dataFile(const QString& name) const { return dir.path() + QStringLiteral("/data/") + name; }

    QTemporaryDir dir;
    HostConfig config;
    Account work, home;
};

} // namespace

TEST_F(StoreTest, IndexesTheSampleMailboxIncludingMalformedFiles)
{
    // Planted before the store opens, so that the very first scan has to cope with them.
    ASSERT_TRUE(test::writeHostileMessages(work.maildir));
    auto store = openStore();
    const auto boxes = store->mailboxes(work.id);
    QStringList names;
    for (const auto& mb : boxes)
        names << mb.name;
    // The order is fixed and not alphabetical: the inbox leads, and Junk and Trash come last.
    EXPECT_EQ(names, (QStringList{QStringLiteral("INBOX"), QStringLiteral("Drafts"), QStringLiteral("Sent"),
                                  QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Trash")}));
    const auto inbox = store->messages(work.id, QStringLiteral("INBOX"));
    ASSERT_FALSE(inbox.isEmpty());
    QSet<qint64> ids;
    bool sawMalformed = false, sawHeaderless = false;
    for (const MessageRecord& r : inbox) {
        ids.insert(r.id);
        sawMalformed = sawMalformed || r.malformed;
        sawHeaderless = sawHeaderless || r.messageIdSynthesized;
    }
    // The set drops repeats, so equal sizes mean that no two inbox messages share an id.
    EXPECT_EQ(ids.size(), inbox.size());
    EXPECT_TRUE(sawMalformed);
    EXPECT_TRUE(sawHeaderless);
    // Newest first; undated mail sorts last.
    EXPECT_GE(inbox.first().dateSecs, inbox.last().dateSecs);

    const auto junk = store->messages(work.id, QStringLiteral("Junk"));
    ASSERT_EQ(junk.size(), 1);
    EXPECT_TRUE(junk.first().isJunk());
    const auto thread = store->message(idOf(*store, QStringLiteral("offsite-3@northwind.example")));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->inReplyTo, QStringLiteral("offsite-2@northwind.example"));
    EXPECT_FALSE(thread->isRead());
}

TEST_F(StoreTest, TheSampleInboxesHoldOrdinaryMailOnly)
{
    // What a new user first sees: no damaged or hostile test files.
    auto store = openStore();
    for (const Account& a : config.accounts) {
        const auto inbox = store->messages(a.id, QStringLiteral("INBOX"));
        EXPECT_GE(inbox.size(), 5);
        for (const MessageRecord& r : inbox) {
            SCOPED_TRACE(r.subject.toStdString());
            EXPECT_FALSE(r.fromAddress.isEmpty());
            EXPECT_FALSE(r.subject.isEmpty());
            EXPECT_TRUE(r.hasDate);
            EXPECT_FALSE(r.messageIdSynthesized);
            // 16 * 1024 is 16,384 bytes, which keeps oversized test mail out of the sample.
            EXPECT_LT(r.size, 16 * 1024);
        }
    }
}

TEST_F(StoreTest, LibraryIdsSurviveMovesAndRestarts)
{
    // Declared outside the block because the ids must outlive the first store, whose end marks the
    // shutdown.
    qint64 id = 0, moved = 0;
    {
        auto store = openStore();
        id = idOf(*store, QStringLiteral("climb-1@example.net"));
        ASSERT_GT(id, 0);
        const auto r = store->move(id, QStringLiteral("Archive"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->id, id);
        EXPECT_EQ(r->mailbox, QStringLiteral("Archive"));
        // The sample message is flagged from the start. The flag is part of the file's name and
        // must survive the change of folder.
        EXPECT_TRUE(r->isFlagged()); // flags travel with the file
        EXPECT_TRUE(QFile::exists(store->filePath(*r)));
        moved = idOf(*store, QStringLiteral("gruesse@familie.example"));
    }
    // Another program moves a message while the host is not running.
    const QString inboxCur = home.maildir + QStringLiteral("/cur");
    const QStringList files = QDir(inboxCur).entryList(QDir::Files);
    QString victim;
    for (const QString& f : files) {
        QFile file(inboxCur + u'/' + f);
        file.open(QIODevice::ReadOnly);
        // The file's name is not known here, so the message is found by its content.
        if (file.readAll().contains("gruesse@familie.example"))
            victim = f;
    }
    ASSERT_FALSE(victim.isEmpty());
    // Only the folder changes and the file name stays. The next store has to recognise the message
    // in its new place and give it the old id, not a new one.
    ASSERT_TRUE(QFile::rename(inboxCur + u'/' + victim, home.maildir + QStringLiteral("/.Trash/cur/") + victim));

    auto store = openStore();
    const auto again = store->message(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mailbox, QStringLiteral("Archive"));
    EXPECT_EQ(again->messageId, QStringLiteral("climb-1@example.net"));
    const auto trashed = store->message(moved);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->mailbox, QStringLiteral("Trash"));
}

TEST_F(StoreTest, RefindChecksIdentityAndFollowsMovesBehindTheHostsBack)
{
    auto store = openStore();
    const qint64 id = idOf(*store, QStringLiteral("inv-4471@supplier.example"));
    RefindFailure why{};
    // The Message-ID may be given with or without its angle brackets; the later calls pass it
    // bare.
    EXPECT_TRUE(store->refind(id, QStringLiteral("<inv-4471@supplier.example>"), &why));
    EXPECT_FALSE(store->refind(id, QStringLiteral("other@supplier.example"), &why));
    // The library id exists but belongs to a message with another Message-ID. This is told apart
    // from an id nobody has, which gives NotFound.
    EXPECT_EQ(why, RefindFailure::IdentityMismatch);
    EXPECT_FALSE(store->refind(999999, QStringLiteral("inv-4471@supplier.example"), &why));
    EXPECT_EQ(why, RefindFailure::NotFound);

    const auto r = store->message(id);
    const QString path = store->filePath(*r);
    // The store is not told and does not index again, so its own record still says INBOX when
    // refind() is called.
    ASSERT_TRUE(QFile::rename(path, work.maildir + QStringLiteral("/.Archive/cur/") + r->fileName()));
    const auto found = store->refind(id, QStringLiteral("inv-4471@supplier.example"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mailbox, QStringLiteral("Archive"));
}

TEST_F(StoreTest, StateChangesUseFlagsAndTheJunkKeyword)
{
    auto store = openStore();
    const qint64 id = idOf(*store, QStringLiteral("cw-212@cloudweekly.example"));
    // The returned record describes the message after the change. Flags are part of the file name,
    // so the change renames the file and a path taken earlier no longer holds.
    auto r = store->changeState(id, StateChange{.read = true, .flagged = true, .junk = true});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isRead());
    EXPECT_TRUE(r->isFlagged());
    EXPECT_TRUE(r->isJunk());
    EXPECT_TRUE(QFile::exists(store->filePath(*r)));
    // The keyword letter is the inbox folder's own; moving maps it to the target's.
    r = store->move(id, QStringLiteral("Junk"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isJunk());
    // Lower-case keyword letters sort after the capitals, so the last flag is a keyword letter. It
    // is looked up in the Junk folder's own table, since the same letter may mean something else
    // in the inbox.
    EXPECT_EQ(maildir::Keywords(work.maildir + QStringLiteral("/.Junk")).nameForLetter(r->flags.back()),
              maildir::kJunkKeyword);
    r = store->changeState(id, StateChange{.junk = false, .deleted = true});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isJunk());
    EXPECT_TRUE(r->isDeleted());
    EXPECT_TRUE(QFile::exists(store->filePath(*r)));

    QString error;
    // A mailbox name that would lead out of the mail folder is refused with a reason and moves
    // nothing.
    EXPECT_FALSE(store->move(id, QStringLiteral("../../escape"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(StoreTest, AMoveThatCannotKeepAKeywordLeavesTheMessageAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> prepare; // on the target folder
        bool moved;
    };
    // Keywords are stored as the letters a to z, so the 26 lines "0 label0" to "25 label25" use up
    // every letter and leave none for the junk keyword.
    const auto fullKeywordFile = [](const QString& folder) {
        QFile f(folder + QStringLiteral("/dovecot-keywords"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int n = 0; n < 26; ++n)
            f.write(QByteArray::number(n) + " label" + QByteArray::number(n) + '\n');
    };
    // A directory stands where the file belongs, so opening it for writing fails whatever the
    // user's permissions are.
    const auto unwritableKeywordFile = [](const QString& folder) {
        QFile::remove(folder + QStringLiteral("/dovecot-keywords"));
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("dovecot-keywords")));
    };
    const Case cases[] = {
        {"a letter free", [](const QString&) {}, true},
        {"all 26 letters taken", fullKeywordFile, false},
        {"the keyword file cannot be written", unwritableKeywordFile, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens its own store on the same mail; the two calls at the end of the round
        // restore the message for the next one.
        auto store = openStore();
        const QString target = QStringLiteral("Kept%1").arg(n++);
        ASSERT_TRUE(maildir::ensureFolder(work.maildir, target));
        // Runs after the folder exists and before the move, so the store first meets the prepared
        // keyword file when it needs a letter in it.
        c.prepare(maildir::folderPath(work.maildir, target));
        const qint64 id = idOf(*store, QStringLiteral("cw-212@cloudweekly.example"));
        ASSERT_TRUE(store->changeState(id, StateChange{.junk = true}));
        // Read after the junk mark is set, because setting it renames the file.
        const QString before = store->filePath(*store->message(id));

        QString error;
        const auto moved = store->move(id, target, &error);
        EXPECT_EQ(moved.has_value(), c.moved) << error.toStdString();
        const auto now = store->located(id);
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->isJunk());
        if (c.moved) {
            EXPECT_EQ(now->mailbox, target);
        } else {
            // The error has to name the keyword that could not be kept, so the user learns why the
            // message stayed.
            EXPECT_TRUE(error.contains(maildir::kJunkKeyword)) << error.toStdString();
            EXPECT_EQ(now->mailbox, QStringLiteral("INBOX"));
            EXPECT_TRUE(QFile::exists(before));
        }
        // In the refused cases the message never left INBOX, so a move to the mailbox it is
        // already in must succeed too.
        ASSERT_TRUE(store->move(id, QStringLiteral("INBOX")));
        ASSERT_TRUE(store->changeState(id, StateChange{.junk = false}));
    }
}

TEST_F(StoreTest, WritingANewVersionKeepsTheMessagesIdentity)
{
    auto store = openStore();
    // Attached before the first write so that both writes are counted.
    QSignalSpy changed(store.get(), &MailStore::messagesChanged);
    const auto first = store->writeMessage(work.id, QStringLiteral("Drafts"),
                                           "Message-ID: <d1@x>\nSubject: one\n\nbody\n", QStringLiteral("DS"));
    ASSERT_TRUE(first);
    // The last argument names the message this version replaces. The new text goes to another
    // mailbox yet takes over the id and the unique name, and the old file disappears.
    const auto second = store->writeMessage(work.id, QStringLiteral("Sent"), "Message-ID: <d1@x>\nSubject: two\n\nbody\n",
                                            QStringLiteral("S"), first->id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->unique, first->unique);
    EXPECT_EQ(second->subject, QStringLiteral("two"));
    EXPECT_FALSE(QFile::exists(store->filePath(*first)));
    EXPECT_TRUE(QFile::exists(store->filePath(*second)));
    // One signal for each write at the least; more are allowed.
    EXPECT_GE(changed.count(), 2);

    // The journal keeps the new id across a restart without a full rewrite.
    store.reset();
    // The first store was let go above, so the reopened one knows the id solely from what was
    // saved.
    auto reopened = openStore();
    EXPECT_EQ(idOf(*reopened, QStringLiteral("d1@x")), first->id);
}

TEST(StoreIndexing, RunsOffTheMainThreadAndReportsProgress)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Big");
    ASSERT_TRUE(maildir::ensureFolder(root, QStringLiteral("INBOX")));
    // Enough files for indexing to report progress several times before it is done.
    for (int i = 0; i < 3000; ++i) {
        QFile f(root + QStringLiteral("/cur/%1.M1P1Q1.test:2,S").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Message-ID: <m%1@x>\nSubject: s%1\n\nbody\n").arg(i).toUtf8());
    }
    MailStore store(HostConfig::forMaildir(root), dir.path() + QStringLiteral("/data"));
    QList<int> progress;
    bool finished = false;
    QObject::connect(&store, &MailStore::indexingProgress, &store, [&](int done, int) {
        // Reports that arrive after the finish are ignored, so the list holds what was seen while
        // indexing was still going on.
        if (!finished)
            progress << done;
    });
    QObject::connect(&store, &MailStore::indexingFinished, &store, [&] { finished = true; });
    store.startIndexing();
    EXPECT_TRUE(store.isIndexing()); // the caller's thread is already free
    // qWaitFor() keeps handling events while it waits, so signals queued from another thread can
    // reach the lambdas above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    // Asks for a value strictly between the ends, since 0 and 3000 alone would not show that
    // progress is reported along the way.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int done) { return done > 0 && done < 3000; }));
    EXPECT_EQ(store.messageCount(), 3000);
}

TEST(StoreRelocation, AUniqueNameIsMatchedLiterallyNeverAsAPattern)
{
    // Each unique name, taken as a wildcard pattern, would match its neighbour's file.
    struct Case {
        QString unique, neighbour;
    };
    // Read as a pattern, "*" would cover "Q9", "?" would cover "9", and "[89]" would accept the
    // "9". All three characters are legal in a file name.
    const Case cases[] = {{QStringLiteral("1700.M1P1*.host"), QStringLiteral("1700.M1P1Q9.host:2,S")},
                          {QStringLiteral("1700.M1P1Q?.host"), QStringLiteral("1700.M1P1Q9.host:2,S")},
                          {QStringLiteral("1700.M1P1Q[89].host"), QStringLiteral("1700.M1P1Q9.host:2,S")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unique.toStdString());
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/mail");
        for (const QString& box : {QStringLiteral("INBOX"), QStringLiteral("Archive"), QStringLiteral("Trash")})
            ASSERT_TRUE(maildir::ensureFolder(root, box));
        // Writes the smallest message that can be told apart, by its Message-ID.
        auto put = [](const QString& path, const QString& messageId) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Message-ID: <" + messageId.toUtf8() + ">\nSubject: s\n\nbody\n");
        };
        const QString own = root + QStringLiteral("/cur/") + c.unique + QStringLiteral(":2,S");
        put(own, QStringLiteral("own@x"));
        put(root + QStringLiteral("/.Archive/cur/") + c.neighbour, QStringLiteral("neighbour@x"));
        MailStore store(HostConfig::forMaildir(root), dir.path() + QStringLiteral("/data"));
        store.startIndexing();
        store.waitForIndexing();
        const auto inbox = store.messages(store.accounts()[0].id, QStringLiteral("INBOX"));
        ASSERT_EQ(inbox.size(), 1);
        const qint64 id = inbox[0].id;

        // Moved behind the host's back: found where it went, not at the neighbour.
        const QString moved = root + QStringLiteral("/.Trash/cur/") + c.unique + QStringLiteral(":2,FS");
        ASSERT_TRUE(QFile::rename(own, moved));
        const auto found = store.located(id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->mailbox, QStringLiteral("Trash"));
        EXPECT_EQ(found->flags, QStringLiteral("FS"));
        // Gone: nothing is found, not even the neighbour.
        ASSERT_TRUE(QFile::remove(moved));
        // An empty result is right here; returning the neighbour would tie this id to somebody
        // else's message.
        EXPECT_FALSE(store.located(id));
    }
}

TEST(StoreIndexing, MailInNewIsReadWhereItIsWhateverItsName)
{
    // Other programs deliver to new/ with or without an info part.
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/mail");
    ASSERT_TRUE(maildir::ensureFolder(root, QStringLiteral("INBOX")));
    // One name is bare, the other already carries ":2,S" as if it had been in cur/.
    const QStringList names = {QStringLiteral("1700.M1P1Q1.host"), QStringLiteral("1700.M1P1Q2.host:2,S")};
    for (const QString& name : names) {
        QFile f(root + QStringLiteral("/new/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Message-ID: <" + name.toUtf8() + "@x>\nSubject: s\n\nbody\n");
    }
    for (int run = 0; run < 2; ++run) { // the second run reads the saved index
        SCOPED_TRACE(run);
        MailStore store(HostConfig::forMaildir(root), dir.path() + QStringLiteral("/data"));
        store.startIndexing();
        store.waitForIndexing();
        const auto inbox = store.messages(store.accounts()[0].id, QStringLiteral("INBOX"));
        ASSERT_EQ(inbox.size(), 2);
        for (const MessageRecord& r : inbox) {
            // The part after the last slash must be the name as delivered. A path rebuilt in the
            // usual cur/ form, with an info part added, would point to a file that does not exist.
            EXPECT_TRUE(names.contains(store.filePath(r).section(u'/', -1))) << store.filePath(r).toStdString();
            EXPECT_TRUE(store.filePath(r).contains(QStringLiteral("/new/")));
            EXPECT_TRUE(store.readRaw(r.id));
        }
    }
}

TEST_F(StoreTest, AMessageFileThatCannotBeReadIsAnErrorNotAnEmptyMessage)
{
    auto store = openStore();
    const qint64 id = idOf(*store, QStringLiteral("inv-4471@supplier.example"));
    ASSERT_TRUE(store->readRaw(id));
    // A folder where the file was: it exists, but reading it fails.
    const QString path = store->filePath(*store->message(id));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    QString why;
    // An empty result tells failure apart from a message that really has no bytes, and the reason
    // goes to the second argument.
    EXPECT_FALSE(store->readRaw(id, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("The message file cannot be read"))) << why.toStdString();
    // Parsing builds on the same read and must fail with it, not return a blank message.
    EXPECT_FALSE(store->readParsed(id));
    // An unknown id gets its own reason, so callers can tell a missing message from an unreadable
    // file.
    EXPECT_FALSE(store->readRaw(987654, &why));
    EXPECT_EQ(why, QStringLiteral("No such message."));
}

TEST_F(StoreTest, ADraftSavedWhileReindexingStartsKeepsItsIdAndJournalLine)
{
    auto store = openStore();
    // The writer saves drafts without pause; every one that is accepted must keep its id.
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    QList<std::pair<qint64, QString>> saved; // the writer's until it is joined
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            const QByteArray raw = QStringLiteral("Message-ID: <draft-%1@x>\nSubject: draft %1\n\nbody\n").arg(i).toUtf8();
            // A refused save is allowed and simply not recorded; the promise is about saves that
            // were accepted.
            if (const auto r = store->writeMessage(work.id, QStringLiteral("Drafts"), raw, QStringLiteral("DS"))) {
                saved.append({r->id, r->unique});
                // Counted after the append, so a higher count means the entry is already in the
                // list.
                ++accepted;
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Re-indexing starts while a save is under way.
        const int before = accepted;
        // Waits until one more save has gone through in this round. The writer is then known to be
        // active, and its next save is likely to overlap with the start of indexing.
        while (accepted == before)
            std::this_thread::yield();
        store->startIndexing();
        store->waitForIndexing();
    }
    stop = true;
    // From here on the main thread may read the list without a lock, as the writer has ended.
    writer.join();

    auto keepsEveryDraft = [&](MailStore& s) {
        // Looks drafts up by id and compares the unique name, so an id that was handed to another
        // message is caught as well as one that was lost.
        for (const auto& [id, unique] : saved) {
            const auto r = s.message(id);
            ASSERT_TRUE(r) << "draft " << id << " lost its id";
            EXPECT_EQ(r->unique, unique);
        }
    };
    keepsEveryDraft(*store);
    // After a restart too: the index and its journal agree.
    store.reset();
    // Reads what was saved, where a draft missing from both index and journal would come back
    // under a new id.
    auto reopened = openStore();
    keepsEveryDraft(*reopened);
}

TEST_F(StoreTest, ARestartReadsOnlyTheFoldersThatChanged)
{
    // Must come before the first store: it records the folders' times, and recent ones would make
    // the second store read the folders again.
    settleFolders();
    QHash<QString, qint64> ids;
    int folders = 0;
    {
        auto store = openStore();
        ids = idsByMessageId(*store);
        // With no index saved yet, the first run has to read them all: 2 accounts * 6 mailboxes =
        // 12.
        folders = store->lastIndexingStats().foldersRead;
        EXPECT_EQ(folders, 12); // six per account
    }
    {
        // Nothing changed: no folder is listed, no file looked at, ids as they were.
        auto store = openStore();
        const IndexingStats stats = store->lastIndexingStats();
        EXPECT_EQ(stats.foldersRead, 0);
        // Every folder read the first time is now taken over from the index on the strength of its
        // unchanged time.
        EXPECT_EQ(stats.foldersTrusted, folders);
        EXPECT_EQ(stats.filesExamined, 0);
        EXPECT_EQ(idsByMessageId(*store), ids);
        // What the index holds beyond the files' names comes back too.
        const auto junk = store->messages(work.id, QStringLiteral("Junk"));
        ASSERT_EQ(junk.size(), 1);
        EXPECT_TRUE(junk.first().isJunk());
        EXPECT_TRUE(QFile::exists(store->filePath(junk.first())));
    }
    // Another program delivers into one folder.
    const QString archive = home.maildir + QStringLiteral("/.Archive/cur/");
    // Counted before the delivery, hence the + 1 in the check further down.
    const int filesThere = int(QDir(archive).entryList(QDir::Files).size());
    // Creating the file gives this cur/ a new modification time, which is what makes the next
    // start read the folder.
    QFile delivered(archive + QStringLiteral("1747200000.M1P1Q1.other:2,"));
    ASSERT_TRUE(delivered.open(QIODevice::WriteOnly));
    delivered.write("Message-ID: <delivered@x>\nSubject: late\n\nbody\n");
    delivered.close();
    {
        auto store = openStore();
        const IndexingStats stats = store->lastIndexingStats();
        EXPECT_EQ(stats.foldersRead, 1);
        // The whole changed folder is looked through, but just the new file has its headers
        // parsed; the others are recognised from the index.
        EXPECT_EQ(stats.filesExamined, filesThere + 1);
        EXPECT_EQ(stats.headersParsed, 1);
        QHash<QString, qint64> now = idsByMessageId(*store);
        // take() also removes the new message, so what remains can be compared with the ids from
        // before.
        EXPECT_GT(now.take(QStringLiteral("delivered@x")), 0);
        EXPECT_EQ(now, ids);
    }
}

TEST_F(StoreTest, MovesByTheHostAreReadBackAfterARestart)
{
    settleFolders();
    qint64 id = 0;
    {
        auto store = openStore();
        id = idOf(*store, QStringLiteral("inv-4471@supplier.example"));
        // A move takes a file out of one folder and puts it into another, so both get new times
        // and neither can be trusted at the next start.
        ASSERT_TRUE(store->move(id, QStringLiteral("Archive")));
        ASSERT_TRUE(store->changeState(id, StateChange{.read = true}));
    }
    auto store = openStore();
    // The ten other folders stay trusted; the flag change touches the archive again and adds no
    // third folder.
    EXPECT_EQ(store->lastIndexingStats().foldersRead, 2); // the inbox and the archive
    const auto r = store->message(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mailbox, QStringLiteral("Archive"));
    EXPECT_TRUE(r->isRead());
    EXPECT_TRUE(QFile::exists(store->filePath(*r)));
}

TEST_F(StoreTest, AnIndexInTheOlderFormatKeepsItsIds)
{
    // An existing user's index: JSON lines, ids that a fresh scan would not give.
    QHash<QString, qint64> fresh;
    // The first line carries the next free id, which the last check of this test relies on.
    QByteArray lines = "{\"version\":1,\"nextId\":5000}\n";
    {
        auto store = openStore();
        fresh = idsByMessageId(*store);
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : store->mailboxes(a.id))
                for (MessageRecord r : store->messages(a.id, mb.name)) {
                    // The record is a copy, so the shift affects the written line alone. A fresh
                    // scan would number differently, so finding these ids again proves that they
                    // came from the old file.
                    r.id += 1000;
                    lines += indexLine(r);
                }
    }
    // With the current index left in place, the store would have no need to look at the older
    // file.
    QFile::remove(dataFile(MailStore::indexFileName()));
    QFile legacy(dataFile(MailStore::legacyIndexFileName()));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write(lines);
    legacy.close();

    auto store = openStore();
    QHash<QString, qint64> expected;
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        expected.insert(it.key(), it.value() + 1000);
    EXPECT_EQ(idsByMessageId(*store), expected);
    // Saved anew in the current format; a new message numbers on from the old index.
    EXPECT_TRUE(QFile::exists(dataFile(MailStore::indexFileName())));
    // The older file goes once the new one stands, so the two can never disagree at a later start.
    EXPECT_FALSE(QFile::exists(dataFile(MailStore::legacyIndexFileName())));
    const auto written = store->writeMessage(work.id, QStringLiteral("Drafts"), "Message-ID: <n@x>\n\nbody\n", QStringLiteral("D"));
    ASSERT_TRUE(written);
    // Numbering goes on from the header's 5000, so an id that was once given out is not used
    // again.
    EXPECT_GE(written->id, 5000);
}

TEST_F(StoreTest, ADamagedIndexCostsSummariesNotMessages)
{
    int total = 0;
    {
        auto store = openStore();
        total = store->messageCount();
    }
    QFile index(dataFile(MailStore::indexFileName()));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // A good copy is kept in memory, because every round below overwrites the file.
    const QByteArray good = index.readAll();
    index.close();
    // The flipped row replaces 64 bytes by 64 others a third of the way in, so the length stays
    // right and the content does not.
    const QList<std::pair<const char*, QByteArray>> damage = {
        {"cut in half", good.left(good.size() / 2)},
        {"cut after the header", good.left(12)},
        {"bytes flipped", QByteArray(good).replace(good.size() / 3, 64, QByteArray(64, '\xff'))},
        {"not an index", QByteArray("garbage")},
    };
    for (const auto& [what, bytes] : damage) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(bytes);
        index.close();
        auto store = openStore();
        // The messages themselves are in the mail folders, so a full scan brings the count back.
        EXPECT_EQ(store->messageCount(), total);
        QSet<qint64> ids;
        for (const auto& [messageId, id] : idsByMessageId(*store).asKeyValueRange())
            ids.insert(id);
        // Compares distinct ids with distinct Message-IDs; a repeated id would make the set
        // smaller.
        EXPECT_EQ(ids.size(), idsByMessageId(*store).size()); // no id given twice
    }
}

namespace {

// Every field the index keeps (keywords included, resolved through the folder's file).
auto indexedFields(const MessageRecord& r)
{
    // The id is left out, so that records numbered by different stores can be compared.
    return std::make_tuple(r.accountId, r.mailbox, r.unique, r.flags, r.keywords, r.inNew, r.size, r.mtimeMs,
                           r.messageId, r.messageIdSynthesized, r.subject, r.from, r.fromAddress, r.to, r.cc,
                           r.hasDate, r.dateSecs, r.dateOffset, r.inReplyTo, r.references, r.listUnsubscribe,
                           r.malformed);
}

// The index file as the host wrote it before it was mapped: blocks with a length and a
// checksum each (head; then per folder its block, one text block, one record block).
class BlockIndexWriter {
public:
    // The counts go out first and nothing is patched later, so the caller must know them in
    // advance and then call folder() exactly that many times with that many records in total.
    explicit BlockIndexWriter(qint64 nextId, int records, int folders)
    {
        // Eight bytes of mark and four for the form number, 2, lowest byte first. They stand
        // outside the blocks and have no checksum.
        m_file = QByteArray("QVLIBIDX") + QByteArray(4, '\0');
        qToLittleEndian<quint32>(2, m_file.data() + 8);
        varint(quint64(nextId));
        varint(quint64(records));
        varint(quint64(folders));
        block();
    }
    // Appends three blocks: the folder, its texts, its records. The records are encoded first,
    // because that is what collects the texts they refer to, but they are written last.
    void folder(const FolderId& id, const FolderStamp& stamp, const QList<MessageRecord>& records)
    {
        QStringList texts;
        // Texts are numbered from 1 in order of first mention, and 0 means empty. Equal texts are
        // not merged: the same sender in two records takes two numbers.
        auto number = [&](const QString& t) -> quint64 {
            if (t.isEmpty())
                return 0;
            texts << t;
            return quint64(texts.size());
        };
        QByteArray body;
        std::swap(body, m_block);
        varint(quint64(records.size()));
        for (const MessageRecord& r : records) {
            varint(quint64(r.id));
            text(r.unique);
            quint64 mask = 0;
            // One bit for each letter, capitals at 0 to 25 and small letters from 26: "FS" sets
            // bits 5 and 18, giving 32 + 262144 = 262176. Order and repeats are lost, so flags
            // must be kept sorted to compare equal. A character other than an ASCII letter would
            // land on a wrong bit.
            for (QChar c : r.flags)
                mask |= quint64(1) << (c.isUpper() ? c.unicode() - u'A' : 26 + c.unicode() - u'a');
            varint(mask);
            // Four yes-or-no fields share a byte: a dated message in new/ gives 1 + 4 = 5.
            m_block += char((r.inNew ? 1 : 0) | (r.messageIdSynthesized ? 2 : 0) | (r.hasDate ? 4 : 0) | (r.malformed ? 8 : 0));
            signedVarint(r.size);
            signedVarint(r.mtimeMs);
            for (const QString* t : {&r.messageId, &r.subject, &r.from, &r.fromAddress, &r.to, &r.cc})
                varint(number(*t));
            signedVarint(r.dateSecs);
            signedVarint(r.dateOffset);
            varint(number(r.inReplyTo));
            // The count goes ahead of the list so that a reader knows where the references end.
            varint(quint64(r.references.size()));
            for (const QString& x : r.references)
                varint(number(x));
            varint(number(r.listUnsubscribe));
        }
        // Sets the finished records aside and leaves m_block empty for the folder's own block.
        std::swap(body, m_block);
        text(id.account);
        text(id.mailbox);
        signedVarint(stamp.curNs);
        signedVarint(stamp.newNs);
        varint(1);
        varint(1);
        block();
        varint(quint64(texts.size()));
        for (const QString& t : std::as_const(texts))
            text(t);
        block();
        // The records set aside come back now that the texts they point to have been written.
        m_block = body;
        block();
    }
    const QByteArray& bytes() const { return m_file; }

private:
    // Writes seven bits at a time, lowest first, with the top bit set while more follow: 300
    // becomes AC 02. The loop tests at its end, so zero still takes one byte.
    void varint(quint64 v)
    {
        do {
            m_block += char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
            v >>= 7;
        } while (v);
    }
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    void signedVarint(qint64 v) { varint((quint64(v) << 1) ^ quint64(v >> 63)); }
    void text(const QString& t)
    {
        const QByteArray utf8 = t.toUtf8();
        // Counts UTF-8 bytes, not characters: "é" has length 2.
        varint(quint64(utf8.size()));
        m_block += utf8;
    }
    // Takes eight bytes at a time and then the rest as one last word: 20 bytes make two words and
    // a tail of four. The length is mixed in at the start, so zeros added at the end change the
    // sum. The unsigned products wrap around, and the little-endian reads give the same result on
    // any machine.
    static quint64 checksum(const char* p, qsizetype n)
    {
        quint64 h = 0x9e3779b97f4a7c15ULL ^ quint64(n);
        for (; n >= 8; p += 8, n -= 8) {
            h = (h ^ qFromLittleEndian<quint64>(p)) * 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        quint64 tail = 0;
        // The cast to quint8 stops a byte above 7F from being widened as a negative number, which
        // would set every higher bit of the tail.
        for (qsizetype i = 0; i < n; ++i)
            tail |= quint64(quint8(p[i])) << (8 * i);
        h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 29);
    }
    // Closes the block under way: four bytes of length, eight of checksum, then the content. It
    // empties m_block, so the next values written start a new block.
    void block()
    {
        QByteArray head(12, '\0');
        qToLittleEndian<quint32>(quint32(m_block.size()), head.data());
        qToLittleEndian<quint64>(checksum(m_block.constData(), m_block.size()), head.data() + 4);
        m_file += head + m_block;
        m_block.clear();
    }
    QByteArray m_file;
    // Holds the values of the block being built; they reach m_file when block() is called.
    QByteArray m_block;
};

} // namespace

TEST_F(StoreTest, ARestartDecodesFromTheSnapshotWhatTheScanRead)
{
    settleFolders();
    // What a scan reads, held as read (no data folder: nothing saved, nothing mapped).
    QHash<QString, MessageRecord> scanned;
    {
        MailStore store(config, QString());
        store.startIndexing();
        store.waitForIndexing();
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : store.mailboxes(a.id))
                for (const MessageRecord& r : store.messages(a.id, mb.name))
                    scanned.insert(r.unique, r);
    }
    // Guards against an empty comparison, which would pass without testing anything.
    ASSERT_GT(scanned.size(), 20);
    // The returned store is a temporary and is destroyed at the end of this statement, so the next
    // one starts from a finished save.
    openStore(); // indexes and saves
    auto store = openStore();
    // Had a file been examined, the comparison below would check a new scan against the first and
    // say nothing about the snapshot.
    ASSERT_EQ(store->lastIndexingStats().filesExamined, 0); // every record from the snapshot
    int seen = 0, withKeywords = 0;
    for (const Account& a : config.accounts) {
        const QList<MailboxInfo> boxes = store->mailboxes(a.id);
        for (const MailboxInfo& mb : boxes) {
            int unread = 0;
            const QList<MessageRecord> listed = store->messages(a.id, mb.name);
            EXPECT_EQ(mb.total, listed.size()) << mb.name.toStdString();
            for (const MessageRecord& r : listed) {
                SCOPED_TRACE(r.unique.toStdString());
                ASSERT_TRUE(scanned.contains(r.unique));
                EXPECT_EQ(indexedFields(r), indexedFields(scanned.value(r.unique)));
                // Looking a message up by id must give the same fields as listing its mailbox.
                const auto one = store->message(r.id);
                ASSERT_TRUE(one);
                EXPECT_EQ(indexedFields(*one), indexedFields(r));
                unread += !r.isRead();
                withKeywords += !r.keywords.isEmpty();
                ++seen;
            }
            // The mailbox's own unread figure has to agree with a count over the records it lists.
            EXPECT_EQ(mb.unread, unread) << mb.name.toStdString();
        }
    }
    // Each record seen was also in the scan, so equal totals mean that none was lost on the way.
    EXPECT_EQ(seen, scanned.size());
    EXPECT_GT(withKeywords, 0); // the sample's junk carries a keyword
    EXPECT_EQ(store->messageCount(), seen);
}

TEST_F(StoreTest, AnIndexInTheBlockFormIsReadOnceAndReplacedKeepingItsIds)
{
    settleFolders();
    // An index written before the snapshot was mapped, with ids a fresh scan would not
    // give and the folders' real times (so they are trusted as they were).
    QHash<QString, qint64> expected;
    QHash<FolderId, QList<MessageRecord>> byFolder;
    int records = 0;
    {
        // Without a data folder this store leaves no index behind that could be mistaken for the
        // older one written below.
        MailStore fresh(config, QString());
        fresh.startIndexing();
        fresh.waitForIndexing();
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : fresh.mailboxes(a.id))
                for (MessageRecord r : fresh.messages(a.id, mb.name)) {
                    // Shifted so that a renumbering scan could not produce the expected ids by
                    // chance.
                    r.id += 1000;
                    expected.insert(r.messageId, r.id);
                    byFolder[FolderId{a.id, mb.name}] << r;
                    ++records;
                }
    }
    BlockIndexWriter older(5000, records, int(byFolder.size()));
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const auto acc = std::find_if(config.accounts.cbegin(), config.accounts.cend(),
                                      [&](const Account& a) { return a.id == it.key().account; });
        // The stamp has to be the folder's true time: with any other value the store would read
        // the folder again, and the old form's trust would go untested.
        const auto stamp = readFolderStamp(maildir::folderPath(acc->maildir, it.key().mailbox));
        ASSERT_TRUE(stamp);
        older.folder(it.key(), *stamp, it.value());
    }
    // No store has created the data folder yet, as the one above was told to save nothing.
    QDir().mkpath(dir.path() + QStringLiteral("/data"));
    QFile file(dataFile(MailStore::indexFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(older.bytes());
    file.close();

    {
        auto store = openStore();
        EXPECT_EQ(store->lastIndexingStats().foldersRead, 0); // trusted as it was
        EXPECT_EQ(idsByMessageId(*store), expected);
    }
    // Replaced by the mapped form, which the next start reads in place, ids unchanged.
    const auto map = IndexMap::open(dataFile(MailStore::indexFileName()));
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->intact());
    EXPECT_EQ(map->size(), records);
    EXPECT_GE(map->nextId(), 5000);
    // A second start, now from the replaced file: the ids must survive both the conversion and the
    // reading back.
    auto store = openStore();
    EXPECT_EQ(store->lastIndexingStats().foldersRead, 0);
    EXPECT_EQ(idsByMessageId(*store), expected);
    const auto written = store->writeMessage(work.id, QStringLiteral("Drafts"), "Message-ID: <n@x>\n\nbody\n", QStringLiteral("D"));
    ASSERT_TRUE(written);
    EXPECT_GE(written->id, 5000);
}

TEST_F(StoreTest, ADamagedSnapshotIsReadAgainFromDiskAndRewrittenWhole)
{
    settleFolders();
    QHash<QString, qint64> ids;
    int folders = 0;
    {
        auto store = openStore();
        ids = idsByMessageId(*store);
        folders = store->lastIndexingStats().foldersRead;
    }
    QFile index(dataFile(MailStore::indexFileName()));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray good = index.readAll();
    index.close();
    ASSERT_GT(good.size(), 48);
    // The rows follow a 48-byte head and a table of 72-byte entries, whose count is stored at
    // offset 12. A count of 12 would put the first row at 48 + 864 = 912.
    const qsizetype firstRow = 48 + 72 * qsizetype(qFromLittleEndian<quint32>(good.constData() + 12));
    // Damage the checksum finds while the layout still reads: every folder is read
    // again from disk, and the ids come from the names the snapshot still holds.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool idsKept;
    };
    // Rows that keep their ids must stand first: they are compared with ids from the undamaged
    // index, and a later row may replace those with new numbers.
    const QList<Case> cases = {
        {"checksum changed", QByteArray(good).replace(32, 1, QByteArray(1, char(good[32] ^ 0x10))), true},
        {"grown", good + QByteArray(16, '\0'), true},
        {"head cut off", good.mid(48), false},
        {"rows pointing outside", QByteArray(good).replace(firstRow + 16, 8, QByteArray(8, '\xff')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(c.bytes);
        index.close();
        {
            auto store = openStore();
            // Nothing from a damaged snapshot is trusted, so as many folders are read as on the
            // very first start.
            EXPECT_EQ(store->lastIndexingStats().foldersRead, folders);
            const QHash<QString, qint64> now = idsByMessageId(*store);
            EXPECT_EQ(now.size(), ids.size());
            // Where the names in the snapshot cannot be used, messages may be numbered anew; the
            // ids then merely have to be distinct.
            if (c.idsKept) {
                EXPECT_EQ(now, ids);
            }
            QSet<qint64> distinct;
            for (qint64 id : now)
                distinct.insert(id);
            EXPECT_EQ(distinct.size(), now.size()); // no id given twice
            // The start after this one is measured against the ids just given, whether they were
            // kept or new.
            ids = now;
        }
        // The store has closed by now, so the file it rewrote can be opened and checked on its
        // own.
        const auto map = IndexMap::open(dataFile(MailStore::indexFileName()));
        ASSERT_TRUE(map);
        EXPECT_TRUE(map->intact());
        auto store = openStore();
        // The repair has to last: this start trusts every folder again and finds the same ids.
        EXPECT_EQ(store->lastIndexingStats().foldersRead, 0);
        EXPECT_EQ(idsByMessageId(*store), ids);
    }
}
