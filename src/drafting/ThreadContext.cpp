/*
 * Turns one message and the user's identity into a ThreadContext, and renders that context as the
 * text block a reply prompt carries. The two-argument build() drives it: the body is split into
 * layers, then senders, recipients, layer senders and body addresses are merged into one table
 * keyed by lower-case address. The order of merging matters, because the first name found for an
 * address is kept. The current sender and direct recipients are looked up next, and the
 * participants are sorted last. briefing() searches no mail text itself; it only formats what
 * build() has put into the context.
 */
#include "drafting/ThreadContext.h"

#include "drafting/IdentityResolver.h"
#include "drafting/PublicMailDomains.h"
#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace quorvane {

namespace {

// The quote prefix is possessive: with a plain "*" a line of a tab and many "> " pairs
// backtracks exponentially before failing. Both forms accept the same lines, since
// "[Oo]n " cannot start with a space or ">"; the groups keep their numbers.
const QString kAttributionPattern = QStringLiteral(R"(^(\s*>\s*)*+[Oo]n .+?, (.+?) (?:<([^>]+)>)?\s*wrote:\s*$)");
const QString kAddressTestPattern = QStringLiteral(R"(^[^@]+@[^@]+\.[^@]+$)");
const QString kBodyAddressPattern = QStringLiteral(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");

// Larger than any ordinary quote depth, so the minimum taken in ParticipantTable::merge() lets a
// sighting in a header or attribution win over one in the body.
constexpr int kBodyOnlyDepth = 99;
// Counted in graphemes, not UTF-16 units; layerLine() uses it both to cut and to decide on the
// ellipsis.
constexpr qsizetype kExcerptLength = 200;
// After this many lines whose attribution search ran out of time, the rest of the body is
// taken as plain text: each such line costs a search's whole budget, and mail is outside
// input.
constexpr int kMaxTimedOutAttributionLines = 3;

std::optional<QString> parseName(const QString& raw)
{
    const qsizetype open = raw.indexOf(u'<');
    if (open < 0)
        return std::nullopt;
    QString name = TextAnalysis::trimmed(QStringView(raw).left(open));
    qsizetype start = 0;
    qsizetype end = name.size();
    // Spaces were trimmed before the quotes, so spaces just inside the quotes stay in the result.
    // Both loops check start against end, which makes a name of quotes alone end up empty and
    // count as no name.
    while (start < end && name[start] == u'"')
        ++start;
    while (end > start && name[end - 1] == u'"')
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Removes quotes and spaces in any mix from both ends and leaves those inside alone. Names
// captured from an attribution line need it, since the pattern takes them with their quotes.
QString trimQuotesAndSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto drop = [](QChar c) { return c == u'"' || c == u' '; };
    while (start < end && drop(text[start]))
        ++start;
    while (end > start && drop(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Drops the whole leading run of ">" and spaces, so "> > Hello" becomes "Hello". Unquoted lines
// lose their leading spaces as well; a tab ends the run.
QString stripQuotePrefix(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u'>' || line[i] == u' '))
        ++i;
    return line.mid(i);
}

// Counts the marks in the same leading run that stripQuotePrefix() removes: ">> a" and "> > a"
// both give 2, while "> a > b" gives 1 because the count stops at the "a".
int quoteCount(const QString& line)
{
    int count = 0;
    for (QChar c : line) {
        if (c == u'>')
            ++count;
        else if (c != u' ')
            break;
    }
    return count;
}

// Walks the body line by line and gathers text for the layer opened last. An attribution line
// closes that layer and opens the next, and is kept out of both body texts. The list starts with
// the message itself, so layers.last() is valid throughout and the result is never empty.
QList<ThreadLayer> parseLayers(const QString& body, const QString& headerSender, const QString& headerSenderRaw)
{
    QList<ThreadLayer> layers;
    ThreadLayer first;
    // An empty header sender is no sender: the briefing then names "(unknown)".
    if (!headerSender.isEmpty())
        first.senderEmail = TextAnalysis::lowerCased(headerSender);
    first.senderName = parseName(headerSenderRaw);
    layers.append(first);
    QString buffer;

    const IcuRegex attribution(kAttributionPattern);
    int timedOutLines = 0;
    for (const QString& line : body.split(u'\n')) {
        // Must be read from the untouched line, since the stripped one has no marks left. An
        // attribution without marks opens depth 1, and "> On Monday, Ann wrote:" opens depth 2.
        const int quotes = quoteCount(line);
        const QString stripped = stripQuotePrefix(line);
        std::optional<IcuRegex::Match> found;
        if (attribution.isValid() && timedOutLines < kMaxTimedOutAttributionLines) {
            const IcuRegex::Matches matches = attribution.matches(stripped);
            // A search that ran out of time is no attribution line.
            if (matches.timedOut)
                ++timedOutLines;
            else if (!matches.found.isEmpty())
                found = matches.found.first();
        }
        if (found) {
            // Two attribution lines in a row leave nothing in the buffer; the layer between them
            // then keeps its empty text.
            if (!buffer.isEmpty())
                layers.last().bodyText = TextAnalysis::trimmed(buffer);
            buffer.clear();
            ThreadLayer layer;
            layer.depth = quotes + 1;
            layer.attribution = stripped;
            if (found->hasGroup(2))
                layer.senderName = found->captured(stripped, 2);
            if (found->hasGroup(3))
                layer.senderEmail = TextAnalysis::lowerCased(found->captured(stripped, 3));
            layers.append(layer);
            continue;
        }
        buffer += stripped;
        buffer += u'\n';
    }
    // No attribution line follows the last layer, so its text has to be stored here or it would be
    // lost.
    if (!buffer.isEmpty())
        layers.last().bodyText = TextAnalysis::trimmed(buffer);
    return layers;
}

ParticipantRole classify(const QString& address, const UserIdentity& identity, const QSet<QString>& domains)
{
    const QString lower = TextAnalysis::lowerCased(address);
    if (identity.allEmails.contains(lower))
        return ParticipantRole::user;
    const qsizetype at = lower.lastIndexOf(u'@');
    const QString domain = at < 0 ? QString() : lower.mid(at + 1);
    return domains.contains(domain) ? ParticipantRole::colleague : ParticipantRole::external;
}

// The user's domains that make a colleague: a stranger at the user's free mail provider is
// not one.
QSet<QString> workDomains(const UserIdentity& identity)
{
    // If all the user's addresses are at public providers, the set ends up empty and classify()
    // finds no colleagues.
    QSet<QString> domains = identity.allDomains();
    domains.removeIf([](const QString& domain) { return isPublicMailDomain(domain); });
    return domains;
}

// Participants in order of first sighting, one per address. The hash maps an address to its
// position in the list, which holds because entries are only appended, never removed or moved. The
// identity is kept by reference and must outlive the table.
class ParticipantTable {
public:
    explicit ParticipantTable(const UserIdentity& identity)
        : m_identity(identity)
        , m_domains(workDomains(identity))
        , m_addressTest(kAddressTestPattern)
    {
    }

    // The first sighting creates the entry and fixes its role, which depends on the address alone.
    // Later ones can only supply a missing name or lower the depth. Candidates that do not look
    // like an address are dropped silently.
    void merge(const QString& candidate, const std::optional<QString>& name, int depth)
    {
        const QString address = TextAnalysis::trimmedSpacesAndTabs(TextAnalysis::lowerCased(candidate));
        if (!address.contains(u'@') || m_addressTest.search(address) != IcuRegex::Search::found)
            return;
        const auto known = m_index.constFind(address);
        if (known == m_index.cend()) {
            Participant participant;
            participant.email = address;
            if (name)
                participant.displayName = trimQuotesAndSpaces(*name);
            participant.role = classify(address, m_identity, m_domains);
            participant.firstSeenAtDepth = depth;
            m_index.insert(address, m_participants.size());
            m_participants.append(participant);
            return;
        }
        Participant& participant = m_participants[*known];
        // A name already present is kept, so the one from the message header wins over one from a
        // quoted attribution.
        if (!participant.displayName && name && !name->isEmpty())
            participant.displayName = *name;
        // An address seen first at depth 3 and again at depth 1 ends with 1; a later body sighting
        // at 99 changes nothing.
        participant.firstSeenAtDepth = std::min(participant.firstSeenAtDepth, depth);
    }

    QList<Participant> participants() const { return m_participants; }

private:
    const UserIdentity& m_identity;
    const QSet<QString> m_domains;
    IcuRegex m_addressTest;
    QList<Participant> m_participants;
    QHash<QString, qsizetype> m_index;
};

// Every address in the body, in order. The pattern cannot cross white space, so searching
// each white-space-separated token finds the same addresses as searching the whole body,
// and a long run of letters (a base64 block) costs one token's search, not a search from
// every one of its positions over the whole rest of the body. A search that runs out of
// time ends the scan; the addresses found so far stay.
QStringList bodyAddresses(const QString& content)
{
    QStringList addresses;
    const IcuRegex pattern(kBodyAddressPattern);
    if (!pattern.isValid())
        return addresses;
    const QStringView text(content);
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        // After trailing white space the token is empty, hasAt stays false and the outer loop
        // ends.
        qsizetype end = i;
        bool hasAt = false;
        while (end < text.size() && !text[end].isSpace()) {
            hasAt = hasAt || text[end] == u'@';
            ++end;
        }
        // Tokens without "@" cannot match, so ordinary words never reach the regular expression.
        if (hasAt) {
            // Match positions count from the start of the token, so the address must be cut from
            // the token and not from the whole text.
            const QStringView token = text.mid(i, end - i);
            const IcuRegex::Matches matches = pattern.matches(token);
            for (const IcuRegex::Match& match : matches.found)
                addresses.append(token.mid(match.start, match.end - match.start).toString());
            if (matches.timedOut)
                break;
        }
        i = end;
    }
    return addresses;
}

// Merges from the most reliable source to the least: header sender, recipients, layer senders,
// body text. Layer 0 repeats the header sender at depth 0, which the table absorbs. A quoted
// sender known by name only does not become a participant.
QList<Participant> collectParticipants(const MailMessageRef& message, const QList<ThreadLayer>& layers,
                                       const UserIdentity& identity)
{
    ParticipantTable table(identity);
    if (!message.senderAddress.isEmpty())
        table.merge(message.senderAddress, parseName(message.sender), 0);
    for (const QString& recipient : message.recipients)
        table.merge(recipient, std::nullopt, 0);
    for (const ThreadLayer& layer : layers)
        if (layer.senderEmail)
            table.merge(*layer.senderEmail, layer.senderName, layer.depth);
    // Scans the full content, quoted history included. Addresses met before keep their name and
    // depth, so this adds only people no other source mentioned.
    for (const QString& address : bodyAddresses(message.content))
        table.merge(address, std::nullopt, kBodyOnlyDepth);
    return table.participants();
}

// Returns a copy, or nothing when the address was empty or was refused by the table.
std::optional<Participant> participantFor(const QList<Participant>& participants, const QString& address)
{
    const QString lower = TextAnalysis::lowerCased(address);
    for (const Participant& participant : participants)
        if (TextAnalysis::lowerCased(participant.email) == lower)
            return participant;
    return std::nullopt;
}

QString format(const Participant& participant)
{
    if (participant.displayName && !participant.displayName->isEmpty())
        return *participant.displayName + QStringLiteral(" <") + participant.email + u'>';
    return participant.email;
}

// Tells the model how to treat the sender, which decides tone and what may be revealed. The domain
// is used in the external case alone.
QString senderRoleLine(ParticipantRole role, const QString& primaryDomain)
{
    switch (role) {
    case ParticipantRole::user:
        return QStringLiteral("→ The current message is from you. (Unusual — review carefully before replying.)");
    case ParticipantRole::colleague:
        return QStringLiteral(
            "→ The sender is YOUR COLLEAGUE. Treat this as an internal conversation. The reply should normally go "
            "to this colleague only, in an internal/professional tone, and should address whatever question or "
            "matter they raised — do NOT respond as if you were addressing the external counter-parties, even if "
            "their messages appear quoted below in the thread.");
    case ParticipantRole::external:
        return QStringLiteral("→ The sender is an EXTERNAL counter-party. You are negotiating, coordinating, or "
                              "corresponding with them on behalf of ")
            + primaryDomain
            + QStringLiteral(". Do not reveal internal deliberations, internal colleague comments, or anything from "
                             "the quoted thread that wasn't visibly addressed to them.");
    }
    return {};
}

QString layerLine(qsizetype position, const ThreadLayer& layer, const QList<Participant>& participants)
{
    QString roleLabel = QStringLiteral("?");
    if (layer.senderEmail) {
        for (const Participant& participant : participants) {
            if (participant.email == *layer.senderEmail) {
                roleLabel = rawValue(participant.role);
                break;
            }
        }
    }
    // Trimmed before the cut so that blank space at the start does not use up the excerpt. Line
    // feeds become spaces to keep the layer on one line of the briefing.
    QString excerpt = graphemePrefix(TextAnalysis::trimmed(layer.bodyText), kExcerptLength);
    excerpt.replace(u'\n', u' ');
    QString line = QStringLiteral("  ") + QString::number(position) + QStringLiteral(". [")
        + QString::number(layer.depth) + QStringLiteral("] from ")
        + layer.senderEmail.value_or(QStringLiteral("(unknown)")) + QStringLiteral(" (") + roleLabel
        + QStringLiteral("): \"") + excerpt;
    // The length is the only sign of a cut, so a text of exactly 200 graphemes gets the ellipsis
    // too.
    if (graphemeCount(excerpt) >= kExcerptLength)
        line += QChar(0x2026);
    line += u'"';
    return line;
}

} // namespace

// These words appear in the briefing's layer lines, so changing one changes the prompt.
QString rawValue(ParticipantRole role)
{
    switch (role) {
    case ParticipantRole::user: return QStringLiteral("user");
    case ParticipantRole::colleague: return QStringLiteral("colleague");
    case ParticipantRole::external: return QStringLiteral("external");
    }
    return {};
}

// Hashes the same fields that operator== compares, so equal participants hash alike. The
// has_value() flag separates a missing name from an empty one, which equality also tells apart.
size_t qHash(const Participant& participant, size_t seed)
{
    return qHashMulti(seed, participant.email, participant.displayName.value_or(QString()),
                      participant.displayName.has_value(), static_cast<int>(participant.role),
                      participant.firstSeenAtDepth);
}

// Builds the block as a list of lines. Empty participant groups are stated as "(none)" rather than
// left out, while the sender and thread sections appear only when there is something to show.
QString ThreadContext::briefing() const
{
    QStringList lines;
    lines << QStringLiteral("=== CONTEXT BRIEFING ===");
    QString onBehalf = QStringLiteral("YOU are drafting on behalf of: ") + identity.primaryEmail;
    if (identity.displayName)
        onBehalf += QStringLiteral(" (") + *identity.displayName + u')';
    lines << onBehalf;
    lines << QStringLiteral("YOU represent the organization: ") + identity.primaryDomain();
    // Entry 0 is taken to be the primary address, already printed above, so the others start at 1.
    if (identity.allEmails.size() >= 2)
        lines << QStringLiteral("YOUR other addresses: ") + identity.allEmails.mid(1).join(QStringLiteral(", "));
    lines << QString();

    QStringList colleagues;
    QStringList externals;
    // Participants with the user role go into neither list. The order within each list is that of
    // the participants, by address after build().
    for (const Participant& participant : participants) {
        if (participant.role == ParticipantRole::colleague)
            colleagues << QStringLiteral("  - ") + format(participant);
        else if (participant.role == ParticipantRole::external)
            externals << QStringLiteral("  - ") + format(participant);
    }
    if (colleagues.isEmpty()) {
        lines << QStringLiteral("INTERNAL COLLEAGUES on this thread: (none — every other party is external)");
    } else {
        lines << QStringLiteral("INTERNAL COLLEAGUES on this thread (same domain as you):");
        lines << colleagues;
    }
    if (externals.isEmpty()) {
        lines << QStringLiteral("EXTERNAL COUNTER-PARTIES: (none)");
    } else {
        lines << QStringLiteral("EXTERNAL COUNTER-PARTIES on this thread:");
        lines << externals;
    }

    // Unset when the sender's address was empty or did not pass the table's test.
    if (senderOfCurrentMessage) {
        lines << QString();
        lines << QStringLiteral("SENDER of the email you are replying to: ") + format(*senderOfCurrentMessage);
        lines << senderRoleLine(senderOfCurrentMessage->role, identity.primaryDomain());
    }

    if (!layers.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("THREAD STRUCTURE (newest first; quoted depth in [brackets]):");
        for (qsizetype i = 0; i < layers.size(); ++i)
            lines << layerLine(i + 1, layers[i], participants);
    }

    lines << QString();
    // The guidelines speak of EXTERNAL and COLLEAGUE, the words used in the sections above;
    // renaming them in one place would break the link for the model.
    lines << QStringLiteral("REPLY GUIDELINES:");
    lines << QStringLiteral("- Reply on behalf of YOU (") + identity.primaryEmail + QStringLiteral(").");
    lines << QStringLiteral("- Mirror the sender's register (formal vs. casual) and language.");
    lines << QStringLiteral(
        "- If a colleague is asking your view, give your view directly — don't echo external positions back at them.");
    lines << QStringLiteral("- Don't invent facts. If you don't know something, say so or ask.");
    lines << QStringLiteral("- Distinguish what the EXTERNAL party said from what your COLLEAGUE wrote about it; the "
                            "colleague's framing of the issue matters more than the externals' raw words when "
                            "answering them.");
    lines << QStringLiteral("- If the thread shows the same question coming back repeatedly, address why it's "
                            "recurring rather than restating prior answers.");
    lines << QStringLiteral("=== END CONTEXT BRIEFING ===");
    return lines.join(u'\n');
}

namespace ThreadContextBuilder {

// The layers must exist before the participants are collected, since quoted senders come from
// them.
ThreadContext build(const MailMessageRef& message, const UserIdentity& identity)
{
    ThreadContext context;
    context.identity = identity;
    context.layers = parseLayers(message.content, message.senderAddress, message.sender);
    QList<Participant> participants = collectParticipants(message, context.layers, identity);
    context.senderOfCurrentMessage = participantFor(participants, message.senderAddress);
    // Recipients the table refused are skipped, and one listed twice appears twice here.
    for (const QString& recipient : message.recipients)
        if (auto participant = participantFor(participants, recipient))
            context.directRecipients.append(*participant);
    // Compares roles by their enum values, then addresses. Addresses are unique in the table, so
    // the order is the same whatever order they were found in.
    std::stable_sort(participants.begin(), participants.end(), [](const Participant& a, const Participant& b) {
        if (a.role != b.role)
            return static_cast<int>(a.role) < static_cast<int>(b.role);
        return a.email < b.email;
    });
    // The list is moved from here, so the lookups above have to come first; their results are
    // copies and unaffected.
    context.participants = std::move(participants);
    return context;
}

std::optional<ThreadContext> build(const MailMessageRef& message)
{
    // Without an identity nobody could be recognised as user or colleague, so no context is built
    // at all.
    const std::optional<UserIdentity> identity = IdentityResolver::current();
    if (!identity)
        return std::nullopt;
    return build(message, *identity);
}

} // namespace ThreadContextBuilder

} // namespace quorvane
