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

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quorvane::mailhost;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        work = config.accounts[0];
        home = config.accounts[1];
    }
    std::unique_ptr<MailStore> openStore()
    {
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
        return 0;
    }
    // Every message's id by Message-ID, across accounts and mailboxes.
    QHash<QString, qint64> idsByMessageId(MailStore& store)
    {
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
        QDirIterator it(dir.path() + QStringLiteral("/mail"), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("/cur")) || path.endsWith(QLatin1String("/new"))) {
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
    ASSERT_TRUE(test::writeHostileMessages(work.maildir));
    auto store = openStore();
    const auto boxes = store->mailboxes(work.id);
    QStringList names;
    for (const auto& mb : boxes)
        names << mb.name;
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
            EXPECT_LT(r.size, 16 * 1024);
        }
    }
}

TEST_F(StoreTest, LibraryIdsSurviveMovesAndRestarts)
{
    qint64 id = 0, moved = 0;
    {
        auto store = openStore();
        id = idOf(*store, QStringLiteral("climb-1@example.net"));
        ASSERT_GT(id, 0);
        const auto r = store->move(id, QStringLiteral("Archive"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->id, id);
        EXPECT_EQ(r->mailbox, QStringLiteral("Archive"));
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
        if (file.readAll().contains("gruesse@familie.example"))
            victim = f;
    }
    ASSERT_FALSE(victim.isEmpty());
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
    EXPECT_TRUE(store->refind(id, QStringLiteral("<inv-4471@supplier.example>"), &why));
    EXPECT_FALSE(store->refind(id, QStringLiteral("other@supplier.example"), &why));
    EXPECT_EQ(why, RefindFailure::IdentityMismatch);
    EXPECT_FALSE(store->refind(999999, QStringLiteral("inv-4471@supplier.example"), &why));
    EXPECT_EQ(why, RefindFailure::NotFound);

    const auto r = store->message(id);
    const QString path = store->filePath(*r);
    ASSERT_TRUE(QFile::rename(path, work.maildir + QStringLiteral("/.Archive/cur/") + r->fileName()));
    const auto found = store->refind(id, QStringLiteral("inv-4471@supplier.example"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mailbox, QStringLiteral("Archive"));
}

TEST_F(StoreTest, StateChangesUseFlagsAndTheJunkKeyword)
{
    auto store = openStore();
    const qint64 id = idOf(*store, QStringLiteral("cw-212@cloudweekly.example"));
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
    EXPECT_EQ(maildir::Keywords(work.maildir + QStringLiteral("/.Junk")).nameForLetter(r->flags.back()),
              maildir::kJunkKeyword);
    r = store->changeState(id, StateChange{.junk = false, .deleted = true});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isJunk());
    EXPECT_TRUE(r->isDeleted());
    EXPECT_TRUE(QFile::exists(store->filePath(*r)));

    QString error;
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
    const auto fullKeywordFile = [](const QString& folder) {
        QFile f(folder + QStringLiteral("/dovecot-keywords"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int n = 0; n < 26; ++n)
            f.write(QByteArray::number(n) + " label" + QByteArray::number(n) + '\n');
    };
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
        auto store = openStore();
        const QString target = QStringLiteral("Kept%1").arg(n++);
        ASSERT_TRUE(maildir::ensureFolder(work.maildir, target));
        c.prepare(maildir::folderPath(work.maildir, target));
        const qint64 id = idOf(*store, QStringLiteral("cw-212@cloudweekly.example"));
        ASSERT_TRUE(store->changeState(id, StateChange{.junk = true}));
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
            EXPECT_TRUE(error.contains(maildir::kJunkKeyword)) << error.toStdString();
            EXPECT_EQ(now->mailbox, QStringLiteral("INBOX"));
            EXPECT_TRUE(QFile::exists(before));
        }
        ASSERT_TRUE(store->move(id, QStringLiteral("INBOX")));
        ASSERT_TRUE(store->changeState(id, StateChange{.junk = false}));
    }
}

TEST_F(StoreTest, WritingANewVersionKeepsTheMessagesIdentity)
{
    auto store = openStore();
    QSignalSpy changed(store.get(), &MailStore::messagesChanged);
    const auto first = store->writeMessage(work.id, QStringLiteral("Drafts"),
                                           "Message-ID: <d1@x>\nSubject: one\n\nbody\n", QStringLiteral("DS"));
    ASSERT_TRUE(first);
    const auto second = store->writeMessage(work.id, QStringLiteral("Sent"), "Message-ID: <d1@x>\nSubject: two\n\nbody\n",
                                            QStringLiteral("S"), first->id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->unique, first->unique);
    EXPECT_EQ(second->subject, QStringLiteral("two"));
    EXPECT_FALSE(QFile::exists(store->filePath(*first)));
    EXPECT_TRUE(QFile::exists(store->filePath(*second)));
    EXPECT_GE(changed.count(), 2);

    // The journal keeps the new id across a restart without a full rewrite.
    store.reset();
    auto reopened = openStore();
    EXPECT_EQ(idOf(*reopened, QStringLiteral("d1@x")), first->id);
}

