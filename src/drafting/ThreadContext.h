#pragma once

// A selected message read as a conversation: who the user is, who else takes part and on
// which side, who sent the message being answered and how the quoted history is layered;
// and the context briefing that reply prompts carry. Pure computation over one message and
// the user's identity.

#include "drafting/UserIdentity.h"
#include "mail/MailMessageRef.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

// Declaration order is the sort order of participants.
enum class ParticipantRole { user, colleague, external };

QString rawValue(ParticipantRole role);

struct Participant {
    QString email; // lower case, unique within one context
    std::optional<QString> displayName;
    ParticipantRole role = ParticipantRole::external;
    // 0 for the message's sender and To recipients, the layer depth for a quoted sender,
    // 99 for an address found only in the body text.
    int firstSeenAtDepth = 0;

    bool operator==(const Participant&) const = default;
};

size_t qHash(const Participant& participant, size_t seed = 0);

struct ThreadLayer {
    // 0 for the message itself; a quoted message: the ">" marks before its attribution + 1.
    int depth = 0;
    std::optional<QString> attribution; // the attribution line without its quote marks
    std::optional<QString> senderEmail; // lower case
    std::optional<QString> senderName;
    QString bodyText; // without quote marks, trimmed

    bool operator==(const ThreadLayer&) const = default;
};

struct ThreadContext {
    UserIdentity identity;
    // By role (user, colleague, external), then by address.
    QList<Participant> participants;
    // The message itself first, then each quoted message, newest first.
    QList<ThreadLayer> layers;
    std::optional<Participant> senderOfCurrentMessage;
    // The To recipients that are participants, in recipient order.
    QList<Participant> directRecipients;

    // The fixed block of text that tells the model who is who; lines joined with "\n".
    QString briefing() const;
};

namespace ThreadContextBuilder {

// With the identity known now (cached or stored); nothing when none is. Never asks the
// mail program: callers that may wait resolve the identity with
// IdentityResolver::currentAsync() first and use the form below.
std::optional<ThreadContext> build(const MailMessageRef& message);
ThreadContext build(const MailMessageRef& message, const UserIdentity& identity);

} // namespace ThreadContextBuilder

} // namespace quorvane
