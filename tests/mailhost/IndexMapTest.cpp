// The mapped library index read back: what was written decodes field for field, and
// damaged bytes are refused or flagged, never read outside the file.
#include "mailhost/core/IndexSnapshot.h"
#include "mailhost/core/Library.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvane::mailhost;

namespace {

// Every stored field, keywords aside (they come from the folder's keyword file).
auto fields(const MessageRecord& r)
{
    // The tuple lets one EXPECT_EQ compare every listed field. A stored field added to
    // MessageRecord must be added here too, or a fault in writing or reading it goes unnoticed.
    return std::make_tuple(r.id, r.accountId, r.mailbox, r.unique, r.flags, r.inNew, r.size, r.mtimeMs, r.messageId,
                           r.messageIdSynthesized, r.subject, r.from, r.fromAddress, r.to, r.cc, r.hasDate, r.dateSecs,
                           r.dateOffset, r.inReplyTo, r.references, r.listUnsubscribe, r.malformed);
}

MessageRecord record(qint64 id, const QString& mailbox, const QString& unique)
{
    MessageRecord r;
    r.id = id;
    r.accountId = QStringLiteral("work");
    r.mailbox = mailbox;
    r.unique = unique;
    r.messageId = QStringLiteral("m%1@x.example").arg(id);
    return r;
}

// Three records lie in INBOX (3, 7, 8) and one in Lists/dev (1000000000000). The tests below count
// on these ids, folders and flags for their sizes, tallies and absent ids, so a change here means
// working those numbers out again.
QList<MessageRecord> varied()
{
    QList<MessageRecord> out;
    MessageRecord plain = record(3, QStringLiteral("INBOX"), QStringLiteral("1700000000.M1P1Q1.host"));
    plain.flags = QStringLiteral("FS");
    plain.size = 4096;
    plain.mtimeMs = 1700000000123;
    plain.subject = QStringLiteral("Quarterly numbers");
    plain.from = QStringLiteral("Ana Silva <ana@x.example>");
    plain.fromAddress = QStringLiteral("ana@x.example");
    plain.to = QStringLiteral("Ben <ben@x.example>, Chloe <chloe@x.example>");
    plain.hasDate = true;
    plain.dateSecs = 1747000000;
    // A negative offset, -18000 seconds; the reply below has a positive one that is not a whole
    // hour, 19800.
    plain.dateOffset = -5 * 3600;
    out << plain;

    MessageRecord reply = plain; // shares its sender and recipients through the text table
    reply.id = 7;
    reply.unique = QStringLiteral("1700000001.M2P1Q1.host");
    reply.messageId = QStringLiteral("reply@x.example");
    // Characters beyond ASCII, so a text measured in characters where bytes are meant, or the
    // reverse, would come back wrong.
    reply.subject = QStringLiteral("Re: Quarterly numbers — n°2 月次報告");
    reply.inReplyTo = QStringLiteral("m3@x.example");
    reply.references = {QStringLiteral("root@x.example"), QStringLiteral("m3@x.example")};
    reply.flags = QStringLiteral("RSab"); // keyword letters too
    reply.dateOffset = 5 * 3600 + 1800;
    out << reply;

    MessageRecord fresh = record(8, QStringLiteral("INBOX"), QStringLiteral("1700000002.M3P1Q1.host"));
    fresh.inNew = true; // no flags, nothing but an id and a name
    fresh.messageId.clear();
    fresh.messageIdSynthesized = true;
    out << fresh;

    // The id does not fit in 32 bits, and the unique name holds the colon, comma and equals sign
    // that have a meaning of their own in Maildir file names.
    MessageRecord odd = record(1000000000000, QStringLiteral("Lists/dev"), QStringLiteral("odd:name,with=marks"));
    odd.malformed = true;
    // Negative numbers have to come back negative, for the size and the times alike.
    odd.size = -1;
    odd.mtimeMs = -1;
    odd.dateSecs = -86400;
    odd.listUnsubscribe = QStringLiteral("<https://lists.example.net/u/1>, <mailto:leave@lists.example.net>");
    odd.cc = QStringLiteral("Zoë <zoe@x.example>");
    // The empty first entry must survive as an entry: two references go in and two must come back.
    // The comparison does not tell a null QString from an empty one, as Qt holds them equal.
    odd.references = {QString(), QStringLiteral("a@b")};
    out << odd;
    return out;
}

// Records are grouped first because addFolder takes all of a folder's records in one call. QHash
// iterates in no fixed order, so the folder order differs from the input's and tests must look
// folders up by name, not by position.
QByteArray snapshotOf(const QList<MessageRecord>& records, qint64 nextId)
{
    QHash<QString, QList<MessageRecord>> byMailbox;
    for (const MessageRecord& r : records)
        byMailbox[r.mailbox] << r;
    IndexMapWriter writer;
    writer.addFolder(FolderId{QStringLiteral("work"), QStringLiteral("Empty")}, FolderStamp{5, 6}, {});
    // The first stamp value is the length of the folder's name, which gives folders different
    // stamps without a table: INBOX gets {5, 2}, Lists/dev {9, 2}.
    for (auto it = byMailbox.cbegin(); it != byMailbox.cend(); ++it)
        writer.addFolder(FolderId{QStringLiteral("work"), it.key()}, FolderStamp{qint64(it.key().size()), 2}, it.value());
    return writer.finish(nextId);
}

TEST(IndexMap, EveryRecordDecodesAsItWasWritten)
{
    const QList<MessageRecord> records = varied();
    // The 20 handed in lies below the largest id, so nextId() has to come from the records:
    // 1000000000000 + 1.
    const auto map = IndexMap::fromBytes(snapshotOf(records, 20));
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->intact());
    EXPECT_EQ(map->size(), records.size());
    // The next id is above every id held, whatever the head says.
    EXPECT_EQ(map->nextId(), 1000000000001);
    for (const MessageRecord& r : records) {
        SCOPED_TRACE(r.unique.toStdString());
        // A row is a position in the index, not an id, and is -1 when the id is absent; the
        // assertion stops the test before such a row is decoded.
        const qsizetype row = map->find(r.id);
        ASSERT_GE(row, 0);
        const auto back = map->decode(row);
        ASSERT_TRUE(back);
        EXPECT_EQ(fields(*back), fields(r));
        EXPECT_EQ(map->folder(map->folderAt(row)).mailbox, r.mailbox);
        // The read flag is seen without decoding (unread counts).
        EXPECT_EQ(bool(map->flagMaskAt(row) & IndexMap::kSeenFlag), r.isRead());
    }
    // The absent ids lie below the smallest, between two held ids (5 is between 3 and 7), just
    // past a held one, below zero and above the largest, where a search is most likely to slip.
    for (qint64 absent : {qint64(0), qint64(1), qint64(5), qint64(9), qint64(-3), qint64(2000000000000)})
        EXPECT_EQ(map->find(absent), -1) << absent;
    // Folders keep their times, an empty one too.
    const int empty = map->folderIndex(FolderId{QStringLiteral("work"), QStringLiteral("Empty")});
    ASSERT_GE(empty, 0);
    EXPECT_EQ(map->stamp(empty), (FolderStamp{5, 6}));
    const int inbox = map->folderIndex(FolderId{QStringLiteral("work"), QStringLiteral("INBOX")});
    ASSERT_GE(inbox, 0);
    EXPECT_EQ(map->stamp(inbox), (FolderStamp{5, 2}));
    // One record is enough to set the folder's bit: only the reply's flags, RSab, have small
    // letters, while the others in INBOX have capitals or none.
    EXPECT_TRUE(map->folderFlagMask(inbox) & IndexMap::kLowerCaseFlags);
    // The same mailbox name under another account is another folder.
    EXPECT_EQ(map->folderIndex(FolderId{QStringLiteral("home"), QStringLiteral("INBOX")}), -1);
}

