/*
 * Keeps a durable list of the mail changes whose outcome still has to be settled, so that a
 * relaunch can find them. The constructor loads and validates the file; a damaged one blocks
 * writing until it is moved aside. A change is staged as uncertain, then updated or confirmed, and
 * finally cleared or acknowledged. Each of these steps edits a copy of the list and passes it to
 * replacePendingIntents(), which writes the file before it touches memory, then publishes the
 * indicator and posts the notification. Only the published indicator has a lock here; the list
 * itself has none.
 */
#include "inboxreset/InboxResetJournal.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <mutex>

namespace quorvane {

namespace {

const QString kFileName = QStringLiteral("inbox_reset_intents.json");

bool isMove(InboxResetAction action)
{
    return action == InboxResetAction::archive || action == InboxResetAction::archiveAndMarkRead
        || action == InboxResetAction::junk || action == InboxResetAction::trash;
}

// An unset outcomeUncertain counts as uncertain, because only an explicit false passes. Even then
// there must be a known place or an accepted command: false with neither of them is still not
// certain.
bool isCertain(const InboxResetPendingIntent& intent)
{
    return intent.outcomeUncertain == false && (intent.currentLocator || intent.commandAccepted == true);
}

// The live journal's indicator as its journal last published it: a small value any thread
// reads without touching the file. Never destroyed: read during static destruction too.
struct PublishedIndicator {
    std::mutex lock;
    // Empty means that no live journal has published yet, which is different from a published
    // `none`.
    std::optional<InboxResetRecoveryIndicator> value;
};

PublishedIndicator& publishedIndicator()
{
    static auto* instance = new PublishedIndicator;
    return *instance;
}

} // namespace

// These key names are the file format. from_json() requires the first three, so renaming one would
// make an existing journal load as damaged.
void to_json(nlohmann::json& j, const InboxResetPendingIntent& v)
{
    j = nlohmann::json{{"id", v.id}, {"createdAt", v.createdAt}, {"decision", v.decision}};
    putOptional(j, "currentLocator", v.currentLocator);
    putOptional(j, "outcomeUncertain", v.outcomeUncertain);
    putOptional(j, "commandAccepted", v.commandAccepted);
}

void from_json(const nlohmann::json& j, InboxResetPendingIntent& v)
{
    v.id = requireField<QUuid>(j, "id");
    v.createdAt = requireField<QDateTime>(j, "createdAt");
    v.decision = requireField<InboxResetDecision>(j, "decision");
    v.currentLocator = optionalField<InboxResetMessageLocator>(j, "currentLocator");
    // A record without this field stays unset here, and isCertain() then treats it as uncertain.
    v.outcomeUncertain = optionalField<bool>(j, "outcomeUncertain");
    v.commandAccepted = optionalField<bool>(j, "commandAccepted");
}

// Both parts belong to the key: the same message with another action is another entry.
size_t qHash(const IntentDecisionKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.locator, static_cast<int>(key.action));
}

// The text "missing value", in any letter case, counts as no value, just like an empty one. A
// library ID of 0 is accepted, a negative one is not.
bool InboxResetJournal::isValid(const InboxResetMessageLocator& l)
{
    const auto usable = [](const QString& text) {
        return !text.isEmpty() && text.toLower() != QLatin1String("missing value");
    };
    return usable(l.accountID) && usable(l.mailboxName) && usable(l.rfcMessageID) && l.libraryID >= 0;
}

// A move may change the mailbox and the library ID, but never the account or the message ID.
// Marking as read moves nothing, so its locator must equal the original: library ID 42 reported as
// 10042 fits a trash action but not a mark-read.
bool InboxResetJournal::reportedLocatorFits(const InboxResetDecision& d, const InboxResetMessageLocator& l)
{
    const InboxResetMessageLocator original = d.message.id();
    if (!isValid(l) || l.accountID != original.accountID || l.rfcMessageID != original.rfcMessageID)
        return false;
    return d.action != InboxResetAction::markRead || l == original;
}

