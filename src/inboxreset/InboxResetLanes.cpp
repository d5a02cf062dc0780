/*
 * Sorts a message into act, review or clear by fixed rules, and names its sender so that one
 * sender's messages can be counted together. Addresses are compared in normalized form, both in
 * sender keys and against the protected correspondents. The rule itself holds no state and takes
 * the sender's message count from its caller; the index supplies that count by deriving the keys
 * of a whole list in one pass. The first rule that fits wins, so the order of the tests is part of
 * the result.
 */
#include "inboxreset/InboxResetLanes.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"

#include <algorithm>

namespace quorvane {

namespace {

constexpr qsizetype identityLimit = 200;

// Lower case, because they are sought as substrings of the lower-cased sender name and address: a
// display name such as "Shop Updates" matches as well as a noreply mailbox.
const QStringList& automatedSenderWords()
{
    static const QStringList words = {
        QStringLiteral("no-reply"),      QStringLiteral("noreply"), QStringLiteral("do-not-reply"),
        QStringLiteral("donotreply"),    QStringLiteral("newsletter"), QStringLiteral("notifications"),
        QStringLiteral("notification"),  QStringLiteral("updates"), QStringLiteral("digest"),
        QStringLiteral("alerts"),        QStringLiteral("mailer-daemon"),
    };
    return words;
}

const QStringList& transactionalPhrases()
{
    static const QStringList phrases = {
        QStringLiteral("receipt"),         QStringLiteral("invoice"),         QStringLiteral("statement"),
        QStringLiteral("order confirmation"), QStringLiteral("delivery update"), QStringLiteral("shipping update"),
        QStringLiteral("password reset"),  QStringLiteral("verification code"), QStringLiteral("security alert"),
    };
    return phrases;
}

// The colon belongs to each prefix, so "Results for May" is not taken for a reply. The subject
// must start with the prefix: "Fwd: Re: lunch" does not match.
const QStringList& replyPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("re:"),
        QStringLiteral("re") + QChar(0xFF1A),
        QStringLiteral("sv:"),
        QStringLiteral("aw:"),
        QString(QChar(0x7B54)) + QChar(0x590D) + QLatin1Char(':'),
        QString(QChar(0x56DE)) + QChar(0x590D) + QLatin1Char(':'),
    };
    return prefixes;
}

bool containsAny(const QString& text, const QStringList& needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](const QString& n) { return text.contains(n); });
}

InboxResetClassification result(InboxResetLane lane, const char* reason)
{
    return {lane, QString::fromLatin1(reason)};
}

} // namespace

QString inboxResetLaneRawValue(InboxResetLane lane)
{
    switch (lane) {
    case InboxResetLane::act:
        return QStringLiteral("act");
    case InboxResetLane::review:
        return QStringLiteral("review");
    case InboxResetLane::clear:
        return QStringLiteral("clear");
    }
    // Reached by a value outside the enum. With no default case above, a compiler can warn when a
    // new lane is left out.
    return {};
}

std::optional<InboxResetLane> inboxResetLaneFromRawValue(const QString& text)
{
    // Searching through inboxResetLaneRawValue keeps one list of names for both directions. A new
    // lane must also be added to allInboxResetLanes, or its text cannot be read back.
    for (const auto lane : allInboxResetLanes) {
        if (inboxResetLaneRawValue(lane) == text)
            return lane;
    }
    return std::nullopt;
}

const char* inboxResetLaneTitleKey(InboxResetLane lane)
{
    switch (lane) {
    case InboxResetLane::act:
        return "inbox_reset.lane.act";
    case InboxResetLane::review:
        return "inbox_reset.lane.review";
    case InboxResetLane::clear:
        return "inbox_reset.lane.clear";
    }
    return "";
}

const char* inboxResetLaneSubtitleKey(InboxResetLane lane)
{
    switch (lane) {
    case InboxResetLane::act:
        return "inbox_reset.lane.act_subtitle";
    case InboxResetLane::review:
        return "inbox_reset.lane.review_subtitle";
    case InboxResetLane::clear:
        return "inbox_reset.lane.clear_subtitle";
    }
    return "";
}

QString inboxResetLaneTitle(InboxResetLane lane) { return tr(inboxResetLaneTitleKey(lane)); }
QString inboxResetLaneSubtitle(InboxResetLane lane) { return tr(inboxResetLaneSubtitleKey(lane)); }

namespace InboxResetLanes {

QString normalizedAddress(const QString& text)
{
    const QString address = text.trimmed().toLower();
    if (address.isEmpty())
        return {};
    // The outer whitespace is already gone, so a space found here lies inside the text, as between
    // a display name and an address.
    if (std::any_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); }))
        return {};
    if (address.count(QLatin1Char('@')) != 1)
        return {};
    if (address.front() == QLatin1Char('@') || address.back() == QLatin1Char('@'))
        return {};
    return address;
}

QString normalizedSenderIdentity(const QString& displaySender, const QString& fallbackAddress)
{
    QString name = displaySender.trimmed();
    const qsizetype angle = name.indexOf(QLatin1Char('<'));
    // Everything from "<" on is the address and is cut. Without a "<", an "@" means the text is
    // itself an address, so the fallback replaces it.
    if (angle >= 0)
        name.truncate(angle);
    else if (name.contains(QLatin1Char('@')))
        name = fallbackAddress;
    name = name.trimmed();
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name.at(first) == QLatin1Char('"'))
        ++first;
    // Testing against first handles a name made of quotes alone: for two quotes first reaches 2,
    // last stays 2 and the name comes out empty.
    while (last > first && name.at(last - 1) == QLatin1Char('"'))
        --last;
    // simplified() also drops spaces that stood just inside the quotes.
    name = name.mid(first, last - first).simplified().toLower();
    if (name.isEmpty())
        return fallbackAddress;
    // A user-perceived character takes at least one UTF-16 unit, so a name of 200 units or fewer
    // is within the limit without counting graphemes.
    return name.size() <= identityLimit ? name : graphemePrefix(name, identityLimit);
}