TEST(IndexMap, TheLibraryDecodesOnlyWhatIsAskedAndLayersChangesOverTheSnapshot)
{
    const QList<MessageRecord> records = varied();
    Library library(IndexMap::fromBytes(snapshotOf(records, 20)));
    ASSERT_TRUE(library.base());
    // Keyword names are given per folder and stand in the order of the letters: a is the first
    // name, b the second, so the flags RSab yield $Junk and $Label1.
    library.setKeywordNames(library.base()->folderIndex(FolderId{QStringLiteral("work"), QStringLiteral("INBOX")}),
                            {QStringLiteral("$Junk"), QStringLiteral("$Label1")});
    EXPECT_EQ(library.size(), records.size());
    const auto reply = library.find(7);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->keywords, (QStringList{QStringLiteral("$Junk"), QStringLiteral("$Label1")}));

    // A move replaces the snapshot's record; a new message joins it.
    MessageRecord moved = *reply;
    // The id stays 7, so this insert replaces a record and leaves the size alone. Only id 21 adds
    // one, hence size() + 1.
    moved.mailbox = QStringLiteral("Archive");
    library.insert(moved);
    library.insert(record(21, QStringLiteral("INBOX"), QStringLiteral("new.one")));
    EXPECT_EQ(library.size(), records.size() + 1);
    EXPECT_EQ(library.find(7)->mailbox, QStringLiteral("Archive"));
    // Sorted by name because the test relies on no order from recordsIn. The library is captured
    // by reference, so each call sees its present state.
    auto uniques = [&](const QString& mailbox) {
        QStringList out;
        for (const MessageRecord& r : library.recordsIn(FolderId{QStringLiteral("work"), mailbox}))
            out << r.unique;
        out.sort();
        return out;
    };
    EXPECT_EQ(uniques(QStringLiteral("INBOX")),
              (QStringList{QStringLiteral("1700000000.M1P1Q1.host"), QStringLiteral("1700000002.M3P1Q1.host"),
                           QStringLiteral("new.one")}));
    EXPECT_EQ(uniques(QStringLiteral("Archive")), QStringList{QStringLiteral("1700000001.M2P1Q1.host")});
    const auto tally = library.tally(QStringLiteral("work"));
    // Each pair is the total, then the unread. INBOX holds 3, 8 and 21, of which only 3 has the S
    // flag, so (3, 2); the moved reply has S, so Archive is (1, 0).
    EXPECT_EQ(tally.value(QStringLiteral("INBOX")), std::make_pair(3, 2));
    EXPECT_EQ(tally.value(QStringLiteral("Archive")), std::make_pair(1, 0));
    EXPECT_EQ(tally.value(QStringLiteral("Lists/dev")), std::make_pair(1, 1));
    EXPECT_TRUE(library.tally(QStringLiteral("home")).isEmpty());

    // Taking out every folder but the list's leaves the list's record in place.
    const QList<MessageRecord> taken = library.takeAllBut({FolderId{QStringLiteral("work"), QStringLiteral("Lists/dev")}});
    // Five records less the one kept: 3 and 8 from the snapshot, the moved 7 and the new 21.
    // Changed and unchanged records must both go.
    EXPECT_EQ(taken.size(), 4);
    EXPECT_EQ(library.size(), 1);
    EXPECT_TRUE(library.contains(1000000000000));
    EXPECT_FALSE(library.contains(7));
    EXPECT_FALSE(library.find(3));
}