// The loader and the writer share this test, so a list that can be written can also be loaded. One
// bad record rejects the whole list; an empty list is valid.
bool InboxResetJournal::areSemanticallyValid(const QList<InboxResetPendingIntent>& intents)
{
    if (intents.size() > maximumIntents)
        return false;
    QSet<QUuid> ids;
    QSet<InboxResetMessageLocator> messages;
    for (const InboxResetPendingIntent& intent : intents) {
        const InboxResetMessageLocator locator = intent.decision.message.id();
        // One record per message, whatever the action: an archive and a trash of the same locator
        // cannot both be pending.
        if (ids.contains(intent.id) || messages.contains(locator))
            return false;
        ids.insert(intent.id);
        messages.insert(locator);
        // A kept message is not changed, so there is nothing to recover and no reason to record
        // it.
        if (intent.decision.action == InboxResetAction::keep || !isValid(locator))
            return false;
        // Acceptance without a known place makes sense only for a move, where the message may have
        // gone somewhere not yet reported.
        if (intent.commandAccepted == true && !isMove(intent.decision.action))
            return false;
        if (intent.currentLocator && !reportedLocatorFits(intent.decision, *intent.currentLocator))
            return false;
    }
    return true;
}

InboxResetRecoveryIndicator InboxResetJournal::recoveryIndicator(const QList<InboxResetPendingIntent>& intents,
                                                                 bool isValid)
{
    // Checked before the empty list, since a damaged file also yields no intents and must not look
    // like "nothing pending".
    if (!isValid)
        return InboxResetRecoveryIndicator::verification;
    if (intents.isEmpty())
        return InboxResetRecoveryIndicator::none;
    // A single uncertain record decides for all: nine certain ones and one uncertain give
    // `verification`, ten certain ones give `review`.
    for (const InboxResetPendingIntent& intent : intents)
        if (!isCertain(intent))
            return InboxResetRecoveryIndicator::verification;
    return InboxResetRecoveryIndicator::review;
}

InboxResetUndoItem InboxResetJournal::undoItem(const InboxResetPendingIntent& intent)
{
    InboxResetUndoItem item;
    item.originalMessage = intent.decision.message;
    // Without a known place the original locator stands in. An item can therefore be certain
    // through commandAccepted alone while its locator is only this fallback. indexOfRecorded()
    // applies the same fallback, so the item can still be matched to its record.
    item.currentLocator = intent.currentLocator.value_or(intent.decision.message.id());
    item.action = intent.decision.action;
    item.outcomeUncertain = !isCertain(intent);
    item.commandAccepted = intent.commandAccepted == true;
    return item;
}

QString InboxResetJournal::localizedDetail(std::optional<InboxResetBackendFailure> failure)
{
    using F = InboxResetBackendFailure;
    if (!failure)
        return tr("inbox_reset.error.action_failed");
    switch (*failure) {
    case F::changedIdentity:
        return tr("inbox_reset.error.message_changed");
    case F::messageMissing:
        return tr("inbox_reset.error.message_missing");
    case F::archiveUnavailable:
        return tr("inbox_reset.error.archive_unavailable");
    case F::archiveAmbiguous:
        return tr("inbox_reset.error.archive_ambiguous");
    case F::junkUnavailable:
        return tr("inbox_reset.error.junk_unavailable");
    case F::junkAmbiguous:
        return tr("inbox_reset.error.junk_ambiguous");
    case F::trashUnavailable:
        return tr("inbox_reset.error.trash_unavailable");
    case F::stateChanged:
        return tr("inbox_reset.error.state_changed");
    // Both mean that the change may have happened, so they share a text that does not call it a
    // plain failure.
    case F::moveAcceptedLocatorUnknown:
    case F::mutationUncertain:
        return tr("inbox_reset.error.mutation_uncertain");
    case F::originalMailboxUnavailable:
        return tr("inbox_reset.error.original_mailbox_unavailable");
    // With no default label, a compiler that checks switches can warn about an enumerator added
    // later. This one shares the general text with an unset failure.
    case F::mutationFailed:
        break;
    }
    return tr("inbox_reset.error.action_failed");
}

