/*
 * Converts the Inbox Reset records between their C++ values, fixed texts and JSON, and derives
 * small facts from them, such as whether an action moves a message or an undo item still needs
 * checking. Enum texts come from name tables indexed by the enum value, and the same table serves
 * both directions. A record's JSON is built from the conversions of the records inside it, so an
 * undo result reaches down through outcomes and items to messages, locators and enums. The
 * functions share no mutable state and need no order of calls. An enum text that is not in its
 * table makes reading throw instead of falling back to a default.
 */
#include "mail/inboxreset/InboxResetRecords.h"

#include "foundation/Json.h"

#include <array>

namespace quorvane {

namespace {

// The name of an enum value; empty for a value outside the table (only a cast makes one).
template <typename E, std::size_t N>
QString textOf(E value, const std::array<const char*, N>& names)
{
    // A negative enum value wraps to a huge index here, so the single upper-bound test below
    // rejects it too.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

// The inverse of textOf: the position of the matching name becomes the enum value. The comparison
// is case-sensitive and covers the whole text, so "Archive" or an empty text gives nullopt.
template <typename E, std::size_t N>
std::optional<E> fromText(const QString& text, const std::array<const char*, N>& names)
{
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// Each table must list its names in the order of its enum, because position is the only link
// between them: "markRead" sits at index 3, as does InboxResetAction::markRead. Swapping two names
// would change the meaning of JSON already written. A new enum case needs its name at the same
// position and a larger array size; raising the size without adding a name leaves a null pointer,
// which reads as empty text.
constexpr std::array<const char*, 6> kActions{"keep", "archive", "archiveAndMarkRead", "markRead", "junk", "trash"};
constexpr std::array<const char*, 5> kApplyStatuses{"applied", "accepted", "kept", "unverified", "skipped"};
constexpr std::array<const char*, 2> kUndoStatuses{"restored", "skipped"};
constexpr std::array<const char*, 12> kFailures{
    "changedIdentity", "messageMissing", "archiveUnavailable", "archiveAmbiguous",
    "junkUnavailable", "junkAmbiguous", "trashUnavailable", "stateChanged",
    "moveAcceptedLocatorUnknown", "mutationUncertain", "originalMailboxUnavailable", "mutationFailed"};
// Indexed by InboxResetBackendError::Kind. The texts are complete literals so that what() can hand
// out a pointer without building a string.
constexpr std::array<const char*, 8> kErrors{
    "InboxResetBackendError.mailNotRunning", "InboxResetBackendError.noMessageViewer",
    "InboxResetBackendError.noSelectedMailbox", "InboxResetBackendError.unsupportedSelectedMailbox",
    "InboxResetBackendError.scopeChanged", "InboxResetBackendError.messageMissing",
    "InboxResetBackendError.messageChanged", "InboxResetBackendError.malformedResponse"};

// Reads an enum strictly. With kActions and the label "action", the text "Archive" throws with the
// message: unknown action "Archive". Since the result is assigned only after a match, a from_json
// built on this leaves its target unchanged when it throws.
template <typename E, std::size_t N>
E enumFromJson(const nlohmann::json& j, const std::array<const char*, N>& names, const char* what)
{
    const auto text = decodeValue<QString>(j);
    if (auto value = fromText<E>(text, names))
        return *value;
    throw JsonDecodeError(std::string("unknown ") + what + " \"" + text.toStdString() + "\"");
}

template <typename T, typename Pred>
qint64 countIf(const QList<T>& list, Pred pred)
{
    qint64 n = 0;
    for (const auto& item : list)
        if (pred(item))
            ++n;
    return n;
}

} // namespace

// Compares the whole text without trimming, so "Missing Value" counts as missing, but the same
// words with a space around them do not.
bool isMissingValue(const QString& text)
{
    return text.isEmpty() || text.compare(QLatin1String("missing value"), Qt::CaseInsensitive) == 0;
}

// Written out by hand, so a new enum case must be added here as well as to kActions.
QList<InboxResetAction> allInboxResetActions()
{
    return {InboxResetAction::keep, InboxResetAction::archive, InboxResetAction::archiveAndMarkRead,
            InboxResetAction::markRead, InboxResetAction::junk, InboxResetAction::trash};
}
QString inboxResetActionText(InboxResetAction action) { return textOf(action, kActions); }
std::optional<InboxResetAction> inboxResetActionFromText(const QString& text)
{
    return fromText<InboxResetAction>(text, kActions);
}
// archiveAndMarkRead counts as a move because part of it is one; keep and markRead leave the
// message where it is. needsVerification() builds on this, so a new moving action left out here
// would never be reported as needing verification.
bool inboxResetActionMoves(InboxResetAction action)
{
    return action == InboxResetAction::archive || action == InboxResetAction::archiveAndMarkRead
        || action == InboxResetAction::junk || action == InboxResetAction::trash;
}
QString inboxResetApplyStatusText(InboxResetApplyStatus status) { return textOf(status, kApplyStatuses); }
std::optional<InboxResetApplyStatus> inboxResetApplyStatusFromText(const QString& text)
{
    return fromText<InboxResetApplyStatus>(text, kApplyStatuses);
}
QString inboxResetUndoStatusText(InboxResetUndoStatus status) { return textOf(status, kUndoStatuses); }
std::optional<InboxResetUndoStatus> inboxResetUndoStatusFromText(const QString& text)
{
    return fromText<InboxResetUndoStatus>(text, kUndoStatuses);
}
QString inboxResetBackendFailureText(InboxResetBackendFailure failure) { return textOf(failure, kFailures); }
std::optional<InboxResetBackendFailure> inboxResetBackendFailureFromText(const QString& text)
{
    return fromText<InboxResetBackendFailure>(text, kFailures);
}

// Must not throw or allocate, so it returns string literals, with the class name as the fallback
// for a kind outside the table.
const char* InboxResetBackendError::what() const noexcept
{
    const auto index = static_cast<std::size_t>(m_kind);
    return index < kErrors.size() ? kErrors[index] : "InboxResetBackendError";
}

// The separator keeps neighbouring fields apart: account "ab" with mailbox "c" differs from "a"
// with "bc". Because accountName is left out, two locators that differ only in that name share a
// stableID, although operator== treats them as different.
QString InboxResetMessageLocator::stableID() const
{
    const QChar unit(0x1F);
    return accountID + unit + mailboxName + unit + QString::number(libraryID) + unit + rfcMessageID;
}

// accountName is not checked. A library id of 0 passes, yet a default-constructed locator is still
// invalid because its texts are empty.
bool InboxResetMessageLocator::isValid() const
{
    return !isMissingValue(accountID) && !isMissingValue(mailboxName) && !isMissingValue(rfcMessageID) && libraryID >= 0;
}

// Filled by position, so the order must follow the fields of InboxResetMessageLocator. Swapping
// two of the texts would still compile.
InboxResetMessageLocator InboxResetMessage::id() const
{
    return {accountID, accountName, mailboxName, libraryID, rfcMessageID};
}

// A missing commandAccepted counts as false. An archive with commandAccepted true needs
// verification even when outcomeUncertain is false, while a markRead never does, even when its
// outcome is uncertain.
bool InboxResetUndoItem::needsVerification() const
{
    return inboxResetActionMoves(action) && (outcomeUncertain || commandAccepted.value_or(false));
}

// These counts scan the list on each call, so they follow later changes to outcomes. The status
// kept has no counter: with three applied and one kept, appliedCount() is 3 and the other counts
// are 0, not adding up to the four outcomes.
qint64 InboxResetApplyResult::appliedCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetApplyStatus::applied; });
}
qint64 InboxResetApplyResult::acceptedCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetApplyStatus::accepted; });
}
qint64 InboxResetApplyResult::unverifiedCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetApplyStatus::unverified; });
}
qint64 InboxResetApplyResult::skippedCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetApplyStatus::skipped; });
}
qint64 InboxResetUndoResult::restoredCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetUndoStatus::restored; });
}
qint64 InboxResetUndoResult::skippedCount() const
{
    return countIf(outcomes, [](const auto& o) { return o.status == InboxResetUndoStatus::skipped; });
}

