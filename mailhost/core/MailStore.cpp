/*
 * Serves Maildir accounts as a library of message records: queries read the in-memory Library
 * under m_lock, while changes rename or write the file first and then update the library and the
 * journal. move, changeState and writeMessage hold m_writeMutex for their file work, take m_lock
 * inside it, and are refused while m_indexing is set. startIndexing runs runIndexing in the
 * background, which builds a new library beside the old one, swaps it in, saves the index and maps
 * it in place of the decoded records. A file that was moved from outside is found again by its
 * unique name.
 */
#include "mailhost/core/MailStore.h"

#include "mailhost/mime/Maildir.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace quorvane::mailhost {

bool MessageRecord::isJunk() const { return keywords.contains(maildir::kJunkKeyword); }

QDateTime MessageRecord::date() const
{
    if (!hasDate)
        return {};
    return QDateTime::fromSecsSinceEpoch(dateSecs, Qt::OffsetFromUTC, dateOffset);
}

// A fresh file in new/ carries the bare unique name; with flags, or in cur/, the name is built
// from both parts. filePath relies on this matching the name on disk exactly.
QString MessageRecord::fileName() const
{
    return inNew && flags.isEmpty() ? unique : maildir::makeFileName(unique, flags);
}

namespace {

QString key(const QString& account, const QString& unique) { return account + u'\n' + unique; }

// Copies only what the headers say; id, unique name, folder, flags, keywords, size and time stay
// as the caller set them. An empty From list or an invalid date yields empty texts or zeros, so
// these fields keep nothing from an earlier version.
void applySummary(MessageRecord& r, const ParsedMessage& p)
{
    r.messageId = p.messageId;
    r.messageIdSynthesized = p.messageIdSynthesized;
    r.subject = p.subject;
    r.from = p.from.isEmpty() ? QString() : p.from.first().display();
    r.fromAddress = p.from.isEmpty() ? QString() : p.from.first().address;
    r.to = joinAddresses(p.to).left(kMaxHeaderValueChars);
    r.cc = joinAddresses(p.cc).left(kMaxHeaderValueChars);
    r.hasDate = p.date.isValid();
    r.dateSecs = p.date.isValid() ? p.date.toSecsSinceEpoch() : 0;
    r.dateOffset = p.date.isValid() ? p.date.offsetFromUtc() : 0;
    r.inReplyTo = p.inReplyTo;
    r.references = p.references;
    shareReplyReference(r);
    r.listUnsubscribe = p.listUnsubscribe;
    r.malformed = p.malformed;
}

// Reads the header block of a file without loading large bodies.
QByteArray readHeaders(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray buf;
    while (buf.size() < 256 * 1024) {
        QByteArray chunk = f.read(16 * 1024);
        if (chunk.isEmpty())
            break;
        // The blank line may straddle two chunks, so the search backs up 3 bytes, one less than
        // the four-byte CRLF pair: with 16384 bytes held it starts at 16381. Earlier bytes were
        // searched already and need no second look.
        const qsizetype from = std::max<qsizetype>(0, buf.size() - 3);
        buf += chunk;
        if (buf.indexOf("\n\n", from) >= 0 || buf.indexOf("\r\n\r\n", from) >= 0)
            break;
    }
    return headerBlock(buf);
}

int mailboxRank(const QString& name)
{
    static const QStringList order = {QStringLiteral("INBOX"), QStringLiteral("Drafts"), QStringLiteral("Sent"),
                                      QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Trash")};
    const int i = int(order.indexOf(name));
    return i < 0 ? int(order.size()) : i;
}

// One file of a folder being read. The listing loop fills the place and name, a worker thread then
// fills record and sets ok, and the id step moves the record out.
struct ScanItem {
    QString accountId;
    QString mailbox;
    QString folder;
    bool inNew = false;
    QString fileName;
    MessageRecord record;
    bool ok = false;
};

// A folder whose times are this close to the start of a run may still change within
// the same clock tick unseen, so its times are not recorded as proof of its content.
constexpr qint64 kSettleNs = 2'000'000'000;

qint64 nowNs() { return QDateTime::currentMSecsSinceEpoch() * 1'000'000; }

} // namespace

MailStore::MailStore(HostConfig config, QString dataDir, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_dataDir(std::move(dataDir))
{
    if (!m_dataDir.isEmpty())
        quorvane::removeStaleTemporaries(m_dataDir + u'/' + indexFileName());
}

// The indexing run works on this object from another thread, so the members must outlive it.
MailStore::~MailStore() { waitForIndexing(); }

std::optional<Account> MailStore::account(const QString& id) const
{
    for (const Account& a : m_config.accounts)
        if (a.id == id)
            return a;
    return std::nullopt;
}

QList<MailboxInfo> MailStore::mailboxes(const QString& accountId) const
{
    const auto acc = account(accountId);
    if (!acc)
        return {};
    QList<MailboxInfo> result;
    // The folders on disk decide which mailboxes exist; an empty one has no tally and keeps 0 and
    // 0. Listing happens before the lock so that disk access does not hold up writers.
    for (const QString& name : maildir::listMailboxes(acc->maildir))
        result << MailboxInfo{name, 0, 0};
    QHash<QString, std::pair<int, int>> counts;
    {
        QReadLocker lock(&m_lock);
        counts = m_library.tally(accountId);
    }
    for (MailboxInfo& mb : result) {
        const auto [total, unread] = counts.value(mb.name);
        mb.total = total;
        mb.unread = unread;
    }
    std::stable_sort(result.begin(), result.end(), [](const MailboxInfo& a, const MailboxInfo& b) {
        const int ra = mailboxRank(a.name), rb = mailboxRank(b.name);
        return ra != rb ? ra < rb : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return result;
}

QList<MessageRecord> MailStore::messages(const QString& accountId, const QString& mailbox) const
{
    // Ordered from the index first, so that only the records themselves are decoded.
    QList<MessageRecord> out;
    // Held across ordering and lookup, so an id from orderIn cannot vanish before find. A row
    // whose bytes do not decode is left out, so the result may be shorter than ids.
    QReadLocker lock(&m_lock);
    const QList<qint64> ids = m_library.orderIn(FolderId{accountId, mailbox});
    out.reserve(ids.size());
    for (qint64 id : ids)
        if (auto r = m_library.find(id))
            out << std::move(*r);
    return out;
}

// Calls `each` in folder order while the read lock is held, so records need not be collected
// first. The callbacks must not change the store: taking the write lock on the same thread would
// deadlock. `count` is an upper bound, since an id whose record does not decode gets no `each`.
void MailStore::visitMessages(const QString& accountId, const QString& mailbox,
                              const std::function<void(qsizetype)>& count,
                              const std::function<void(const MessageRecord&)>& each) const
{
    QReadLocker lock(&m_lock);
    const QList<qint64> ids = m_library.orderIn(FolderId{accountId, mailbox});
    count(ids.size());
    for (qint64 id : ids)
        if (const auto r = m_library.find(id))
            each(*r);
}

QList<qint64> MailStore::messageIds(const QString& accountId, const QString& mailbox) const
{
    QReadLocker lock(&m_lock);
    return m_library.orderIn(FolderId{accountId, mailbox});
}

std::optional<MessageRecord> MailStore::message(qint64 id) const
{
    QReadLocker lock(&m_lock);
    return m_library.find(id);
}

int MailStore::messageCount() const
{
    QReadLocker lock(&m_lock);
    return int(m_library.size());
}

QString MailStore::filePath(const MessageRecord& r) const
{
    const auto acc = account(r.accountId);
    if (!acc)
        return {};
    const QString folder = maildir::folderPath(acc->maildir, r.mailbox);
    if (folder.isEmpty())
        return {};
    return folder + (r.inNew ? QStringLiteral("/new/") : QStringLiteral("/cur/")) + r.fileName();
}

// Lists the account's mailboxes one by one, cur/ before new/, and stops at the first file with the
// same unique name. Place, flags and keywords are taken from that file; id and summary stay. It
// takes m_lock for writing at the end, so no caller may hold that lock.
std::optional<MessageRecord> MailStore::relocate(const MessageRecord& r)
{
    // The file moved behind our back: look for its unique name in the account's folders.
    const auto acc = account(r.accountId);
    if (!acc)
        return std::nullopt;
    for (const QString& mb : maildir::listMailboxes(acc->maildir)) {
        const QString folder = maildir::folderPath(acc->maildir, mb);
        for (bool inNew : {false, true}) {
            QDir dir(folder + (inNew ? QStringLiteral("/new") : QStringLiteral("/cur")));
            // Compared literally: a unique name may hold characters that a name filter
            // would take as wildcards.
            const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
            const auto hit = std::find_if(files.begin(), files.end(), [&](const QString& file) {
                return maildir::splitFileName(file).unique == r.unique;
            });
            if (hit == files.end())
                continue;
            MessageRecord moved = r;
            const auto name = maildir::splitFileName(*hit);
            moved.mailbox = mb;
            moved.inNew = inNew;
            moved.flags = name.flags;
            maildir::Keywords kw(folder);
            moved.keywords.clear();
            for (QChar c : moved.flags)
                if (c.isLower())
                    if (QString n = kw.nameForLetter(c); !n.isEmpty())
                        moved.keywords << n;
            QWriteLocker lock(&m_lock);
            m_library.insert(moved);
            return moved;
        }
    }
    return std::nullopt;
}

std::optional<MessageRecord> MailStore::located(qint64 id)
{
    auto r = message(id);
    if (r && !QFileInfo::exists(filePath(*r)))
        r = relocate(*r);
    return r;
}

// Guards a caller that kept an id together with a Message-ID: the record must be found and must
// still carry that Message-ID. `why` tells the two failures apart and may be null.
std::optional<MessageRecord> MailStore::refind(qint64 id, const QString& messageId, RefindFailure* why)
{
    auto r = located(id);
    if (!r) {
        if (why)
            *why = RefindFailure::NotFound;
        return std::nullopt;
    }
    if (bareMessageId(messageId) != r->messageId) {
        if (why)
            *why = RefindFailure::IdentityMismatch;
        return std::nullopt;
    }
    return r;
}

// Being const, it reads the recorded path only and does not search for a file that has moved; call
// located or refind first when that matters. `error` may be null.
std::optional<QByteArray> MailStore::readRaw(qint64 id, QString* error) const
{
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto r = message(id);
    if (!r)
        return fail(QStringLiteral("No such message."));
    QFile f(filePath(*r));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The message file cannot be read: %1").arg(f.errorString()));
    QByteArray bytes = f.read(64 * 1024 * 1024); // a bigger file is shown cut short
    // An empty result from read can mean an empty file or a failure; the error state tells which.
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The message file cannot be read: %1").arg(f.errorString()));
    return bytes;
}

std::optional<ParsedMessage> MailStore::readParsed(qint64 id, QString* error) const
{
    const auto raw = readRaw(id, error);
    if (!raw)
        return std::nullopt;
    return parseMessage(*raw);
}

ParsedMessage MailStore::parsed(qint64 id) const { return parseMessage(readRaw(id).value_or(QByteArray())); }

// The common step of move and changeState, called with m_writeMutex held. The file is renamed
// first, then the library and the journal are updated, so a failure up to the rename leaves the
// record as it was. The result lands in cur/, even when the message was in new/ and the mailbox is
// unchanged.
std::optional<MessageRecord> MailStore::renameTo(const MessageRecord& r, const QString& mailbox,
                                                 const QString& flags, QString* error)
{
    const auto acc = account(r.accountId);
    const QString from = filePath(r);
    if (!acc || from.isEmpty() || !QFileInfo::exists(from)) {
        if (error)
            *error = QStringLiteral("The message file is gone.");
        return std::nullopt;
    }
    if (!maildir::ensureFolder(acc->maildir, mailbox)) {
        if (error)
            *error = QStringLiteral("The mailbox \"%1\" cannot be used.").arg(mailbox);
        return std::nullopt;
    }
    const QString folder = maildir::folderPath(acc->maildir, mailbox);
    // Keyword letters belong to a folder: carry the names over.
    maildir::Keywords target(folder);
    QString newFlags;
    QStringList keywords;
    // System flags are upper case and travel as they are; lower-case letters are dropped and
    // assigned anew from r.keywords. A message with flags "Sb", whose b names a keyword that is d
    // in the target, becomes "Sd".
    for (QChar c : flags)
        if (c.isUpper())
            newFlags += c;
    const QStringList names = r.keywords;
    QStringList lost;
    for (const QString& name : names) {
        const QChar letter = target.letterFor(name, true);
        if (letter.isNull()) {
            lost << name;
            continue;
        }
        newFlags += letter;
        keywords << name;
    }
    if (!lost.isEmpty()) {
        // The folder has no letter left for it (26 at most) or its keyword file cannot be
        // written: the message stays where it is rather than lose what it is marked with.
        const QString why = QStringLiteral("The keyword \"%1\" cannot be kept in \"%2\"; the message was not moved.")
                                .arg(lost.join(QStringLiteral("\", \"")), mailbox);
        quorvane::logLine(QStringLiteral("mail host: message %1: %2").arg(r.id).arg(why));
        if (error)
            *error = why;
        return std::nullopt;
    }
    MessageRecord moved = r;
    moved.mailbox = mailbox;
    moved.inNew = false;
    moved.flags = maildir::normalizeFlags(newFlags);
    moved.keywords = keywords;
    const QString to = folder + QStringLiteral("/cur/") + moved.fileName();
    // Equal paths mean the change altered nothing in the name. QFile::rename refuses an existing
    // target, so calling it then would report a failure.
    if (to != from && !QFile::rename(from, to)) {
        if (error)
            *error = QStringLiteral("The message could not be moved.");
        return std::nullopt;
    }
    {
        QWriteLocker lock(&m_lock);
        m_library.insert(moved);
    }
    appendJournal(moved);
    return moved;
}

std::optional<MessageRecord> MailStore::move(qint64 id, const QString& mailbox, QString* error)
{
    QMutexLocker guard(&m_writeMutex);
    // Checked under the mutex, which startIndexing also takes to set the flag, so no run can begin
    // between this test and the rename.
    if (m_indexing.load()) {
        if (error)
            *error = QStringLiteral("The mailboxes are still being indexed.");
        return std::nullopt;
    }
    auto r = message(id);
    if (r && !QFileInfo::exists(filePath(*r)))
        r = relocate(*r);
    if (!r) {
        if (error)
            *error = QStringLiteral("No such message.");
        return std::nullopt;
    }
    if (!maildir::isValidMailboxName(mailbox)) {
        if (error)
            *error = QStringLiteral("No such mailbox.");
        return std::nullopt;
    }
    const QString oldMailbox = r->mailbox;
    auto moved = renameTo(*r, mailbox, r->flags, error);
    if (moved) {
        // Unlocked before the signals: a directly connected slot may call back into move or
        // changeState, which take this mutex again.
        guard.unlock();
        Q_EMIT messagesChanged(moved->accountId, oldMailbox);
        Q_EMIT messagesChanged(moved->accountId, moved->mailbox);
    }
    return moved;
}

std::optional<MessageRecord> MailStore::changeState(qint64 id, const StateChange& change, QString* error)
{
    QMutexLocker guard(&m_writeMutex);
    if (m_indexing.load()) {
        if (error)
            *error = QStringLiteral("The mailboxes are still being indexed.");
        return std::nullopt;
    }
    auto r = message(id);
    if (r && !QFileInfo::exists(filePath(*r)))
        r = relocate(*r);
    if (!r) {
        if (error)
            *error = QStringLiteral("No such message.");
        return std::nullopt;
    }
    // Only the fields that are set count: with flags "F" and read = true, S is added and F stays;
    // an unset field leaves its flag alone.
    QString flags = r->flags;
    if (change.read)
        flags = maildir::withFlag(flags, u'S', *change.read);
    if (change.flagged)
        flags = maildir::withFlag(flags, u'F', *change.flagged);
    if (change.deleted)
        flags = maildir::withFlag(flags, u'T', *change.deleted);
    if (change.replied)
        flags = maildir::withFlag(flags, u'R', *change.replied);
    MessageRecord changed = *r;
    if (change.junk) {
        changed.keywords.removeAll(maildir::kJunkKeyword);
        if (*change.junk)
            changed.keywords << maildir::kJunkKeyword;
    }
    auto result = renameTo(changed, r->mailbox, flags, error);
    if (result) {
        guard.unlock();
        Q_EMIT messagesChanged(result->accountId, result->mailbox);
    }
    return result;
}

// Stores raw bytes either as a new message or, with replaceId, as the next version of an existing
// one. The record is published only after the file is in cur/, so a failed write leaves the
// library's records unchanged.
std::optional<MessageRecord> MailStore::writeMessage(const QString& accountId, const QString& mailbox,
                                                     const QByteArray& raw, const QString& flags,
                                                     std::optional<qint64> replaceId, QString* error)
{
    QMutexLocker guard(&m_writeMutex);
    auto fail = [&](const QString& why) -> std::optional<MessageRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (m_indexing.load())
        return fail(QStringLiteral("The mailboxes are still being indexed."));
    const auto acc = account(accountId);
    if (!acc)
        return fail(QStringLiteral("No such account."));
    if (!maildir::ensureFolder(acc->maildir, mailbox))
        return fail(QStringLiteral("The mailbox \"%1\" cannot be used.").arg(mailbox));
    const QString folder = maildir::folderPath(acc->maildir, mailbox);

    MessageRecord record;
    std::optional<MessageRecord> previous;
    if (replaceId) {
        previous = message(*replaceId);
        // An id of another account is ignored, and like an unknown id it leads to a new message
        // rather than an error.
        if (previous && previous->accountId != accountId)
            previous.reset();
    }
    if (previous) {
        record = *previous; // same id and unique name: a new version of the same message
    } else {
        QWriteLocker lock(&m_lock);
        record.id = m_nextId++;
        record.unique = maildir::newUniqueName();
        record.accountId = accountId;
    }
    record.mailbox = mailbox;
    record.inNew = false;
    record.flags = maildir::normalizeFlags(flags);
    record.keywords.clear();

    // Maildir delivery: write into tmp/, then rename into cur/.
    const QString tmp = folder + QStringLiteral("/tmp/") + record.unique;
    {
        // The block closes the file before the rename; fsync puts its bytes on disk first, so the
        // name in cur/ does not appear ahead of its content after a crash.
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("The message could not be written."));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(raw) != raw.size() || !f.flush()) {
            f.remove();
            return fail(QStringLiteral("The message could not be written."));
        }
        ::fsync(f.handle());
    }
    const QString target = folder + QStringLiteral("/cur/") + record.fileName();
    const QString oldPath = previous ? filePath(*previous) : QString();
    // rename(2) replaces an older version in place; a new message never overwrites.
    if (!previous && QFileInfo::exists(target)) {
        QFile::remove(tmp);
        return fail(QStringLiteral("The message could not be written."));
    }
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        return fail(QStringLiteral("The message could not be written."));
    }
    // When both paths are equal the rename has replaced the old file already, and removing oldPath
    // would delete the new message.
    if (previous && !oldPath.isEmpty() && oldPath != target && QFileInfo::exists(oldPath)) {
        // The older version lived elsewhere (another folder or other flags): it is
        // replaced by the new version, which carries the same unique name.
        QFile::remove(oldPath);
    }
    // Size and time are read from the file in its final place; the next indexing run compares them
    // and can reuse this summary instead of parsing again.
    const QFileInfo info(target);
    record.size = info.size();
    record.mtimeMs = info.lastModified().toMSecsSinceEpoch();
    applySummary(record, parseMessage(raw, ParseDepth::HeadersOnly));
    {
        QWriteLocker lock(&m_lock);
        m_library.insert(record);
    }
    appendJournal(record);
    guard.unlock();
    if (previous && previous->mailbox != mailbox)
        Q_EMIT messagesChanged(accountId, previous->mailbox);
    Q_EMIT messagesChanged(accountId, mailbox);
    return record;
}

// Adds one line per change, so a restart can recover what the last saved index lacks. Lines follow
// the order of changes because the callers hold m_writeMutex, and readers let a later line win by
// id. A failure to open is not reported: the mail file is in place by then.
void MailStore::appendJournal(const MessageRecord& record)
{
    if (m_dataDir.isEmpty())
        return;
    QDir().mkpath(m_dataDir);
    QFile f(m_dataDir + u'/' + journalFileName());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(indexLine(record));
    f.flush();
    ::fsync(f.handle());
}

// Call it while changes are refused, as runIndexing does: a journal line added between the
// encoding and the removal below would be lost. It reads m_library, m_folders and m_nextId, so the
// run's results must be swapped in first.
bool MailStore::saveIndex()
{
    if (m_dataDir.isEmpty())
        return true;
    // Encoded a folder at a time (only one folder's records decoded at once), written
    // whole beside the index and renamed over it, so that what an interrupted write
    // leaves is the kind of temporary the sweep at start removes.
    IndexMapWriter writer;
    qint64 nextId = 1;
    {
        QReadLocker lock(&m_lock);
        QList<FolderId> folders = m_folders.keys();
        const QHash<FolderId, int> counts = m_library.countsByFolder();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (!m_folders.contains(it.key()))
                folders << it.key(); // a folder made since: its stamp is unknown
        for (const FolderId& folder : std::as_const(folders))
            writer.addFolder(folder, m_folders.value(folder), m_library.recordsIn(folder));
        nextId = m_nextId;
    }
    if (!quorvane::tryWriteFileAtomically(m_dataDir + u'/' + indexFileName(), writer.finish(nextId), {.ownerOnly = true}))
        return false;
    // The journal goes only after the new index is in place; when the write fails, the old index
    // and the journal still describe the library together.
    QFile::remove(m_dataDir + u'/' + journalFileName());
    QFile::remove(m_dataDir + u'/' + legacyIndexFileName());
    return true;
}

namespace {

// The keyword names of a folder by letter ('a' first); empty when it has none.
QStringList keywordNamesOf(const QString& folder)
{
    // The list has 26 entries or none, so a letter's place is its index: c is index 2, and a
    // letter without a name holds an empty string there.
    const maildir::Keywords kw(folder);
    QStringList names;
    bool any = false;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        names << kw.nameForLetter(QChar(c));
        any = any || !names.constLast().isEmpty();
    }
    return any ? names : QStringList();
}

} // namespace

