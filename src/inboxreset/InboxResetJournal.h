#pragma once

// The Inbox Reset intent journal: a small JSON file that records every change to the user's
// mail before the command goes out, and what became of it once the answer is in, so that a
// crash, a quit, a lost answer or a failed write can always be verified, kept or undone.
//
// An InboxResetJournal is not thread-safe: the service owns one and uses it only on its own
// worker. The static members are pure or read the file themselves (any thread).

#include "mail/inboxreset/InboxResetRecords.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Clock;
class FileSystem;
class NotificationCenter;

// One journalled decision whose command has been, or is about to be, sent to the mail program.
struct InboxResetPendingIntent {
    QUuid id;
    QDateTime createdAt;
    InboxResetDecision decision;
    std::optional<InboxResetMessageLocator> currentLocator;
    std::optional<bool> outcomeUncertain;
    std::optional<bool> commandAccepted;

    bool operator==(const InboxResetPendingIntent&) const = default;
};

void to_json(nlohmann::json& j, const InboxResetPendingIntent& value);
void from_json(const nlohmann::json& j, InboxResetPendingIntent& value);

// How receipt items are matched with journal records.
struct IntentDecisionKey {
    InboxResetMessageLocator locator;
    InboxResetAction action = InboxResetAction::keep;
    bool operator==(const IntentDecisionKey&) const = default;
};
size_t qHash(const IntentDecisionKey& key, size_t seed = 0) noexcept;

// The journal cannot be used as asked (no location, untrusted, disagreeing with the file,
// an impossible update, nothing to move aside).
class InboxResetIntentJournalError : public std::exception {
public:
    const char* what() const noexcept override { return "InboxResetIntentJournalError.unavailable"; }
};

// Puts the encoded journal on disk, replacing any earlier file in one step.
using InboxResetJournalWriter = std::function<void(const QByteArray& bytes, const QString& path)>;

class InboxResetJournal {
public:
    static constexpr qsizetype maximumIntents = 150;
    // Checked before the journal is read. A full journal whose every text is a header line's
    // limit of two-byte letters is about 2 MB; anything far larger is not one this product
    // wrote, and counts as damaged.
    static constexpr qint64 maximumFileBytes = 16LL << 20;

    struct Loaded {
        QList<InboxResetPendingIntent> intents;
        bool safe = false;
        QByteArray bytes; // what was read, when it loaded safely
    };

    // --- Pure rules -------------------------------------------------------------------

    // Ids and mailbox present and not "missing value" (any letter case, untrimmed); library
    // id not negative. The account name is not tested.
    static bool isValid(const InboxResetMessageLocator& locator);
    // The journal invariants: at most 150 records, unique ids and messages, no keep, valid
    // messages, an accepted command only on a move, and a current locator that is valid,
    // names the same account and Message-ID, and for markRead is the message's own.
    static bool areSemanticallyValid(const QList<InboxResetPendingIntent>& intents);
    // Whether a locator the mail program reported for a decision may be recorded for it.
    static bool reportedLocatorFits(const InboxResetDecision& decision, const InboxResetMessageLocator& locator);
    static InboxResetRecoveryIndicator recoveryIndicator(const QList<InboxResetPendingIntent>& intents, bool isValid);
    // The undo item a record stands for (the recovery receipt's rule).
    static InboxResetUndoItem undoItem(const InboxResetPendingIntent& intent);
    // The localized text for a backend failure (none: the generic failure).
    static QString localizedDetail(std::optional<InboxResetBackendFailure> failure);

    static QByteArray encode(const QList<InboxResetPendingIntent>& intents);
    // Throws JsonDecodeError.
    static QList<InboxResetPendingIntent> decode(const QByteArray& bytes);

    // --- The file -----------------------------------------------------------------------

