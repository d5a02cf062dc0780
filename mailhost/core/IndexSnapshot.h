#pragma once

// The library index on disk: every message's summary and library id, grouped by the
// Maildir folder it was read from, with the folder's modification times at that
// read. A restart trusts a folder whose times have not moved and reads only the
// others again.
//
// The snapshot is binary, in blocks that carry their length and a checksum, so damage
// costs a block. Each folder has a table of its distinct texts: a sender, a recipient
// or a thread's message id is stored, converted and held in memory once. It is read a
// block at a time: loading holds no second copy of the file or of the records.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

namespace quorvane::mailhost {

struct MessageRecord;

// One Maildir folder of an account.
struct FolderId {
    QString account;
    QString mailbox;
    bool operator==(const FolderId&) const = default;
};
inline size_t qHash(const FolderId& f, size_t seed = 0) { return qHashMulti(seed, f.account, f.mailbox); }

// The modification times (nanoseconds) of a folder's cur/ and new/ when its files were
// read; unknown (-1) when they were too recent to prove that no later change shares them.
struct FolderStamp {
    qint64 curNs = -1;
    qint64 newNs = -1;
    bool known() const { return curNs >= 0 && newNs >= 0; }
    bool operator==(const FolderStamp&) const = default;
};

// The folder's stamp as it is now; nothing when cur/ is missing.
std::optional<FolderStamp> readFolderStamp(const QString& folderPath);

struct LoadedIndex {
    qint64 nextId = 1;
    QHash<qint64, MessageRecord> records;
    // Folders whose records are complete, with their stamps; the records of a folder
    // the snapshot does not list (an older format, damage) are only hints.
    QHash<FolderId, FolderStamp> folders;
};

// Reads the snapshot at `path` into `out` (records, stamps, next id). False when there
// is no readable snapshot; what was read before damage is kept, folder by folder.
bool readIndexSnapshot(const QString& path, LoadedIndex* out);
// Reads the older format (one JSON record per line, no folder stamps) or the journal
// (records written since the snapshot), later lines replacing earlier ones by id.
bool readIndexLines(const QString& path, LoadedIndex* out, QList<qint64>* idsRead = nullptr);

// Writes the snapshot: the records of each folder with its stamp.
bool writeIndexSnapshot(QIODevice* device, qint64 nextId, const QHash<qint64, MessageRecord>& records,
                        const QHash<FolderId, FolderStamp>& folders);

// One journal line for a record.
QByteArray indexLine(const MessageRecord& record);

// Makes the last reference share the In-Reply-To text when they are the same.
void shareReplyReference(MessageRecord& record);

} // namespace quorvane::mailhost