// Maps the file just saved as a replacement for the decoded library. It is refused unless the
// checksum holds and the number of records is the expected one; the caller then keeps the records
// it has.
std::optional<Library> MailStore::reopenIndex(qsizetype expected)
{
    auto map = IndexMap::open(m_dataDir + u'/' + indexFileName());
    if (!map || !map->intact() || map->size() != expected)
        return std::nullopt;
    Library library(map);
    for (int f = 0; f < map->folderCount(); ++f) {
        const auto acc = account(map->folder(f).account);
        if (acc && (map->folderFlagMask(f) & IndexMap::kLowerCaseFlags))
            library.setKeywordNames(f, keywordNamesOf(maildir::folderPath(acc->maildir, map->folder(f).mailbox)));
    }
    return library;
}

void MailStore::startIndexing()
{
    // A change in progress (a draft being saved) ends first and is in the journal that
    // the run reads; every later one is refused until the run ends.
    QMutexLocker guard(&m_writeMutex);
    bool expected = false;
    if (!m_indexing.compare_exchange_strong(expected, true))
        return;
    m_indexRun = QtConcurrent::run([this] {
        runIndexing();
        // Set before m_indexing is cleared, so a run started next takes its starting point from
        // memory instead of the files.
        m_indexed.store(true);
        m_indexing.store(false);
        // Emitted after m_indexing is cleared, because a slot that moves the new mail, as the mail
        // rules do, would otherwise be refused. The exchange empties the list so that the next run
        // starts fresh.
        if (!m_newInboxMail.isEmpty())
            Q_EMIT newInboxMail(std::exchange(m_newInboxMail, {}));
        Q_EMIT indexingFinished();
    });
}