InboxResetSenderKey senderKey(const InboxResetMessage& message)
{
    const QString address = normalizedAddress(message.senderAddress);
    if (!address.isEmpty())
        return {message.accountID, address, normalizedSenderIdentity(message.sender, address)};
    // Without a usable address the message stands as a sender of its own, so that unrelated
    // messages are not counted together.
    const QString fallback = QStringLiteral("message:") + message.id().stableID();
    return {message.accountID, fallback, fallback};
}

std::optional<qint64> ageInDays(const QDateTime& sent, const QDateTime& now, const QTimeZone& zone)
{
    if (!sent.isValid() || !now.isValid())
        return std::nullopt;
    // Calendar days, not elapsed seconds: a day that a clock change shortens or lengthens
    // still counts as one.
    const QDateTime from = sent.toTimeZone(zone);
    const QDateTime to = now.toTimeZone(zone);
    qint64 days = from.date().daysTo(to.date());
    // A day counts once its time of day is reached. Sent on the 1st at 18:00 and seen on the 3rd
    // at 09:00, daysTo gives 2 and this makes it 1. The other branch mirrors it for a later date,
    // turning -2 into -1, so both round toward zero.
    if (days > 0 && to.time() < from.time())
        --days;
    else if (days < 0 && to.time() > from.time())
        ++days;
    return days;
}

InboxResetClassification classify(const InboxResetMessage& m, const QDateTime& now,
                                  const QSet<QString>& protectedAddresses, qsizetype n, const QTimeZone& zone)
{
    using Lane = InboxResetLane;
    // A flag outranks the junk mark: flagged junk goes to act.
    if (m.isFlagged)
        return result(Lane::act, "inbox_reset.reason.flagged");
    if (m.isJunk)
        return result(Lane::clear, "inbox_reset.reason.already_junk");
    // Settled before the volume and automated rules, so that many messages from a protected
    // correspondent do not send them to clear.
    if (protectedAddresses.contains(normalizedAddress(m.senderAddress)))
        return result(m.isRead ? Lane::review : Lane::act, "inbox_reset.reason.frequent_correspondent");

    const bool automated =
        containsAny((m.sender + QLatin1Char(' ') + m.senderAddress).toLower(), automatedSenderWords());
    const QString subject = m.subject.toLower();
    const bool transactional = containsAny(subject, transactionalPhrases());
    const bool read = m.isRead;

    if (!read && std::any_of(replyPrefixes().begin(), replyPrefixes().end(),
                             [&](const QString& p) { return subject.startsWith(p); }))
        return result(Lane::act, "inbox_reset.reason.unread_reply");

    if (const auto d = ageInDays(m.dateSent, now, zone)) {
        // Must come before the volume rule: an unread invoice from a sender with ten messages
        // stays in review.
        if (!read && transactional)
            return result(Lane::review, "inbox_reset.reason.unread_automated");
        // Holds for unread mail too, and at any age.
        if (n >= 3)
            return result(Lane::clear, "inbox_reset.reason.high_volume_sender");
        if (read && automated && *d >= 30)
            return result(Lane::clear, "inbox_reset.reason.automated_sender");
        // Meets the limit of 30 above, so read mail that gets past this line is at least 30 days
        // old. A date after now gives a negative age and also ends here.
        if (read && *d <= 29)
            return result(Lane::review, "inbox_reset.reason.recent_read");
        if (read && transactional)
            return result(Lane::clear, "inbox_reset.reason.transactional");
        if (read)
            return result(Lane::clear, "inbox_reset.reason.older_read");
        // Only unread mail is left from here on.
        if (automated)
            return result(Lane::review, "inbox_reset.reason.unread_automated");
        if (*d >= 15)
            return result(Lane::review, "inbox_reset.reason.older_unread");
        return result(Lane::act, "inbox_reset.reason.recent_unread");
    }
    // With no age, read mail reaches clear by volume alone, since it cannot be shown to be old.
    // The unread tests keep the order used for dated mail.
    if (read && n >= 3)
        return result(Lane::clear, "inbox_reset.reason.high_volume_sender");
    if (read)
        return result(Lane::review, "inbox_reset.reason.recent_read");
    if (transactional)
        return result(Lane::review, "inbox_reset.reason.unread_automated");
    if (n >= 3)
        return result(Lane::clear, "inbox_reset.reason.high_volume_sender");
    if (automated)
        return result(Lane::review, "inbox_reset.reason.unread_automated");
    return result(Lane::act, "inbox_reset.reason.recent_unread");
}

} // namespace InboxResetLanes

InboxResetSenderIndex::InboxResetSenderIndex(const QList<InboxResetMessage>& messages) : m_messages(messages)
{
    m_keys.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        m_keys.append(InboxResetLanes::senderKey(messages.at(i)));
        // A new key starts at 0. Each list entry counts, also when two have equal locators.
        ++m_counts[m_keys.back()];
        m_positions.insert(messages.at(i).id(), i); // the last of equal locators; keyOf checks the message
    }
}

InboxResetSenderKey InboxResetSenderIndex::keyOf(const InboxResetMessage& message) const
{
    const qsizetype i = indexOf(message.id());
    // A message can carry a known locator but different content, such as another sender text, so
    // the stored key is used only when the whole message is equal.
    if (i >= 0 && m_messages.at(i) == message)
        return m_keys.at(i);
    return InboxResetLanes::senderKey(message);
}

} // namespace quorvane
