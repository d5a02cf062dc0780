#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/mime/Maildir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    QTemporaryDir dir;
    HostConfig config;
    Account work, home;
};

} // namespace

TEST_F(StoreTest, IndexesTheSampleMailboxIncludingMalformedFiles)
{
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