// Hashes the fields that operator== compares, including accountName, so equal locators get equal
// hashes. A field added to the struct should be considered here too.
size_t qHash(const InboxResetMessageLocator& l, size_t seed) noexcept
{
    return qHashMulti(seed, l.accountID, l.accountName, l.mailboxName, l.libraryID, l.rfcMessageID);
}

// The date enters as its instant in milliseconds because QDateTime equality compares instants: the
// same moment expressed in two time zones is equal and must hash alike.
size_t qHash(const InboxResetMessage& m, size_t seed) noexcept
{
    return qHashMulti(seed, m.accountID, m.accountName, m.mailboxName, m.libraryID, m.rfcMessageID, m.sender,
                      m.senderAddress, m.subject, m.dateSent.toMSecsSinceEpoch(), m.isRead, m.isFlagged, m.flagIndex,
                      m.isJunk, m.isDeleted);
}

// A value outside the table is written as an empty text, which from_json then refuses.
void to_json(nlohmann::json& j, InboxResetAction v) { j = inboxResetActionText(v).toStdString(); }
void from_json(const nlohmann::json& j, InboxResetAction& v) { v = enumFromJson<InboxResetAction>(j, kActions, "action"); }
void to_json(nlohmann::json& j, InboxResetApplyStatus v) { j = inboxResetApplyStatusText(v).toStdString(); }
void from_json(const nlohmann::json& j, InboxResetApplyStatus& v)
{
    v = enumFromJson<InboxResetApplyStatus>(j, kApplyStatuses, "apply status");
}
void to_json(nlohmann::json& j, InboxResetUndoStatus v) { j = inboxResetUndoStatusText(v).toStdString(); }
void from_json(const nlohmann::json& j, InboxResetUndoStatus& v)
{
    v = enumFromJson<InboxResetUndoStatus>(j, kUndoStatuses, "undo status");
}
void to_json(nlohmann::json& j, InboxResetBackendFailure v) { j = inboxResetBackendFailureText(v).toStdString(); }
void from_json(const nlohmann::json& j, InboxResetBackendFailure& v)
{
    v = enumFromJson<InboxResetBackendFailure>(j, kFailures, "failure");
}