TEST(StoreIndexing, RunsOffTheMainThreadAndReportsProgress)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Big");
    ASSERT_TRUE(maildir::ensureFolder(root, QStringLiteral("INBOX")));
    for (int i = 0; i < 3000; ++i) {
        QFile f(root + QStringLiteral("/cur/%1.M1P1Q1.test:2,S").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Message-ID: <m%1@x>\nSubject: s%1\n\nbody\n").arg(i).toUtf8());
    }
    MailStore store(HostConfig::forMaildir(root), dir.path() + QStringLiteral("/data"));
    QList<int> progress;
    bool finished = false;
    QObject::connect(&store, &MailStore::indexingProgress, &store, [&](int done, int) {
        if (!finished)
            progress << done;
    });
    QObject::connect(&store, &MailStore::indexingFinished, &store, [&] { finished = true; });
    store.startIndexing();
    EXPECT_TRUE(store.isIndexing()); // the caller's thread is already free
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int done) { return done > 0 && done < 3000; }));
    EXPECT_EQ(store.messageCount(), 3000);
}

TEST(StoreRelocation, AUniqueNameIsMatchedLiterallyNeverAsAPattern)
{
    // Each unique name, taken as a wildcard pattern, would match its neighbour's file.
    struct Case {
        QString unique, neighbour;
    };
    const Case cases[] = {{QStringLiteral("1700.M1P1*.host"), QStringLiteral("1700.M1P1Q9.host:2,S")},
                          {QStringLiteral("1700.M1P1Q?.host"), QStringLiteral("1700.M1P1Q9.host:2,S")},
                          {QStringLiteral("1700.M1P1Q[89].host"), QStringLiteral("1700.M1P1Q9.host:2,S")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unique.toStdString());
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/mail");
        for (const QString& box : {QStringLiteral("INBOX"), QStringLiteral("Archive"), QStringLiteral("Trash")})
            ASSERT_TRUE(maildir::ensureFolder(root, box));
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
        EXPECT_FALSE(store.located(id));
    }
}

TEST(StoreIndexing, MailInNewIsReadWhereItIsWhateverItsName)
{
    // Other programs deliver to new/ with or without an info part.
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/mail");
    ASSERT_TRUE(maildir::ensureFolder(root, QStringLiteral("INBOX")));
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
    EXPECT_FALSE(store->readRaw(id, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("The message file cannot be read"))) << why.toStdString();
    EXPECT_FALSE(store->readParsed(id));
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
            if (const auto r = store->writeMessage(work.id, QStringLiteral("Drafts"), raw, QStringLiteral("DS"))) {
                saved.append({r->id, r->unique});
                ++accepted;
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Re-indexing starts while a save is under way.
        const int before = accepted;
        while (accepted == before)
            std::this_thread::yield();
        store->startIndexing();
        store->waitForIndexing();
    }
    stop = true;
    writer.join();

    auto keepsEveryDraft = [&](MailStore& s) {
        for (const auto& [id, unique] : saved) {
            const auto r = s.message(id);
            ASSERT_TRUE(r) << "draft " << id << " lost its id";
            EXPECT_EQ(r->unique, unique);
        }
    };
    keepsEveryDraft(*store);
    // After a restart too: the index and its journal agree.
    store.reset();
    auto reopened = openStore();
    keepsEveryDraft(*reopened);
}

TEST_F(StoreTest, ARestartReadsOnlyTheFoldersThatChanged)
{
    settleFolders();
    QHash<QString, qint64> ids;
    int folders = 0;
    {
        auto store = openStore();
        ids = idsByMessageId(*store);
        folders = store->lastIndexingStats().foldersRead;
        EXPECT_EQ(folders, 12); // six per account
    }
    {
        // Nothing changed: no folder is listed, no file looked at, ids as they were.
        auto store = openStore();
        const IndexingStats stats = store->lastIndexingStats();
        EXPECT_EQ(stats.foldersRead, 0);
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
    const int filesThere = int(QDir(archive).entryList(QDir::Files).size());
    QFile delivered(archive + QStringLiteral("1747200000.M1P1Q1.other:2,"));
    ASSERT_TRUE(delivered.open(QIODevice::WriteOnly));
    delivered.write("Message-ID: <delivered@x>\nSubject: late\n\nbody\n");
    delivered.close();
    {
        auto store = openStore();
        const IndexingStats stats = store->lastIndexingStats();
        EXPECT_EQ(stats.foldersRead, 1);
        EXPECT_EQ(stats.filesExamined, filesThere + 1);
        EXPECT_EQ(stats.headersParsed, 1);
        QHash<QString, qint64> now = idsByMessageId(*store);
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
        ASSERT_TRUE(store->move(id, QStringLiteral("Archive")));
        ASSERT_TRUE(store->changeState(id, StateChange{.read = true}));
    }
    auto store = openStore();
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
    QByteArray lines = "{\"version\":1,\"nextId\":5000}\n";
    {
        auto store = openStore();
        fresh = idsByMessageId(*store);
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : store->mailboxes(a.id))
                for (MessageRecord r : store->messages(a.id, mb.name)) {
                    r.id += 1000;
                    lines += indexLine(r);
                }
    }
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
    EXPECT_FALSE(QFile::exists(dataFile(MailStore::legacyIndexFileName())));
    const auto written = store->writeMessage(work.id, QStringLiteral("Drafts"), "Message-ID: <n@x>\n\nbody\n", QStringLiteral("D"));
    ASSERT_TRUE(written);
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
    const QByteArray good = index.readAll();
    index.close();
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
        EXPECT_EQ(store->messageCount(), total);
        QSet<qint64> ids;
        for (const auto& [messageId, id] : idsByMessageId(*store).asKeyValueRange())
            ids.insert(id);
        EXPECT_EQ(ids.size(), idsByMessageId(*store).size()); // no id given twice
    }
}
