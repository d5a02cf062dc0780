/*
 * Keeps message records in two layers: a read-only mapped snapshot (m_base) and, above it, decoded
 * records in m_changed. Lookups ask m_changed first, then the snapshot unless m_dropped hides the
 * id; listings and counts walk the live snapshot rows and then add m_changed. insert and
 * takeAllBut keep m_dropped in step, so no id is answered twice. Nothing here locks, so callers
 * that share a Library between threads must guard it themselves.
 */
#include "mailhost/core/Library.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvane::mailhost {

// A record changed since the snapshot lives in m_changed and its snapshot row counts
// as dropped, so a row is live exactly when its id is not in m_dropped.

Library::Library(std::shared_ptr<const IndexMap> base) : m_base(std::move(base))
{
    // One slot per snapshot folder, empty until setKeywordNames fills it: resolved indexes this
    // list by folder number without a bounds check of its own.
    if (m_base)
        m_keywordNames.resize(m_base->folderCount());
}

void Library::setKeywordNames(int baseFolder, QStringList namesByLetter)
{
    if (baseFolder >= 0 && baseFolder < m_keywordNames.size())
        m_keywordNames[baseFolder] = std::move(namesByLetter);
}

bool Library::liveRow(qsizetype row) const { return m_dropped.isEmpty() || !m_dropped.contains(m_base->idAt(row)); }

// Turns the lower-case flag letters into keyword names through the folder's table, where 'a' is
// index 0: with flags "Sc" the letter c reads names[2], and S is passed over. A letter past the
// table or with an empty name adds nothing.
MessageRecord Library::resolved(MessageRecord r, int baseFolder) const
{
    const QStringList& names = m_keywordNames[baseFolder];
    if (names.isEmpty())
        return r;
    for (QChar c : std::as_const(r.flags))
        if (c >= u'a' && c <= u'z' && c.unicode() - u'a' < names.size() && !names[c.unicode() - u'a'].isEmpty())
            r.keywords << names[c.unicode() - u'a'];
    return r;
}

std::optional<MessageRecord> Library::find(qint64 id) const
{
    if (auto it = m_changed.constFind(id); it != m_changed.constEnd())
        return *it;
    if (!m_base || m_dropped.contains(id))
        return std::nullopt;
    const qsizetype row = m_base->find(id);
    if (row < 0)
        return std::nullopt;
    auto r = m_base->decode(row);
    if (!r)
        return std::nullopt;
    return resolved(std::move(*r), m_base->folderAt(row));
}

bool Library::contains(qint64 id) const
{
    return m_changed.contains(id) || (m_base && !m_dropped.contains(id) && m_base->find(id) >= 0);
}

// Holds because m_dropped takes only ids found in the snapshot: 100 rows, 3 of them dropped, and 2
// changed records give 99.
qsizetype Library::size() const { return (m_base ? m_base->size() - m_dropped.size() : 0) + m_changed.size(); }

void Library::insert(MessageRecord record)
{
    // A replaced snapshot row must be hidden, or the listings would return both versions and size
    // would count the message twice. An id the snapshot lacks must stay out of m_dropped, since
    // size subtracts every entry there.
    if (m_base && m_base->find(record.id) >= 0)
        m_dropped.insert(record.id);
    m_changed.insert(record.id, std::move(record));
}

QList<MessageRecord> Library::recordsIn(const FolderId& folder) const
{
    QList<MessageRecord> out;
    if (const int f = m_base ? m_base->folderIndex(folder) : -1; f >= 0) {
        for (qsizetype row = 0; row < m_base->size(); ++row)
            if (m_base->folderAt(row) == f && liveRow(row))
                if (auto r = m_base->decode(row))
                    out << resolved(std::move(*r), f);
    }
    for (const MessageRecord& r : m_changed)
        if (r.accountId == folder.account && r.mailbox == folder.mailbox)
            out << r;
    return out;
}