void MailStore::waitForIndexing()
{
    m_indexRun.waitForFinished();
}

IndexingStats MailStore::lastIndexingStats() const
{
    QReadLocker lock(&m_lock);
    return m_stats;
}

// Builds the new library beside the current one, so queries are answered from the old one until
// the swap. Known folders are either trusted by their times or emptied into `prior`, whose records
// give ids and summaries back to the files found on disk.
void MailStore::runIndexing()
{
    IndexingStats stats;
    const qint64 startNs = nowNs();

    // 1. What is known: the library in memory after an earlier run; at start-up the saved
    //    index (mapped; an older form read whole, to be replaced) and the journal of
    //    changes made after it was saved.
    Library records; // becomes the new library
    QHash<FolderId, FolderStamp> knownFolders;
    qint64 nextId = 1;
    bool saveNeeded = false;
    QSet<FolderId> journaled; // folders the journal changed: read again whatever their times say
    if (m_indexed.load()) {
        QReadLocker lock(&m_lock);
        records = m_library;
        knownFolders = m_folders;
        nextId = m_nextId;
    } else if (!m_dataDir.isEmpty()) {
        if (auto map = IndexMap::open(m_dataDir + u'/' + indexFileName())) {
            nextId = map->nextId();
            // A snapshot that fails its checksum vouches for no folder: every one is
            // read again, its ids kept by unique name.
            saveNeeded = !map->intact();
            for (int f = 0; map->intact() && f < map->folderCount(); ++f)
                knownFolders.insert(map->folder(f), map->stamp(f));
            records = Library(std::move(map));
        } else {
            LoadedIndex older;
            if (!readIndexSnapshot(m_dataDir + u'/' + indexFileName(), &older)) {
                older = LoadedIndex();
                // The JSON lines have no folder times: every folder is read, ids are kept.
                readIndexLines(m_dataDir + u'/' + legacyIndexFileName(), &older);
            }
            // Either older form is replaced by the mapped one once read.
            saveNeeded = !older.records.isEmpty() || !older.folders.isEmpty();
            nextId = older.nextId;
            knownFolders = std::move(older.folders);
            for (auto it = older.records.begin(); it != older.records.end(); ++it)
                records.insert(std::move(*it));
        }
        LoadedIndex journal;
        if (readIndexLines(m_dataDir + u'/' + journalFileName(), &journal)) {
            saveNeeded = true;
            // Above both sources, so a new file cannot get an id that a journal record already
            // holds.
            nextId = std::max(nextId, journal.nextId);
            for (auto it = journal.records.begin(); it != journal.records.end(); ++it) {
                journaled.insert(FolderId{it->accountId, it->mailbox});
                // Looked up before the insert replaces it: a message moved from INBOX to Archive
                // marks both folders for reading.
                if (const auto was = records.find(it.key()))
                    journaled.insert(FolderId{was->accountId, was->mailbox});
                records.insert(std::move(*it));
            }
        }
    }
    {
        QReadLocker lock(&m_lock);
        // writeMessage may have given out ids before the first run; the counter must not fall back
        // below them.
        nextId = std::max(nextId, m_nextId);
    }
    const QHash<FolderId, int> knownCounts = records.countsByFolder();
    // Without any earlier index every file is new to the library, not newly delivered.
    const bool knewLibrary = !knownFolders.isEmpty() || !knownCounts.isEmpty();

    // 2. Every folder: one whose cur/ and new/ times are those recorded is trusted as it
    //    was (its records stay undecoded); the files of every other folder are listed.
    QHash<FolderId, FolderStamp> stamps;
    QSet<FolderId> trusted;
    QHash<QString, maildir::Keywords*> keywordMaps;
    // One Keywords object per folder, made at first use and freed by qDeleteAll below. The map is
    // unguarded, so it is used in the serial steps and not inside blockingMap.
    auto keywordsOf = [&](const QString& folder) {
        maildir::Keywords*& kw = keywordMaps[folder];
        if (!kw)
            kw = new maildir::Keywords(folder);
        return kw;
    };
    auto resolveKeywords = [&](MessageRecord& r, const QString& folder) {
        r.keywords.clear();
        for (QChar c : std::as_const(r.flags))
            if (c.isLower())
                if (QString n = keywordsOf(folder)->nameForLetter(c); !n.isEmpty())
                    r.keywords << n;
    };
    std::vector<ScanItem> items;
    int trustedMessages = 0;
    for (const Account& acc : m_config.accounts) {
        for (const QString& mb : maildir::listMailboxes(acc.maildir)) {
            const FolderId id{acc.id, mb};
            const QString folder = maildir::folderPath(acc.maildir, mb);
            // Taken before the files are listed: mail that arrives during the listing moves the
            // folder's times past this stamp, and the next run reads the folder again.
            const auto now = readFolderStamp(folder);
            if (!now)
                continue; // gone since it was listed
            const auto was = knownFolders.constFind(id);
            if (was != knownFolders.constEnd() && was->known() && *was == *now && !journaled.contains(id)) {
                trusted.insert(id);
                stamps.insert(id, *was);
                ++stats.foldersTrusted;
                // Keyword names live in a file beside cur/: read them again.
                const int baseFolder = records.base() ? records.base()->folderIndex(id) : -1;
                if (baseFolder >= 0 && (records.base()->folderFlagMask(baseFolder) & IndexMap::kLowerCaseFlags))
                    records.setKeywordNames(baseFolder, keywordNamesOf(folder));
                records.updateChangedIn(id, [&](MessageRecord& r) {
                    if (!r.keywords.isEmpty() || std::any_of(r.flags.cbegin(), r.flags.cend(), [](QChar c) { return c.isLower(); }))
                        resolveKeywords(r, folder);
                });
                trustedMessages += knownCounts.value(id);
                continue;
            }
            // Two seconds' margin: a folder touched 1 s before the start is stored as unknown and
            // read again next time, one touched 5 s before is recorded.
            const bool settled = now->curNs < startNs - kSettleNs && now->newNs < startNs - kSettleNs;
            stamps.insert(id, settled ? *now : FolderStamp{});
            ++stats.foldersRead;
            for (bool inNew : {false, true}) {
                QDir dir(folder + (inNew ? QStringLiteral("/new") : QStringLiteral("/cur")));
                const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
                for (const QString& name : files) {
                    if (name.startsWith(u'.'))
                        continue;
                    ScanItem item;
                    item.accountId = acc.id;
                    item.mailbox = mb;
                    item.folder = folder;
                    item.inNew = inNew;
                    item.fileName = name;
                    items.push_back(std::move(item));
                }
            }
        }
    }
    // What is known of every folder not trusted (read again, gone, or without times)
    // serves as hints: summaries for unchanged files, ids for known unique names.
    QHash<QString, MessageRecord> prior;
    // This also takes the ids out of `records`, which the id step depends on: there, contains(id)
    // tells that the id has already been given to a file.
    for (MessageRecord& r : records.takeAllBut(trusted)) {
        const QString k = key(r.accountId, r.unique);
        prior.insert(k, std::move(r));
    }
    stats.filesExamined = int(items.size());
    const int total = trustedMessages + int(items.size());
    Q_EMIT indexingProgress(trustedMessages, total);
    // 3. Summaries: reused when size and time match, parsed (headers only) otherwise.
    std::atomic<int> done{trustedMessages};
    std::atomic<int> lastReported{trustedMessages};
    std::atomic<int> parsed{0};
    // Runs on several threads. Each call writes to its own item, `prior` is only read, and the
    // counters are atomic, so no lock is needed.
    QtConcurrent::blockingMap(items, [&](ScanItem& item) {
        const QString dirPath = item.folder + (item.inNew ? QStringLiteral("/new/") : QStringLiteral("/cur/"));
        const QString path = dirPath + item.fileName;
        const QFileInfo info(path);
        const auto name = maildir::splitFileName(item.fileName);
        MessageRecord& r = item.record;
        r.accountId = item.accountId;
        r.mailbox = item.mailbox;
        r.unique = name.unique;
        r.flags = name.flags;
        r.inNew = item.inNew;
        r.size = info.size();
        r.mtimeMs = info.lastModified().toMSecsSinceEpoch();
        auto it = prior.constFind(key(r.accountId, r.unique));
        // Maildir keeps flags in the file name, so a flag change or a move leaves size and time
        // alone and the summary can be reused. Folder, flags and place are then taken from the
        // file found now, not from the cached record.
        if (it != prior.constEnd() && it->size == r.size && it->mtimeMs == r.mtimeMs) {
            MessageRecord cached = *it;
            cached.accountId = r.accountId;
            cached.mailbox = r.mailbox;
            cached.flags = r.flags;
            cached.inNew = r.inNew;
            r = cached;
        } else {
            applySummary(r, parseMessage(readHeaders(path), ParseDepth::HeadersOnly));
            ++parsed;
        }
        item.ok = true;
        const int now = ++done;
        if (now - lastReported.load() >= 500) {
            lastReported.store(now);
            Q_EMIT indexingProgress(now, total);
        }
    });
    stats.headersParsed = parsed.load();

    // 4. Library ids: a known unique name keeps its id; anything new gets the next one,
    //    and so does a second copy under a unique name already placed.
    for (ScanItem& item : items) {
        if (!item.ok)
            continue;
        MessageRecord& r = item.record;
        auto it = prior.constFind(key(r.accountId, r.unique));
        // With id 12 known for a unique name found twice, the first file gets 12 and the second
        // the next free id, because 12 is in `records` by then. Running serially keeps the ids
        // unique.
        r.id = it != prior.constEnd() && !records.contains(it->id) ? it->id : nextId++;
        // A name unknown to an earlier index counts as delivered; a duplicate copy does not, and a
        // first run announces nothing.
        if (it == prior.constEnd() && knewLibrary && r.mailbox.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0)
            m_newInboxMail << r.id;
        // Done even for a reused summary, whose keyword names may be out of date or belong to
        // another folder.
        resolveKeywords(r, item.folder);
        records.insert(std::move(r));
    }
    items = {};
    prior.clear();
    qDeleteAll(keywordMaps);
    // Comparing the stamps also catches a folder that has vanished: nothing was read for it, but
    // the saved index still lists it.
    saveNeeded = saveNeeded || stats.foldersRead > 0 || stamps != knownFolders;
    Library replaced;
    {
        QWriteLocker lock(&m_lock);
        // Library, stamps and id counter change under one lock, so saveIndex and queries do not
        // see parts from different runs.
        replaced = std::exchange(m_library, std::move(records));
        m_folders = std::move(stamps);
        m_nextId = nextId;
        m_stats = stats;
    }
    replaced = Library(); // freed off the lock
    // The records just read are held decoded until the snapshot that holds them can
    // be mapped in their place. Changes are refused while this run lasts, so the
    // library cannot move on between the save and the swap.
    if (saveNeeded && saveIndex()) {
        const qsizetype expected = messageCount();
        if (auto reopened = reopenIndex(expected)) {
            QWriteLocker lock(&m_lock);
            replaced = std::exchange(m_library, std::move(*reopened));
        }
        replaced = Library();
    }
    Q_EMIT indexingProgress(total, total);
}

} // namespace quorvane::mailhost
