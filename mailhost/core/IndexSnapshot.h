#pragma once

// The library index on disk: every message's summary and library id, grouped by the
// Maildir folder it was read from, with the folder's modification times at that
// read. A restart trusts a folder whose times have not moved and reads only the
// others again.
//
// The snapshot is mapped, not loaded: a table of fixed-size rows sorted by library id
// answers lookups, folder listings and unread counts in place, and a message's summary
// is decoded from the file only when a request asks for it. Each folder has a table of
// its distinct texts, so a sender or a thread's message id is stored once. The older
// forms (blocks read whole; JSON lines) are still read once, then replaced.

#include <QHash>
#include <QList>
#include <QString>

#include "mailhost/core/MessageRecord.h"

#include <memory>
#include <optional>

class QIODevice;

namespace quorvane::mailhost {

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

// Reads the older binary snapshot at `path` into `out` (records, stamps, next id).
// False when there is no readable snapshot of that form; what was read before damage
// is kept, folder by folder.
bool readIndexSnapshot(const QString& path, LoadedIndex* out);
// Reads the older format (one JSON record per line, no folder stamps) or the journal
// (records written since the snapshot), later lines replacing earlier ones by id.
bool readIndexLines(const QString& path, LoadedIndex* out, QList<qint64>* idsRead = nullptr);

// The snapshot as it is written now, read in place. Every offset and length in it is
// checked before use, so damaged bytes give a refusal or a record that fails to
// decode, never a read outside the file.
class IndexMap {
public:
    // The file mapped; null when it is missing, not a regular file, or not laid out
    // in this form.
    static std::shared_ptr<const IndexMap> open(const QString& path);
    // The same over bytes in memory.
    static std::shared_ptr<const IndexMap> fromBytes(QByteArray bytes);
    ~IndexMap();
    IndexMap(const IndexMap&) = delete;
    IndexMap& operator=(const IndexMap&) = delete;

    // False when the bytes do not match their checksum: the layout holds, records still
    // decode safely, but what they say is only a hint.
    bool intact() const { return m_intact; }
    // Above every id in the table.
    qint64 nextId() const { return m_nextId; }

    int folderCount() const { return int(m_folders.size()); }
    const FolderId& folder(int index) const { return m_folders[index].id; }
    FolderStamp stamp(int index) const { return m_folders[index].stamp; }
    // The flag letters used by any record of the folder (as flagMaskAt).
    quint64 folderFlagMask(int index) const { return m_folders[index].flagUnion; }
    int folderIndex(const FolderId& folder) const;

    qsizetype size() const { return m_rows; }
    qint64 idAt(qsizetype row) const;
    int folderAt(qsizetype row) const;
    // The record's flag letters, a bit each: A-Z from bit 0, a-z from bit 26.
    quint64 flagMaskAt(qsizetype row) const;
    qsizetype find(qint64 id) const; // the row, or -1
    // The record in `row` (keywords unresolved); nothing when its bytes do not decode.
    std::optional<MessageRecord> decode(qsizetype row) const;
    // The record's Date header (seconds, as decode gives it; 0 when it does not decode), read
    // without decoding its texts: what ordering a folder needs.
    qint64 dateSecsAt(qsizetype row) const;

    static constexpr quint64 kLowerCaseFlags = ((quint64(1) << 26) - 1) << 26;
    static constexpr quint64 kSeenFlag = quint64(1) << ('S' - 'A');

private:
    struct Folder {
        FolderId id;
        FolderStamp stamp;
        quint64 textIndex = 0; // offset of (texts + 1) u32 ends, relative to textData
        quint64 textCount = 0;
        quint64 textData = 0;
        quint64 textBytes = 0;
        quint64 flagUnion = 0;
    };
    IndexMap() = default;
    bool load();
    QString textOf(const Folder& folder, quint64 number, bool* ok) const;

    const char* m_data = nullptr;
    qsizetype m_size = 0;
    QByteArray m_bytes;   // the bytes when not mapped
    void* m_mapped = nullptr;
    qsizetype m_rows = 0;
    quint64 m_rowsAt = 0;
    qint64 m_nextId = 1;
    bool m_intact = false;
    QList<Folder> m_folders;
};

// Builds a snapshot in the mapped form, a folder at a time, so that only one folder's
// records need be decoded at once.
class IndexMapWriter {
public:
    IndexMapWriter();
    ~IndexMapWriter();
    void addFolder(const FolderId& folder, const FolderStamp& stamp, const QList<MessageRecord>& records);
    QByteArray finish(qint64 nextId);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One journal line for a record.
QByteArray indexLine(const MessageRecord& record);

// Makes the last reference share the In-Reply-To text when they are the same.
void shareReplyReference(MessageRecord& record);

} // namespace quorvane::mailhost
