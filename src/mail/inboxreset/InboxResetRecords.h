#pragma once

// The Inbox Reset values. They live beside the mail scripts (not in the inboxreset area)
// because the scope and scan parsers build them, and the mail area sits below inboxreset.

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

namespace quorvane {

enum class InboxResetAction { keep, archive, archiveAndMarkRead, markRead, junk, trash };

// Every case, in menu order.
QList<InboxResetAction> allInboxResetActions();
QString inboxResetActionText(InboxResetAction action);
// Exact stored texts only (letter case included).
std::optional<InboxResetAction> inboxResetActionFromText(const QString& text);
bool inboxResetActionMoves(InboxResetAction action);

enum class InboxResetApplyStatus { applied, accepted, kept, unverified, skipped };
QString inboxResetApplyStatusText(InboxResetApplyStatus status);
std::optional<InboxResetApplyStatus> inboxResetApplyStatusFromText(const QString& text);

enum class InboxResetUndoStatus { restored, skipped };
QString inboxResetUndoStatusText(InboxResetUndoStatus status);
std::optional<InboxResetUndoStatus> inboxResetUndoStatusFromText(const QString& text);

enum class InboxResetBackendFailure {
    changedIdentity,
    messageMissing,
    archiveUnavailable,
    archiveAmbiguous,
    junkUnavailable,
    junkAmbiguous,
    trashUnavailable,
    stateChanged,
    moveAcceptedLocatorUnknown,
    mutationUncertain,
    originalMailboxUnavailable,
    mutationFailed,
};
QString inboxResetBackendFailureText(InboxResetBackendFailure failure);
std::optional<InboxResetBackendFailure> inboxResetBackendFailureFromText(const QString& text);

// What the menus, the floating panel and the workspace show of the Inbox Reset journal:
// nothing pending, changes to keep or undo, or something whose outcome is unknown (or a
// journal that cannot be trusted).
enum class InboxResetRecoveryIndicator { none, review, verification };

// Posted (possibly from the Inbox Reset service's own thread) whenever that indicator may
// have changed.
inline const QString inboxCleanupRecoveryDidChange = QStringLiteral("inboxCleanupRecoveryDidChange");

// The failures of the Inbox Reset mail operations; thrown by value.
class InboxResetBackendError : public std::exception {
public:
    enum class Kind {
        mailNotRunning,
        noMessageViewer,
        noSelectedMailbox,
        unsupportedSelectedMailbox,
        scopeChanged,
        messageMissing,
        messageChanged,
        malformedResponse,
    };
    explicit InboxResetBackendError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // The case's name, never user data.
    const char* what() const noexcept override;
    bool operator==(const InboxResetBackendError&) const = default;

private:
    Kind m_kind;
};

// Empty or the mail program's "missing value" (any case): a field it could not read.
bool isMissingValue(const QString& text);

struct InboxResetMessageLocator {
    QString accountID;
    QString accountName;
    QString mailboxName;
    qint64 libraryID = 0;
    QString rfcMessageID;

    // accountID, mailboxName, libraryID and rfcMessageID joined by U+001F; not the name.
    QString stableID() const;
    // What the service may act on: ids and mailbox present and not "missing value",
    // library id not negative.
    bool isValid() const;
    bool operator==(const InboxResetMessageLocator&) const = default;
};

struct InboxResetMessage {
    QString accountID;
    QString accountName;
    QString mailboxName;
    qint64 libraryID = 0;
    QString rfcMessageID;
    QString sender;
    QString senderAddress;
    QString subject;
    QDateTime dateSent;
    bool isRead = false;
    bool isFlagged = false;
    qint64 flagIndex = 0;
    bool isJunk = false;
    bool isDeleted = false;

