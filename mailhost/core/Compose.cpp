/*
 * Turns a received message into the starting content of a reply, and compose content into an
 * outgoing message. buildReply drives most of it: it picks the sender, gathers the recipients,
 * then adds the subject, the quoted text and the threading headers. Addresses are compared without
 * regard to case throughout. The functions keep no shared state and work only on their arguments,
 * so the one order that matters is inside buildReply, where To must be complete before Cc is
 * filled.
 */
#include "mailhost/core/Compose.h"

#include "mailhost/core/MailStore.h"

#include <QLocale>

namespace quorvane::mailhost {

QString replySubject(const QString& subject)
{
    if (subject.trimmed().startsWith(QStringLiteral("re:"), Qt::CaseInsensitive))
        return subject;
    return QStringLiteral("Re: ") + subject;
}

namespace {

bool isOwn(const Account& account, const QString& address)
{
    for (const QString& a : account.addresses)
        if (a.compare(address, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first spelling and display name of an address win; later ones differing only in case are
// dropped, as are entries without an address. The already list is only consulted, which lets Cc
// leave out what To holds.
void addUnique(QList<MailAddress>& list, const MailAddress& a, const QList<MailAddress>& already)
{
    auto same = [&](const MailAddress& b) { return b.address.compare(a.address, Qt::CaseInsensitive) == 0; };
    if (a.address.isEmpty() || std::any_of(list.begin(), list.end(), same)
        || std::any_of(already.begin(), already.end(), same))
        return;
    list << a;
}

} // namespace

MailAddress senderFor(const Account& account, const ParsedMessage& received)
{
    // To is searched before Cc, and the message's order decides, not the account's. The address
    // keeps the spelling used in the message, while the name comes from the account.
    for (const auto* list : {&received.to, &received.cc})
        for (const MailAddress& a : *list)
            if (isOwn(account, a.address))
                return {account.fullName, a.address};
    return {account.fullName, account.addresses.value(0)};
}

QString quotedOriginal(const ParsedMessage& parsed)
{
    QString who = parsed.from.isEmpty() ? QStringLiteral("someone") : parsed.from.first().display();
    QString when = parsed.date.isValid() ? QLocale::c().toString(parsed.date, QStringLiteral("ddd, d MMM yyyy 'at' HH:mm"))
                                         : QString();
    QString out = when.isEmpty() ? who + QStringLiteral(" wrote:\n\n")
                                 : QStringLiteral("On ") + when + u',' + u' ' + who + QStringLiteral(" wrote:\n\n");
    QString body = parsed.textBody;
    // Line ends are unified first, since a "\r" left at the end would stop the trimming below.
    // "hi\r\n\r\n" becomes "hi" and is quoted as "> hi".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (body.endsWith(u'\n'))
        body.chop(1);
    const QStringList lines = body.split(u'\n');
    // Lines already quoted get no space, so "> a" becomes ">> a" and nesting levels stay together.
    for (const QString& line : lines)
        out += (line.startsWith(u'>') ? QStringLiteral(">") : QStringLiteral("> ")) + line + u'\n';
    return out;
}

ComposeContent buildReply(const MessageRecord& original, const ParsedMessage& parsed, const Account& account,
                          bool replyAll)
{
    ComposeContent c;
    c.action = replyAll ? QStringLiteral("replyAll") : QStringLiteral("reply");
    c.accountId = account.id;
    c.from = senderFor(account, parsed);
    c.signature = account.signature;
    const QList<MailAddress>& primary = !parsed.replyTo.isEmpty() ? parsed.replyTo : parsed.from;
    for (const MailAddress& a : primary)
        addUnique(c.to, a, {});
    if (replyAll) {
        for (const MailAddress& a : parsed.to)
            if (!isOwn(account, a.address))
                addUnique(c.to, a, {});
        for (const MailAddress& a : parsed.cc)
            if (!isOwn(account, a.address))
                addUnique(c.cc, a, c.to);
    }
    if (c.to.isEmpty() && !primary.isEmpty())
        c.to = primary; // replying to one's own message goes back to its sender
    c.subject = replySubject(parsed.subject);
    c.body = QStringLiteral("\n\n") + quotedOriginal(parsed);
    c.inReplyTo = original.messageIdSynthesized ? QString() : original.messageId;
    c.references = parsed.references;
    // The answered message must be the last reference and appear once: [a, b, c] answering b gives
    // [a, c, b].
    if (!c.inReplyTo.isEmpty()) {
        c.references.removeAll(c.inReplyTo);
        c.references << c.inReplyTo;
    }
    c.repliedToId = original.id;
    c.originalSubject = parsed.subject;
    c.originalFromAddress = parsed.from.isEmpty() ? QString() : parsed.from.first().address;
    return c;
}

OutgoingMessage toOutgoing(const ComposeContent& content, const QString& messageId, const QString& htmlBody)
{
    OutgoingMessage m;
    m.from = content.from;
    m.to = content.to;
    m.cc = content.cc;
    m.bcc = content.bcc;
    m.subject = content.subject;
    m.plainBody = content.body;
    m.htmlBody = htmlBody;
    m.messageId = messageId;
    m.inReplyTo = content.inReplyTo;
    m.references = content.references;
    return m;
}

} // namespace quorvane::mailhost
