/*
 * Keeps follow-ups consistent and converts them to and from the JSON stored on disk. Both ways of
 * filling one from data, the long constructor and from_json, end in repairInvariants, so
 * contradictory fields are settled before the rest of the program sees them. Encoding writes each
 * follow-up as an object in one array; decoding takes the same path back, filling in defaults for
 * absent top-level keys. isValidFollowUpData runs that decoding as a trial and adds a check for
 * repeated ids.
 */
#include "followups/FollowUp.h"

#include "foundation/Clock.h"
#include "foundation/Json.h"

#include <QSet>

namespace quorvane {

namespace {

// Matches the exact, case-sensitive names that followUpStateName writes, so the two lists must
// change together. An unknown name gives nullopt, and the caller picks the fallback.
std::optional<FollowUpState> stateNamed(const QString& name)
{
    static const std::pair<const char16_t*, FollowUpState> names[] = {
        {u"pending", FollowUpState::pending}, {u"waiting", FollowUpState::waiting},
        {u"replied", FollowUpState::replied}, {u"due", FollowUpState::due},
        {u"dismissed", FollowUpState::dismissed}};
    for (const auto& [text, state] : names)
        if (name == QStringView(text))
            return state;
    return std::nullopt;
}

} // namespace

FollowUp::FollowUp(QUuid id, QString subject, QString recipient, QDateTime dueAt, QDateTime createdAt,
                   FollowUpState state, FollowUpTrackingMode trackingMode,
                   std::optional<FollowUpPendingAnchor> pendingAnchor,
                   std::optional<FollowUpSentMessageIdentity> sentMessage,
                   std::optional<FollowUpReplyReceipt> replyReceipt, std::optional<QDateTime> lastCheckedAt)
    : id(id)
    , subject(std::move(subject))
    , recipient(std::move(recipient))
    , dueAt(std::move(dueAt))
    , createdAt(std::move(createdAt))
    , state(state)
    , trackingMode(trackingMode)
    , pendingAnchor(std::move(pendingAnchor))
    , sentMessage(std::move(sentMessage))
    , replyReceipt(std::move(replyReceipt))
    , lastCheckedAt(std::move(lastCheckedAt))
{
    // Runs in the body because the repair reads several members together, and they are all set
    // only by then.
    repairInvariants();
}

bool FollowUp::isActive() const
{
    return state == FollowUpState::pending || state == FollowUpState::waiting || state == FollowUpState::due;
}

// The order of the steps matters, because each one relies on what the earlier ones settled.
// Example: a reply-aware, pending follow-up with a receipt but neither sent message nor anchor
// first becomes replied, then loses its tracking mode, and the last block drops the receipt and
// turns replied into due.
void FollowUp::repairInvariants()
{
    // A dismissal outranks a receipt: otherwise a dismissed, answered follow-up would come
    // back as replied after the next start, and the user's choice would be lost.
    if (replyReceipt && state != FollowUpState::dismissed)
        state = FollowUpState::replied;
    // A sent message is enough to keep reply tracking, even when the anchor is absent or not
    // trackable. Must come before the reminder-only block, which clears the mail data of a
    // follow-up downgraded here.
    if (trackingMode == FollowUpTrackingMode::replyAware && !sentMessage
        && (!pendingAnchor || !pendingAnchor->isTrackable()))
        trackingMode = FollowUpTrackingMode::reminderOnly;
    if (state == FollowUpState::waiting && !sentMessage)
        state = FollowUpState::pending;
    // Reached both by follow-ups given as reminder-only and by those downgraded above. Without the
    // mail data nothing can back up waiting or replied, so they become pending and due; pending,
    // due and dismissed stay as they are.
    if (trackingMode == FollowUpTrackingMode::reminderOnly) {
        pendingAnchor.reset();
        sentMessage.reset();
        replyReceipt.reset();
        if (state == FollowUpState::waiting)
            state = FollowUpState::pending;
        else if (state == FollowUpState::replied)
            state = FollowUpState::due;
    }
}

// These names are the stored form of the state, so renaming one makes stateNamed miss it in
// existing files, and from_json then reads such a follow-up as dismissed.
QString followUpStateName(FollowUpState state)
{
    switch (state) {
    case FollowUpState::pending: return QStringLiteral("pending");
    case FollowUpState::waiting: return QStringLiteral("waiting");
    case FollowUpState::replied: return QStringLiteral("replied");
    case FollowUpState::due: return QStringLiteral("due");
    case FollowUpState::dismissed: return QStringLiteral("dismissed");
    }
    // Reached only for a value outside the enumeration; it gives the same result that from_json
    // uses for an unknown name.
    return QStringLiteral("dismissed");
}

QString followUpTrackingModeName(FollowUpTrackingMode mode)
{
    return mode == FollowUpTrackingMode::replyAware ? QStringLiteral("replyAware") : QStringLiteral("reminderOnly");
}

void to_json(nlohmann::json& j, const FollowUpPendingAnchor& anchor)
{
    j = nlohmann::json::object();
    j["accountID"] = anchor.accountID;
    putOptional(j, "accountName", anchor.accountName);
    putOptional(j, "senderAddress", anchor.senderAddress);
    j["recipientAddresses"] = anchor.recipientAddresses;
    j["subject"] = anchor.subject;
    j["createdAt"] = anchor.createdAt;
    j["threadMessageIDs"] = anchor.threadMessageIDs;
}

// Only the account name and sender address may be absent. Any other missing key throws, which also
// fails the follow-up that holds this anchor.
void from_json(const nlohmann::json& j, FollowUpPendingAnchor& anchor)
{
    anchor.accountID = requireField<QString>(j, "accountID");
    anchor.accountName = optionalField<QString>(j, "accountName");
    anchor.senderAddress = optionalField<QString>(j, "senderAddress");
    anchor.recipientAddresses = requireField<QStringList>(j, "recipientAddresses");
    anchor.subject = requireField<QString>(j, "subject");
    anchor.createdAt = requireField<QDateTime>(j, "createdAt");
    anchor.threadMessageIDs = requireField<QStringList>(j, "threadMessageIDs");
}

void to_json(nlohmann::json& j, const FollowUpSentMessageIdentity& sent)
{
    j = nlohmann::json::object();
    j["rfcMessageID"] = sent.rfcMessageID;
    j["libraryID"] = sent.libraryID;
    j["accountID"] = sent.accountID;
    j["accountName"] = sent.accountName;
    j["mailboxName"] = sent.mailboxName;
    j["senderAddress"] = sent.senderAddress;
    j["recipientAddresses"] = sent.recipientAddresses;
    j["subject"] = sent.subject;
    j["sentAt"] = sent.sentAt;
    j["threadMessageIDs"] = sent.threadMessageIDs;
}

// All ten keys are required, so a field added here as required would make sent messages already on
// disk fail to decode; read a new one with optionalField instead.
void from_json(const nlohmann::json& j, FollowUpSentMessageIdentity& sent)
{
    sent.rfcMessageID = requireField<QString>(j, "rfcMessageID");
    sent.libraryID = requireField<qint64>(j, "libraryID");
    sent.accountID = requireField<QString>(j, "accountID");
    sent.accountName = requireField<QString>(j, "accountName");
    sent.mailboxName = requireField<QString>(j, "mailboxName");
    sent.senderAddress = requireField<QString>(j, "senderAddress");
    sent.recipientAddresses = requireField<QStringList>(j, "recipientAddresses");
    sent.subject = requireField<QString>(j, "subject");
    sent.sentAt = requireField<QDateTime>(j, "sentAt");
    sent.threadMessageIDs = requireField<QStringList>(j, "threadMessageIDs");
}

void to_json(nlohmann::json& j, const FollowUpReplyReceipt& receipt)
{
    j = nlohmann::json::object();
    j["rfcMessageID"] = receipt.rfcMessageID;
    j["libraryID"] = receipt.libraryID;
    j["accountID"] = receipt.accountID;
    j["accountName"] = receipt.accountName;
    j["mailboxName"] = receipt.mailboxName;
    j["senderAddress"] = receipt.senderAddress;
    j["receivedAt"] = receipt.receivedAt;
    j["matchedReferenceMessageID"] = receipt.matchedReferenceMessageID;
}

// As with the sent message, every key is required, and a partly written receipt is an error rather
// than a receipt with blanks.
void from_json(const nlohmann::json& j, FollowUpReplyReceipt& receipt)
{
    receipt.rfcMessageID = requireField<QString>(j, "rfcMessageID");
    receipt.libraryID = requireField<qint64>(j, "libraryID");
    receipt.accountID = requireField<QString>(j, "accountID");
    receipt.accountName = requireField<QString>(j, "accountName");
    receipt.mailboxName = requireField<QString>(j, "mailboxName");
    receipt.senderAddress = requireField<QString>(j, "senderAddress");
    receipt.receivedAt = requireField<QDateTime>(j, "receivedAt");
    receipt.matchedReferenceMessageID = requireField<QString>(j, "matchedReferenceMessageID");
}

void to_json(nlohmann::json& j, const FollowUp& followUp)
{
    j = nlohmann::json::object();
    j["id"] = followUp.id;
    j["subject"] = followUp.subject;
    j["recipient"] = followUp.recipient;
    j["dueAt"] = followUp.dueAt;
    j["createdAt"] = followUp.createdAt;
    j["state"] = followUpStateName(followUp.state);
    j["trackingMode"] = followUpTrackingModeName(followUp.trackingMode);
    putOptional(j, "pendingAnchor", followUp.pendingAnchor);
    putOptional(j, "sentMessage", followUp.sentMessage);
    putOptional(j, "replyReceipt", followUp.replyReceipt);
    putOptional(j, "lastCheckedAt", followUp.lastCheckedAt);
    // Derived from the state and ignored on reading when a state is present. A reader that knows
    // only this flag, like the fallback branch in from_json, sees pending and waiting as still to
    // come and the other three as over.
    j["fired"] = followUp.state == FollowUpState::replied || followUp.state == FollowUpState::due
        || followUp.state == FollowUpState::dismissed;
}

// Everything is decoded into a local object and moved out at the end, so the target is left
// unchanged when a field throws.
void from_json(const nlohmann::json& j, FollowUp& followUp)
{
    if (!j.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", j.type_name()));
    FollowUp read;
    // An entry without an id gets a new random one at each decoding, so its id stays the same only
    // once the decoded list has been written back.
    read.id = optionalField<QUuid>(j, "id").value_or(QUuid::createUuid());
    read.subject = optionalField<QString>(j, "subject").value_or(QString());
    read.recipient = optionalField<QString>(j, "recipient").value_or(QString());
    read.dueAt = optionalField<QDateTime>(j, "dueAt").value_or(defaultClock().now());
    // Falls back to the due time, so dueAt has to be read first. With neither key present both
    // hold the same current time.
    read.createdAt = optionalField<QDateTime>(j, "createdAt").value_or(read.dueAt);
    const std::optional<QString> state = optionalField<QString>(j, "state");
    const std::optional<QString> mode = optionalField<QString>(j, "trackingMode");
    read.pendingAnchor = optionalField<FollowUpPendingAnchor>(j, "pendingAnchor");
    read.sentMessage = optionalField<FollowUpSentMessageIdentity>(j, "sentMessage");
    read.replyReceipt = optionalField<FollowUpReplyReceipt>(j, "replyReceipt");
    read.lastCheckedAt = optionalField<QDateTime>(j, "lastCheckedAt");
    const std::optional<bool> fired = optionalField<bool>(j, "fired");

    if (state) {
        // A state name this code doesn't know is read as dismissed, which is not active, rather
        // than as something that could remind the user. In the same way, a missing or unknown
        // tracking mode becomes reminder-only.
        read.state = stateNamed(*state).value_or(FollowUpState::dismissed);
        read.trackingMode = mode == QStringLiteral("replyAware") ? FollowUpTrackingMode::replyAware
                                                                 : FollowUpTrackingMode::reminderOnly;
    } else {
        // Written before states and tracking existed: a plain reminder.
        read.state = fired.value_or(false) ? FollowUpState::due : FollowUpState::pending;
        read.trackingMode = FollowUpTrackingMode::reminderOnly;
    }
    // The fields were assigned one by one, bypassing the repairing constructor. Example: state
    // "waiting" without a tracking mode is read as reminder-only, and the repair turns it into
    // pending.
    read.repairInvariants();
    followUp = std::move(read);
}

QByteArray encodeFollowUps(const QList<FollowUp>& items)
{
    // Made an array explicitly, because a default json value is null and an empty list would then
    // not be stored as an array.
    nlohmann::json array = nlohmann::json::array();
    for (const FollowUp& item : items)
        array.push_back(item);
    return encodeJson(array);
}

QList<FollowUp> decodeFollowUps(const QByteArray& bytes)
{
    return decodeJson<QList<FollowUp>>(bytes);
}

// Any standard exception from decoding counts as invalid data and does not reach the caller.
// Entries without an id each get a random one while decoding, so several of them are not taken for
// duplicates.
bool isValidFollowUpData(const QByteArray& bytes)
{
    try {
        const QList<FollowUp> items = decodeFollowUps(bytes);
        QSet<QUuid> ids;
        for (const FollowUp& item : items) {
            if (ids.contains(item.id))
                return false;
            ids.insert(item.id);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quorvane