TEST(IndexMap, AFolderIsOrderedFromTheIndexAsItsDecodedRecordsSort)
{
    // Enough distinct texts and large enough numbers that every skipped field takes
    // several bytes; dates tie, are missing, negative or far out.
    QList<MessageRecord> records;
    // Ids run from 100 to 997 in steps of 3, so 103 and 106, changed below, are i = 1 and i = 2.
    for (int i = 0; i < 300; ++i) {
        MessageRecord r = record(100 + i * 3, QStringLiteral("INBOX"), QStringLiteral("u%1.host").arg(i));
        r.subject = QStringLiteral("subject %1").arg(i);
        r.from = QStringLiteral("Sender %1 <s%1@x.example>").arg(i % 40);
        r.size = qint64(i) * 100003;
        r.mtimeMs = 1700000000000 + i;
        r.hasDate = i % 7 != 0;
        // With i = 12 and i = 23 both dates are 1747003600, a tie between ids 136 and 169.
        // Multiples of 5 fall before 1970 (i = 5 gives -432000), and multiples of 7 have no date
        // and count as 0.
        r.dateSecs = r.hasDate ? (i % 5 == 0 ? -86400 * i : 1747000000 + (i % 11) * 3600) : 0;
        r.references = {QStringLiteral("r%1@x").arg(i)};
        records << r;
    }
    records << record(5, QStringLiteral("Archive"), QStringLiteral("elsewhere"));
    Library library(IndexMap::fromBytes(snapshotOf(records, 2000)));
    ASSERT_TRUE(library.base());
    // Changes made since the snapshot join, move away or reorder.
    MessageRecord moved = *library.find(103);
    moved.mailbox = QStringLiteral("Archive");
    library.insert(moved);
    MessageRecord redated = *library.find(106);
    // Id 106 goes from two hours past the base time to five, so its place in the snapshot's order
    // no longer holds.
    redated.dateSecs = 1747000000 + 5 * 3600;
    library.insert(redated);
    MessageRecord fresh = record(1500, QStringLiteral("INBOX"), QStringLiteral("fresh"));
    fresh.hasDate = true;
    // Ties with ids 136 and 169; being the highest id, 1500 must come first of them.
    fresh.dateSecs = 1747000000 + 3600;
    library.insert(fresh);

    for (const QString& mailbox : {QStringLiteral("INBOX"), QStringLiteral("Archive"), QStringLiteral("Empty")}) {
        SCOPED_TRACE(mailbox.toStdString());
        const FolderId folder{QStringLiteral("work"), mailbox};
        QList<MessageRecord> decoded = library.recordsIn(folder);
        // Newest first, and the higher id first on equal dates. Ids are unique, so no two records
        // compare equal and the unstable std::sort still has just one possible result.
        std::sort(decoded.begin(), decoded.end(), [](const MessageRecord& a, const MessageRecord& b) {
            return a.dateSecs != b.dateSecs ? a.dateSecs > b.dateSecs : a.id > b.id;
        });
        QList<qint64> expected;
        for (const MessageRecord& r : decoded)
            expected << r.id;
        EXPECT_EQ(library.orderIn(folder), expected);
    }
}

