/*
 * Builds outgoing mail as bytes with GMime, and supplies the address parsing and Message-ID
 * generation that go with it. composeMessage sets the address headers, subject, date and IDs
 * first, then attaches a text body or a pair of alternatives, and serialises the whole at the end.
 * GMime objects are reference counted: a container takes its own reference when something is
 * added, so the code drops its own right after handing an object over.
 */
#include "mailhost/mime/MessageWriter.h"
#include "mailhost/mime/GMimeSupport.h"

#include <QUuid>

#include <gmime/gmime.h>

namespace quorvane::mailhost {

namespace {

void addAll(GMimeMessage* m, GMimeAddressType type, const QList<MailAddress>& list)
{
    for (const MailAddress& a : list) {
        // An entry with only a name is left out, since there is nothing to deliver to.
        if (a.address.isEmpty())
            continue;
        // The temporary UTF-8 arrays live until the end of this statement, which is long enough
        // for the call.
        g_mime_message_add_mailbox(m, type, a.name.isEmpty() ? nullptr : a.name.toUtf8().constData(),
                                   a.address.toUtf8().constData());
    }
}

// Always UTF-8, labelled so: the HTML the compose window writes declares UTF-8 itself, and
// a part re-encoded to another charset would contradict it. The bytes go in with their
// length, so nothing is cut at a NUL.
GMimeObject* textPart(const char* subtype, const QString& text)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QByteArray utf8 = text.toUtf8();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size()));
    // The default encoding says that the stream holds plain, not yet encoded bytes. The
    // quoted-printable set below is applied when the message is written out.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(stream);
    g_mime_part_set_content(GMIME_PART(part), content);
    g_object_unref(content);
    g_mime_text_part_set_charset(part, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

} // namespace

QString newMessageId(const QString& senderAddress)
{
    // Takes what follows the first "@": "a@x" gives "x". Text without "@" gives an empty domain
    // and so the fallback, as does a domain with a space or ">", which would break the bracketed
    // ID.
    QString domain = senderAddress.section(u'@', 1).trimmed();
    if (domain.isEmpty() || domain.contains(u'>') || domain.contains(u' '))
        domain = QStringLiteral("quorvane-mailhost.invalid");
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'@' + domain;
}

QList<MailAddress> parseAddressList(const QString& text)
{
    ensureGMime();
    QList<MailAddress> out;
    if (text.trimmed().isEmpty())
        return out;
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    InternetAddressList* list = internet_address_list_parse(options, text.toUtf8().constData());
    if (list) {
        const int n = internet_address_list_length(list);
        for (int i = 0; i < n; ++i) {
            InternetAddress* ia = internet_address_list_get_address(list, i);
            // Only single mailboxes are taken; unlike collectAddresses in the parser, this does
            // not descend into groups.
            if (!INTERNET_ADDRESS_IS_MAILBOX(ia))
                continue;
            MailAddress a;
            const char* name = internet_address_get_name(ia);
            a.name = name ? QString::fromUtf8(name).trimmed() : QString();
            a.address = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))).trimmed();
            if (!a.address.isEmpty())
                out << a;
        }
        g_object_unref(list);
    }
    g_mime_parser_options_free(options);
    return out;
}

QByteArray composeMessage(const OutgoingMessage& in)
{
    ensureGMime();
    GMimeMessage* m = g_mime_message_new(TRUE);
    addAll(m, GMIME_ADDRESS_TYPE_FROM, {in.from});
    addAll(m, GMIME_ADDRESS_TYPE_TO, in.to);
    addAll(m, GMIME_ADDRESS_TYPE_CC, in.cc);
    // Written as a header like the others, so the returned bytes name the Bcc recipients.
    addAll(m, GMIME_ADDRESS_TYPE_BCC, in.bcc);
    g_mime_message_set_subject(m, in.subject.toUtf8().constData(), "utf-8");

    const QDateTime when = in.date.isValid() ? in.date : QDateTime::currentDateTime();
    // GLib needs the instant and the offset separately: the UTC time is made first and then shown
    // in the zone, so +02:00 (7200 seconds) keeps the same instant and appears in the Date header.
    GTimeZone* tz = g_time_zone_new_offset(when.offsetFromUtc());
    GDateTime* utc = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    GDateTime* local = g_date_time_to_timezone(utc, tz);
    g_mime_message_set_date(m, local);
    g_date_time_unref(local);
    g_date_time_unref(utc);
    g_time_zone_unref(tz);

    const QString id = in.messageId.isEmpty() ? newMessageId(in.from.address) : in.messageId;
    g_mime_message_set_message_id(m, id.toUtf8().constData());
    GMimeObject* obj = GMIME_OBJECT(m);
    // IDs are expected without brackets, as ParsedMessage holds them, and get them here.
    if (!in.inReplyTo.isEmpty())
        g_mime_object_set_header(obj, "In-Reply-To", ('<' + in.inReplyTo.toUtf8() + '>').constData(), nullptr);
    if (!in.references.isEmpty()) {
        QByteArray refs;
        // The IDs "a@x" and "b@y" become "<a@x> <b@y>".
        for (const QString& r : in.references)
            refs += (refs.isEmpty() ? "<" : " <") + r.toUtf8() + '>';
        g_mime_object_set_header(obj, "References", refs.constData(), nullptr);
    }

    GMimeObject* body = textPart("plain", in.plainBody);
    if (!in.htmlBody.isEmpty()) {
        GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
        // Plain text goes in before HTML because multipart/alternative lists its versions from
        // simplest to richest, and readers prefer the last one they can show.
        g_mime_multipart_add(alt, body);
        g_object_unref(body);
        GMimeObject* html = textPart("html", in.htmlBody);
        g_mime_multipart_add(alt, html);
        g_object_unref(html);
        // From here body stands for the multipart and its reference, so the two lines after this
        // block serve both cases.
        body = GMIME_OBJECT(alt);
    }
    g_mime_message_set_mime_part(m, body);
    g_object_unref(body);

    GMimeFormatOptions* format = g_mime_format_options_clone(nullptr);
    // Lines end in a bare LF, whatever the platform.
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_UNIX);
    char* text = g_mime_object_to_string(obj, format);
    // The C string carries no length, but quoted-printable writes a NUL in a body as "=00", so the
    // copy does not stop there.
    QByteArray out(text);
    g_free(text);
    g_mime_format_options_free(format);
    g_object_unref(m);
    return out;
}

} // namespace quorvane::mailhost