QByteArray InboxResetJournal::encode(const QList<InboxResetPendingIntent>& intents)
{
    // Made an array explicitly: a default JSON value is null, which decode() would refuse when the
    // list is empty.
    nlohmann::json array = nlohmann::json::array();
    for (const InboxResetPendingIntent& intent : intents)
        array.push_back(intent);
    return encodeJson(array);
}

// Checks only the form and throws when it is wrong; the callers still have to run
// areSemanticallyValid() on the result.
QList<InboxResetPendingIntent> InboxResetJournal::decode(const QByteArray& bytes)
{
    const nlohmann::json array = parseJson(bytes);
    if (!array.is_array())
        throw JsonDecodeError("the journal is not a list");
    QList<InboxResetPendingIntent> intents;
    intents.reserve(qsizetype(array.size()));
    for (const nlohmann::json& element : array)
        intents << element.get<InboxResetPendingIntent>();
    return intents;
}

std::optional<QString> InboxResetJournal::liveIntentJournalURL()
{
    const QString folder = Paths::dataDirectory();
    // A relative folder would depend on the process's working directory, so it counts as no
    // journal at all.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    return QDir(folder).filePath(kFileName);
}

// A writer reports failure by throwing. replacePendingIntents() checks no result and takes a
// normal return to mean that the bytes are in the file.
InboxResetJournalWriter InboxResetJournal::liveJournalWriter()
{
    return [](const QByteArray& bytes, const QString& path) {
        writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true, .durable = true});
    };
}

// Ends in one of three ways: safe and empty when there is no file, safe with intents when the list
// is valid, unsafe and empty otherwise. It never changes the file.
InboxResetJournal::Loaded InboxResetJournal::load(const std::optional<QString>& path, FileSystem& fileSystem)
{
    if (!path)
        return {{}, false};
    // A private file: a link is refused, and nothing but a regular file within the cap is read
    // (never a FIFO's wait). Anything else is damaged and stays where it is until the user
    // decides. A dangling link is nothing, as a missing file is.
    FileRead read = fileSystem.readBounded(*path, ReadLimits{maximumFileBytes, false});
    if (read.outcome == FileRead::Outcome::missing
        || (read.outcome == FileRead::Outcome::notRegularFile && !fileSystem.exists(*path)))
        return {{}, true};
    if (!read.ok())
        return {{}, false};
    const std::optional<QByteArray> bytes = std::move(read.bytes);
    try {
        QList<InboxResetPendingIntent> intents = decode(*bytes);
        if (!areSemanticallyValid(intents))
            return {{}, false};
        // The raw bytes go along so that checkAgreement() can later compare the file without
        // decoding it.
        return {std::move(intents), true, *bytes};
    } catch (const std::exception&) {
        return {{}, false};
    }
}

InboxResetRecoveryIndicator InboxResetJournal::recoveryIndicatorOfFile(const std::optional<QString>& path)
{
    const Loaded loaded = load(path, FileSystem::real());
    return recoveryIndicator(loaded.intents, loaded.safe);
}

// An answer read from the file is not stored, so until a live journal exists each call reads the
// file again. The lock is released before that read.
InboxResetRecoveryIndicator InboxResetJournal::liveRecoveryIndicator()
{
    {
        PublishedIndicator& published = publishedIndicator();
        std::lock_guard guard(published.lock);
        if (published.value)
            return *published.value;
    }
    // No live journal has loaded yet (the service starts on first use): the file, once.
    return recoveryIndicatorOfFile(liveIntentJournalURL());
}