TEST(IndexMap, DamagedBytesAreRefusedOrFlaggedAndNeverReadOutsideTheFile)
{
    const QByteArray good = snapshotOf(varied(), 20);
    // Gives 0 for refused bytes, 1 for a map that opens but reports damage, and 2 for an intact
    // one. Every row is looked up and decoded even in a damaged map, since that is where a bad
    // offset or length would be followed.
    auto readAll = [](const QByteArray& bytes) {
        const auto map = IndexMap::fromBytes(bytes);
        if (!map)
            return 0; // refused
        for (qsizetype row = 0; row < map->size(); ++row) {
            (void)map->find(map->idAt(row));
            (void)map->decode(row);
        }
        return map->intact() ? 2 : 1;
    };
    // Without this the checks below would prove nothing, as a reader that never reports 2 would
    // meet them all.
    ASSERT_EQ(readAll(good), 2);
    // Every byte changed, one at a time, in several ways; every length cut short.
    for (qsizetype at = 0; at < good.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all eight. XOR with a nonzero mask
        // always changes the byte, so each pass tests real damage.
        for (quint8 mask : {quint8(0x01), quint8(0x80), quint8(0xff)}) {
            QByteArray bad = good;
            bad[at] = char(quint8(bad[at]) ^ mask);
            EXPECT_LT(readAll(bad), 2) << "byte " << at << " mask " << int(mask);
        }
    }
    for (qsizetype size = 0; size < good.size(); ++size)
        EXPECT_LT(readAll(good.left(size)), 2) << "cut at " << size;
    // Bytes added after the end count as damage too, even when they are zero.
    EXPECT_LT(readAll(good + QByteArray(8, '\0')), 2);
    // Eight bytes alone must be refused outright, where the damage above may be either refused or
    // flagged.
    EXPECT_EQ(readAll(QByteArray("QVLIBIDX")), 0);
}

} // namespace