void to_json(nlohmann::json& j, const InboxResetMessageLocator& v)
{
    j = nlohmann::json{{"accountID", v.accountID}, {"accountName", v.accountName}, {"mailboxName", v.mailboxName},
                       {"libraryID", v.libraryID}, {"rfcMessageID", v.rfcMessageID}};
}
// Fields are filled one after another, so an exception midway can leave v partly overwritten;
// discard it in that case. Validity is not tested here: a negative libraryID can be read, and
// isValid() is the check for that.
void from_json(const nlohmann::json& j, InboxResetMessageLocator& v)
{
    v.accountID = requireField<QString>(j, "accountID");
    v.accountName = requireField<QString>(j, "accountName");
    v.mailboxName = requireField<QString>(j, "mailboxName");
    v.libraryID = requireField<qint64>(j, "libraryID");
    v.rfcMessageID = requireField<QString>(j, "rfcMessageID");
}

// The locator fields are stored flat beside the message's other fields, not as a nested object;
// id() rebuilds the locator from them after reading.
void to_json(nlohmann::json& j, const InboxResetMessage& v)
{
    j = nlohmann::json{{"accountID", v.accountID},   {"accountName", v.accountName}, {"mailboxName", v.mailboxName},
                       {"libraryID", v.libraryID},   {"rfcMessageID", v.rfcMessageID}, {"sender", v.sender},
                       {"senderAddress", v.senderAddress}, {"subject", v.subject},   {"dateSent", v.dateSent},
                       {"isRead", v.isRead},         {"isFlagged", v.isFlagged},     {"flagIndex", v.flagIndex},
                       {"isJunk", v.isJunk},         {"isDeleted", v.isDeleted}};
}
void from_json(const nlohmann::json& j, InboxResetMessage& v)
{
    v.accountID = requireField<QString>(j, "accountID");
    v.accountName = requireField<QString>(j, "accountName");
    v.mailboxName = requireField<QString>(j, "mailboxName");
    v.libraryID = requireField<qint64>(j, "libraryID");
    v.rfcMessageID = requireField<QString>(j, "rfcMessageID");
    v.sender = requireField<QString>(j, "sender");
    v.senderAddress = requireField<QString>(j, "senderAddress");
    v.subject = requireField<QString>(j, "subject");
    v.dateSent = requireField<QDateTime>(j, "dateSent");
    v.isRead = requireField<bool>(j, "isRead");
    v.isFlagged = requireField<bool>(j, "isFlagged");
    v.flagIndex = requireField<qint64>(j, "flagIndex");
    v.isJunk = requireField<bool>(j, "isJunk");
    // Journals written before the field existed lack it.
    v.isDeleted = optionalField<bool>(j, "isDeleted").value_or(false);
}

void to_json(nlohmann::json& j, const InboxResetSnapshot& v)
{
    j = nlohmann::json{{"id", v.id},         {"capturedAt", v.capturedAt}, {"scopeTitle", v.scopeTitle},
                       {"messages", v.messages}, {"truncated", v.truncated}, {"omittedCount", v.omittedCount}};
}
// truncated and omittedCount are read independently and not checked against each other or against
// the number of messages.
void from_json(const nlohmann::json& j, InboxResetSnapshot& v)
{
    v.id = requireField<QUuid>(j, "id");
    v.capturedAt = requireField<QDateTime>(j, "capturedAt");
    v.scopeTitle = requireField<QString>(j, "scopeTitle");
    v.messages = requireField<QList<InboxResetMessage>>(j, "messages");
    v.truncated = requireField<bool>(j, "truncated");
    v.omittedCount = requireField<qint64>(j, "omittedCount");
}

