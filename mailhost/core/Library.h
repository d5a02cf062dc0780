#pragma once

// The library's records in memory: the mapped snapshot, decoded only where a request
// asks, under the records written, moved or found since it was made. A restart with
// nothing changed therefore holds no decoded record at all.

#include "mailhost/core/IndexSnapshot.h"
#include "mailhost/core/MessageRecord.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane::mailhost {

class Library {
public:
    Library() = default;
    explicit Library(std::shared_ptr<const IndexMap> base);

    const std::shared_ptr<const IndexMap>& base() const { return m_base; }
    // The keyword names of a snapshot folder's letters (index 0: 'a'), given to the
    // records decoded from it.
    void setKeywordNames(int baseFolder, QStringList namesByLetter);

    std::optional<MessageRecord> find(qint64 id) const;
    bool contains(qint64 id) const;
    qsizetype size() const;
    void insert(MessageRecord record);

    // The records of one folder, in no particular order.
    QList<MessageRecord> recordsIn(const FolderId& folder) const;
    // The ids of one folder, newest first by Date header (then by id, newest first), as
    // the decoded records of recordsIn would sort, without decoding them.
    QList<qint64> orderIn(const FolderId& folder) const;
    // Every folder that holds a record, with how many.
    QHash<FolderId, int> countsByFolder() const;
    // Totals and unread counts of an account's folders, by mailbox, without decoding.
    QHash<QString, std::pair<int, int>> tally(const QString& accountId) const;
    // Takes out every record of the folders not in `keep` and hands them over decoded.
    // From a snapshot that failed its checksum they carry no size or time, so nothing
    // but their id and unique name is trusted.
    QList<MessageRecord> takeAllBut(const QSet<FolderId>& keep);
    // Changes the records (not from the snapshot) of one folder in place.
    void updateChangedIn(const FolderId& folder, const std::function<void(MessageRecord&)>& change);

private:
    bool liveRow(qsizetype row) const;
    MessageRecord resolved(MessageRecord r, int baseFolder) const;

    std::shared_ptr<const IndexMap> m_base;
    QList<QStringList> m_keywordNames; // by snapshot folder
    QHash<qint64, MessageRecord> m_changed; // newer than the snapshot's, or not in it
    QSet<qint64> m_dropped;                 // snapshot records that are gone
};

} // namespace quorvane::mailhost