QList<qint64> Library::orderIn(const FolderId& folder) const
{
    std::vector<std::pair<qint64, qint64>> keyed; // (date, id)
    if (const int f = m_base ? m_base->folderIndex(folder) : -1; f >= 0) {
        for (qsizetype row = 0; row < m_base->size(); ++row)
            if (m_base->folderAt(row) == f && liveRow(row))
                keyed.emplace_back(m_base->dateSecsAt(row), m_base->idAt(row));
    }
    for (const MessageRecord& r : m_changed)
        if (r.accountId == folder.account && r.mailbox == folder.mailbox)
            keyed.emplace_back(r.dateSecs, r.id);
    // Pairs compare by date, then id, so descending order puts (200, 4) before (100, 9) before
    // (100, 7), and the ids come out as 4, 9, 7.
    std::sort(keyed.begin(), keyed.end(), std::greater<>());
    QList<qint64> out;
    out.reserve(qsizetype(keyed.size()));
    for (const auto& [date, id] : keyed)
        out << id;
    return out;
}

QHash<FolderId, int> Library::countsByFolder() const
{
    QHash<FolderId, int> out;
    if (m_base) {
        QList<int> counts(m_base->folderCount(), 0);
        for (qsizetype row = 0; row < m_base->size(); ++row)
            if (liveRow(row))
                ++counts[m_base->folderAt(row)];
        for (int f = 0; f < counts.size(); ++f)
            if (counts[f] > 0)
                out[m_base->folder(f)] += counts[f];
    }
    for (const MessageRecord& r : m_changed)
        ++out[FolderId{r.accountId, r.mailbox}];
    return out;
}

QHash<QString, std::pair<int, int>> Library::tally(const QString& accountId) const
{
    QHash<QString, std::pair<int, int>> out;
    if (m_base) {
        QList<std::pair<int, int>> counts(m_base->folderCount(), {0, 0});
        QList<bool> ours(m_base->folderCount(), false);
        for (int f = 0; f < ours.size(); ++f)
            ours[f] = m_base->folder(f).account == accountId;
        for (qsizetype row = 0; row < m_base->size(); ++row) {
            const int f = m_base->folderAt(row);
            if (!ours[f] || !liveRow(row))
                continue;
            ++counts[f].first;
            if (!(m_base->flagMaskAt(row) & IndexMap::kSeenFlag))
                ++counts[f].second;
        }
        for (int f = 0; f < counts.size(); ++f) {
            if (!ours[f])
                continue;
            // Indexing creates the entry, so a snapshot folder of this account with no live rows
            // is still listed, with 0 and 0.
            auto& [total, unread] = out[m_base->folder(f).mailbox];
            total += counts[f].first;
            unread += counts[f].second;
        }
    }
    for (const MessageRecord& r : m_changed) {
        if (r.accountId != accountId)
            continue;
        auto& [total, unread] = out[r.mailbox];
        ++total;
        if (!r.isRead())
            ++unread;
    }
    return out;
}

QList<MessageRecord> Library::takeAllBut(const QSet<FolderId>& keep)
{
    QList<MessageRecord> out;
    if (m_base) {
        QList<bool> kept(m_base->folderCount(), false);
        for (int f = 0; f < kept.size(); ++f)
            kept[f] = keep.contains(m_base->folder(f));
        const bool hintsOnly = !m_base->intact();
        for (qsizetype row = 0; row < m_base->size(); ++row) {
            const int f = m_base->folderAt(row);
            if (kept[f] || !liveRow(row))
                continue;
            // Dropped before decoding, so a row whose bytes fail to decode also leaves the library
            // instead of lingering in size and contains.
            m_dropped.insert(m_base->idAt(row));
            auto r = m_base->decode(row);
            if (!r)
                continue;
            if (hintsOnly) {
                // No file has size -1, so the indexing run cannot match these records to a file
                // and parses its headers afresh, while still reusing the id.
                r->size = -1;
                r->mtimeMs = -1;
            }
            out << resolved(std::move(*r), f);
        }
    }
    for (auto it = m_changed.begin(); it != m_changed.end();) {
        if (keep.contains(FolderId{it->accountId, it->mailbox})) {
            ++it;
            continue;
        }
        out << std::move(*it);
        it = m_changed.erase(it);
    }
    return out;
}

void Library::updateChangedIn(const FolderId& folder, const std::function<void(MessageRecord&)>& change)
{
    for (MessageRecord& r : m_changed)
        if (r.accountId == folder.account && r.mailbox == folder.mailbox)
            change(r);
}

} // namespace quorvane::mailhost