void InboxResetJournal::publishIndicator() const
{
    // A journal on another path must not overwrite what the rest of the process sees as the live
    // state.
    if (!m_isLive)
        return;
    const InboxResetRecoveryIndicator indicator = recoveryIndicator(m_pending, m_loadedSafely);
    PublishedIndicator& published = publishedIndicator();
    std::lock_guard guard(published.lock);
    published.value = indicator;
}

InboxResetJournal::InboxResetJournal(std::optional<QString> path, InboxResetJournalWriter writer,
                                     std::shared_ptr<Clock> clock, FileSystem& fileSystem,
                                     NotificationCenter& notifications)
    : m_path(std::move(path))
    , m_writer(std::move(writer))
    , m_clock(std::move(clock))
    , m_fileSystem(fileSystem)
    , m_notifications(notifications)
{
    Loaded loaded = load(m_path, m_fileSystem);
    m_pending = std::move(loaded.intents);
    m_loadedSafely = loaded.safe;
    m_lastWritten = std::move(loaded.bytes);
    // The paths are compared as text, so only the exact spelling given by liveIntentJournalURL()
    // makes a journal live.
    m_isLive = m_path && m_path == liveIntentJournalURL();
    publishIndicator();
}

void InboxResetJournal::replacePendingIntents(const QList<InboxResetPendingIntent>& intents)
{
    // Never a file the loader would call damaged: that would block every later write.
    if (!m_path || !m_loadedSafely || !areSemanticallyValid(intents))
        throw InboxResetIntentJournalError();
    // Encoded before the folder or the file is touched. An empty list is written as "[]"; the file
    // is not removed.
    const QByteArray bytes = encodeReusing(intents);
    const QString folder = QFileInfo(*m_path).absolutePath();
    if (!m_fileSystem.createDirectories(folder))
        throw FileError(folder, errno, QStringLiteral("cannot create the journal's folder"));
    // What an interrupted write left beside the file is never read as the journal.
    removeStaleTemporaries(*m_path);
    // Memory changes only after this returns. If it throws, the list, the last written bytes and
    // the cached texts all still describe the previous write.
    m_writer(bytes, *m_path);
    m_pending = intents;
    m_lastWritten = bytes;
    m_encoded = std::move(m_encoding);
    publishIndicator();
    // Posted last, so an observer that reads the journal or the indicator at once sees the new
    // state.
    m_notifications.post(inboxCleanupRecoveryDidChange);
}

// Collects the texts in m_encoding and leaves m_encoded alone, because the write may still fail.
// Rebuilding the map on each write also drops the intents that are gone.
QByteArray InboxResetJournal::encodeReusing(const QList<InboxResetPendingIntent>& intents)
{
    // Every write rewrites the whole file, but between two writes usually one record
    // changes: the others keep the text they were last written as. (The same compact form
    // as encode(): elements joined by commas.)
    m_encoding.clear();
    QByteArray bytes = "[";
    for (qsizetype i = 0; i < intents.size(); ++i) {
        const InboxResetPendingIntent& intent = intents[i];
        const auto known = m_encoded.constFind(intent.id);
        // The whole record is compared, not just its ID, since an update keeps the ID. With a, b
        // and c pending and b changed, a and c reuse their text and only b is encoded.
        QByteArray element = known != m_encoded.constEnd() && known->first == intent
            ? known->second
            : encodeJson(nlohmann::json(intent));
        if (i > 0)
            bytes += ',';
        bytes += element;
        m_encoding.insert(intent.id, {intent, std::move(element)});
    }
    bytes += ']';
    return bytes;
}