void to_json(nlohmann::json& j, const InboxResetBackendMutation& v)
{
    // The double braces matter: nlohmann::json turns a list of key and value pairs into an object,
    // whereas a single pair of braces would produce a two-element array. putOptional then adds
    // keys to that object.
    j = nlohmann::json{{"originalLocator", v.originalLocator}};
    putOptional(j, "currentLocator", v.currentLocator);
    putOptional(j, "failure", v.failure);
    putOptional(j, "failureDetail", v.failureDetail);
}
void from_json(const nlohmann::json& j, InboxResetBackendMutation& v)
{
    v.originalLocator = requireField<InboxResetMessageLocator>(j, "originalLocator");
    v.currentLocator = optionalField<InboxResetMessageLocator>(j, "currentLocator");
    // succeeded() tests only whether failure is absent, so a mutation without this field reads as
    // a success. A text outside kFailures is refused by the enum's from_json.
    v.failure = optionalField<InboxResetBackendFailure>(j, "failure");
    v.failureDetail = optionalField<QString>(j, "failureDetail");
}

void to_json(nlohmann::json& j, const InboxResetDecision& v)
{
    j = nlohmann::json{{"message", v.message}, {"action", v.action}};
}
void from_json(const nlohmann::json& j, InboxResetDecision& v)
{
    v.message = requireField<InboxResetMessage>(j, "message");
    v.action = requireField<InboxResetAction>(j, "action");
}

// Despite its key, messageID holds a whole locator object, not the text from stableID().
void to_json(nlohmann::json& j, const InboxResetApplyOutcome& v)
{
    j = nlohmann::json{{"messageID", v.messageID}, {"action", v.action}, {"status", v.status}};
    putOptional(j, "detail", v.detail);
}
void from_json(const nlohmann::json& j, InboxResetApplyOutcome& v)
{
    v.messageID = requireField<InboxResetMessageLocator>(j, "messageID");
    v.action = requireField<InboxResetAction>(j, "action");
    v.status = requireField<InboxResetApplyStatus>(j, "status");
    v.detail = optionalField<QString>(j, "detail");
}

void to_json(nlohmann::json& j, const InboxResetUndoItem& v)
{
    j = nlohmann::json{{"originalMessage", v.originalMessage}, {"currentLocator", v.currentLocator},
                       {"action", v.action}, {"outcomeUncertain", v.outcomeUncertain}};
    putOptional(j, "commandAccepted", v.commandAccepted);
}
void from_json(const nlohmann::json& j, InboxResetUndoItem& v)
{
    v.originalMessage = requireField<InboxResetMessage>(j, "originalMessage");
    v.currentLocator = requireField<InboxResetMessageLocator>(j, "currentLocator");
    v.action = requireField<InboxResetAction>(j, "action");
    v.outcomeUncertain = requireField<bool>(j, "outcomeUncertain");
    // Kept optional so that an unrecorded answer stays distinct from a recorded false, even though
    // needsVerification() treats both alike.
    v.commandAccepted = optionalField<bool>(j, "commandAccepted");
}

void to_json(nlohmann::json& j, const InboxResetUndoReceipt& v)
{
    j = nlohmann::json{{"id", v.id}, {"createdAt", v.createdAt}, {"items", v.items}};
}
void from_json(const nlohmann::json& j, InboxResetUndoReceipt& v)
{
    v.id = requireField<QUuid>(j, "id");
    v.createdAt = requireField<QDateTime>(j, "createdAt");
    v.items = requireField<QList<InboxResetUndoItem>>(j, "items");
}

void to_json(nlohmann::json& j, const InboxResetApplyResult& v)
{
    j = nlohmann::json{{"outcomes", v.outcomes}};
    putOptional(j, "receipt", v.receipt);
}
void from_json(const nlohmann::json& j, InboxResetApplyResult& v)
{
    v.outcomes = requireField<QList<InboxResetApplyOutcome>>(j, "outcomes");
    // An absent receipt stays nullopt, which differs from a receipt whose items list is empty.
    v.receipt = optionalField<InboxResetUndoReceipt>(j, "receipt");
}

// Embeds the complete undo item, so reading an outcome also requires the item's original message
// and current locator.
void to_json(nlohmann::json& j, const InboxResetUndoOutcome& v)
{
    j = nlohmann::json{{"item", v.item}, {"status", v.status}};
    putOptional(j, "detail", v.detail);
}
void from_json(const nlohmann::json& j, InboxResetUndoOutcome& v)
{
    v.item = requireField<InboxResetUndoItem>(j, "item");
    v.status = requireField<InboxResetUndoStatus>(j, "status");
    v.detail = optionalField<QString>(j, "detail");
}

void to_json(nlohmann::json& j, const InboxResetUndoResult& v) { j = nlohmann::json{{"outcomes", v.outcomes}}; }
void from_json(const nlohmann::json& j, InboxResetUndoResult& v)
{
    v.outcomes = requireField<QList<InboxResetUndoOutcome>>(j, "outcomes");
}

} // namespace quorvane
