/*
 * Builds a small mail folder of made-up messages for two accounts. samples() returns the messages
 * as raw mail text assembled by msg(), each with its account, mailbox and flags.
 * writeSampleMailbox() creates the folders, writes each message as one Maildir file and saves the
 * configuration last. ensureSampleMailbox() takes that configuration file as the sign that the
 * folder is complete, and writes nothing when it is there.
 */
#include "mailhost/core/SampleMailbox.h"

#include "mailhost/mime/Maildir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane::mailhost {

namespace {

struct Sample {
    const char* account; // "work" or "home"
    // Must be one of the names in the boxes list of writeSampleMailbox, as the step that writes
    // the messages creates no folder itself.
    const char* mailbox;
    // Maildir letters for the file name: S read, F flagged, D draft, and a for the folder's junk
    // keyword. An empty string leaves the message unread.
    const char* flags;
    QByteArray raw;
};

// Puts each header on its own line, then the blank line that ends the headers, then the body. The
// headers "A: 1" and "B: 2" with the body "x" give "A: 1\nB: 2\n\nx\n". Nothing is folded or
// encoded, so callers pass headers and bodies in their final form.
QByteArray msg(std::initializer_list<const char*> headers, const QByteArray& body)
{
    QByteArray out;
    for (const char* h : headers)
        out += QByteArray(h) + '\n';
    out += '\n';
    out += body;
    // Adds a newline only where one is lacking. An empty body needs none, because out already ends
    // with the blank line.
    if (!out.endsWith('\n'))
        out += '\n';
    return out;
}

// The order is part of the result: writeSampleMailbox numbers files by position, so the first
// entry becomes M1, and an entry put in the middle renames all that follow it. New messages belong
// at the end. The list is not sorted by date; the replies in the last block begin before the
// thread at the start.
QList<Sample> samples()
{
    QList<Sample> s;

    // A thread with replies and quotes.
    s << Sample{"work", "INBOX", "S", msg({
        "From: Ben Okafor <ben.okafor@northwind.example>",
        "To: Ana Silva <ana.silva@northwind.example>",
        "Subject: Q3 planning offsite",
        "Date: Mon, 12 May 2025 09:14:00 +0200",
        "Message-ID: <offsite-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Ana,\n\nCould you draft the agenda for the Q3 offsite? We have the room\n"
        "on the 24th and 25th. Budget is the same as last year.\n\nThanks,\nBen\n")};
    // The user's own answer lies in Sent, so the thread is complete only when both mailboxes are
    // read. In-Reply-To and References both name the first message, and the quoted lines repeat
    // its text behind "> ".
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Ben Okafor <ben.okafor@northwind.example>",
        "Subject: Re: Q3 planning offsite",
        "Date: Mon, 12 May 2025 11:02:00 +0200",
        "Message-ID: <offsite-2@northwind.example>",
        "In-Reply-To: <offsite-1@northwind.example>",
        "References: <offsite-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Ben,\n\nSure, I'll send a first agenda by Wednesday. Should we invite\n"
        "the design team for the second day?\n\nBest,\nAna\n\n"
        "On Mon, 12 May 2025 at 09:14, Ben Okafor wrote:\n"
        "> Could you draft the agenda for the Q3 offsite? We have the room\n"
        "> on the 24th and 25th. Budget is the same as last year.\n")};
    // Third step of the thread, and its only unread message. References lists both ancestors,
    // oldest first, while In-Reply-To names just the direct parent. The body holds two quote
    // levels, ">" for the reply and ">>" for the first message, which code that strips quotes has
    // to handle.
    s << Sample{"work", "INBOX", "", msg({
        "From: Ben Okafor <ben.okafor@northwind.example>",
        "To: Ana Silva <ana.silva@northwind.example>",
        "Cc: Chloe Martin <chloe.martin@northwind.example>",
        "Subject: Re: Q3 planning offsite",
        "Date: Tue, 13 May 2025 08:30:00 +0200",
        "Message-ID: <offsite-3@northwind.example>",
        "In-Reply-To: <offsite-2@northwind.example>",
        "References: <offsite-1@northwind.example> <offsite-2@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Yes, please invite them. Chloe can book the dinner.\n\n"
        "Ben\n\n> Sure, I'll send a first agenda by Wednesday. Should we invite\n"
        "> the design team for the second day?\n>\n"
        ">> Could you draft the agenda for the Q3 offsite?\n")};

    // Multipart/alternative with an action item.
    s << Sample{"work", "INBOX", "F", msg({
        "From: Northwind Accounts <accounts@supplier.example>",
        "To: ana.silva@northwind.example",
        "Subject: Invoice #4471 is overdue",
        "Date: Wed, 14 May 2025 16:45:00 +0000",
        "Message-ID: <inv-4471@supplier.example>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/alternative; boundary=\"b1\""},
        "--b1\nContent-Type: text/plain; charset=us-ascii\n\n"
        "Dear customer,\n\nInvoice #4471 (EUR 1,280.00) was due on 30 April. Please pay by\n"
        "Friday 16 May or reply if you need a copy.\n\nRegards,\nAccounts\n"
        "--b1\nContent-Type: text/html; charset=us-ascii\n\n"
        "<html><body><p>Dear customer,</p><p>Invoice <b>#4471</b> (EUR 1,280.00) was due on"
        " 30 April. Please pay by <b>Friday 16 May</b> or reply if you need a copy.</p>"
        "<p>Regards,<br>Accounts</p></body></html>\n--b1--\n")};

    // Newsletter, HTML only, with unsubscribe header and link.
    s << Sample{"work", "INBOX", "", msg({
        "From: Cloud Weekly <news@cloudweekly.example>",
        "To: ana.silva@northwind.example",
        "Subject: Cloud Weekly #212: serverless costs, explained",
        "Date: Thu, 15 May 2025 06:00:00 +0000",
        "Message-ID: <cw-212@cloudweekly.example>",
        "List-Unsubscribe: <https://cloudweekly.example/unsubscribe?u=8812>, <mailto:unsubscribe@cloudweekly.example>",
        "List-Unsubscribe-Post: List-Unsubscribe=One-Click",
        "MIME-Version: 1.0",
        "Content-Type: text/html; charset=utf-8"},
        "<html><head><style>p{color:#333}</style></head><body>"
        "<h1>Cloud Weekly #212</h1><p>This week: why your serverless bill doubled, and what to"
        " do about it.</p><ul><li>Cold starts &amp; provisioned concurrency</li>"
        "<li>Egress traffic you forgot</li></ul>"
        "<p><a href=\"https://cloudweekly.example/unsubscribe?u=8812\">Unsubscribe</a></p>"
        "</body></html>\n")};

    // Non-ASCII subjects and bodies in several charsets.
    s << Sample{"work", "INBOX", "", msg({
        "From: =?UTF-8?Q?=C3=89lodie_Durand?= <elodie.durand@northwind.example>",
        "To: Ana Silva <ana.silva@northwind.example>",
        "Subject: =?UTF-8?Q?R=C3=A9union_de_l=E2=80=99=C3=A9quipe_=E2=80=94_jeudi?=",
        "Date: Thu, 15 May 2025 10:20:00 +0200",
        "Message-ID: <reunion-jeudi@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: quoted-printable"},
        "Bonjour Ana,\n\nLa r=C3=A9union de l=E2=80=99=C3=A9quipe est d=C3=A9plac=C3=A9e =C3=A0 jeudi 14=\n"
        " h. Peux-tu pr=C3=A9parer les chiffres du trimestre ?\n\nMerci, =C3=89lodie\n")};
    // Sender and subject are encoded words in two different charsets. The body is turned into
    // base64 when the list is built, from UTF-8 bytes in the source, and toBase64() returns one
    // unbroken line. The date carries +0900: 02:10 there is 17:10 UTC on the day before, so
    // grouping by the written day and by the UTC day differ.
    s << Sample{"work", "INBOX", "S", msg({
        "From: =?ISO-2022-JP?B?GyRCOyM4NhsoQg==?= <sato@partner.example>",
        "To: ana.silva@northwind.example",
        "Subject: =?UTF-8?B?5Lya6K2w44Gu6K2w5LqL6Yyy?=",
        "Date: Fri, 16 May 2025 02:10:00 +0900",
        "Message-ID: <gijiroku-0516@partner.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: base64"},
        QByteArray("\xe3\x82\xa2\xe3\x83\x8a\xe3\x81\x95\xe3\x82\x93\n\n"
                   "\xe6\x9c\xac\xe6\x97\xa5\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae"
                   "\xe8\xad\xb0\xe4\xba\x8b\xe9\x8c\xb2\xe3\x82\x92\xe9\x80\x81\xe3\x82\x8a"
                   "\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82 Emoji: \xf0\x9f\x93\x9d\n").toBase64() + "\n")};
    // The counterpart in a single-byte charset. The bytes behind =FC=DF are not valid UTF-8, so
    // the declared iso-8859-1 has to be applied after the quoted-printable step.
    s << Sample{"home", "INBOX", "", msg({
        "From: Oma Hildegard <hildegard@familie.example>",
        "To: Ana Silva <ana.silva@example.org>",
        "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=",
        "Date: Sat, 17 May 2025 15:00:00 +0200",
        "Message-ID: <gruesse@familie.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=iso-8859-1",
        "Content-Transfer-Encoding: quoted-printable"},
        "Liebe Ana,\n\nwir freuen uns auf euren Besuch im Juni. Bring bitte die Fotos mit!\n\n"
        "Viele Gr=FC=DFe,\nOma\n")};

    // HTML-only transactional mail.
    s << Sample{"home", "INBOX", "S", msg({
        "From: Parcel Service <noreply@parcel.example>",
        "To: ana.silva@example.org",
        "Subject: Your order has shipped",
        "Date: Fri, 16 May 2025 12:00:00 +0000",
        "Message-ID: <ship-99812@parcel.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/html; charset=utf-8"},
        "<html><body><p>Good news! Order <b>99812</b> is on its way.</p>"
        "<p>Expected delivery: <i>Tuesday, 20 May</i>.</p></body></html>\n")};

    // A personal thread with a flagged question.
    s << Sample{"home", "INBOX", "F", msg({
        "From: Marco Rossi <marco.rossi@example.net>",
        "To: Ana Silva <ana.silva@example.org>",
        "Subject: Climbing on Saturday?",
        "Date: Sat, 17 May 2025 19:40:00 +0200",
        "Message-ID: <climb-1@example.net>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hey Ana,\n\nAre you in for climbing next Saturday at 10? I can pick you up.\n\nMarco\n")};
    // Closes a two-message thread in the home account, split over INBOX and Sent like the work
    // one. Its Message-ID has another domain than its parent's, so the tie lies in In-Reply-To and
    // References, not in the form of the ids.
    s << Sample{"home", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@example.org>",
        "To: Marco Rossi <marco.rossi@example.net>",
        "Subject: Re: Climbing on Saturday?",
        "Date: Sat, 17 May 2025 20:05:00 +0200",
        "Message-ID: <climb-2@example.org>",
        "In-Reply-To: <climb-1@example.net>",
        "References: <climb-1@example.net>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Count me in! 10 works.\n\nAna\n\n> Are you in for climbing next Saturday at 10?\n")};

    // A message with an attachment.
    s << Sample{"home", "INBOX", "S", msg({
        "From: Landlord <office@housing.example>",
        "To: ana.silva@example.org",
        "Subject: Annual statement 2024",
        "Date: Wed, 07 May 2025 09:00:00 +0200",
        "Message-ID: <statement-2024@housing.example>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/mixed; boundary=\"mix\""},
        "--mix\nContent-Type: text/plain; charset=utf-8\n\nPlease find the annual statement attached.\n"
        "--mix\nContent-Type: application/pdf; name=\"statement-2024.pdf\"\n"
        "Content-Disposition: attachment; filename=\"statement-2024.pdf\"\n"
        "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQKJcfsj6IKMSAwIG9iago8PD4+CmVuZG9iagp0cmFpbGVyCjw8Pj4KJSVFT0YK\n--mix--\n")};
    // A newsletter with both a plain and an HTML part, and the same unsubscribe link in the header
    // and in each part. It has no List-Unsubscribe-Post header, unlike the earlier newsletter, so
    // it does not offer the one-click request. The boundary value, bc, must return in each "--bc"
    // line and in the closing "--bc--".
    s << Sample{"home", "INBOX", "", msg({
        "From: Book Club <hello@bookclub.example>",
        "To: ana.silva@example.org",
        "Subject: May picks: three novels for long evenings",
        "Date: Thu, 01 May 2025 07:00:00 +0000",
        "Message-ID: <bc-may@bookclub.example>",
        "List-Unsubscribe: <https://bookclub.example/u/ana>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/alternative; boundary=\"bc\""},
        "--bc\nContent-Type: text/plain; charset=utf-8\n\nOur May picks are here.\n"
        "Unsubscribe: https://bookclub.example/u/ana\n"
        "--bc\nContent-Type: text/html; charset=utf-8\n\n<p>Our May picks are here.</p>"
        "<p><a href=\"https://bookclub.example/u/ana\">Unsubscribe</a></p>\n--bc--\n")};

    // Archive, junk, trash and drafts.
    s << Sample{"work", "Archive", "S", msg({
        "From: IT Desk <it@northwind.example>",
        "To: all@northwind.example",
        "Subject: New VPN client rollout",
        "Date: Mon, 14 Apr 2025 08:00:00 +0200",
        "Message-ID: <vpn-rollout@northwind.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "The new VPN client will be installed on all laptops this week.\n")};
    // Like the other messages of this block it leaves out MIME-Version, so a reader has to cope
    // with a Content-Type header that stands without it.
    s << Sample{"home", "Archive", "S", msg({
        "From: Marco Rossi <marco.rossi@example.net>",
        "To: ana.silva@example.org",
        "Subject: Photos from the lake",
        "Date: Sun, 06 Apr 2025 18:00:00 +0200",
        "Message-ID: <lake-photos@example.net>",
        "Content-Type: text/plain; charset=utf-8"},
        "Here is the link to the album: https://photos.example.net/lake\n")};
    // The a flag makes writeSampleMailbox register the junk keyword in this folder before the file
    // is written. There is no S, so the message is junk and unread.
    s << Sample{"work", "Junk", "a", msg({
        "From: \"Prize Department\" <winner@lottery.example>",
        "To: ana.silva@northwind.example",
        "Subject: You have WON $1,000,000!!!",
        "Date: Sat, 10 May 2025 03:33:00 +0000",
        "Message-ID: <win-1@lottery.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "Send us your bank details to claim your prize.\n")};
    // Junk that has been read: S and a together. The keyword is registered again for this entry,
    // because keyword letters are resolved folder by folder.
    s << Sample{"home", "Junk", "Sa", msg({
        "From: Pharmacy Deals <deals@pills.example>",
        "To: ana.silva@example.org",
        "Subject: Cheap meds, no prescription",
        "Date: Fri, 09 May 2025 01:00:00 +0000",
        "Message-ID: <deals-9@pills.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "Best prices online.\n")};
    // Its flags have no T, so isDeleted() is false for it; only the Trash folder shows that it was
    // thrown away.
    s << Sample{"work", "Trash", "S", msg({
        "From: Calendar <calendar@northwind.example>",
        "To: ana.silva@northwind.example",
        "Subject: Cancelled: Weekly sync",
        "Date: Fri, 02 May 2025 12:00:00 +0200",
        "Message-ID: <cancel-sync@northwind.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "This event has been cancelled.\n")};
    s << Sample{"home", "Trash", "S", msg({
        "From: Old Shop <promo@oldshop.example>",
        "To: ana.silva@example.org",
        "Subject: Last chance: 10% off",
        "Date: Tue, 29 Apr 2025 12:00:00 +0000",
        "Message-ID: <promo-10@oldshop.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "Only today.\n")};
    // D makes isDraft() true, and S keeps the draft from counting as unread. The party of 14 on
    // the 24th agrees with the offsite thread and with the later reply about the dinner, so change
    // them together.
    s << Sample{"work", "Drafts", "DS", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Chloe Martin <chloe.martin@northwind.example>",
        "Subject: Dinner for the offsite",
        "Date: Tue, 13 May 2025 09:00:00 +0200",
        "Message-ID: <draft-dinner@northwind.example>",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Chloe,\n\nCould you book a table for 14 people on the 24th?\n")};
    // A draft broken off in mid-sentence. Its body ends in a space without a newline, so this is
    // the one entry where msg() has to add the last newline. The non-ASCII character is written as
    // raw UTF-8 bytes, in step with the declared charset.
    s << Sample{"home", "Drafts", "DS", msg({
        "From: Ana Silva <ana.silva@example.org>",
        "To: hildegard@familie.example",
        "Subject: Besuch im Juni",
        "Date: Sun, 18 May 2025 10:00:00 +0200",
        "Message-ID: <draft-besuch@example.org>",
        "Content-Type: text/plain; charset=utf-8"},
        "Liebe Oma,\n\nwir kommen am 14. Juni \xe2\x80\x94 ")};

    // Replies from the work account in one voice (greeting, thanks, sign-off, signature), so
    // that style learning has enough of the user's own writing to learn from.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Chloe Martin <chloe.martin@northwind.example>",
        "Subject: Re: Venue shortlist for the offsite",
        "Date: Mon, 05 May 2025 09:12:00 +0200",
        "Message-ID: <venue-1-reply@northwind.example>",
        "In-Reply-To: <venue-1@northwind.example>",
        "References: <venue-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Chloe,\n\nThanks for pulling the shortlist together. The lakeside hotel looks right to me,\n"
        "and the price is within budget. Could you ask them to hold both days for us?\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The message named in In-Reply-To is not among the samples, here and in the rest of this
    // block, so each of these replies stands as a thread with no parent. The bodies carry no
    // quoted text: all of it is the user's own wording.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Ben Okafor <ben.okafor@northwind.example>",
        "Subject: Re: Budget sign-off",
        "Date: Mon, 05 May 2025 14:40:00 +0200",
        "Message-ID: <budget-1-reply@northwind.example>",
        "In-Reply-To: <budget-1@northwind.example>",
        "References: <budget-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Ben,\n\nThanks for the numbers. I went through them this morning and they look fine.\n"
        "I'll sign off today so finance can release the money on Friday.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // One of three replies in this block that do not open with thanks, so the wording varies while
    // greeting, sign-off and signature stay alike.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: David Kim <david.kim@northwind.example>",
        "Subject: Re: Design review on Thursday",
        "Date: Tue, 06 May 2025 10:05:00 +0200",
        "Message-ID: <review-1-reply@northwind.example>",
        "In-Reply-To: <review-1@northwind.example>",
        "References: <review-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi David,\n\nThursday at 2 works for me. I'll bring the latest mock-ups and the notes from\n"
        "the customer calls. Could you book the small meeting room?\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The recipient's name is plain ASCII here, while the earlier message from the same address
    // has it as an encoded word; matching the two needs the address, not the name.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Elodie Durand <elodie.durand@northwind.example>",
        "Subject: Re: Quarterly figures",
        "Date: Tue, 06 May 2025 16:20:00 +0200",
        "Message-ID: <figures-1-reply@northwind.example>",
        "In-Reply-To: <figures-1@northwind.example>",
        "References: <figures-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Elodie,\n\nThanks for the reminder. I'll send the quarterly figures by Wednesday evening,\n"
        "so you have them before the team meeting.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The first reply in this block that leaves the account's own domain; four of the twelve do.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Priya Nair <priya.nair@supplier.example>",
        "Subject: Re: Delivery date for the new laptops",
        "Date: Wed, 07 May 2025 08:55:00 +0200",
        "Message-ID: <laptops-1-reply@northwind.example>",
        "In-Reply-To: <laptops-1@northwind.example>",
        "References: <laptops-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Priya,\n\nThanks for the quick update. A delivery on the 20th is fine for us. Please send\n"
        "the tracking number once the order ships.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Ben Okafor <ben.okafor@northwind.example>",
        "Subject: Re: Hiring plan",
        "Date: Wed, 07 May 2025 13:30:00 +0200",
        "Message-ID: <hiring-1-reply@northwind.example>",
        "In-Reply-To: <hiring-1@northwind.example>",
        "References: <hiring-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Ben,\n\nGood question. I'd hire the two engineers first and the designer in the autumn.\n"
        "Happy to talk it through on Friday if that helps.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Chloe Martin <chloe.martin@northwind.example>",
        "Subject: Re: Dinner on the 24th",
        "Date: Thu, 08 May 2025 11:10:00 +0200",
        "Message-ID: <dinner-1-reply@northwind.example>",
        "In-Reply-To: <dinner-1@northwind.example>",
        "References: <dinner-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Chloe,\n\nThanks, that sounds lovely. Fourteen people should be right; I'll confirm the\n"
        "final number on Monday.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The line "-- ", with its trailing space, is the usual mark before a signature; the space
    // must survive editing, or the two lines below it read as body text.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Tom Becker <tom.becker@partner.example>",
        "Subject: Re: Contract renewal",
        "Date: Thu, 08 May 2025 17:45:00 +0200",
        "Message-ID: <contract-1-reply@northwind.example>",
        "In-Reply-To: <contract-1@northwind.example>",
        "References: <contract-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Tom,\n\nThanks for sending the draft. I've asked our legal team to review it and I'll\n"
        "get back to you by the end of next week.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: David Kim <david.kim@northwind.example>",
        "Subject: Re: Customer interviews",
        "Date: Fri, 09 May 2025 09:30:00 +0200",
        "Message-ID: <interviews-1-reply@northwind.example>",
        "In-Reply-To: <interviews-1@northwind.example>",
        "References: <interviews-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi David,\n\nGreat work on the interviews. Could you write up the three main themes? I'd like\n"
        "to share them with Ben before the offsite.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The signature lines here, as in the whole block, equal the last value given for the work
    // account in writeSampleMailbox, so a change to one needs the other.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Sara Lindqvist <sara.lindqvist@northwind.example>",
        "Subject: Re: Access to the analytics dashboard",
        "Date: Fri, 09 May 2025 15:15:00 +0200",
        "Message-ID: <dashboard-1-reply@northwind.example>",
        "In-Reply-To: <dashboard-1@northwind.example>",
        "References: <dashboard-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Sara,\n\nThanks for asking. I've given you access to the dashboard; let me know if\n"
        "anything looks off.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // Dated 34 minutes before the first thread message, although it comes far later in the list,
    // so an order by date must come from the Date header and not from the file number.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Priya Nair <priya.nair@supplier.example>",
        "Subject: Re: Invoice copy",
        "Date: Mon, 12 May 2025 08:40:00 +0200",
        "Message-ID: <invoice-copy-1-reply@northwind.example>",
        "In-Reply-To: <invoice-copy-1@northwind.example>",
        "References: <invoice-copy-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Priya,\n\nThanks for the reminder. Could you send a copy of the invoice? I'll make sure\n"
        "it is paid this week.\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};
    // The newest message in the work Sent mailbox. As the last entry it gets number 33; further
    // messages added after it leave the existing names alone.
    s << Sample{"work", "Sent", "S", msg({
        "From: Ana Silva <ana.silva@northwind.example>",
        "To: Tom Becker <tom.becker@partner.example>",
        "Subject: Re: Workshop in June",
        "Date: Tue, 13 May 2025 12:25:00 +0200",
        "Message-ID: <workshop-1-reply@northwind.example>",
        "In-Reply-To: <workshop-1@northwind.example>",
        "References: <workshop-1@northwind.example>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8"},
        "Hi Tom,\n\nThanks for the invitation. I'd be glad to join the workshop in June. Could you\n"
        "send the programme when it is ready?\n\nBest,\nAna\n\n-- \nAna Silva\nNorthwind\n")};

    return s;
}

} // namespace

// Writes the whole sample under folder; configOut and error may both be null. On failure it
// returns false at once and leaves the folders and files already written in place.
bool writeSampleMailbox(const QString& folder, HostConfig* configOut, QString* error)
{
    HostConfig config;
    // Index 0, on which messages marked work rely below; the home account must stay at index 1.
    // The id is a fixed literal, so each run gives the account the same id.
    config.accounts << Account{QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B"), QStringLiteral("Northwind"),
                               QStringLiteral("Ana Silva"), {QStringLiteral("ana.silva@northwind.example")},
                               folder + QStringLiteral("/Northwind"), QStringLiteral("Ana Silva\nNorthwind")};
    config.accounts << Account{QStringLiteral("0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F6A"), QStringLiteral("Personal"),
                               QStringLiteral("Ana Silva"),
                               {QStringLiteral("ana.silva@example.org"), QStringLiteral("ana@example.org")},
                               folder + QStringLiteral("/Personal"), QStringLiteral("Ana")};
    const QStringList boxes = {QStringLiteral("INBOX"), QStringLiteral("Sent"), QStringLiteral("Archive"),
                               QStringLiteral("Junk"), QStringLiteral("Trash"), QStringLiteral("Drafts")};
    for (const Account& a : config.accounts)
        for (const QString& mb : boxes)
            if (!maildir::ensureFolder(a.maildir, mb)) {
                if (error)
                    *error = QStringLiteral("cannot create %1").arg(a.maildir);
                return false;
            }
    int n = 0;
    for (const Sample& s : samples()) {
        const Account& acc = config.accounts[qstrcmp(s.account, "work") == 0 ? 0 : 1];
        const QString dir = maildir::folderPath(acc.maildir, QString::fromLatin1(s.mailbox));
        QString flags = QString::fromLatin1(s.flags);
        // Registering comes before the file is written, because the letter a in a file name gets
        // its meaning from the folder's keyword file.
        if (flags.contains(u'a')) // the junk keyword is letter 'a' in these folders
            maildir::Keywords(dir).letterFor(maildir::kJunkKeyword, true);
        // The counter rises before the test for an existing file, so skipped files still use up
        // their number: the sixteenth entry is M16 in every run.
        const QString unique = QStringLiteral("1747000000.M%1P1Q1.sample").arg(++n);
        const QString path = dir + QStringLiteral("/cur/") + maildir::makeFileName(unique, flags);
        if (QFileInfo::exists(path))
            continue;
        QFile f(path);
        // A short write counts as a failure too, hence the comparison with the full size.
        if (!f.open(QIODevice::WriteOnly) || f.write(s.raw) != s.raw.size()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The configuration names the roots relative to itself, so the folder can move.
    HostConfig relative = config;
    // Works on a copy, so that configOut still gets the paths under folder: the saved file says
    // "Personal" where the caller sees folder + "/Personal".
    for (Account& a : relative.accounts)
        a.maildir = QDir(folder).relativeFilePath(a.maildir);
    // No step that can fail may follow this save, or ensureSampleMailbox() would accept an
    // unfinished folder.
    if (!relative.save(folder + QStringLiteral("/mailhost.json"), error))
        return false;
    if (configOut)
        *configOut = config;
    return true;
}

// Returns the path of the configuration file, or an empty string when the sample could not be
// written. After a run that fails before the configuration is saved, the next call goes through
// the list again and skips files that already exist under the same name.
QString ensureSampleMailbox(const QString& dataDir, QString* error)
{
    const QString folder = dataDir + QStringLiteral("/sample-mailbox");
    const QString config = folder + QStringLiteral("/mailhost.json");
    // Only the configuration file is checked, so messages that were deleted or moved since are not
    // brought back.
    if (QFileInfo::exists(config))
        return config;
    QDir().mkpath(folder);
    // The folder is closed to other users before any mail is written into it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!writeSampleMailbox(folder, nullptr, error))
        return {};
    return config;
}

} // namespace quorvane::mailhost