// Makes sure nothing else has changed the file since this journal last read or wrote it. Staging,
// confirming and marking an undo call it before they write; the other changes write straight from
// memory.
void InboxResetJournal::checkAgreement()
{
    if (!m_path)
        throw InboxResetIntentJournalError();
    FileRead read = m_fileSystem.readBounded(*m_path, ReadLimits{maximumFileBytes, false});
    // A missing file is no conflict: the next write creates it again from memory.
    if (read.outcome == FileRead::Outcome::missing)
        return;
    if (!read.ok())
        throw FileError(*m_path, read.error, QStringLiteral("cannot read the journal"));
    const std::optional<QByteArray> bytes = std::move(read.bytes);
    // Exactly the bytes this journal last wrote (or loaded and validated): they decode to
    // memory, so the decoding can be skipped. Anything else is decoded and compared.
    if (!m_lastWritten.isEmpty() && *bytes == m_lastWritten)
        return;
    // The same records with other spacing pass here. Text that is not a valid list throws from
    // decode(), and a different order of records counts as a disagreement.
    const QList<InboxResetPendingIntent> onDisk = decode(*bytes);
    if (!areSemanticallyValid(onDisk) || onDisk != m_pending)
        throw InboxResetIntentJournalError();
}

// Returns only once the record is on disk, still uncertain, so a process that ends before the
// outcome is known leaves something to verify. A `keep` decision, or a message already pending,
// throws and writes nothing.
QUuid InboxResetJournal::stageIntent(const InboxResetDecision& decision)
{
    checkAgreement();
    InboxResetPendingIntent intent;
    intent.id = QUuid::createUuid();
    intent.createdAt = m_clock->now();
    intent.decision = decision;
    intent.outcomeUncertain = true;
    intent.commandAccepted = false;
    QList<InboxResetPendingIntent> next = m_pending;
    next << intent;
    replacePendingIntents(next);
    return intent.id;
}

std::optional<InboxResetUndoItem> InboxResetJournal::recoveryItem(const QUuid& id) const
{
    for (const InboxResetPendingIntent& intent : m_pending)
        if (intent.id == id)
            return undoItem(intent);
    return std::nullopt;
}

void InboxResetJournal::updateIntent(const QUuid& id, std::optional<InboxResetMessageLocator> currentLocator,
                                     std::optional<bool> outcomeUncertain, std::optional<bool> commandAccepted)
{
    QList<InboxResetPendingIntent> next = m_pending;
    auto it = std::find_if(next.begin(), next.end(), [&](const auto& intent) { return intent.id == id; });
    // An unknown ID is ignored without a write or a notification.
    if (it == next.end())
        return;
    // The rule below looks at the value that will hold after the update: the new one if given,
    // else the recorded one.
    const std::optional<bool> accepted = commandAccepted ? commandAccepted : it->commandAccepted;
    // Refuses a record that claims certainty without proof. With no locator and acceptance
    // recorded as false, passing outcomeUncertain = false throws; with acceptance recorded as true
    // it goes through.
    if (outcomeUncertain == false && !currentLocator && accepted != true)
        throw InboxResetIntentJournalError();
    // An unset locator erases the recorded one, whereas an unset flag leaves the recorded flag as
    // it is.
    it->currentLocator = std::move(currentLocator);
    if (outcomeUncertain)
        it->outcomeUncertain = outcomeUncertain;
    if (commandAccepted)
        it->commandAccepted = commandAccepted;
    replacePendingIntents(next);
}

void InboxResetJournal::clearIntent(const QUuid& id)
{
    QList<InboxResetPendingIntent> next;
    for (const InboxResetPendingIntent& intent : m_pending)
        if (intent.id != id)
            next << intent;
    replacePendingIntents(next);
}

// Finds the record by original message and action, then requires the item's place to match too. If
// the record says library ID 10042 in "Trash" and the item still says 42 in the inbox, the item is
// out of date and gets -1. The search can stop there, as a message has only one record.
qsizetype InboxResetJournal::indexOfRecorded(const QList<InboxResetPendingIntent>& intents,
                                             const InboxResetUndoItem& item) const
{
    const InboxResetMessageLocator original = item.originalMessage.id();
    for (qsizetype i = 0; i < intents.size(); ++i) {
        const InboxResetPendingIntent& intent = intents[i];
        if (intent.decision.message.id() == original && intent.decision.action == item.action) {
            const InboxResetMessageLocator recorded = intent.currentLocator.value_or(original);
            return recorded == item.currentLocator ? i : -1;
        }
    }
    return -1;
}