    InboxResetMessageLocator id() const;
    bool operator==(const InboxResetMessage&) const = default;
};

struct InboxResetSnapshot {
    QUuid id;
    QDateTime capturedAt;
    QString scopeTitle;
    QList<InboxResetMessage> messages;
    bool truncated = false;
    qint64 omittedCount = 0;
    bool operator==(const InboxResetSnapshot&) const = default;
};

struct InboxResetMailboxScope {
    QString title;
    qint64 mailboxCount = 0;
    QString accountID;
    QString mailboxName;
    bool operator==(const InboxResetMailboxScope&) const = default;
};

struct InboxResetBackendMutation {
    InboxResetMessageLocator originalLocator;
    std::optional<InboxResetMessageLocator> currentLocator;
    std::optional<InboxResetBackendFailure> failure;
    std::optional<QString> failureDetail;
    bool succeeded() const { return !failure.has_value(); }
    bool operator==(const InboxResetBackendMutation&) const = default;
};

struct InboxResetDecision {
    InboxResetMessage message;
    InboxResetAction action = InboxResetAction::keep;
    bool operator==(const InboxResetDecision&) const = default;
};

struct InboxResetApplyOutcome {
    InboxResetMessageLocator messageID;
    InboxResetAction action = InboxResetAction::keep;
    InboxResetApplyStatus status = InboxResetApplyStatus::kept;
    std::optional<QString> detail;
    const InboxResetMessageLocator& id() const { return messageID; }
    bool operator==(const InboxResetApplyOutcome&) const = default;
};

struct InboxResetUndoItem {
    InboxResetMessage originalMessage;
    InboxResetMessageLocator currentLocator;
    InboxResetAction action = InboxResetAction::keep;
    bool outcomeUncertain = false;
    std::optional<bool> commandAccepted;
    const InboxResetMessageLocator& id() const { return currentLocator; }
    // A move whose outcome or destination is not confirmed.
    bool needsVerification() const;
    bool operator==(const InboxResetUndoItem&) const = default;
};

struct InboxResetUndoReceipt {
    QUuid id;
    QDateTime createdAt;
    QList<InboxResetUndoItem> items;
    bool operator==(const InboxResetUndoReceipt&) const = default;
};

struct InboxResetApplyResult {
    QList<InboxResetApplyOutcome> outcomes;
    std::optional<InboxResetUndoReceipt> receipt;
    qint64 appliedCount() const;
    qint64 acceptedCount() const;
    qint64 unverifiedCount() const;
    qint64 skippedCount() const;
    bool operator==(const InboxResetApplyResult&) const = default;
};

struct InboxResetUndoOutcome {
    InboxResetUndoItem item;
    InboxResetUndoStatus status = InboxResetUndoStatus::skipped;
    std::optional<QString> detail;
    const InboxResetMessageLocator& id() const { return item.currentLocator; }
    bool operator==(const InboxResetUndoOutcome&) const = default;
};

struct InboxResetUndoResult {
    QList<InboxResetUndoOutcome> outcomes;
    qint64 restoredCount() const;
    qint64 skippedCount() const;
    bool operator==(const InboxResetUndoResult&) const = default;
};

struct InboxResetVerificationResult {
    InboxResetUndoReceipt receipt;
    qint64 verifiedCount = 0;
    qint64 unresolvedCount = 0;
    bool operator==(const InboxResetVerificationResult&) const = default;
};

size_t qHash(const InboxResetMessageLocator& locator, size_t seed = 0) noexcept;
size_t qHash(const InboxResetMessage& message, size_t seed = 0) noexcept;

// JSON forms: keys are the field names; dates are seconds since 2001, UUIDs upper case.
// Reading is strict (exact enum texts, no fractions for integers); only isDeleted,
// detail, receipt and commandAccepted may be missing.
void to_json(nlohmann::json& j, InboxResetAction value);
void from_json(const nlohmann::json& j, InboxResetAction& value);
void to_json(nlohmann::json& j, InboxResetApplyStatus value);
void from_json(const nlohmann::json& j, InboxResetApplyStatus& value);
void to_json(nlohmann::json& j, InboxResetUndoStatus value);
void from_json(const nlohmann::json& j, InboxResetUndoStatus& value);
void to_json(nlohmann::json& j, InboxResetBackendFailure value);
// Refuses a text outside the twelve: an unknown failure must never read as success.
void from_json(const nlohmann::json& j, InboxResetBackendFailure& value);
void to_json(nlohmann::json& j, const InboxResetMessageLocator& value);
void from_json(const nlohmann::json& j, InboxResetMessageLocator& value);
void to_json(nlohmann::json& j, const InboxResetMessage& value);
void from_json(const nlohmann::json& j, InboxResetMessage& value);
void to_json(nlohmann::json& j, const InboxResetSnapshot& value);
void from_json(const nlohmann::json& j, InboxResetSnapshot& value);
void to_json(nlohmann::json& j, const InboxResetBackendMutation& value);
void from_json(const nlohmann::json& j, InboxResetBackendMutation& value);
void to_json(nlohmann::json& j, const InboxResetDecision& value);
void from_json(const nlohmann::json& j, InboxResetDecision& value);
void to_json(nlohmann::json& j, const InboxResetApplyOutcome& value);
void from_json(const nlohmann::json& j, InboxResetApplyOutcome& value);
void to_json(nlohmann::json& j, const InboxResetUndoItem& value);
void from_json(const nlohmann::json& j, InboxResetUndoItem& value);
void to_json(nlohmann::json& j, const InboxResetUndoReceipt& value);
void from_json(const nlohmann::json& j, InboxResetUndoReceipt& value);
void to_json(nlohmann::json& j, const InboxResetApplyResult& value);
void from_json(const nlohmann::json& j, InboxResetApplyResult& value);
void to_json(nlohmann::json& j, const InboxResetUndoOutcome& value);
void from_json(const nlohmann::json& j, InboxResetUndoOutcome& value);
void to_json(nlohmann::json& j, const InboxResetUndoResult& value);
void from_json(const nlohmann::json& j, InboxResetUndoResult& value);

} // namespace quorvane