    // $XDG_DATA_HOME/Quorvane/inbox_reset_intents.json; none when no data folder can be named.
    static std::optional<QString> liveIntentJournalURL();
    // The atomic, owner-only, flushed write (file and folder) of the live service.
    static InboxResetJournalWriter liveJournalWriter();
    // Reads the journal at `path`: no location → empty and unsafe, no file → empty and safe,
    // unreadable, undecodable or invalid → empty and unsafe.
    static Loaded load(const std::optional<QString>& path, FileSystem& fileSystem);
    // The indicator of the file at `path`, read now (no location or damaged: verification).
    static InboxResetRecoveryIndicator recoveryIndicatorOfFile(const std::optional<QString>& path);
    // The same for the live location; callable from any thread. Once a journal of the live
    // location has loaded or written, this is the value it published then, derived from
    // what it holds: the file is not read again after each write.
    static InboxResetRecoveryIndicator liveRecoveryIndicator();

    // --- One journal ----------------------------------------------------------------------

    // Loads at once; writes nothing.
    InboxResetJournal(std::optional<QString> path, InboxResetJournalWriter writer, std::shared_ptr<Clock> clock,
                      FileSystem& fileSystem, NotificationCenter& notifications);

    const std::optional<QString>& url() const { return m_path; }
    bool loadedSafely() const { return m_loadedSafely; }
    const QList<InboxResetPendingIntent>& pendingIntents() const { return m_pending; }

    // The one writer: refuses (unavailable) without a location, while untrusted, or for a
    // list its own loader would reject; otherwise writes the list whole and only then
    // takes it and posts the notification. Any failure leaves memory and file as they were.
    void replacePendingIntents(const QList<InboxResetPendingIntent>& intents);
    // Throws unless the file is absent or equal to memory and valid: a caller about to
    // rewrite the list never overwrites a journal changed on disk.
    void checkAgreement();
    // Checks the file against memory, appends a staged record and writes; returns its id.
    QUuid stageIntent(const InboxResetDecision& decision);
    std::optional<InboxResetUndoItem> recoveryItem(const QUuid& id) const;
    // Unknown id: nothing. Certain without a locator needs an accepted command.
    void updateIntent(const QUuid& id, std::optional<InboxResetMessageLocator> currentLocator,
                      std::optional<bool> outcomeUncertain, std::optional<bool> commandAccepted);
    // Removes the id's records and writes, also when none matched.
    void clearIntent(const QUuid& id);
    // Settles the record of a verified item at the verified locator.
    void confirmVerifiedIntent(const InboxResetUndoItem& matching, const InboxResetMessageLocator& currentLocator);
    // Marks the items' records uncertain before an undo attempt; all or nothing.
    void markUndoAttemptUncertain(const QList<InboxResetUndoItem>& items);
    // Moves an untrusted file aside under a dated name (never over an existing file) and
    // starts afresh; returns the new path.
    QString quarantineUnsafeRecoveryJournal(const QDateTime& now);

    std::optional<InboxResetUndoReceipt> pendingRecoveryReceipt() const;
    // Removes the records of the receipt's items and writes (also when none matched).
    void acknowledgeAppliedReceipt(const InboxResetUndoReceipt& receipt);

private:
    // Hands this journal's indicator to liveRecoveryIndicator() when it is the live one.
    void publishIndicator() const;
    QByteArray encodeReusing(const QList<InboxResetPendingIntent>& intents);
    qsizetype indexOfRecorded(const QList<InboxResetPendingIntent>& intents, const InboxResetUndoItem& item) const;

    std::optional<QString> m_path;
    InboxResetJournalWriter m_writer;
    std::shared_ptr<Clock> m_clock;
    FileSystem& m_fileSystem;
    NotificationCenter& m_notifications;
    bool m_loadedSafely = false;
    bool m_isLive = false;
    QList<InboxResetPendingIntent> m_pending;
    // The file's bytes as this journal last wrote or loaded them.
    QByteArray m_lastWritten;
    // Each written record's text, by id (m_encoding: of the write under way).
    QHash<QUuid, std::pair<InboxResetPendingIntent, QByteArray>> m_encoded;
    QHash<QUuid, std::pair<InboxResetPendingIntent, QByteArray>> m_encoding;
};

} // namespace quorvane