void InboxResetJournal::confirmVerifiedIntent(const InboxResetUndoItem& matching,
                                              const InboxResetMessageLocator& currentLocator)
{
    checkAgreement();
    QList<InboxResetPendingIntent> next = m_pending;
    const qsizetype index = indexOfRecorded(next, matching);
    if (index < 0)
        throw InboxResetIntentJournalError();
    next[index].currentLocator = currentLocator;
    next[index].outcomeUncertain = false;
    // The known place is proof enough for isCertain(), so acceptance is no longer needed.
    // replacePendingIntents() still refuses a locator that does not fit the decision.
    next[index].commandAccepted = false;
    replacePendingIntents(next);
}

// All or nothing: one item without a matching record throws before anything is written. The
// recorded places stay, so the same items can be matched again afterwards.
void InboxResetJournal::markUndoAttemptUncertain(const QList<InboxResetUndoItem>& items)
{
    checkAgreement();
    QList<InboxResetPendingIntent> next = m_pending;
    for (const InboxResetUndoItem& item : items) {
        const qsizetype index = indexOfRecorded(next, item);
        if (index < 0)
            throw InboxResetIntentJournalError();
        next[index].outcomeUncertain = true;
    }
    replacePendingIntents(next);
}

QString InboxResetJournal::quarantineUnsafeRecoveryJournal(const QDateTime& now)
{
    // Only a damaged journal that still exists may be moved aside; a healthy one throws here and
    // stays in place.
    if (m_loadedSafely || !m_path || !m_fileSystem.exists(*m_path))
        throw InboxResetIntentJournalError();
    // Converted to UTC first because the Z is literal text in the format. The colons become
    // hyphens for the file name: 09:05:07 turns into 09-05-07.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).replace(u':', u'-');
    const QFileInfo info(*m_path);
    const QString target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-") + stamp
                                               + QStringLiteral(".json"));
    // Never over an existing file: a second quarantine in the same second keeps both.
    if (!m_fileSystem.move(*m_path, target))
        throw FileError(target, errno, QStringLiteral("cannot move the damaged journal aside"));
    m_pending.clear();
    m_lastWritten.clear();
    // Set only after the move has succeeded, as this is what lets replacePendingIntents() write
    // again. After a failed move the journal stays blocked.
    m_loadedSafely = true;
    publishIndicator();
    m_notifications.post(inboxCleanupRecoveryDidChange);
    return target;
}

std::optional<InboxResetUndoReceipt> InboxResetJournal::pendingRecoveryReceipt() const
{
    if (m_pending.isEmpty())
        return std::nullopt;
    InboxResetUndoReceipt receipt;
    // Each call makes a new ID for the same intents, so receipts cannot be compared by ID;
    // acknowledgeAppliedReceipt() goes by their items.
    receipt.id = QUuid::createUuid();
    receipt.createdAt = m_clock->now();
    for (const InboxResetPendingIntent& intent : m_pending)
        receipt.items << undoItem(intent);
    return receipt;
}

// Drops the intents that the receipt now carries and leaves the rest pending. Only message and
// action count, not the current place: with A to trash and B to archive pending, a receipt for A's
// trash leaves B.
void InboxResetJournal::acknowledgeAppliedReceipt(const InboxResetUndoReceipt& receipt)
{
    QSet<IntentDecisionKey> kept;
    for (const InboxResetUndoItem& item : receipt.items)
        kept.insert({item.originalMessage.id(), item.action});
    QList<InboxResetPendingIntent> next;
    for (const InboxResetPendingIntent& intent : m_pending)
        if (!kept.contains({intent.decision.message.id(), intent.decision.action}))
            next << intent;
    replacePendingIntents(next);
}

} // namespace quorvane
