#pragma once

// A follow-up: the promise to remind the user when nobody has answered a message of theirs
// by a given time, with what is known of the reply in the mail program. Kept in
// followups.json, one JSON object per follow-up.

#include "drafting/FollowUpStoreAccess.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane {

// The user's reply as found in the mail program.
struct FollowUpSentMessageIdentity {
    QString rfcMessageID;
    qint64 libraryID = 0;
    QString accountID;
    QString accountName;
    QString mailboxName;
    QString senderAddress;
    QStringList recipientAddresses;
    QString subject;
    QDateTime sentAt;
    QStringList threadMessageIDs;

    bool operator==(const FollowUpSentMessageIdentity&) const = default;
};

// The answer that ended the wait.
struct FollowUpReplyReceipt {
    QString rfcMessageID;
    qint64 libraryID = 0;
    QString accountID;
    QString accountName;
    QString mailboxName;
    QString senderAddress;
    QDateTime receivedAt;
    QString matchedReferenceMessageID;

    bool operator==(const FollowUpReplyReceipt&) const = default;
};

struct FollowUp {
    QUuid id;
    QString subject;
    QString recipient;
    QDateTime dueAt;
    QDateTime createdAt;
    FollowUpState state = FollowUpState::pending;
    FollowUpTrackingMode trackingMode = FollowUpTrackingMode::reminderOnly;
    std::optional<FollowUpPendingAnchor> pendingAnchor;
    std::optional<FollowUpSentMessageIdentity> sentMessage;
    std::optional<FollowUpReplyReceipt> replyReceipt;
    // The last completed check of the mail program for this follow-up.
    std::optional<QDateTime> lastCheckedAt;

    FollowUp() = default;
    // Builds a follow-up from its fields and repairs what contradicts itself.
    FollowUp(QUuid id, QString subject, QString recipient, QDateTime dueAt, QDateTime createdAt, FollowUpState state,
             FollowUpTrackingMode trackingMode, std::optional<FollowUpPendingAnchor> pendingAnchor = std::nullopt,
             std::optional<FollowUpSentMessageIdentity> sentMessage = std::nullopt,
             std::optional<FollowUpReplyReceipt> replyReceipt = std::nullopt,
             std::optional<QDateTime> lastCheckedAt = std::nullopt);

    // Pending, waiting or due.
    bool isActive() const;

    bool operator==(const FollowUp&) const = default;

private:
    // A receipt means replied (a dismissal stays: the user's choice is final); reply
    // tracking needs a sent message or a trackable anchor; waiting needs a sent message; a
    // reminder-only follow-up carries nothing of the mail program and is never waiting or
    // replied.
    void repairInvariants();

    friend void from_json(const nlohmann::json& j, FollowUp& followUp);
};

QString followUpStateName(FollowUpState state);
QString followUpTrackingModeName(FollowUpTrackingMode mode);

// JSON form. Decoding is strict about types and required nested keys (throws
// JsonDecodeError) and lenient about the keys earlier versions did not write.
void to_json(nlohmann::json& j, const FollowUpPendingAnchor& anchor);
void from_json(const nlohmann::json& j, FollowUpPendingAnchor& anchor);
void to_json(nlohmann::json& j, const FollowUpSentMessageIdentity& sent);
void from_json(const nlohmann::json& j, FollowUpSentMessageIdentity& sent);
void to_json(nlohmann::json& j, const FollowUpReplyReceipt& receipt);
void from_json(const nlohmann::json& j, FollowUpReplyReceipt& receipt);
void to_json(nlohmann::json& j, const FollowUp& followUp);
void from_json(const nlohmann::json& j, FollowUp& followUp);

// followups.json: a JSON array of follow-ups.
QByteArray encodeFollowUps(const QList<FollowUp>& items);
// Throws JsonDecodeError for anything that is not such an array.
QList<FollowUp> decodeFollowUps(const QByteArray& bytes);
// Decodes and no two follow-ups share an id.
bool isValidFollowUpData(const QByteArray& bytes);

} // namespace quorvane
