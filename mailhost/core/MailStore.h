#pragma once

#include "mailhost/core/HostConfig.h"
#include "mailhost/core/IndexSnapshot.h"
#include "mailhost/core/Library.h"
#include "mailhost/core/MessageRecord.h"
#include "mailhost/mime/MessageParser.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>

#include <atomic>
#include <functional>
#include <optional>

namespace quorvane::mailhost {

struct MailboxInfo {
    QString name;
    int total = 0;
    int unread = 0;
};

struct StateChange {
    std::optional<bool> read;
    std::optional<bool> flagged;
    std::optional<bool> junk;
    std::optional<bool> deleted;
    std::optional<bool> replied;
};

enum class RefindFailure { NotFound, IdentityMismatch };

// What one indexing run did.
struct IndexingStats {
    int foldersRead = 0;    // folders whose files were listed and examined
    int foldersTrusted = 0; // folders taken from the saved index unread (times unchanged)
    int filesExamined = 0;
    int headersParsed = 0;
};

// The accounts' Maildir folders and the library index over them. Reads are safe
// from any thread; changes are serialized. Indexing runs on worker threads and
// reports progress; changes are refused while it runs.
class MailStore : public QObject {
    Q_OBJECT
public:
    MailStore(HostConfig config, QString dataDir, QObject* parent = nullptr);
    ~MailStore() override;

    QList<Account> accounts() const { return m_config.accounts; }
    std::optional<Account> account(const QString& id) const;
    QString dataDir() const { return m_dataDir; }

    // Standard mailboxes first (INBOX, Drafts, Sent, Archive, Junk, Trash), then the rest.
    QList<MailboxInfo> mailboxes(const QString& accountId) const;
    QList<MessageRecord> messages(const QString& accountId, const QString& mailbox) const; // newest first
    // The same messages, in the same order, decoded one at a time for `each` (told first
    // how many there are) and not kept.
    void visitMessages(const QString& accountId, const QString& mailbox, const std::function<void(qsizetype)>& count,
                       const std::function<void(const MessageRecord&)>& each) const;
    // The same messages' ids in the same order, without decoding their summaries.
    QList<qint64> messageIds(const QString& accountId, const QString& mailbox) const;
    std::optional<MessageRecord> message(qint64 id) const;
    int messageCount() const;

    // The message as it is on disk now: one moved behind the host's back is looked up
    // again (its mailbox and flags follow the file).
    std::optional<MessageRecord> located(qint64 id);
    // Re-finds a message named by a request: the library id must exist and carry the
    // same Message-ID. A message moved behind the host's back is looked up again on disk.
    std::optional<MessageRecord> refind(qint64 id, const QString& messageId, RefindFailure* why = nullptr);

    QString filePath(const MessageRecord& record) const;
    // The message file's bytes; nullopt, with the reason, when the message is unknown or
    // its file cannot be read.
    std::optional<QByteArray> readRaw(qint64 id, QString* error = nullptr) const;
    // The parsed message; nullopt, with the reason, as for readRaw.
    std::optional<ParsedMessage> readParsed(qint64 id, QString* error = nullptr) const;
    // For showing: a file that cannot be read shows as an empty message.
    ParsedMessage parsed(qint64 id) const;

    // Moves are renames inside the account; the library id stays.
    std::optional<MessageRecord> move(qint64 id, const QString& mailbox, QString* error = nullptr);
    std::optional<MessageRecord> changeState(qint64 id, const StateChange& change, QString* error = nullptr);
    // Writes a new message (or a new version of one, keeping its id and file name).
    std::optional<MessageRecord> writeMessage(const QString& accountId, const QString& mailbox,
                                              const QByteArray& raw, const QString& flags,
                                              std::optional<qint64> replaceId = std::nullopt,
                                              QString* error = nullptr);

    void startIndexing();
    bool isIndexing() const { return m_indexing.load(); }
    bool isIndexed() const { return m_indexed.load(); }
    // Blocks until the running indexing ends (tests and tools).
    void waitForIndexing();
    IndexingStats lastIndexingStats() const;

    // The saved index; the journal next to it holds the changes made since it was saved.
    static QString indexFileName() { return QStringLiteral("library-index.bin"); }
    // The older index (JSON lines, no folder times), still read so that ids survive.
    static QString legacyIndexFileName() { return QStringLiteral("library-index.jsonl"); }
    static QString journalFileName() { return QStringLiteral("library-index.journal"); }

Q_SIGNALS:
    void indexingProgress(int done, int total);
    void indexingFinished();
    // Mail an indexing run found in an INBOX under a name it had never seen: newly
    // delivered (never one the host moved there, which keeps its name). Sent from the
    // indexing thread after the run, before indexingFinished, while changes are allowed;
    // never for the first run over a library without an index.
    void newInboxMail(const QList<qint64>& ids);
    void messagesChanged(const QString& accountId, const QString& mailbox);

private:
    void runIndexing();
    void appendJournal(const MessageRecord& record);
    bool saveIndex();
    // The library over the snapshot just saved, when it reads back whole.
    std::optional<Library> reopenIndex(qsizetype expected);
    std::optional<MessageRecord> relocate(const MessageRecord& record);
    std::optional<MessageRecord> renameTo(const MessageRecord& record, const QString& mailbox,
                                          const QString& flags, QString* error);

    HostConfig m_config;
    QString m_dataDir;
    mutable QReadWriteLock m_lock;
    Library m_library;
    QHash<FolderId, FolderStamp> m_folders; // as the last indexing found them
    IndexingStats m_stats;
    qint64 m_nextId = 1;
    QMutex m_writeMutex;
    std::atomic<bool> m_indexing{false};
    std::atomic<bool> m_indexed{false};
    QFuture<void> m_indexRun;
    QList<qint64> m_newInboxMail; // the indexing thread's, for the run under way
};

} // namespace quorvane::mailhost
